{ The failures of ReadStr: one per define, each ending the program with
  its run-time error, or (IORESULT) caught with $I- and read by IOResult. }
program strioerrors;
{$ifdef EXTPAS}{$mode extendedpascal}{$endif}
var
  i, j: Integer;
  r: Real;
  c: Char;
{$ifndef EXTPAS}
  a: AnsiString;
  cur: Currency;
  res: Word;
{$endif}
begin
  writeln('start');
{$ifdef NOTANUMBER}
  ReadStr('12x', i);
{$endif}
{$ifdef RANGE}
  ReadStr('99999999999', i);
{$endif}
{$ifdef CURRENCY}
  ReadStr('1e20', cur);
{$endif}
{$ifdef IORESULT}
  {$I-}
  ReadStr('abc 5', i);
  res := IOResult;
  writeln('not a number: ', res);
  ReadStr('4 5', i, j);
  res := IOResult;
  writeln('then: ', res, ' ', i, ' ', j);
  ReadStr('1.5x', r);
  res := IOResult;
  writeln('real: ', res);
  ReadStr('--1', cur);
  res := IOResult;
  writeln('currency: ', res);
  { A WriteStr while an error waits writes nothing: the string stays. }
  ReadStr('x', i);
  a := 'kept';
  WriteStr(a, 'new ', 3);
  res := IOResult;
  writeln('pending: ', res, ' [', a, ']');
  WriteStr(a, 'new ', 3);
  res := IOResult;
  writeln('written: ', res, ' [', a, ']');
  {$I+}
{$endif}
{$ifdef EXTPAS}
  readstr('7 2.5', i, r);
  writeln(i:1, ' ', r:3:1);
  readstr('a', c);
  writeln('[', c, ']');
  readstr('a', c, c);
  writeln('[', c, ']');
  {$ifdef PASTCHAR}
  readstr('a', c, c, c);
  {$endif}
  {$ifdef PASTNUMBER}
  readstr('12', i, j);
  {$endif}
  {$ifdef PASTREAL}
  readstr(' ', r);
  {$endif}
  {$ifdef BADREAL}
  readstr('1.x', r);
  {$endif}
{$endif}
  writeln('end');
end.
