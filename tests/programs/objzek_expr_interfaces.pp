{$mode objzek}{$H+}
{ A calculator of integer expressions with variables.  A recursive-descent
  parser builds a tree of nodes that are reference-counted through an
  interface; syntax and evaluation errors are exceptions of the program's
  own classes, carrying a position or a reason.  Every node counts itself,
  so the end shows that the trees of failed lines were freed as well. }
program objzek_expr_interfaces;

type
  EEvalError = class
  private
    FMsg: string;
    FPos: integer;
  public
    constructor Create(const msg: string; pos: integer);
    property Msg: string read FMsg;
    property Pos: integer read FPos;
  end;
  ESyntax = class(EEvalError);
  EMath = class(EEvalError);

  IExpr = interface
    function Eval: Int64;
    function Show: string;
  end;

  TExprNode = class(TInterfacedObject, IExpr)
  public
    constructor Create;
    destructor Destroy; override;
    function Eval: Int64; virtual; abstract;
    function Show: string; virtual; abstract;
  end;

  TNum = class(TExprNode)
  private
    FValue: Int64;
  public
    constructor Create(v: Int64);
    function Eval: Int64; override;
    function Show: string; override;
  end;

  TVarRef = class(TExprNode)
  private
    FName: string;
  public
    constructor Create(const name: string);
    function Eval: Int64; override;
    function Show: string; override;
  end;

  TNeg = class(TExprNode)
  private
    FArg: IExpr;
  public
    constructor Create(const arg: IExpr);
    function Eval: Int64; override;
    function Show: string; override;
  end;

  TBinary = class(TExprNode)
  private
    FOp: char;
    FLeft, FRight: IExpr;
  public
    constructor Create(op: char; const left, right: IExpr);
    function Eval: Int64; override;
    function Show: string; override;
  end;

  TParser = class
  private
    FText: string;
    FPos: integer;
    function Peek: char;
    procedure Fail(const what: string);
    procedure Expect(c: char);
    function ParseSum: IExpr;
    function ParseProduct: IExpr;
    function ParseUnary: IExpr;
    function ParsePower: IExpr;
    function ParseAtom: IExpr;
  public
    constructor Create(const text: string);
    function ParseAll: IExpr;
  end;

var
  alive, made: integer;
  varNames: array[1..10] of string;
  varValues: array[1..10] of Int64;
  varCount: integer;

constructor EEvalError.Create(const msg: string; pos: integer);
begin
  inherited Create;
  FMsg := msg;
  FPos := pos;
end;

constructor TExprNode.Create;
begin
  inherited Create;
  inc(alive);
  inc(made);
end;

destructor TExprNode.Destroy;
begin
  dec(alive);
  inherited Destroy;
end;

constructor TNum.Create(v: Int64);
begin
  inherited Create;
  FValue := v;
end;

function TNum.Eval: Int64;
begin
  result := FValue;
end;

function TNum.Show: string;
begin
  str(FValue, result);
end;

constructor TVarRef.Create(const name: string);
begin
  inherited Create;
  FName := name;
end;

function TVarRef.Eval: Int64;
var
  i: integer;
begin
  for i := 1 to varCount do
    if varNames[i] = FName then
      exit(varValues[i]);
  raise EMath.Create('unknown variable ' + FName, 0);
end;

function TVarRef.Show: string;
begin
  result := FName;
end;

constructor TNeg.Create(const arg: IExpr);
begin
  inherited Create;
  FArg := arg;
end;

function TNeg.Eval: Int64;
begin
  result := -FArg.Eval;
end;

function TNeg.Show: string;
begin
  result := '-' + FArg.Show;
end;

constructor TBinary.Create(op: char; const left, right: IExpr);
begin
  inherited Create;
  FOp := op;
  FLeft := left;
  FRight := right;
end;

function TBinary.Eval: Int64;
var
  a, b: Int64;
begin
  a := FLeft.Eval;
  b := FRight.Eval;
  case FOp of
    '+': result := a + b;
    '-': result := a - b;
    '*': result := a * b;
    '/', '%':
      begin
        if b = 0 then
          raise EMath.Create('division by zero', 0);
        if FOp = '/' then
          result := a div b
        else
          result := a mod b;
      end;
    '^':
      begin
        if b < 0 then
          raise EMath.Create('negative exponent', 0);
        result := 1;
        while b > 0 do
        begin
          result := result * a;
          dec(b);
        end;
      end;
  end;
end;

function TBinary.Show: string;
begin
  result := '(' + FLeft.Show + ' ' + FOp + ' ' + FRight.Show + ')';
end;

