# usage: gen-many-params.py KIND N > file.pp
# Routines of N LongInt parameters in the constructs whose headings are
# matched against each other or against a routine type.  KIND is:
#   unit     unit mp_unit: a routine and a class method declared in the
#            interface and implemented below it;
#   program  program mp, which uses mp_unit (read back from its unit file),
#            with a forward declaration, object and class methods declared
#            in the type and implemented after it, a class method, an array
#            property of N - 1 indexes whose accessors are methods,
#            overloads told apart by their last parameter, a routine and a
#            method taken as routine and method pointers, and a generic
#            routine;
#   plain    program pl: the constructs without a Self parameter (forward
#            declaration, overloads, routine pointer, generic routine), for
#            N at the engines' limit of 1000.
# Each prints its name and the sum of its arguments 1..N (the string
# overload prints its string instead).
import sys
kind, n = sys.argv[1], int(sys.argv[2])


def params(count=n, last='LongInt', name='a'):
    return '; '.join([f'{name}{i}: LongInt' for i in range(count - 1)] + [f'{name}{count - 1}: {last}'])


def tree(lo, hi, name='a'):
    # A balanced sum keeps the expression shallow.
    if lo == hi:
        return f'{name}{lo}'
    mid = (lo + hi) // 2
    return f'({tree(lo, mid, name)} + {tree(mid + 1, hi, name)})'


def total(label):
    return f"begin\n  writeln('{label} ', {tree(0, n - 1)});\nend;\n"


def arguments(count=n):
    return ', '.join(str(i + 1) for i in range(count))


args = arguments()
args_str = arguments(n - 1) + ", 'last'"

if kind == 'unit':
    print(f'''{{$mode objzek}}
unit mp_unit;
interface
procedure unit_routine({params()});
type
  TUnitClass = class
    procedure m({params()});
  end;
implementation
procedure unit_routine({params()});
{total("unit")}
procedure TUnitClass.m({params()});
{total("unit-class")}
end.''')
    sys.exit(0)

plain_routines = f'''procedure fwd({params()}); forward;

procedure ov({params()}); overload;
{total("overload-int")}
procedure ov({params(last='AnsiString')}); overload;
begin
  writeln('overload-str ', a{n - 1});
end;

procedure q({params()});
{total("pointer")}
generic procedure g<T>({'; '.join(f'a{i}: T' for i in range(n))});
{total("generic")}
procedure fwd({params()});
{total("forward")}'''

plain_calls = f'''  fwd({args});
  ov({args});
  ov({args_str});
  p := @q;
  p({args});
  specialize g<LongInt>({args});'''

if kind == 'plain':
    print(f'''{{$mode objzek}}
program pl;
type
  TP = procedure({params()});
{plain_routines}
var
  p: TP;
begin
{plain_calls}
end.''')
    sys.exit(0)

indexes = params(n - 1, name='i')
print(f'''{{$mode objzek}}
program mp;
uses mp_unit;
type
  TObj = object
    procedure m({params()});
  end;
  TCls = class
    procedure m({params()});
    class procedure cm({params()});
    function get({indexes}): LongInt;
    procedure put({indexes}; v: LongInt);
    property prop[{indexes}]: LongInt read get write put;
  end;
  TP = procedure({params()});
  TM = procedure({params()}) of object;

procedure TObj.m({params()});
{total("object")}
procedure TCls.m({params()});
{total("class")}
class procedure TCls.cm({params()});
{total("class-method")}
function TCls.get({indexes}): LongInt;
begin
  get := {tree(0, n - 2, 'i')};
end;
procedure TCls.put({indexes}; v: LongInt);
begin
  writeln('property-put ', {tree(0, n - 2, 'i')} + v);
end;
{plain_routines}
var
  o: TObj;
  c: TCls;
  uc: TUnitClass;
  p: TP;
  mptr: TM;
begin
  unit_routine({args});
  uc := TUnitClass.Create;
  uc.m({args});
  uc.Free;
  o.m({args});
  c := TCls.Create;
  c.m({args});
  TCls.cm({args});
  writeln('property-get ', c.prop[{arguments(n - 1)}] + {n});
  c.prop[{arguments(n - 1)}] := {n};
  mptr := @c.m;
  mptr({args});
  c.Free;
{plain_calls}
end.''')
