program wrapping_folds;
{ Sums, differences, products, shifts, negations, Abs, Sqr, Succ, Pred, Inc
  and Dec of values that constant propagation carries into them and that
  pass the bounds of their type: under $Q- they wrap as they do at run
  time; under $Q+ they are left to run time, which stops with run-time
  error 215.  The first argument picks the checked case that runs. }
{$R-}

{$Q-}
procedure Wrapping;
var
  a, c, i, j: LongInt;
  b, r, m: Int64;
  q: QWord;
  s: ShortInt;
  w: Word;
begin
  a := -1; b := -9223372036854775808; c := -7; m := 9223372036854775807;
  r := c + (b + a); write(r);
  r := (b + a) + c; write(' ', r);
  r := (b - a) - c; write(' ', r);
  r := c - (b - 1); write(' ', r);
  r := m * 2 * c; write(' ', r);
  r := (m * 3) * 5; write(' ', r);
  r := (m + 1) + (m + 1); writeln(' ', r);
  r := -b; write(r);
  r := -(b) - 1; write(' ', r);
  r := abs(b); write(' ', r);
  r := sqr(m); write(' ', r);
  r := succ(m); write(' ', r);
  r := pred(b); write(' ', r);
  r := m; inc(r); write(' ', r);
  r := b; dec(r); write(' ', r);
  r := m; inc(r, 10); writeln(' ', r);
  r := m shl 1; write(r);
  r := (m shl 1) + 5; writeln(' ', r);
  i := 2147483647; j := i + 1; write(j);
  j := (i + 1) + 1; write(' ', j);
  j := i * 2 * 2; write(' ', j);
  i := -2147483647 - 1; j := abs(i); write(' ', j);
  j := -i; write(' ', j);
  j := sqr(i); write(' ', j);
  i := 65536; j := sqr(i); write(' ', j);
  i := 2147483647; j := succ(i); writeln(' ', j);
  s := 127; s := s + 1; write(s);
  s := 127; inc(s); write(' ', s);
  w := 65535; inc(w); writeln(' ', w);
  q := 18446744073709551615; q := q + 1; write(q);
  q := 18446744073709551615; q := (q + 1) + 1; write(' ', q);
  q := 18446744073709551615; inc(q); write(' ', q);
  q := 0; dec(q); write(' ', q);
  q := 0; q := q - 1; write(' ', q);
  q := 18446744073709551615; q := q * 2; writeln(' ', q);
end;

{$Q+}
procedure Checked(n: LongInt);
var
  a, c, i, j: LongInt;
  b, r, m: Int64;
  q: QWord;
begin
  a := -1; b := -9223372036854775808; c := -7; m := 9223372036854775807;
  case n of
    1: begin r := c + (b + a); writeln(r); end;
    2: begin r := (b + a) + c; writeln(r); end;
    3: begin r := (b + 1) - 5; writeln(r); end;
    4: begin r := (m * 3) * 5; writeln(r); end;
    5: begin r := -b; writeln(r); end;
    6: begin r := abs(b); writeln(r); end;
    7: begin r := sqr(m); writeln(r); end;
    8: begin r := succ(m); writeln(r); end;
    9: begin r := pred(b); writeln(r); end;
    10: begin r := m; inc(r); writeln(r); end;
    11: begin r := b; dec(r, 2); writeln(r); end;
    12: begin i := 2147483647; j := (i + 1) + 1; writeln(j); end;
    13: begin i := 65536; j := sqr(i); writeln(j); end;
    14: begin q := 18446744073709551615; q := (q + 1) + 1; writeln(q); end;
    15: begin q := 0; dec(q); writeln(q); end;
  end;
end;

var
  n, code: LongInt;
begin
  Wrapping;
  val(paramstr(1), n, code);
  Checked(n);
  writeln('done');
end.
