{ Three custom attributes on declarations of the interface. }
unit attrunit;
{$mode objzek}
{$modeswitch prefixedattributes}
interface
type
  TTagAttribute = class(TCustomAttribute)
    constructor Create(n: LongInt; const s: string);
  end;
  [TTag(1, 'one')]
  TX = class
    [TTag(2, 'two')] f: LongInt;
    [TTag(3, 'three')] procedure P;
  end;
implementation
constructor TTagAttribute.Create(n: LongInt; const s: string); begin end;
procedure TX.P; begin end;
end.
