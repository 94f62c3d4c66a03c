{ The identifiers the units of the modes add to the system unit's. }
{$ifdef ZEK_MACPAS}
program modeunits;
var
  i: LongInt;
begin
  i := BAnd(6, 3) + BOr(1, 2) + BXor(5, 1) + BNot(0) + BShift(1, 4) + BSL(1, 2) + BSR(8, 1);
  i := BRotL(i, 3) + BRotR(i, 3);
  BSet(i, 4); BClr(i, 0);
  if BTst(i, 4) then
    i := 0;
  i := MaxInt;
end.
{$endif}
{$ifdef ZEK_EXTENDEDPASCAL}
program modeunits(output);
var
  t: TimeStamp;
  s: ShortString;
  f: text;
begin
  GetTimeStamp(t);
  if t.DateValid and t.TimeValid then
    writeln(Date(t), ' ', Time(t), t.Year:5, t.Month:3, t.Day:3);
  s := SubStr('abcdef', 2, 3);
  s := SubStr('abcdef', 2);
  writeln(Index('abcdef', 'cd'), Trim('ab  '), EQ('a', 'a'), NE('a', 'b'), LT('a', 'b'),
    LE('a', 'a'), GT('b', 'a'), GE('b', 'b'), ord(MaxChar), MaxReal, MinReal, EpsReal);
  rewrite(f);
  extend(f);
  halt
end.
{$endif}
{$ifdef ZEK_OBJZEK}
program modeunits;
var
  s: AnsiString;
  t: Text;
  f: file;
begin
  s := ParamStr(0) + ParamStr(1);
  AssignFile(t, 'a.txt'); Rewrite(t); CloseFile(t);
  AssignFile(f, 'b.bin'); Reset(f, 1); CloseFile(f);
  {$if maxint <> 2147483647} {$error MaxInt} {$endif}
end.
{$endif}
{$ifdef ZEK_DELPHI}
program modeunits;
var
  s: string;
  t: TextFile;
begin
  s := ParamStr(0);
  AssignFile(t, 'a.txt'); Rewrite(t); CloseFile(t);
  {$if maxint <> 2147483647} {$error MaxInt} {$endif}
end.
{$endif}
