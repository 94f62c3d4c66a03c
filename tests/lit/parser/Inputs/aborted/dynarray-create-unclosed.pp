{$mode objzek}
program d;
type TArr = array of integer;
var a: TArr;
begin
  a := TArr.Create(1, (2;
end.
