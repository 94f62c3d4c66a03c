{ Self calls in tail position, and ones that are not. }
program tailrec;
{$mode objzek}

type
  TCounter = class
    base: LongInt;
    function down(k: LongInt): LongInt;
  end;

function TCounter.down(k: LongInt): LongInt;
begin
  if k = 0 then Result := base else Result := down(k - 1)
end;

function fact(n, acc: Int64): Int64;
begin
  if n = 0 then fact := acc else fact := fact(n - 1, acc * n)
end;

function sum(n: LongInt): LongInt;
begin
  if n = 0 then sum := 0 else sum := n + sum(n - 1)
end;

procedure accumulate(var total: LongInt; n: LongInt);
begin
  if n > 0 then
  begin
    total := total + n;
    accumulate(total, n - 1)
  end
end;

function deep(n: LongInt): LongInt;
begin
  if n = 0 then deep := 42 else deep := deep(n - 1)
end;

procedure swap_until(a, b, n: LongInt);
begin
  if n = 0 then WriteLn('swapped ', a, ' ', b) else swap_until(b, a, n - 1)
end;

function total_of(const values: array of LongInt; i, acc: LongInt): LongInt;
begin
  if i > High(values) then total_of := acc
  else total_of := total_of(values, i + 1, acc + values[i])
end;

function count_chars(n: LongInt; s: string): LongInt;
begin
  if n = 0 then count_chars := Length(s) else count_chars := count_chars(n - 1, s + 'ab')
end;

var
  counter: TCounter;
  t: LongInt;
begin
  WriteLn('fact ', fact(20, 1));
  WriteLn('sum ', sum(100));
  t := 0;
  accumulate(t, 1000);
  WriteLn('accumulate ', t);
  WriteLn('deep ', deep(1000000));
  swap_until(1, 2, 5);
  WriteLn('total ', total_of([3, 4, 5], 0, 0));
  WriteLn('chars ', count_chars(10, 'x'));
  counter := TCounter.Create;
  counter.base := 3;
  WriteLn('method ', counter.down(10));
  counter.Free
end.
