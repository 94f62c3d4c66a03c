{ ReadStr and WriteStr used wrongly: each line but the last is an error. }
program ce;
var s: string; i: integer; p: pointer;
begin
  WriteStr(s);
  ReadStr(s);
  WriteStr(i, 'x');
  ReadStr(s, p);
  WriteStr(s, 'ok');
end.
