{$mode delphi}
{ Variants, files, interfaces, untyped parameters, properties, absolute
  variables and abstract methods in the debug information. }
program kinds;

type
  IShape = interface
    function Area: LongInt;
  end;
  TShape = class(TInterfacedObject, IShape)
  private
    FSide: LongInt;
  public
    function Area: LongInt;
    procedure Grow; virtual; abstract;
    property Side: LongInt read FSide write FSide;
  end;
  TSquare = class(TShape)
    procedure Grow; override;
  end;
  TBytes = file of Byte;

function TShape.Area: LongInt;
begin
  Result := FSide * FSide;
end;

procedure TSquare.Grow;
begin
  Inc(FSide);
end;

procedure Clear(var buffer; count: LongInt);
begin
  FillChar(buffer, count, 0);
end;

var
  v: Variant;
  f: TBytes;
  t: Text;
  shape: IShape;
  square: TSquare;
  whole: LongInt;
  low: Word absolute whole;

begin
  v := 5;
  square := TSquare.Create;
  square.Side := 3;
  square.Grow;
  shape := square;
  whole := $00070008;
  Clear(whole, 2);
  WriteLn(shape.Area, ' ', low, ' ', whole);
end.
