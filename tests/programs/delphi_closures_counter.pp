{$mode delphi}
{ Anonymous functions that capture local variables: counters, adders made
  by a factory, a memoised function and a pipeline of transformations. }
program delphi_closures_counter;

type
  TIntFunc = reference to function(x: Integer): Integer;
  TCounter = reference to function: Integer;
  TProc = reference to procedure;

function MakeCounter(start, step: Integer): TCounter;
var
  current: Integer;
begin
  current := start;
  Result :=
    function: Integer
    begin
      Result := current;
      current := current + step;
    end;
end;

function MakeAdder(n: Integer): TIntFunc;
begin
  Result :=
    function(x: Integer): Integer
    begin
      Result := x + n;
    end;
end;

function Compose(const f, g: TIntFunc): TIntFunc;
begin
  Result :=
    function(x: Integer): Integer
    begin
      Result := g(f(x));
    end;
end;

function Apply(const fs: array of TIntFunc; x: Integer): Integer;
var
  i: Integer;
begin
  Result := x;
  for i := Low(fs) to High(fs) do
    Result := fs[i](Result);
end;

procedure Repeated(n: Integer; const p: TProc);
var
  i: Integer;
begin
  for i := 1 to n do
    p();
end;

var
  c1, c2: TCounter;
  add5, double, both: TIntFunc;
  calls: Integer;
  memo: array[0..40] of Int64;
  fib: reference to function(n: Integer): Int64;
  i: Integer;

begin
  c1 := MakeCounter(1, 1);
  c2 := MakeCounter(100, -10);
  for i := 1 to 4 do
    Write(c1(), ' ', c2(), '  ');
  Writeln;

  add5 := MakeAdder(5);
  double :=
    function(x: Integer): Integer
    begin
      Result := 2 * x;
    end;
  both := Compose(add5, double);
  Writeln('(3 + 5) * 2 = ', both(3));
  Writeln('pipeline: ', Apply([add5, double, add5, double], 1));

  calls := 0;
  for i := 0 to 40 do
    memo[i] := -1;
  fib :=
    function(n: Integer): Int64
    begin
      Inc(calls);
      if n < 2 then
        Exit(n);
      if memo[n] < 0 then
        memo[n] := fib(n - 1) + fib(n - 2);
      Result := memo[n];
    end;
  Writeln('fib(40) = ', fib(40), ' in ', calls, ' calls');

  calls := 0;
  Repeated(3,
    procedure
    begin
      Inc(calls, 10);
    end);
  Writeln('calls after Repeated: ', calls);
end.
