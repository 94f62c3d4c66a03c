{$mode objzek}
program stringresult;

{ A short-string result is a hidden parameter: the function's name, Result
  and a nested routine all write the caller's string. }
function ByName: ShortString;
begin
  ByName := 'by name';
end;

function ByResult(n: Integer): ShortString;
begin
  Result := 'by result';
  Result[Length(Result)] := Chr(Ord('0') + n);
end;

function ByNested: ShortString;

  procedure Fill;
  begin
    ByNested := 'by nested';
  end;

begin
  Fill;
end;

var
  s: ShortString;
begin
  writeln(ByName);
  s := ByResult(7);
  writeln(s);
  writeln(ByNested, ' ', Length(ByNested));
end.
