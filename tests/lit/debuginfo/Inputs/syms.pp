{$mode objfpc}
{ A global, a routine with a value and a var parameter and locals, and
  constants, for the entries of symbols. }
program syms;

type
  R = record
    a: LongInt;
    b: Byte;
  end;

const
  Answer = 42;
  Negative = -7;
  Greeting = 'hello';
  Ratio = 0.25;

var
  g: R;
  counter: LongInt;

procedure Fill(value: LongInt; var target: R);
var
  local: LongInt;
  unused: LongInt;
begin
  local := value * 2;
  target.a := local;
  target.b := Byte(value);
end;

function Twice(n: LongInt): LongInt;
begin
  Twice := n * 2;
end;

begin
  Fill(Answer, g);
  counter := Twice(g.b);
  WriteLn(g.a, ' ', g.b, ' ', counter, ' ', Negative, ' ', Greeting, ' ', Ratio:0:2);
end.
