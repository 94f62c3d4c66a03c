unit uinl;
{$inline on}
interface
function counter_value: LongInt; inline;
procedure bump;
implementation
var
  hidden_count: LongInt = 41;
function helper: LongInt;
begin
  helper := 1;
end;
function counter_value: LongInt; inline;
begin
  counter_value := hidden_count + helper;
end;
procedure bump;
begin
  Inc(hidden_count);
end;
end.
