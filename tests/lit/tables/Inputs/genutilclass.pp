{$mode delphi}
unit genutilclass;
interface
type
  TCounter = record
    class var n: Integer;
    class constructor Create;
    class destructor Destroy;
  end;
implementation
class constructor TCounter.Create;
begin
  n := 42;
  WriteLn('class constructor');
end;
class destructor TCounter.Destroy;
begin
  WriteLn('class destructor ', n);
end;
end.
