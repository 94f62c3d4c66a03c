{ Write and WriteLn of integers of every width, characters, booleans and
  short strings, bare and in fields: a value in a wider field is
  right-aligned, a narrower or negative width takes the whole value.  A
  small table and a bar chart are laid out with computed widths. }
program write_field_widths;

const
  names: array[1..4] of string[10] = ('apples', 'kiwis', 'figs', 'damsons');
  counts: array[1..4] of longint = (12, 7, 130, 0);

var
  i, w: longint;
  big: int64;
  q: qword;
  by: byte;
  wd: word;
  sh: shortint;
  sm: smallint;
  lw: longword;
  s: string[20];
  c: char;
  flag: boolean;

procedure ruler(n: longint);
var
  k: longint;
begin
  for k := 1 to n do
    write(k mod 10);
  writeln;
end;

begin
  writeln('integers:');
  ruler(12);
  writeln(0);
  writeln(42:6);
  writeln(-42:6);
  writeln(123456:3);
  writeln(7:0);
  writeln(7:-5);
  writeln(1:1, 2:2, 3:3);
  i := 2147483647;
  writeln(i);
  i := -2147483647 - 1;
  writeln(i);
  writeln(i:14, '|');

  writeln('64-bit integers:');
  big := 9223372036854775807;
  writeln(big);
  big := -9223372036854775807 - 1;
  writeln(big);
  big := 1000000 * int64(1000000);
  writeln(big:16);
  q := 18446744073709551615;
  writeln(q);
  q := 0;
  writeln(q:3);

  writeln('unsigned and short integers:');
  by := 255;
  wd := 65535;
  lw := 4294967295;
  sh := -128;
  sm := -32768;
  writeln(by, ' ', wd, ' ', lw, ' ', sh, ' ', sm);
  writeln(by:5, wd:7, sh:5);

  writeln('characters:');
  c := 'x';
  writeln(c, c:3, '|', 'y':1, '|', 'z':0, '|');
  writeln(#65#66, 'C');

  writeln('booleans:');
  flag := true;
  writeln(flag, ' ', not flag);
  writeln(flag:6, '|', (not flag):7, '|', flag:2, '|');

  writeln('short strings:');
  s := 'field';
  writeln(s);
  writeln(s:8, '|');
  writeln(s:3, '|');
  writeln('':4, '|');
  s := '';
  writeln('[', s, ']', '[', s:2, ']');

  writeln('computed widths:');
  for w := 1 to 5 do
    writeln('*':w, w:w);

  writeln('table:');
  w := 0;
  for i := 1 to 4 do
    if length(names[i]) > w then
      w := length(names[i]);
  for i := 1 to 4 do
    writeln(names[i]:w, ' ', counts[i]:5);

  writeln('bars:');
  for i := 1 to 4 do
  begin
    write(names[i], '':w + 1 - length(names[i]));
    for by := 1 to counts[i] div 10 do
      write('#');
    writeln(' (', counts[i], ')');
  end;

  write('no line end yet');
  write(' ... ');
  writeln('now');
  writeln;
  writeln('done');
end.
