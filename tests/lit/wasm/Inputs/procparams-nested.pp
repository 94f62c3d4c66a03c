{$mode objzek}
{$modeswitch nestedprocvars}
{ Variables of nested routine types holding global and nested routines:
  results of every kind (through a hidden parameter too), var and open
  array parameters, a typed constant, calls inside a protected block. }
program procparams_nested;

type
  TPair = record
    a, b: longint;
  end;
  TIntFunc = function(x: longint): longint is nested;
  TStrFunc = function(const s: string; n: longint): string is nested;
  TPairFunc = function(x: longint): TPair is nested;
  TSumFunc = function(const v: array of longint; var sum: int64): boolean is nested;
  TRealFunc = function(a, b: double): double is nested;
  TProc = procedure(const s: string) is nested;

function inc1(x: longint): longint;
begin
  Result := x + 1;
end;

function repeated(const s: string; n: longint): string;
var
  i: longint;
begin
  Result := '';
  for i := 1 to n do
    Result := Result + s;
end;

function pair(x: longint): TPair;
begin
  Result.a := x;
  Result.b := -x;
end;

function sumof(const v: array of longint; var sum: int64): boolean;
var
  i: longint;
begin
  sum := 0;
  for i := 0 to high(v) do
    sum := sum + v[i];
  Result := sum > 0;
end;

function hypot(a, b: double): double;
begin
  Result := sqrt(a * a + b * b);
end;

procedure say(const s: string);
begin
  writeln('say ', s);
end;

const
  first: TIntFunc = @inc1;

function run(f: TIntFunc; x: longint): longint;
begin
  Result := f(x);
end;

procedure test(k: longint);
var
  f: TIntFunc;
  sf: TStrFunc;
  pf: TPairFunc;
  qf: TSumFunc;
  rf: TRealFunc;
  p: TProc;
  r: TPair;
  sum: int64;

  function addk(x: longint): longint;
  begin
    Result := x + k;
  end;

  function tagged(const s: string; n: longint): string;
  begin
    Result := s + '/' + chr(ord('0') + n);
  end;

  function pairk(x: longint): TPair;
  begin
    Result.a := x * k;
    Result.b := k;
  end;

  function countk(const v: array of longint; var sum: int64): boolean;
  begin
    sum := length(v) * k;
    Result := false;
  end;

  function scaled(a, b: double): double;
  begin
    Result := (a + b) * k;
  end;

  procedure tell(const s: string);
  begin
    writeln('tell ', s, ' ', k);
  end;

begin
  f := @inc1;
  writeln('int ', f(5), ' ', run(f, 6), ' ', run(@inc1, 7), ' ', first(8));
  f := @addk;
  writeln('int ', f(5), ' ', run(f, 6), ' ', run(@addk, 7), ' ', f(f(1)));
  sf := @repeated;
  writeln('string ', sf('ab', 3));
  sf := @tagged;
  writeln('string ', sf('ab', 3));
  pf := @pair;
  r := pf(4);
  writeln('record ', r.a, ' ', r.b);
  pf := @pairk;
  r := pf(4);
  writeln('record ', r.a, ' ', r.b);
  qf := @sumof;
  writeln('array ', qf([1, 2, 3], sum), ' ', sum);
  qf := @countk;
  writeln('array ', qf([1, 2, 3], sum), ' ', sum);
  rf := @hypot;
  writeln('real ', rf(3, 4): 1: 1);
  rf := @scaled;
  writeln('real ', rf(3, 4): 1: 1);
  try
    p := @say;
    p('a');
    p := @tell;
    p('b');
  finally
    writeln('finally ', run(f, 0));
  end;
end;

begin
  test(10);
end.
