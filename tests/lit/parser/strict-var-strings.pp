// A short string passed to a var parameter of another short string type is
// error 4016 under $V+ (on in TP mode) and accepted under $V-; equal types
// and open-string parameters are accepted in both.
// RUN: not %zek -vq %s 2>&1 | FileCheck %s
{$mode tp}
program strictvar;
type
  S10 = string[10];
  T10 = string[10];
procedure q(var s: string); begin end;
procedure r(var s: S10); begin end;
procedure o(var s: OpenString); begin end;
var
  a: S10;
  b: T10;
  c: string;
  d: string[20];
begin
  q(c);
  r(a);
  r(b);
  o(a);
  o(d);
  // CHECK: strict-var-strings.pp([[@LINE+1]],{{[0-9]+}}) Error: (4016) String types have to match exactly in $V+ mode
  q(a);
  // CHECK-NEXT: strict-var-strings.pp([[@LINE+1]],{{[0-9]+}}) Error: (4016) String types have to match exactly in $V+ mode
  r(d);
{$V-}
  q(a);
  r(d);
{$V+}
  // CHECK-NEXT: strict-var-strings.pp([[@LINE+1]],{{[0-9]+}}) Error: (4016) String types have to match exactly in $V+ mode
  r(c);
  // CHECK-NEXT: Fatal: (10026) There were 3 errors compiling module, stopping
end.