constructor TParser.Create(const text: string);
begin
  inherited Create;
  FText := text;
  FPos := 1;
end;

function TParser.Peek: char;
begin
  while (FPos <= length(FText)) and (FText[FPos] = ' ') do
    inc(FPos);
  if FPos > length(FText) then
    result := #0
  else
    result := FText[FPos];
end;

procedure TParser.Fail(const what: string);
begin
  raise ESyntax.Create(what, FPos);
end;

procedure TParser.Expect(c: char);
begin
  if Peek <> c then
    Fail('expected ''' + c + '''');
  inc(FPos);
end;

function TParser.ParseSum: IExpr;
var
  op: char;
begin
  result := ParseProduct;
  while Peek in ['+', '-'] do
  begin
    op := Peek;
    inc(FPos);
    result := TBinary.Create(op, result, ParseProduct);
  end;
end;

function TParser.ParseProduct: IExpr;
var
  op: char;
begin
  result := ParseUnary;
  while Peek in ['*', '/', '%'] do
  begin
    op := Peek;
    inc(FPos);
    result := TBinary.Create(op, result, ParseUnary);
  end;
end;

function TParser.ParseUnary: IExpr;
begin
  if Peek = '-' then
  begin
    inc(FPos);
    result := TNeg.Create(ParseUnary());
  end
  else
    result := ParsePower;
end;

function TParser.ParsePower: IExpr;
begin
  result := ParseAtom;
  if Peek = '^' then
  begin
    inc(FPos);
    result := TBinary.Create('^', result, ParseUnary);
  end;
end;

function TParser.ParseAtom: IExpr;
var
  c: char;
  start: integer;
  v: Int64;
begin
  c := Peek;
  case c of
    '0'..'9':
      begin
        v := 0;
        while (FPos <= length(FText)) and (FText[FPos] in ['0'..'9']) do
        begin
          v := v * 10 + (ord(FText[FPos]) - ord('0'));
          inc(FPos);
        end;
        result := TNum.Create(v);
      end;
    'a'..'z':
      begin
        start := FPos;
        while (FPos <= length(FText)) and (FText[FPos] in ['a'..'z']) do
          inc(FPos);
        result := TVarRef.Create(copy(FText, start, FPos - start));
      end;
    '(':
      begin
        inc(FPos);
        result := ParseSum;
        Expect(')');
      end;
    #0: Fail('unexpected end');
  else
    Fail('unexpected ''' + c + '''');
  end;
end;

function TParser.ParseAll: IExpr;
begin
  result := ParseSum;
  if Peek <> #0 then
    Fail('unexpected ''' + Peek + '''');
end;

procedure SetVar(const name: string; v: Int64);
var
  i: integer;
begin
  for i := 1 to varCount do
    if varNames[i] = name then
    begin
      varValues[i] := v;
      exit;
    end;
  inc(varCount);
  varNames[varCount] := name;
  varValues[varCount] := v;
end;

procedure Run(const line: string);
var
  parser: TParser;
  e: IExpr;
  name, text: string;
  p: integer;
  v: Int64;
begin
  writeln('> ', line);
  p := system.pos(':=', line);
  if p > 0 then
  begin
    name := copy(line, 1, p - 1);
    while (length(name) > 0) and (name[length(name)] = ' ') do
      delete(name, length(name), 1);
    text := copy(line, p + 2, maxint);
  end
  else
  begin
    name := '';
    text := line;
  end;
  parser := TParser.Create(text);
  try
    try
      e := parser.ParseAll;
      v := e.Eval;
      if name <> '' then
      begin
        SetVar(name, v);
        writeln('  ', name, ' = ', e.Show, ' = ', v);
      end
      else
        writeln('  ', e.Show, ' = ', v);
    except
      on x: ESyntax do
        writeln('  syntax error at ', x.Pos, ': ', x.Msg);
      on x: EMath do
        writeln('  math error: ', x.Msg);
    end;
  finally
    parser.Free;
  end;
end;

const
  Lines: array[1..13] of string = (
    'x := 6 * 7',
    'y := x - 2 ^ 3 ^ 2 / 64',
    '(x + y) % 10',
    '-(y - x) * 3',
    'x / (y - 34)',
    '3 + * 4',
    'z + 1',
    '2 * (3 + 4',
    'count := 10',
    'count * count - x',
    '7 $ 2',
    '-2 ^ 2',
    '2 ^ -1');

var
  i: integer;

begin
  alive := 0;
  made := 0;
  varCount := 0;
  for i := low(Lines) to high(Lines) do
    Run(Lines[i]);
  writeln('variables: ', varCount, ', nodes made: ', made, ', alive: ', alive);
end.
