program uninit_results;
{$mode objzek}{$H+}
{ Reads of a function result that is not set yet: the function result
  texts, never the compiler's own name for the result. }
function F: string;
begin
  Result := Result + 'x';
end;
procedure IncIt(var x: LongInt); begin Inc(x); end;
function L: LongInt;
begin
  IncIt(Result);
end;
function S: ShortString;
begin
  Result := Result + 'x';
end;
begin
  writeln(F, L, S);
end.
