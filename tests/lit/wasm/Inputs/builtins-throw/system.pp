{ A system unit of just the throw built-in, so that a unit using it can be
  compiled in either native exception mode without a runtime library
  compiled in that mode. }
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
implementation
end.
