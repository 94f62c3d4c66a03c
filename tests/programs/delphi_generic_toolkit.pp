{$mode delphi}
{ A small toolkit: generic routines with explicit and inferred
  specialisation, a generic record with class operators, a generic class
  with a constraint, an own Format-like routine over an array of const
  that looks at every kind of value it gets, and a record whose
  Initialize and Finalize operators count the live copies. }
program delphi_generic_toolkit;

type
  TVec<T> = record
    X, Y: T;
    class operator Add(const a, b: TVec<T>): TVec<T>;
    class operator Equal(const a, b: TVec<T>): Boolean;
    class function Make(ax, ay: T): TVec<T>; static;
  end;

  TMoney = record
    Cents: Int64;
    class operator Add(const a, b: TMoney): TMoney;
    class operator Multiply(const a: TMoney; n: Integer): TMoney;
    class operator Implicit(c: Int64): TMoney;
    class operator LessThan(const a, b: TMoney): Boolean;
  end;

  TAnimal = class
    function Sound: string; virtual;
  end;
  TDog = class(TAnimal)
    function Sound: string; override;
  end;

  TKennel<T: TAnimal> = class
  private
    FItems: array of T;
  public
    procedure Add(a: T);
    function Chorus: string;
    destructor Destroy; override;
  end;

  TTracked = record
    Tag: Integer;
    class operator Initialize(var r: TTracked);
    class operator Finalize(var r: TTracked);
  end;

var
  Live: Integer = 0;

class operator TVec<T>.Add(const a, b: TVec<T>): TVec<T>;
begin
  Result.X := a.X + b.X;
  Result.Y := a.Y + b.Y;
end;

class operator TVec<T>.Equal(const a, b: TVec<T>): Boolean;
begin
  Result := (a.X = b.X) and (a.Y = b.Y);
end;

class function TVec<T>.Make(ax, ay: T): TVec<T>;
begin
  Result.X := ax;
  Result.Y := ay;
end;

class operator TMoney.Add(const a, b: TMoney): TMoney;
begin
  Result.Cents := a.Cents + b.Cents;
end;

class operator TMoney.Multiply(const a: TMoney; n: Integer): TMoney;
begin
  Result.Cents := a.Cents * n;
end;

class operator TMoney.Implicit(c: Int64): TMoney;
begin
  Result.Cents := c;
end;

class operator TMoney.LessThan(const a, b: TMoney): Boolean;
begin
  Result := a.Cents < b.Cents;
end;

function TAnimal.Sound: string;
begin
  Result := '...';
end;

function TDog.Sound: string;
begin
  Result := 'woof';
end;

procedure TKennel<T>.Add(a: T);
begin
  SetLength(FItems, Length(FItems) + 1);
  FItems[High(FItems)] := a;
end;

function TKennel<T>.Chorus: string;
var
  i: Integer;
begin
  Result := '';
  for i := 0 to High(FItems) do
  begin
    if i > 0 then
      Result := Result + ' ';
    Result := Result + FItems[i].Sound;
  end;
end;

destructor TKennel<T>.Destroy;
var
  i: Integer;
begin
  for i := 0 to High(FItems) do
    FItems[i].Free;
  inherited;
end;

class operator TTracked.Initialize(var r: TTracked);
begin
  r.Tag := 0;
  Inc(Live);
end;

class operator TTracked.Finalize(var r: TTracked);
begin
  Dec(Live);
end;

function Larger<T>(const a, b: T): T;
begin
  if a > b then
    Result := a
  else
    Result := b;
end;

procedure Swap<T>(var a, b: T);
var
  tmp: T;
begin
  tmp := a;
  a := b;
  b := tmp;
end;

function IntToStrCount(n: Integer): string;
begin
  Str(n, Result);
end;

function Describe(const args: array of const): string;
var
  i: Integer;
  s: string;
begin
  Result := IntToStrCount(Length(args)) + ':';
  for i := 0 to High(args) do
  begin
    case args[i].VType of
      vtInteger: Str(args[i].VInteger, s);
      vtInt64: Str(args[i].VInt64^, s);
      vtBoolean: if args[i].VBoolean then s := 'yes' else s := 'no';
      vtChar: s := '''' + args[i].VChar + '''';
      vtExtended: Str(args[i].VExtended^:0:2, s);
      vtString: s := args[i].VString^;
      vtAnsiString: s := AnsiString(args[i].VAnsiString);
      vtPChar: s := args[i].VPChar;
      vtObject: s := '<' + args[i].VObject.ClassName + '>';
      vtClass: s := 'class ' + args[i].VClass.ClassName;
      vtPointer: if args[i].VPointer = nil then s := 'nil' else s := 'ptr';
    else
      s := '?';
    end;
    Result := Result + ' ' + s;
  end;
end;

procedure UseTracked(n: Integer);
var
  a, b: TTracked;
begin
  a.Tag := n;
  b := a;
  Writeln('  inside: live ', Live, ' tags ', a.Tag, ' ', b.Tag);
end;

var
  vi, wi: TVec<Integer>;
  vd: TVec<Double>;
  m, price: TMoney;
  k: TKennel<TAnimal>;
  p, q: Integer;
  s1, s2: string;
  sh: ShortString;
  big: Int64;
  pc: PAnsiChar;
  d: TDog;

begin
  vi := TVec<Integer>.Make(1, 2) + TVec<Integer>.Make(10, 20);
  Writeln('int vec ', vi.X, ' ', vi.Y);
  wi := TVec<Integer>.Make(11, 22);
  Writeln('equal ', vi = wi, ' ', vi = TVec<Integer>.Make(11, 23));
  vd := TVec<Double>.Make(0.5, 1.25) + TVec<Double>.Make(2, 2);
  Writeln('double vec ', vd.X:0:2, ' ', vd.Y:0:2);

  price := 250;
  m := price * 3 + 99;
  Writeln('money ', m.Cents, ' cheaper ', price < m, ' ', m < price);

  Writeln('larger ', Larger<Integer>(3, 9), ' ', Larger<string>('pear', 'apple'),
    ' ', Larger<Double>(-1.5, -2.5):0:1);
  p := 1;
  q := 2;
  Swap<Integer>(p, q);
  s1 := 'left';
  s2 := 'right';
  Swap<string>(s1, s2);
  Writeln('swapped ', p, ' ', q, ' ', s1, ' ', s2);

  k := TKennel<TAnimal>.Create;
  k.Add(TDog.Create);
  k.Add(TAnimal.Create);
  k.Add(TDog.Create);
  Writeln('kennel: ', k.Chorus);
  k.Free;

  sh := 'short';
  big := 5000000000;
  pc := 'pchar';
  d := TDog.Create;
  Writeln(Describe([]));
  Writeln(Describe([42, -7, big, True, False, 'c', 3.14159]));
  Writeln(Describe([sh, s1, pc, d, TDog, nil]));
  d.Free;

  Writeln('live before ', Live);
  UseTracked(5);
  Writeln('live after ', Live);
  Writeln('done');
end.
