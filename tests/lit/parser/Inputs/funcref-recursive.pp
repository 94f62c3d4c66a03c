{$mode objzek}{$modeswitch functionreferences}
program rec;
type
  TF = reference to function(const s: AnsiString; n: LongInt): AnsiString;
  TP = reference to procedure(n: LongInt);
var count: LongInt;
function Outer: TF;
var sep: AnsiString;
  function Join(const s: AnsiString; n: LongInt): AnsiString;
  begin
    if n <= 0 then
      Join := s
    else
      Join := Join(s + sep, n - 1);
  end;
begin
  sep := '-';
  Result := @Join;
end;
function Counter: TP;
  procedure Down(n: LongInt);
  begin
    count := count + 1;
    if n > 0 then Down(n - 1);
  end;
begin
  Result := @Down;
end;
begin
  writeln(Outer()('a', 3));
  Counter()(4);
end.
