// Outside the ISO modes a text file reads back exactly its bytes: a last
// line without a line end gets none added, so a loop of Read(f, c) on
// Eof sees the last character and then the end, Eoln is True there too,
// and ReadLn of the last line gives its characters.  Each non-ISO mode
// reads the same.
// RUN: rm -rf %t && mkdir -p %t/tp %t/zek %t/objzek %t/delphi %t/macpas
// RUN: %zek -Mtp -FE%t/tp -FU%t/tp %s | FileCheck %s --check-prefix=COMPILE --allow-empty
// RUN: %zek -FE%t/zek -FU%t/zek %s | FileCheck %s --check-prefix=COMPILE --allow-empty
// RUN: %zek -Mobjzek -FE%t/objzek -FU%t/objzek %s | FileCheck %s --check-prefix=COMPILE --allow-empty
// RUN: %zek -Mdelphi -FE%t/delphi -FU%t/delphi %s | FileCheck %s --check-prefix=COMPILE --allow-empty
// RUN: %zek -Mmacpas -FE%t/macpas -FU%t/macpas %s | FileCheck %s --check-prefix=COMPILE --allow-empty
// RUN: cd %t/tp && %wasi-run %t/tp/text-no-last-line-end.wasm | FileCheck %s --match-full-lines --strict-whitespace
// RUN: cd %t/zek && %wasi-run %t/zek/text-no-last-line-end.wasm | FileCheck %s --match-full-lines --strict-whitespace
// RUN: cd %t/objzek && %wasi-run %t/objzek/text-no-last-line-end.wasm | FileCheck %s --match-full-lines --strict-whitespace
// RUN: cd %t/delphi && %wasi-run %t/delphi/text-no-last-line-end.wasm | FileCheck %s --match-full-lines --strict-whitespace
// RUN: cd %t/macpas && %wasi-run %t/macpas/text-no-last-line-end.wasm | FileCheck %s --match-full-lines --strict-whitespace
// COMPILE-NOT: {{Error|Fatal}}
program nolastlineend;
var
  f: Text;
  c: Char;
  s: string[80];

{ Writes text to the file, then reads it back char by char: the ordinals
  read, "|" where Eoln is True before a read, and Eof and Eoln at the end. }
procedure Show(const name: string; const text: string);
begin
  Assign(f, 'x.txt');
  Rewrite(f);
  Write(f, text);
  Close(f);
  Reset(f);
  Write(name, ':');
  while not Eof(f) do
  begin
    if Eoln(f) then
      Write(' |');
    Read(f, c);
    Write(' ', Ord(c));
  end;
  WriteLn(' eof ', Eof(f), ' ', Eoln(f));
  Close(f);
end;

begin
  // CHECK:ab: 97 98 eof TRUE TRUE
  Show('ab', 'ab');
  // CHECK-NEXT:ab lf: 97 98 | 10 eof TRUE TRUE
  Show('ab lf', 'ab'#10);
  // CHECK-NEXT:two lines: 120 | 10 121 122 eof TRUE TRUE
  Show('two lines', 'x'#10'yz');
  // CHECK-NEXT:crlf: 97 | 13 | 10 98 eof TRUE TRUE
  Show('crlf', 'a'#13#10'b');
  // CHECK-NEXT:cr last: 97 13 eof TRUE TRUE
  Show('cr last', 'a'#13);
  // CHECK-NEXT:empty: eof TRUE TRUE
  Show('empty', '');

  { Past the end a char reads as #26; the last line reads whole. }
  Assign(f, 'x.txt');
  Rewrite(f);
  Write(f, 'first'#10'last');
  Close(f);
  Reset(f);
  ReadLn(f, s);
  ReadLn(f, s);
  Read(f, c);
  // CHECK-NEXT:[last] 26 TRUE
  WriteLn('[', s, '] ', Ord(c), ' ', Eof(f));
  Close(f);
end.
