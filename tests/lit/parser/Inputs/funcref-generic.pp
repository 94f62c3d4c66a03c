{$mode objzek}{$modeswitch functionreferences}{$modeswitch anonymousfunctions}
program gen;
type
  generic TF<T> = reference to function(x: T): T;
  generic TC<T: class> = reference to procedure(o: T);
  TIntF = specialize TF<LongInt>;
  generic TBox<T> = class
    F: specialize TF<T>;
    function Run(x: T): T;
  end;
function TBox.Run(x: T): T;
begin
  Result := F(x);
end;
generic function Apply<T>(f: specialize TF<T>; x: T): T;
begin
  Result := f(x);
end;
function Twice(x: LongInt): LongInt;
begin
  Twice := 2 * x;
end;
var i: TIntF;
    s: specialize TF<AnsiString>;
    c: specialize TC<TObject>;
    b: specialize TBox<LongInt>;
begin
  i := @Twice;
  writeln(i(3));
  s := function(x: AnsiString): AnsiString begin Result := x + x; end;
  writeln(s('a'));
  c := procedure(o: TObject) begin end;
  b := specialize TBox<LongInt>.Create;
  b.F := i;
  c(b);
  writeln(b.Run(1), specialize Apply<LongInt>(i, 2));
end.
