program incdec;
{ Inc and Dec on variables, array elements, record fields and pointers, with
  and without a step, and the equivalent x := x + k forms. }
type
  TCounter = record
    hits, misses: LongInt;
    small: Byte;
  end;
var
  a: array[0..9] of LongInt;
  c: TCounter;
  i, x: LongInt;
  q: Int64;
  w: Word;
  ch: Char;
  p: ^LongInt;
begin
  x := 10;
  Inc(x);
  Inc(x, 5);
  Dec(x, 3);
  Dec(x);
  x := x + 7;
  x := x - 2;
  WriteLn('x: ', x);

  for i := 0 to 9 do a[i] := i;
  for i := 0 to 9 do
  begin
    Inc(a[i], i);
    a[i] := a[i] * 2;
    if odd(i) then Dec(a[i]);
  end;
  for i := 0 to 9 do Write(a[i], ' ');
  WriteLn;

  c.hits := 0;
  c.misses := 0;
  c.small := 250;
  for i := 1 to 20 do
  begin
    if i mod 3 = 0 then Inc(c.hits) else Inc(c.misses, 2);
    Inc(c.small);
  end;
  WriteLn('counter: ', c.hits, ' ', c.misses, ' ', c.small);

  q := 1;
  for i := 1 to 40 do Inc(q, q);
  WriteLn('q: ', q);
  Dec(q, q - 5);
  WriteLn('q: ', q);

  w := 3;
  Dec(w, 5);
  WriteLn('w: ', w);

  ch := 'a';
  Inc(ch, 3);
  Write(ch);
  Dec(ch);
  WriteLn(ch);

  p := @a[2];
  Inc(p);
  Inc(p^, 1000);
  Inc(p, 2);
  Dec(p^, 1000);
  WriteLn('pointer: ', a[3], ' ', a[5]);

  x := 0;
  i := 100;
  while i > 0 do
  begin
    Dec(i, 7);
    Inc(x);
  end;
  WriteLn('steps: ', x, ' rest ', i);
end.
