{ A system unit of just the throw and thread-local-storage built-ins, so
  that a unit using them can be compiled in a native exception mode or for
  threads without a runtime library compiled that way. }
unit system;
interface
type
  HRESULT = LongInt;
  TTypeKind = (tkUnknown, tkInteger, tkChar, tkEnumeration, tkFloat, tkSet,
    tkMethod, tkSString, tkLString, tkAString, tkWString, tkVariant, tkArray,
    tkRecord, tkInterface, tkClass, tkObject, tkWChar, tkBool, tkInt64, tkQWord,
    tkDynArray, tkInterfaceRaw, tkProcVar, tkUString, tkUChar, tkHelper, tkFile,
    tkClassRef, tkPointer);
procedure zek_wasm32_throw_zekexception; internproc: 10003;
function zek_wasm32_tls_size: LongWord; internproc: 10073;
function zek_wasm32_tls_align: LongWord; internproc: 10074;
function zek_wasm32_tls_base: Pointer; internproc: 10075;
implementation
end.
