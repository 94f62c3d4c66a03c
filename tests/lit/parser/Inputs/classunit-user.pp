// Creates, uses and frees an instance of the unit's class
// (class-create-free.test).
{$mode objzek}
program classuser;
uses classunit;
var a: TA;
begin
  a := TA.Create;
  a.M;
  a.Free;
end.
