program constprop_views;
{ Reads that constant propagation must leave alone: a variable read
  through another declared absolute over it (a view of its memory as
  another type, not a conversion of its value), and a variable that a
  call or an inlined routine in the same expression changes, where the
  code generator evaluates the call first. }
{$inline on}
var
  w: Word;
  wb: array[0..1] of Byte absolute w;
  q: Int64;
  qa: array[0..1] of LongInt absolute q;
  l: LongInt;
  s: Single absolute l;
  str: ShortString;
  len: Byte absolute str;
  g, a, i, t: LongInt;
  arr: array[0..9] of LongInt;

function SetAndGet(v: LongInt): LongInt;
begin
  g := v;
  SetAndGet := v;
end;

function SetAndGetInline(v: LongInt): LongInt; inline;
begin
  g := v;
  SetAndGetInline := v;
end;

procedure Locals;
var
  own, r: LongInt;
  view: array[0..1] of SmallInt absolute own;

  function Bump: LongInt;
  begin
    own := own + 10;
    Bump := 1;
  end;

begin
  own := $00050003;
  WriteLn('local view ', view[0], ' ', view[1]);
  own := 1; r := own + Bump; WriteLn('nested ', r);
  own := 1; r := own * 2 + Bump; WriteLn('nested product ', r);
end;

begin
  w := $1234;
  wb[0] := wb[0] + 1;
  WriteLn('word ', w, ' ', wb[0], ' ', wb[1]);
  q := $100000002;
  t := qa[0];
  WriteLn('int64 ', t, ' ', qa[1]);
  l := $3F800000;
  WriteLn('single ', s:1:2);
  str := 'hello';
  WriteLn('length ', len);

  g := 3; a := g + SetAndGet(4); WriteLn('sum ', a);
  g := 3; a := g * g + SetAndGet(4); WriteLn('product ', a);
  g := 3; a := (g + 1) - SetAndGet(4); WriteLn('difference ', a);
  g := 3; a := g div SetAndGet(4); WriteLn('quotient ', a);
  g := 3; a := g + SetAndGetInline(4); WriteLn('inlined ', a);
  g := 3; if g < SetAndGet(4) then WriteLn('condition less') else WriteLn('condition not less');
  g := 3; arr[g] := SetAndGet(4); WriteLn('index ', arr[3], ' ', arr[4]);
  g := 3; a := 0; for i := 1 to SetAndGet(5) + g do Inc(a); WriteLn('bound ', a);
  Locals;
end.
