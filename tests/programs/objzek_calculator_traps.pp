{$mode objzek}
{ A calculator of integer expressions that meets run-time errors on the
  way: division and remainder by zero (runtime error 200) and the integer
  value of a real outside Int64 or not a number (runtime error 207) are
  raised as exceptions, which the evaluator turns into its own errors;
  syntax errors are raised as its own class from the start.  Finally
  parts count every evaluation and the nesting depth always comes back to
  zero. }
program objzek_calculator_traps;

type
  ECalcError = class
  private
    FText: string;
    FKind: Integer;
  public
    constructor Create(kind: Integer; const text: string);
    property Text: string read FText;
    property Kind: Integer read FKind;
  end;

  TCalculator = class
  private
    FSource: string;
    FPos: Integer;
    FDepth: Integer;
    FDeepest: Integer;
    function Peek: Char;
    procedure SkipBlanks;
    function TakeWord: string;
    function Number: Int64;
    function Factor: Int64;
    function Term: Int64;
    function Expression: Int64;
    function Divide(l, r: Int64; op: Char): Int64;
    function Ratio(l, r: Int64): Int64;
    function Root(v: Int64): Int64;
  public
    function Evaluate(const source: string): Int64;
    property Depth: Integer read FDepth;
    property Deepest: Integer read FDeepest;
  end;

const
  kindSyntax = 1;
  kindZero = 2;
  kindRange = 3;
  kindNames: array[1..3] of string = ('syntax', 'division by zero', 'out of range');

function ToText(v: Int64): string;
var
  s: string;
begin
  Str(v, s);
  ToText := s;
end;

constructor ECalcError.Create(kind: Integer; const text: string);
begin
  inherited Create;
  FKind := kind;
  FText := text;
end;

function TCalculator.Peek: Char;
begin
  if FPos <= Length(FSource) then
    Peek := FSource[FPos]
  else
    Peek := #0;
end;

procedure TCalculator.SkipBlanks;
begin
  while Peek = ' ' do
    Inc(FPos);
end;

function TCalculator.TakeWord: string;
var
  start: Integer;
begin
  SkipBlanks;
  start := FPos;
  while Peek in ['a'..'z'] do
    Inc(FPos);
  TakeWord := Copy(FSource, start, FPos - start);
end;

function TCalculator.Number: Int64;
var
  v: Int64;
begin
  if not (Peek in ['0'..'9']) then
    raise ECalcError.Create(kindSyntax, 'number expected at ' + ToText(FPos));
  v := 0;
  while Peek in ['0'..'9'] do
  begin
    v := v * 10 + (Ord(Peek) - Ord('0'));
    Inc(FPos);
  end;
  Number := v;
end;

{ Integer division and remainder: a zero divisor is runtime error 200,
  which arrives here as an exception of the runtime library. }
function TCalculator.Divide(l, r: Int64; op: Char): Int64;
begin
  try
    if op = 'd' then
      Divide := l div r
    else
      Divide := l mod r;
  except
    raise ECalcError.Create(kindZero, ToText(l) + ' by ' + ToText(r));
  end;
end;

{ The quotient as a real, rounded: outside Int64 (a zero divisor gives an
  infinity, 0 / 0 not a number) it is runtime error 207. }
function TCalculator.Ratio(l, r: Int64): Int64;
var
  q: Double;
begin
  q := l / r;
  try
    Ratio := Round(q);
  except
    raise ECalcError.Create(kindRange, ToText(l) + ' / ' + ToText(r));
  end;
end;

function TCalculator.Root(v: Int64): Int64;
var
  x: Double;
begin
  x := Sqrt(v * 1.0);
  try
    Root := Trunc(x);
  except
    raise ECalcError.Create(kindRange, 'sqrt of ' + ToText(v));
  end;
end;

function TCalculator.Factor: Int64;
var
  word: string;
begin
  SkipBlanks;
  Inc(FDepth);
  if FDepth > FDeepest then
    FDeepest := FDepth;
  try
    if Peek = '(' then
    begin
      Inc(FPos);
      Factor := Expression;
      SkipBlanks;
      if Peek <> ')' then
        raise ECalcError.Create(kindSyntax, ') expected at ' + ToText(FPos));
      Inc(FPos);
    end
    else if Peek = '-' then
    begin
      Inc(FPos);
      Factor := -Factor();
    end
    else if Peek in ['a'..'z'] then
    begin
      word := TakeWord;
      if word <> 'sqrt' then
        raise ECalcError.Create(kindSyntax, 'unknown name ' + word);
      Factor := Root(Factor());
    end
    else
      Factor := Number;
  finally
    Dec(FDepth);
  end;
end;

function TCalculator.Term: Int64;
var
  v: Int64;
  word: string;
begin
  v := Factor;
  repeat
    SkipBlanks;
    if Peek = '*' then
    begin
      Inc(FPos);
      v := v * Factor;
    end
    else if Peek = '/' then
    begin
      Inc(FPos);
      v := Ratio(v, Factor);
    end
    else if Peek in ['d', 'm'] then
    begin
      word := TakeWord;
      if word = 'div' then
        v := Divide(v, Factor, 'd')
      else if word = 'mod' then
        v := Divide(v, Factor, 'm')
      else
        raise ECalcError.Create(kindSyntax, 'unknown operator ' + word);
    end
    else
      break;
  until False;
  Term := v;
end;

function TCalculator.Expression: Int64;
var
  v: Int64;
begin
  v := Term;
  repeat
    SkipBlanks;
    if Peek = '+' then
    begin
      Inc(FPos);
      v := v + Term;
    end
    else if Peek = '-' then
    begin
      Inc(FPos);
      v := v - Term;
    end
    else
      break;
  until False;
  Expression := v;
end;

function TCalculator.Evaluate(const source: string): Int64;
begin
  FSource := source;
  FPos := 1;
  Evaluate := Expression;
  SkipBlanks;
  if FPos <= Length(FSource) then
    raise ECalcError.Create(kindSyntax, 'unexpected ' + FSource[FPos]);
end;

const
  inputs: array[1..16] of string = (
    '1 + 2 * 3', '(1 + 2) * 3', '7 div 2 + 7 mod 2', '-7 div 2', '-7 mod 2',
    '10 div (5 - 5)', '10 mod (2 * 0)', '22 / 7', '-5 / 2', '1 / 0',
    '0 / 0', '1000000000 * 1000000000 / 1', 'sqrt(1000000)', 'sqrt(0 - 4)',
    '2 +* 3', '(((4 div 0))) + 1');

var
  calc: TCalculator;
  i, evaluated, failed: Integer;
  counts: array[1..3] of Integer;
  v: Int64;
begin
  calc := TCalculator.Create;
  evaluated := 0;
  failed := 0;
  for i := 1 to 3 do
    counts[i] := 0;
  for i := Low(inputs) to High(inputs) do
  begin
    try
      try
        v := calc.Evaluate(inputs[i]);
        writeln(inputs[i], ' = ', v);
      finally
        Inc(evaluated);
      end;
    except
      on E: ECalcError do
      begin
        Inc(failed);
        Inc(counts[E.Kind]);
        writeln(inputs[i], ': ', kindNames[E.Kind], ' (', E.Text, ')');
      end;
    end;
  end;
  writeln('evaluated ', evaluated, ', failed ', failed, ', depth ', calc.Depth,
          ', deepest ', calc.Deepest);
  for i := 1 to 3 do
    writeln(kindNames[i], ': ', counts[i]);
  calc.Free;
end.
