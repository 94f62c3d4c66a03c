program subrange;
type
  t = 1..foo {$fatal subrange};
begin
end.
