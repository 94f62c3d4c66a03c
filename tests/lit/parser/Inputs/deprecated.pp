program d;
type TOld = LongInt deprecated 'x';
  TNew = TOld;
begin
end.
