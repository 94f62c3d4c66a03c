{$mode objzek}{$H+}
{ Event handlers three ways: method pointers (procedure of object) bound
  to different instances, plain procedural variables, and interfaces whose
  reference counts free the implementing objects when the last reference
  goes.  Nested routines read and change the locals of the routine that
  holds them, also when called through a parameter. }
program objzek_event_handlers;

type
  TNotify = procedure(sender: TObject; value: longint) of object;
  TFilter = function(value: longint): boolean;

  ICounter = interface
    ['{6F1C2A30-1B2C-4D5E-8F90-A1B2C3D4E5F6}']
    procedure Bump(by: longint);
    function Total: longint;
  end;

  INamed = interface
    ['{6F1C2A31-1B2C-4D5E-8F90-A1B2C3D4E5F6}']
    function Name: string;
  end;

  TCounter = class(TInterfacedObject, ICounter, INamed)
  private
    FName: string;
    FTotal: longint;
  public
    constructor Create(const aname: string);
    destructor Destroy; override;
    procedure Bump(by: longint);
    function Total: longint;
    function Name: string;
  end;

  TListener = class
  private
    FPrefix: string;
    FSeen: longint;
  public
    constructor Create(const prefix: string);
    procedure OnValue(sender: TObject; value: longint);
    procedure OnDouble(sender: TObject; value: longint);
  end;

  TSource = class
  private
    FOnChange: TNotify;
  public
    procedure Emit(value: longint);
    property OnChange: TNotify read FOnChange write FOnChange;
  end;

constructor TCounter.Create(const aname: string);
begin
  inherited Create;
  FName := aname;
  writeln('  counter ', aname, ' made');
end;

destructor TCounter.Destroy;
begin
  writeln('  counter ', FName, ' gone at ', FTotal);
  inherited Destroy;
end;

procedure TCounter.Bump(by: longint);
begin
  Inc(FTotal, by);
end;

function TCounter.Total: longint;
begin
  Result := FTotal;
end;

function TCounter.Name: string;
begin
  Result := FName;
end;

constructor TListener.Create(const prefix: string);
begin
  inherited Create;
  FPrefix := prefix;
end;

procedure TListener.OnValue(sender: TObject; value: longint);
begin
  Inc(FSeen);
  writeln(FPrefix, ' got ', value, ' from ', sender.ClassName, ' (', FSeen, ')');
end;

procedure TListener.OnDouble(sender: TObject; value: longint);
begin
  Inc(FSeen);
  writeln(FPrefix, ' doubled ', value * 2);
end;

procedure TSource.Emit(value: longint);
begin
  if Assigned(FOnChange) then
    FOnChange(Self, value)
  else
    writeln('nobody listens to ', value);
end;

function IsEven(value: longint): boolean;
begin
  Result := not Odd(value);
end;

function IsBig(value: longint): boolean;
begin
  Result := value > 10;
end;

function CountIf(const values: array of longint; f: TFilter): longint;
var
  i: longint;
begin
  Result := 0;
  for i := Low(values) to High(values) do
    if f(values[i]) then
      Inc(Result);
end;

procedure Feed(const c: ICounter; n: longint);
var
  i: longint;
begin
  for i := 1 to n do
    c.Bump(i);
end;

function MakeCounter(const aname: string): ICounter;
begin
  Result := TCounter.Create(aname);
  Result.Bump(100);
end;

procedure ForEach(sender: TObject; n: longint; proc: TNotify);
var
  i: longint;
begin
  for i := 1 to n do
    proc(sender, i);
end;

function Accumulate(limit: longint): longint;
var
  sum, calls: longint;

  procedure AddUp(step: longint);
  begin
    Inc(calls);
    if step <= limit then
    begin
      sum := sum + step;
      AddUp(step * 2);
    end;
  end;

  function Report: string;
  begin
    Str(calls, Report);
    Report := 'calls ' + Report;
  end;

begin
  sum := 0;
  calls := 0;
  AddUp(1);
  writeln('  accumulate ', limit, ': ', Report);
  Result := sum;
end;

function NameOf(const c: ICounter): string;
var
  n: INamed;
begin
  n := c as INamed;
  Result := n.Name;
end;

procedure CounterDemo;
var
  c1, c2: ICounter;
begin
  c1 := MakeCounter('first');
  Feed(c1, 4);
  writeln('first total ', c1.Total);
  c2 := c1;
  c1 := nil;
  writeln('still alive ', c2.Total);
  writeln('name through the other interface: ', NameOf(c2));
  c2 := nil;
  c1 := TCounter.Create('second');
  c1 := MakeCounter('third');
  writeln('third total ', c1.Total);
  c1 := nil;

end;

const
  data: array[0..7] of longint = (3, 12, 8, 15, 22, 1, 10, 40);

var
  a, b: TListener;
  src: TSource;
  filter: TFilter;
  handler: TNotify;
  total: longint;

begin
  a := TListener.Create('A');
  b := TListener.Create('B');
  src := TSource.Create;
  src.Emit(1);
  src.OnChange := @a.OnValue;
  src.Emit(2);
  src.OnChange := @b.OnValue;
  src.Emit(3);
  src.OnChange := @a.OnDouble;
  src.Emit(4);
  handler := src.OnChange;
  handler(src, 5);
  writeln('same method: ', TMethod(handler).Data = Pointer(a));
  src.OnChange := nil;
  src.Emit(6);
  writeln('seen: A ', a.FSeen, ' B ', b.FSeen);

  filter := @IsEven;
  writeln('even: ', CountIf(data, filter));
  filter := @IsBig;
  writeln('big: ', CountIf(data, filter), ' of ', Length(data));
  writeln('big in slice: ', CountIf([11, 9, 30], @IsBig));

  CounterDemo;
  writeln('counters done');

  total := Accumulate(20);
  writeln('sum ', total);
  total := Accumulate(0);
  writeln('sum ', total);
  ForEach(a, 2, @b.OnValue);
  a.Free;
  b.Free;
  src.Free;
  writeln('done');
end.
