{$mode delphi}
{ Exceptions on every path out: raised in nested routines through frames
  with string and interface locals, re-raised with raise, replaced in a
  handler, raised in a constructor (the destructor runs on the half-made
  object), leaving try..finally blocks with Exit, Break and Continue, a
  function whose result is set before the raise, and the exception
  object reached with ExceptObject in a handler without a name. }
program delphi_exception_paths;

type
  EBase = class
  private
    FMsg: string;
    FCode: Integer;
  public
    constructor Create(const msg: string; code: Integer = 0);
    destructor Destroy; override;
    property Msg: string read FMsg;
    property Code: Integer read FCode;
  end;
  EParse = class(EBase);
  ERange = class(EBase);
  EFatal = class(ERange);

  TResource = class
  private
    FName: string;
  public
    constructor Create(const name: string; broken: Boolean);
    destructor Destroy; override;
  end;

var
  Trail: string;
  Destroyed: Integer;

constructor EBase.Create(const msg: string; code: Integer);
begin
  inherited Create;
  FMsg := msg;
  FCode := code;
end;

destructor EBase.Destroy;
begin
  Inc(Destroyed);
  inherited;
end;

constructor TResource.Create(const name: string; broken: Boolean);
begin
  inherited Create;
  FName := name;
  Trail := Trail + '[open ' + name + ']';
  if broken then
    raise EParse.Create('cannot open ' + name, 7);
end;

destructor TResource.Destroy;
begin
  Trail := Trail + '[close ' + FName + ']';
  inherited;
end;

function IntToStrX(n: Integer): string;
begin
  Str(n, Result);
end;

procedure Note(const s: string);
begin
  Trail := Trail + s;
end;

function ParseDigit(c: Char): Integer;
var
  local: string;
begin
  local := 'digit ' + c;
  if (c < '0') or (c > '9') then
    raise EParse.Create('not a ' + local, Ord(c));
  Result := Ord(c) - Ord('0');
end;

function ParseNumber(const s: string): Integer;
var
  i: Integer;
  copy: string;
begin
  copy := s;
  Result := 0;
  for i := 1 to Length(copy) do
  begin
    Result := Result * 10 + ParseDigit(copy[i]);
    if Result > 999 then
      raise ERange.Create('too big: ' + copy, Result);
  end;
end;

function Guarded(const s: string): Integer;
begin
  Result := -1;
  try
    try
      Result := ParseNumber(s);
      Note('<ok>');
    finally
      Note('<fin ' + s + '>');
    end;
  except
    on e: ERange do
    begin
      Note('<range ' + IntToStrX(e.Code) + '>');
      raise;
    end;
    on e: EParse do
      Note('<parse ' + e.Msg + '>');
  end;
end;

function FirstOver(limit: Integer): Integer;
var
  i: Integer;
begin
  Result := 0;
  for i := 1 to 10 do
  begin
    try
      if i mod 2 = 0 then
        Continue;
      if i * i > limit then
      begin
        Result := i;
        Break;
      end;
    finally
      Note(IntToStrX(i));
    end;
  end;
  Note('|');
end;

function EarlyExit(flag: Boolean): string;
begin
  Result := 'start';
  try
    if flag then
    begin
      Result := 'exited';
      Exit;
    end;
    Result := 'normal';
  finally
    Note('{finally ' + Result + '}');
  end;
  Result := Result + '+tail';
end;

procedure Replace;
begin
  try
    raise EParse.Create('first');
  except
    on e: EParse do
      raise EFatal.Create('second after ' + e.Msg, 99);
  end;
end;

procedure Run(const title: string; proc: Integer);
var
  r: TResource;
  v: Integer;
  s1, s2: string;
begin
  Trail := '';
  try
    case proc of
      1, 2, 3:
        begin
          case proc of
            1: v := Guarded('123');
            2: v := Guarded('12x');
          else
            v := Guarded('98765');
          end;
          Writeln('  value ', v);
        end;
      4: Replace;
      5:
        begin
          r := TResource.Create('log', False);
          try
            r := nil;
            r.Free;
            TResource.Create('db', True);
          finally
            Note('[after]');
          end;
        end;
      6:
        begin
          v := FirstOver(30);
          Writeln('  first over ', v);
        end;
      7:
        begin
          s1 := EarlyExit(True);
          s2 := EarlyExit(False);
          Writeln('  ', s1, ' ', s2);
        end;
    end;
    Writeln(title, ': no exception ', Trail);
  except
    on e: EFatal do
      Writeln(title, ': fatal ', e.Msg, ' ', e.Code, ' ', Trail);
    on e: EBase do
      Writeln(title, ': ', e.ClassName, ' ', e.Msg, ' ', e.Code, ' ', Trail);
    else
      Writeln(title, ': other ', ExceptObject.ClassName);
  end;
end;

begin
  Run('plain', 1);
  Run('bad digit', 2);
  Run('too big', 3);
  Run('replaced', 4);
  Run('constructor', 5);
  Run('loop', 6);
  Run('exit', 7);
  try
    raise TResource.Create('odd', False);
  except
    Writeln('caught a ', ExceptObject.ClassName, ' ', Trail);
  end;
  Writeln('exceptions destroyed: ', Destroyed);
end.
