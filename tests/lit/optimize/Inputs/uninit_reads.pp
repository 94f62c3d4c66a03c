program uninit_reads;
{$mode objzek}{$H+}
{ Read, ReadLn and ReadStr give their variables a value: none of these is
  a read before a write, whether the helper takes the variable itself or
  a temp of its own type. }
type TPair = record a, b: LongInt end;
var g: LongInt;
procedure Reads;
var
  a: LongInt; s: string; c: Char; w: SmallInt; q: Int64;
  r: TPair; arr: array[1..3] of LongInt; sh: ShortString;
begin
  ReadLn(a);
  ReadLn(s);
  Read(c);
  ReadLn(w, q);
  ReadLn(r.a);
  ReadLn(arr[2]);
  ReadStr('5 6', sh);
  ReadStr('7', g);
  writeln(q + a + w + r.a + arr[2] + g, s, c, sh);
end;
procedure TypedRead;
var f: file of LongInt; v: LongInt;
begin
  Assign(f, 'uninit_reads.dat');
  Rewrite(f);
  v := 41;
  Write(f, v);
  Reset(f);
  Read(f, g);
  Close(f);
  writeln(g + 1);
end;
{ Still reported: a read on a path that misses the ReadLn (-O3), and a
  variable that nothing sets. }
procedure Wrong(c: Boolean);
var x, y: LongInt;
begin
  if c then ReadLn(x);
  writeln(x, y);
end;
begin
  Reads;
  TypedRead;
  Wrong(False);
end.
