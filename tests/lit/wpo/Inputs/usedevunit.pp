program usedevunit;
{$mode objzek}

uses devunit;

var
  a: TA;
begin
  a := make_b;
  a.m;
  a.Free;
  writeln('done');
end.
