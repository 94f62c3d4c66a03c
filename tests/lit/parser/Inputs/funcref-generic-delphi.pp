{$mode delphi}{$modeswitch functionreferences}{$modeswitch anonymousfunctions}
program gend;
type
  TF<T> = reference to function(x: T): T;
  TP<A, B> = reference to procedure(x: A; y: B);
var f: TF<LongInt>;
    p: TP<LongInt, AnsiString>;
begin
  f := function(x: LongInt): LongInt begin Result := x * 3; end;
  p := procedure(x: LongInt; y: AnsiString) begin end;
  p(f(2), 'x');
end.
