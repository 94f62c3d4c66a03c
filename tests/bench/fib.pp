{ The 32nd Fibonacci number, computed by plain recursion. }
program fib;
function fib(n: LongInt): LongInt;
begin
  if n < 2 then
    fib := n
  else
    fib := fib(n - 1) + fib(n - 2);
end;
begin
  writeln(fib(32));
end.
