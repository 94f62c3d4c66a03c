{$mode tp}
program c;
type T = class;
begin
end.
