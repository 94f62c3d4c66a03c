{ ReadStr and WriteStr used wrongly: each statement but the last is an error. }
program ce;
var s: string; i: integer; p: pointer; t: packed array[1..5] of char;
procedure keep(const c: string);
begin
  WriteStr(c, 'x');
end;
begin
  WriteStr(s);
  ReadStr(s);
  WriteStr(i, 'x');
  ReadStr(s, p);
  WriteStr('literal', 'x');
  WriteStr(t, 'x');
  WriteStr(s, 'ok');
end.
