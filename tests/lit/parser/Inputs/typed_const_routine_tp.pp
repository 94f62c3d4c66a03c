program typed_const_routine_tp;
procedure hi; far; begin writeln('hi') end;
function twice(x: integer): integer; far; begin twice := 2 * x end;
const
  d: procedure = hi;
  e: function(x: integer): integer = twice;
begin
  d;
  writeln(e(21))
end.
