{$mode objzek}{$H+}
{ String surgery with the standard routines on ansistrings and short
  strings: Copy, Pos, Delete and Insert at and past the ends, Val with
  the position of the first bad character, Str with field widths and
  decimals, UpCase, LowerCase, StringOfChar, HexStr, BinStr, OctStr and
  the ordinal routines on characters. }
program objzek_string_surgery;

var
  s, t: string;
  ss: string[8];
  i, code: longint;
  b: byte;
  r: double;
  q: int64;
  c: char;

procedure Show(const lab, v: string);
begin
  writeln(lab, ' [', v, '] ', Length(v));
end;

begin
  s := 'Hello, wide world';
  Show('copy 1,5', Copy(s, 1, 5));
  Show('copy 8,100', Copy(s, 8, 100));
  Show('copy 20,2', Copy(s, 20, 2));
  Show('copy 3,-1', Copy(s, 3, -1));
  Show('copy 17,1', Copy(s, 17, 1));
  writeln('pos world ', Pos('world', s), ' pos o ', Pos('o', s),
    ' pos xyz ', Pos('xyz', s), ' pos empty ', Pos('', s));
  writeln('pos char d ', Pos('d', s));

  t := s;
  Delete(t, 6, 6);
  Show('delete 6,6', t);
  t := s;
  Delete(t, 12, 100);
  Show('delete 12,100', t);
  t := s;
  Delete(t, 30, 1);
  Show('delete 30,1', t);
  Show('unchanged', s);

  t := 'abc';
  Insert('XY', t, 2);
  Show('insert at 2', t);
  Insert('!', t, 100);
  Show('insert at 100', t);
  Insert('<', t, 0);
  Show('insert at 0', t);

  ss := 'short';
  Insert('12345', ss, 3);
  Show('short insert', ss);
  ss := ss + 'more';
  Show('short append', ss);

  Val('1234', i, code);
  writeln('val 1234 -> ', i, ' code ', code);
  Val('  -17', i, code);
  writeln('val "  -17" -> ', i, ' code ', code);
  Val('12a4', i, code);
  writeln('val 12a4 code ', code);
  Val('$FF', i, code);
  writeln('val $FF -> ', i, ' code ', code);
  Val('255', b, code);
  writeln('val 255 into byte -> ', b, ' code ', code);
  Val('2.5e3', r, code);
  writeln('val 2.5e3 -> ', r:0:1, ' code ', code);
  Val('3.14x', r, code);
  writeln('val 3.14x code ', code);
  Val('-9223372036854775808', q, code);
  writeln('val int64 min -> ', q, ' code ', code);

  Str(42, t);
  Show('str 42', t);
  Str(42:6, t);
  Show('str 42:6', t);
  Str(-3.14159:8:2, t);
  Show('str -3.14159:8:2', t);
  Str(2.5:0:3, t);
  Show('str 2.5:0:3', t);

  t := 'Mixed Case 123 ok';
  for i := 1 to Length(t) do
    t[i] := UpCase(t[i]);
  Show('upcase', t);
  Show('lowercase', LowerCase(t));
  Show('stringofchar', StringOfChar('=', 5) + StringOfChar('-', 0));
  Show('hex', HexStr(48879, 4) + ' ' + HexStr(255, 1));
  Show('bin', BinStr(10, 6));
  Show('oct', OctStr(64, 4));

  c := 'a';
  writeln('ord ', Ord(c), ' succ ', Succ(c), ' pred ', Pred('b'), ' chr ', Chr(90),
    ' upcase ', UpCase(c));
  write('letters:');
  for c := 'v' to 'z' do
    write(' ', c, Ord(c) - Ord('a'));
  writeln;
  writeln('compare ', 'abc' < 'abd', ' ', 'ab' < 'abc', ' ', 'B' < 'a', ' ', 'same' = 'same');
  s := '';
  for i := 1 to 3 do
    s := s + Copy('xyz', i, 1) + s;
  Show('doubling', s);
  s[1] := 'Q';
  Show('indexed', s);
  writeln('done');
end.
