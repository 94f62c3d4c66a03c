{ Reads wide characters, currencies, unicode and wide strings from the
  standard input and writes what it read. }
program stdinwide;
{$codepage utf8}
var
  wc, wc2: WideChar;
  c: Currency;
  u: UnicodeString;
  w: WideString;
  i: LongInt;
begin
  readln(wc);
  writeln('widechar ', Ord(wc));
  read(wc, wc2);
  readln;
  writeln('widechars ', Ord(wc), ' ', Ord(wc2));
  readln(c);
  writeln('currency ', c:0:4);
  read(c);
  write('currencies ', c:0:4);
  readln(c);
  writeln(' ', c:0:4);
  readln(u);
  writeln('unicode [', u, '] ', Length(u));
  read(i, w);
  readln;
  writeln('wide ', i, ' [', w, '] ', Length(w));
  readln(u);
  writeln('empty [', u, '] ', Length(u));
  { The end of the input. }
  readln(u);
  read(wc);
  read(c);
  writeln('end [', u, '] ', Ord(wc), ' ', c:0:4);
end.
