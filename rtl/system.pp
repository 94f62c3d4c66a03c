{ The system unit of the WebAssembly targets.

  While it compiles this unit the compiler makes the base types itself
  (the integers, booleans, characters, strings, pointers, files and the
  records behind method pointers and class tables), together with the
  built-in routines and False and True.  This file declares what the
  compiler then looks up here by name besides those. }
unit system;

interface

type
  { The result type of COM-style routines. }
  HRESULT = LongInt;

  { The run-time kind of a type, as the type information tables and
    GetTypeKind number it. }
  TTypeKind = (tkUnknown, tkInteger, tkChar, tkEnumeration, tkFloat, tkSet,
    tkMethod, tkSString, tkLString, tkAString, tkWString, tkVariant, tkArray,
    tkRecord, tkInterface, tkClass, tkObject, tkWChar, tkBool, tkInt64, tkQWord,
    tkDynArray, tkInterfaceRaw, tkProcVar, tkUString, tkUChar, tkHelper, tkFile,
    tkClassRef, tkPointer);

  Char = AnsiChar;

{ Helpers the compiler calls by name. }

{ Ends a library's finalisation. }
procedure zek_lib_exit; compilerproc;

implementation

procedure zek_lib_exit;
begin
end;

end.
