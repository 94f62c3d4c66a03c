program anonargs;
{$mode delphi}{$modeswitch anonymousfunctions}{$modeswitch functionreferences}
type
  TF = reference to function(x: Integer): Integer;
  TP = reference to procedure(x: Integer);
  TPlain = procedure(x: Integer);

procedure Use(f: TF); begin end;
procedure UseP(p: TP); begin p(1) end;
procedure UsePlain(p: TPlain); begin p(2) end;

procedure Outer;
var k: Integer;
begin
  Use(function(x: Integer): Integer begin Result := x + k end);
  UseP(procedure(x: Integer) begin k := x end);
  UseP(procedure(x: Integer) begin k := x; Use(function(y: Integer): Integer begin Result := y end) end);
end;

var g: Integer;
begin
  Use(function(x: Integer): Integer begin Result := x end);
  Use(function(x: Integer): Integer begin Result := x * g; g := Result end);
  UseP(procedure(x: Integer) begin g := x end);
  UseP(procedure(x: Integer) begin if x > 0 then g := x else g := -x end);
  UsePlain(procedure(x: Integer) begin g := x end);
end.
