program main_block;
begin
  {$fatal main}
end.
