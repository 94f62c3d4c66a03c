// Under range checks an index into an open array is checked against its
// hidden high parameter; a routine of a C-like convention has none, so
// its index goes unchecked instead of failing.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -FE%t -vq %s 2>&1 | FileCheck --allow-empty %s --implicit-check-not=Error --implicit-check-not=Fatal
// CHECK-NOT: not implemented
{$R+}
program opencdecl;
procedure c_like(a: array of Byte; i: LongInt); cdecl;
begin
  a[i] := 0
end;
procedure pascal_like(a: array of Byte; i: LongInt);
begin
  a[i] := 0
end;
procedure c_const(const a: array of LongInt; i: LongInt); cdecl;
var
  x: LongInt;
begin
  x := a[i]
end;
begin
end.
