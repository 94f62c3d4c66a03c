unit u;
interface
function Twice(x: Integer): Integer;
implementation
function Twice(x: Integer): Integer;
begin
  Twice := 2 * x;
end;
end.
