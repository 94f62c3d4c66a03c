{$mode delphi}
{ A recursive-descent calculator for integer expressions with variables;
  syntax errors and division by zero raise the program's exceptions. }
program delphi_expression_parser;

type
  ECalcError = class
  public
    Msg: string;
    Position: Integer;
    constructor Create(const m: string; p: Integer);
  end;
  ESyntaxError = class(ECalcError);
  EDivByZero = class(ECalcError);

  TParser = class
  private
    FText: string;
    FPos: Integer;
    FVars: array['a'..'z'] of Integer;
    function Peek: Char;
    procedure SkipSpaces;
    procedure Expect(c: Char);
    function Expression: Integer;
    function Term: Integer;
    function Factor: Integer;
  public
    procedure SetVar(name: Char; value: Integer);
    function Evaluate(const s: string): Integer;
  end;

constructor ECalcError.Create(const m: string; p: Integer);
begin
  inherited Create;
  Msg := m;
  Position := p;
end;

function TParser.Peek: Char;
begin
  SkipSpaces;
  if FPos <= Length(FText) then
    Result := FText[FPos]
  else
    Result := #0;
end;

procedure TParser.SkipSpaces;
begin
  while (FPos <= Length(FText)) and (FText[FPos] = ' ') do
    Inc(FPos);
end;

procedure TParser.Expect(c: Char);
begin
  if Peek <> c then
    raise ESyntaxError.Create('expected "' + c + '"', FPos);
  Inc(FPos);
end;

function TParser.Expression: Integer;
var
  op: Char;
begin
  Result := Term;
  while Peek in ['+', '-'] do
  begin
    op := Peek;
    Inc(FPos);
    if op = '+' then
      Result := Result + Term
    else
      Result := Result - Term;
  end;
end;

function TParser.Term: Integer;
var
  op: Char;
  rhs, at: Integer;
begin
  Result := Factor;
  while (Peek = '*') or (Peek = '/') or (Peek = '%') do
  begin
    op := Peek;
    Inc(FPos);
    at := FPos;
    rhs := Factor;
    if op = '*' then
      Result := Result * rhs
    else if rhs = 0 then
      raise EDivByZero.Create('division by zero', at)
    else if op = '/' then
      Result := Result div rhs
    else
      Result := Result mod rhs;
  end;
end;

function TParser.Factor: Integer;
var
  c: Char;
begin
  c := Peek;
  case c of
    '0'..'9':
      begin
        Result := 0;
        while (FPos <= Length(FText)) and (FText[FPos] >= '0') and (FText[FPos] <= '9') do
        begin
          Result := Result * 10 + Ord(FText[FPos]) - Ord('0');
          Inc(FPos);
        end;
      end;
    'a'..'z':
      begin
        Inc(FPos);
        Result := FVars[c];
      end;
    '(':
      begin
        Inc(FPos);
        Result := Expression;
        Expect(')');
      end;
    '-':
      begin
        Inc(FPos);
        Result := -Factor;
      end;
  else
    raise ESyntaxError.Create('unexpected character', FPos);
  end;
end;

procedure TParser.SetVar(name: Char; value: Integer);
begin
  FVars[name] := value;
end;

function TParser.Evaluate(const s: string): Integer;
begin
  FText := s;
  FPos := 1;
  Result := Expression;
  if Peek <> #0 then
    raise ESyntaxError.Create('text after the expression', FPos);
end;

const
  Inputs: array[0..6] of string = (
    '1 + 2 * 3', '(1 + 2) * 3', 'x * x - 2 * y', '100 / (x - 7)',
    '-(4 + y) % 5', '2 * (3 + 4', '7 $ 2');

var
  p: TParser;
  s: string;
  ok, bad: Integer;

begin
  p := TParser.Create;
  p.SetVar('x', 7);
  p.SetVar('y', 3);
  ok := 0;
  bad := 0;
  for s in Inputs do
    try
      Writeln(s, ' = ', p.Evaluate(s));
      Inc(ok);
    except
      on E: ESyntaxError do
      begin
        Writeln(s, ': syntax error at ', E.Position, ': ', E.Msg);
        Inc(bad);
      end;
      on E: ECalcError do
      begin
        Writeln(s, ': ', E.Msg);
        Inc(bad);
      end;
    end;
  Writeln(ok, ' evaluated, ', bad, ' refused');
  p.Free;
end.
