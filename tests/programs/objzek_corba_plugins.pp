{$mode objzek}
{$interfaces corba}
{ Plug-ins registered by class reference: a virtual constructor makes each
  one, CORBA interfaces (no reference counting, named by strings) say what
  a plug-in can do, a virtual method implements an interface method, and
  the class tree is walked with ClassParent and InheritsFrom. }
program objzek_corba_plugins;

type
  IFilter = interface
    ['filter']
    function Apply(const s: string): string;
  end;

  ICounter = interface
    ['counter']
    function Count(const s: string): integer;
  end;

  TPlugin = class
  private
    FId: integer;
  public
    constructor Create(aid: integer); virtual;
    function Title: string; virtual;
    property Id: integer read FId;
  end;

  TPluginClass = class of TPlugin;

  TUpper = class(TPlugin, IFilter)
  public
    function Title: string; override;
    function Apply(const s: string): string;
  end;

  TReverse = class(TPlugin, IFilter)
  public
    function Title: string; override;
    function Apply(const s: string): string; virtual;
  end;

  TVowels = class(TPlugin, ICounter)
  public
    function Title: string; override;
    function Count(const s: string): integer;
  end;

  TLoudReverse = class(TReverse, ICounter)
  private
    FCalls: integer;
  public
    constructor Create(aid: integer); override;
    function Title: string; override;
    function Apply(const s: string): string; override;
    function Count(const s: string): integer;
  end;

constructor TPlugin.Create(aid: integer);
begin
  inherited Create;
  FId := aid;
end;

function TPlugin.Title: string;
begin
  Result := 'plugin';
end;

function TUpper.Title: string;
begin
  Result := 'upper case';
end;

function TUpper.Apply(const s: string): string;
var
  i: integer;
begin
  Result := s;
  for i := 1 to length(Result) do
    if Result[i] in ['a'..'z'] then
      Result[i] := chr(ord(Result[i]) - 32);
end;

function TReverse.Title: string;
begin
  Result := 'reverse';
end;

function TReverse.Apply(const s: string): string;
var
  i: integer;
begin
  Result := '';
  for i := length(s) downto 1 do
    Result := Result + s[i];
end;

function TVowels.Title: string;
begin
  Result := 'vowels';
end;

function TVowels.Count(const s: string): integer;
var
  c: char;
begin
  Result := 0;
  for c in s do
    if c in ['a', 'e', 'i', 'o', 'u', 'A', 'E', 'I', 'O', 'U'] then
      inc(Result);
end;

constructor TLoudReverse.Create(aid: integer);
begin
  inherited Create(aid * 10);
  FCalls := 0;
end;

function TLoudReverse.Title: string;
begin
  Result := 'loud ' + inherited Title;
end;

function TLoudReverse.Apply(const s: string): string;
begin
  inc(FCalls);
  Result := inherited Apply(s) + '!';
end;

function TLoudReverse.Count(const s: string): integer;
begin
  Result := FCalls;
end;

const
  Registry: array[1..4] of TPluginClass = (TUpper, TReverse, TVowels, TLoudReverse);

procedure Ancestry(c: TClass);
begin
  write(c.ClassName);
  while c.ClassParent <> nil do
  begin
    c := c.ClassParent;
    write(' < ', c.ClassName);
  end;
  writeln;
end;

var
  plugins: array[1..4] of TPlugin;
  i: integer;
  f: IFilter;
  n: ICounter;
  text, original: string;

begin
  for i := 1 to 4 do
    plugins[i] := Registry[i].Create(i);
  text := 'Interfaces';
  original := text;
  for i := 1 to 4 do
  begin
    write(plugins[i].Id: 3, ' ', plugins[i].Title, ':');
    if plugins[i] is IFilter then
    begin
      f := plugins[i] as IFilter;
      text := f.Apply(text);
      write(' filtered to "', text, '"');
    end;
    if plugins[i] is ICounter then
    begin
      n := plugins[i] as ICounter;
      write(' counted ', n.Count(text));
    end;
    writeln;
  end;
  writeln('the first text stays "', original, '"');
  Ancestry(TLoudReverse);
  Ancestry(plugins[3].ClassType);
  writeln('TLoudReverse inherits from TReverse: ', TLoudReverse.InheritsFrom(TReverse));
  writeln('TVowels inherits from TReverse: ', TVowels.InheritsFrom(TReverse));
  writeln('plugin 4 is a TReverse: ', plugins[4] is TReverse);
  writeln('plugin 2 is a TLoudReverse: ', plugins[2] is TLoudReverse);
  writeln('plugin 4 as TReverse: ', (plugins[4] as TReverse).Title);
  for i := 1 to 4 do
    plugins[i].Free;
  writeln('plugins freed');
end.
