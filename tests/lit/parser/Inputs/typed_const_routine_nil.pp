program typed_const_routine_nil;
const
  c: procedure = nil;
  e: function(x: integer): integer = nil;
begin
  if not assigned(c) then writeln('nil');
  if not assigned(e) then writeln('enil')
end.
