// ReadLn into strings takes each line whole, whatever the buffer holds of
// it: a line longer than the file's buffer, a carriage return and line
// feed whose two characters lie in two fills of the buffer (the line
// ends before the carriage return), a carriage return that ends no line,
// empty lines and a last line without a line end.  A string held by
// another variable as well keeps its value when the variable reads the
// next line into its own block; ansi, unicode and short strings read the
// same lines.
// RUN: rm -rf %t && mkdir -p %t/run
// RUN: %zek -FE%t -FU%t %s | FileCheck %s --check-prefix=COMPILE --allow-empty
// RUN: cd %t/run && %wasi-run %t/readln-long-lines.wasm | FileCheck %s --match-full-lines --strict-whitespace
// COMPILE-NOT: {{Error|Fatal}}
{$mode objzek}
{$H+}
program readlnlonglines;
var
  f: Text;
  s, kept: AnsiString;
  u: UnicodeString;
  ss: ShortString;
  i, n: LongInt;

function Sum(const t: AnsiString): LongInt;
var
  k: LongInt;
begin
  Result := 0;
  for k := 1 to Length(t) do
    Result := (Result * 7 + Ord(t[k])) mod 100003;
end;

procedure Put(const t: AnsiString);
begin
  Write(f, t);
end;

begin
  Assign(f, 'lines.txt');
  Rewrite(f);
  { The first line fills the first 32 KiB of the file but one character,
    so that its carriage return ends the first fill of a 32 KiB buffer
    and its line feed starts the next. }
  s := '';
  SetLength(s, 32767);
  for i := 1 to 32767 do
    s[i] := Chr(Ord('a') + i mod 26);
  Put(s + #13#10);
  { A line of 100,000 characters, longer than any buffer. }
  SetLength(s, 100000);
  for i := 1 to 100000 do
    s[i] := Chr(Ord('0') + i mod 10);
  Put(s + #10);
  Put('' + #10);
  Put('a'#13'b' + #13#10);
  Put('short' + #10);
  Put('last without line end');
  Close(f);

  Reset(f);
  n := 0;
  kept := '';
  while not Eof(f) do
  begin
    ReadLn(f, s);
    n := n + 1;
    if s = '' then
      WriteLn(n, ': empty')
    else
      WriteLn(n, ': ', Length(s), ' ', Sum(s), ' ', Ord(s[Length(s)]));
    if n = 2 then
      kept := s;
  end;
  // CHECK:1: 32767 71373 104
  // CHECK-NEXT:2: 100000 68465 48
  // CHECK-NEXT:3: empty
  // CHECK-NEXT:4: 3 {{[0-9]+}} 98
  // CHECK-NEXT:5: 5 {{[0-9]+}} 116
  // CHECK-NEXT:6: 21 {{[0-9]+}} 100
  WriteLn('kept ', Length(kept), ' ', kept[1], kept[100000], ' ', Ord(kept[100001]));
  // CHECK-NEXT:kept 100000 10 0
  Close(f);

  { The same lines into a unicode string and a short string. }
  Reset(f);
  ReadLn(f, u);
  ReadLn(f, u);
  WriteLn('unicode ', Length(u), ' ', Ord(u[1]), ' ', Ord(u[100000]));
  // CHECK-NEXT:unicode 100000 49 48
  ReadLn(f, ss);
  ReadLn(f, ss);
  WriteLn('short [', Length(ss), '] ', Ord(ss[2]));
  // CHECK-NEXT:short [3] 13
  ReadLn(f, u);
  ReadLn(f, u);
  WriteLn('last [', u, '] ', Eof(f));
  // CHECK-NEXT:last [last without line end] TRUE
  Close(f);
end.
