{ A system unit whose record TVMT holds 26 symbols: twelve header fields,
  thirteen slot fields and a property.  With -dFULL it holds one slot field
  more, as a class table's layout needs. }
{$mode objzek}
{$modeswitch advancedrecords}
unit system;
interface
type
  TTypeKind = (tkUnknown, tkInteger);
  Char = AnsiChar;
  HRESULT = LongInt;
  CodePointer = Pointer;
  TVMT = record
    vInstanceSize, vInstanceSize2: LongInt;
    vParent, vClassName, vDynamicTable, vMethodTable, vFieldTable, vTypeInfo,
    vInitTable, vAutoTable, vIntfTable, vMsgStrPtr: Pointer;
    vSlot1, vSlot2, vSlot3, vSlot4, vSlot5, vSlot6, vSlot7, vSlot8, vSlot9, vSlot10,
    vSlot11, vSlot12, vSlot13: CodePointer;
{$ifdef FULL}
    vSlot14: CodePointer;
{$endif}
    property Parent: Pointer read vParent;
  end;
  TObject = class
    procedure Done; virtual;
  end;
implementation
procedure TObject.Done; begin end;
end.
