{$mode delphi}
{ Anonymous functions with routines nested inside them: the nested routines
  read and change what the anonymous function captured (locals and
  parameters of the routine that made it, fields of Self), also when the
  closure leaves that routine through its result, an out parameter or a
  global variable, and when the capturing routine is itself nested; and a
  named nested routine taken as a function reference, whose own nested
  routine does the same. }
program delphi_closures_nested_routines;

type
  TCounter = reference to function: Integer;
  TStep = reference to function(n: Integer): Integer;
  TFormatter = reference to function(const s: string): string;
  TLogger = reference to procedure(const msg: string);

  TAccount = class
    Name: string;
    Balance: Integer;
    Moves: Integer;
    constructor Create(const aName: string; aBalance: Integer);
    function Depositor(limit: Integer): TStep;
  end;

var
  Logger: TLogger;
  LogCount: Integer;

constructor TAccount.Create(const aName: string; aBalance: Integer);
begin
  Name := aName;
  Balance := aBalance;
end;

{ The nested routine changes fields of Self and reads a captured parameter. }
function TAccount.Depositor(limit: Integer): TStep;
begin
  Result := function(n: Integer): Integer
    function Clamp(v: Integer): Integer;
    begin
      if v > limit then
        Result := limit
      else
        Result := v;
    end;
    procedure Book(v: Integer);
    begin
      Balance := Balance + v;
      Inc(Moves);
    end;
    begin
      Book(Clamp(n));
      Result := Balance;
    end;
end;

{ Through the result: a captured local changed by the nested routine and
  read by the anonymous function itself. }
function MakeCounter(step: Integer): TCounter;
var
  calls: Integer;
begin
  calls := 0;
  Result := function: Integer
    function Bump: Integer;
    begin
      Inc(calls, step);
      Result := calls;
    end;
    begin
      Result := Bump * 100 + calls;
    end;
end;

{ Through an out parameter: a routine nested two levels deep reaches a
  captured parameter, a captured local and the anonymous function's own
  local. }
procedure MakeFormatter(const prefix: string; width: Integer; out f: TFormatter);
var
  used: Integer;
begin
  used := 0;
  f := function(const s: string): string
    var
      fill: Char;
    function Decorate(const t: string): string;
      var
        count: string;
      function Pad(const u: string): string;
      begin
        Result := u;
        while Length(Result) < width do
          Result := Result + fill;
      end;
    begin
      Inc(used);
      Str(used, count);
      Result := prefix + Pad(t) + '|' + count;
    end;
    begin
      fill := '.';
      Result := Decorate(s);
    end;
end;

{ Through a global: the nested routine keeps a captured string. }
procedure InstallLogger(const tag: string);
var
  lines: string;
begin
  lines := '';
  Logger := procedure(const msg: string)
    procedure Append(const text: string);
    begin
      if lines <> '' then
        lines := lines + ', ';
      lines := lines + text;
      Inc(LogCount);
    end;
    begin
      Append(tag + ':' + msg);
      WriteLn(lines);
    end;
end;

{ A recursive nested routine inside the anonymous function multiplies by a
  captured factor. }
function MakeScaledFactorial(factor: Integer): TStep;
begin
  Result := function(n: Integer): Integer
    function Fact(k: Integer): Integer;
    begin
      if k <= 1 then
        Result := factor
      else
        Result := k * Fact(k - 1);
    end;
    begin
      Result := Fact(n);
    end;
end;

{ The capturing routine is nested: the anonymous function's nested routine
  reaches a variable of the outer routine through both capturers. }
function MakeTwoLevel(base: Integer): TCounter;
var
  total: Integer;

  function Inner(delta: Integer): TCounter;
  var
    local: Integer;
  begin
    local := delta;
    Result := function: Integer
      procedure Add;
      begin
        total := total + local;
        local := local + 1;
      end;
      begin
        Add;
        Result := total;
      end;
  end;

begin
  total := base;
  Result := Inner(10);
end;

{ Two closures share one capturer: one changes the variable through a
  nested routine, the other reads it directly. }
procedure MakePair(out inc, peek: TCounter);
var
  shared: Integer;
begin
  shared := 5;
  inc := function: Integer
    procedure Twice;
    begin
      shared := shared * 2;
    end;
    begin
      Twice;
      Result := shared;
    end;
  peek := function: Integer
    begin
      Result := shared;
    end;
end;

{ A named nested routine as a function reference: its body and the
  routine nested in it move into the capturer's method; it is also called
  before it is taken. }
function MakeTally(step: Integer): TCounter;
var
  total: Integer;

  function Tally: Integer;
    procedure Add;
    begin
      Inc(total, step);
    end;
  begin
    Add;
    Result := total;
  end;

begin
  total := 0;
  Tally;
  Result := Tally;
end;

var
  acc: TAccount;
  dep: TStep;
  c, d: TCounter;
  f: TFormatter;
  fact: TStep;
  a, b: Integer;
begin
  acc := TAccount.Create('main', 100);
  dep := acc.Depositor(50);
  a := dep(30);
  b := dep(80);
  WriteLn('deposits: ', a, ' ', b, ' balance=', acc.Balance, ' moves=', acc.Moves);

  c := MakeCounter(1);
  d := MakeCounter(5);
  a := c();
  b := c();
  WriteLn('counters: ', a, ' ', b, ' ', d(), ' ', c(), ' ', d());

  MakeFormatter('> ', 6, f);
  WriteLn(f('ab'));
  WriteLn(f('abcdefg'));

  LogCount := 0;
  InstallLogger('app');
  Logger('start');
  Logger('stop');
  WriteLn('log count: ', LogCount);

  fact := MakeScaledFactorial(3);
  WriteLn('fact: ', fact(1), ' ', fact(4), ' ', fact(5));

  c := MakeTwoLevel(1000);
  a := c();
  b := c();
  WriteLn('two levels: ', a, ' ', b, ' ', c());

  MakePair(c, d);
  a := d();
  b := c();
  WriteLn('pair: ', a, ' ', b, ' ', d(), ' ', c(), ' ', d());

  c := MakeTally(7);
  a := c();
  WriteLn('tally: ', a, ' ', c());

  acc.Free;
end.
