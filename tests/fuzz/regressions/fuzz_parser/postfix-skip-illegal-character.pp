{$mode tp}
program c;
type T = clazeintres.Œƒ;
begin
enda
