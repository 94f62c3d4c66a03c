program strings;
var s: string;
begin
  s := s + 'x' {$fatal string};
end.
