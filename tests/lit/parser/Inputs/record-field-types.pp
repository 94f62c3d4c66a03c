// A dynamic array of the record itself is a complete field type, a static
// one is not; a routine-type field reads its directives with its ";".
program ft;
type
  L = record next: array of L; end;
  // CHECK: record-field-types.pp([[@LINE+1]],{{[0-9]+}}) Error: Type "S" is not completely defined
  S = record next: array[0..1] of S; end;
  F = record f: procedure cdecl; g: procedure; stdcall; h: Byte; end;
  B = bitpacked record a: 0..3; case Byte of 1: (b: 0..7) end;
{$if sizeof(B) <> 2}{$error B}{$endif}
// CHECK-NEXT: Fatal: There were 1 errors compiling module, stopping
begin
end.
