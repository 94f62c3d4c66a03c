{$mode objzek}{$modeswitch functionreferences}{$modeswitch anonymousfunctions}
program a;
type
  TF = reference to function: LongInt;
function Make(n: LongInt): TF;
begin
  Result := function: LongInt
    begin
      Result := n;
    end;
end;
var f: TF;
begin
  f := Make(3);
  writeln(f());
end.
