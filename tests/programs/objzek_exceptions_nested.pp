{$mode objzek}
{ Exceptions of the program's own classes through several levels of calls:
  on-clauses chosen by class, an else part, try..finally blocks that run on
  the way out (also on exit, break and continue), a handler that re-raises,
  one that raises a new exception, and handlers nested in handlers.  The
  exception objects count themselves, so that the end shows they were all
  freed once handled. }
program objzek_exceptions_nested;

type
  EAppError = class
  private
    FCode: integer;
    FText: string;
  public
    constructor Create(code: integer; const text: string);
    destructor Destroy; override;
    property Code: integer read FCode;
    property Text: string read FText;
  end;

  EParseError = class(EAppError);
  ETooLarge = class(EAppError);
  ENotFound = class(EAppError);
  EFatal = class(TObject);

var
  trace: string;
  alive: integer;

constructor EAppError.Create(code: integer; const text: string);
begin
  inherited Create;
  FCode := code;
  FText := text;
  inc(alive);
end;

destructor EAppError.Destroy;
begin
  dec(alive);
  inherited Destroy;
end;

procedure Step(const what: string);
begin
  trace := trace + what + ' ';
end;

procedure StepN(n: integer);
var
  s: string;
begin
  str(n, s);
  Step(s);
end;

function ParseDigit(c: char): integer;
begin
  if (c < '0') or (c > '9') then
    raise EParseError.Create(1, 'not a digit: ' + c);
  Result := ord(c) - ord('0');
end;

function ParseNumber(const s: string): integer;
var
  i: integer;
begin
  if s = '' then
    raise EParseError.Create(2, 'empty text');
  Result := 0;
  for i := 1 to length(s) do
    Result := Result * 10 + ParseDigit(s[i]);
  if Result > 1000 then
    raise ETooLarge.Create(3, 'too large');
end;

function Lookup(n: integer): string;
begin
  case n of
    1: Result := 'one';
    2: Result := 'two';
    42: Result := 'answer';
  else
    raise ENotFound.Create(4, 'no name for the number');
  end;
end;

function Describe(const s: string): string;
var
  n: integer;
begin
  try
    n := ParseNumber(s);
    try
      Result := Lookup(n);
    finally
      Step('looked');
    end;
  except
    on E: ENotFound do
      Result := '?';
    on E: EParseError do
    begin
      Step('reraise');
      raise;
    end;
  end;
end;

procedure Nested;
begin
  try
    try
      raise EAppError.Create(10, 'first');
    except
      on E: EAppError do
      begin
        writeln('handling ', E.Text);
        try
          raise EAppError.Create(11, 'second, inside the handler');
        except
          on E2: EAppError do
            writeln('inner handler caught ', E2.Text, ' while ', E.Text, ' is pending');
        end;
        writeln('back in the outer handler with ', E.Text);
        raise ENotFound.Create(12, 'third, replaces the first');
      end;
    end;
  except
    on E: EAppError do
      writeln('outer caught ', E.Code, ' ', E.Text, ' (', E.ClassName, ')');
  end;
end;

function FindFirstNegative(const a: array of integer): integer;
var
  i: integer;
begin
  Result := -1;
  for i := 0 to high(a) do
  begin
    try
      if a[i] = 0 then
        continue;
      if a[i] < 0 then
      begin
        Result := i;
        exit;
      end;
      if a[i] > 100 then
        break;
    finally
      StepN(i);
    end;
  end;
  Step('end');
end;

procedure Cleanup(fail: boolean);
begin
  try
    raise EAppError.Create(20, 'work failed');
  finally
    writeln('cleaning up');
    if fail then
      raise EFatal.Create;
  end;
end;

const
  Inputs: array[1..6] of string = ('42', '2', '7', 'x1', '', '5000');

var
  i, r: integer;
  name: string;

begin
  alive := 0;
  for i := low(Inputs) to high(Inputs) do
  begin
    trace := '';
    try
      name := Describe(Inputs[i]);
      writeln('"', Inputs[i], '" -> ', name, ' [', trace, ']');
    except
      on E: EParseError do
        writeln('"', Inputs[i], '" parse error ', E.Code, ': ', E.Text, ' [', trace, ']');
      on E: EAppError do
        writeln('"', Inputs[i], '" error ', E.Code, ' (', E.ClassName, '): ', E.Text,
          ' [', trace, ']');
    end;
  end;

  Nested;

  trace := '';
  r := FindFirstNegative([3, 0, 5, -2, 7]);
  writeln('negative at ', r, ' [', trace, ']');
  trace := '';
  r := FindFirstNegative([1, 200, -5]);
  writeln('negative at ', r, ' [', trace, ']');

  try
    Cleanup(false);
  except
    on E: EAppError do
      writeln('caught ', E.Text);
  end;

  try
    raise EFatal.Create;
  except
    writeln('a bare handler takes anything');
  end;
  writeln('exception objects alive: ', alive);

  try
    Cleanup(true);
  except
    on E: EAppError do
      writeln('caught ', E.Text);
    else
      writeln('the exception raised in the finally part wins');
  end;
  writeln('done');
end.
