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

{ Start-up and shut-down of a program or library: running the
  initialisation of every unit the program uses, and ending the program
  with its exit code. }
procedure zek_initializeunits; compilerproc;
procedure zek_do_exit; compilerproc;

{ Range, division and object checks. }
procedure zek_rangeerror; compilerproc;
procedure zek_divbyzero; compilerproc;
procedure zek_objecterror; compilerproc;
procedure zek_check_object(vmt: Pointer); compilerproc;
procedure zek_check_object_ext(vmt: Pointer; expvmt: Pointer); compilerproc;

{ 64-bit division and remainder (dividend, divisor). }
function zek_div_int64(n: Int64; z: Int64): Int64; compilerproc;
function zek_div_qword(n: QWord; z: QWord): QWord; compilerproc;
function zek_mod_int64(n: Int64; z: Int64): Int64; compilerproc;
function zek_mod_qword(n: QWord; z: QWord): QWord; compilerproc;

{ Strings made unique before an element is written. }
function zek_ansistr_unique(var s: Pointer): Pointer; compilerproc;
function zek_widestr_unique(var s: Pointer): Pointer; compilerproc;
function zek_unicodestr_unique(var s: Pointer): Pointer; compilerproc;

{ Assignments of managed values. }
procedure zek_copy_proc(src: Pointer; dest: Pointer; typeinfo: Pointer); compilerproc;
procedure zek_copy_with_move_semantics_proc(src: Pointer; dest: Pointer; typeinfo: Pointer); compilerproc;
procedure zek_ansistr_assign(var dest: Pointer; source: Pointer); compilerproc;
procedure zek_widestr_assign(var dest: Pointer; source: Pointer); compilerproc;
procedure zek_unicodestr_assign(var dest: Pointer; source: Pointer); compilerproc;
procedure zek_intf_assign(var dest: Pointer; source: Pointer); compilerproc;
procedure zek_dynarray_assign(var dest: Pointer; source: Pointer; typeinfo: Pointer); compilerproc;

{ Finalisation. }
procedure zek_finalize(data: Pointer; typeinfo: Pointer); compilerproc;
procedure zek_ansistr_decr_ref(var s: Pointer); compilerproc;
procedure zek_widestr_decr_ref(var s: Pointer); compilerproc;
procedure zek_unicodestr_decr_ref(var s: Pointer); compilerproc;
procedure zek_intf_decr_ref(var s: Pointer); compilerproc;

{ Assignments to short strings. }
procedure zek_shortstr_to_shortstr(var res: ShortString; const sstr: ShortString); compilerproc;
procedure zek_widestr_to_shortstr(var res: ShortString; const s2: WideString); compilerproc;
procedure zek_unicodestr_to_shortstr(var res: ShortString; const s2: UnicodeString); compilerproc;

{ Jumps out of a routine and exceptions. }
procedure zek_popaddrstack; compilerproc;
procedure zek_reraise; compilerproc;

{ Conversions between string kinds. }
function zek_shortstr_to_widestr(const s: ShortString): WideString; compilerproc;
function zek_shortstr_to_unicodestr(const s: ShortString): UnicodeString; compilerproc;

{ A long string carries no code page: none is passed. }
function zek_widestr_to_widestr(const s: WideString): WideString; compilerproc;
function zek_widestr_to_unicodestr(const s: WideString): UnicodeString; compilerproc;
function zek_unicodestr_to_widestr(const s: UnicodeString): WideString; compilerproc;
function zek_unicodestr_to_unicodestr(const s: UnicodeString): UnicodeString; compilerproc;

{ Characters to strings and between the character types. }
function zek_char_to_widestr(c: Char): WideString; compilerproc;
function zek_char_to_unicodestr(c: Char): UnicodeString; compilerproc;
function zek_uchar_to_shortstr(c: WideChar): ShortString; compilerproc;
function zek_uchar_to_widestr(c: WideChar): WideString; compilerproc;
function zek_uchar_to_unicodestr(c: WideChar): UnicodeString; compilerproc;
function zek_char_to_uchar(c: Char): WideChar; compilerproc;
function zek_uchar_to_char(c: WideChar): Char; compilerproc;

{ Binary operators (parameters in source order). }
procedure zek_shortstr_concat(var dests: ShortString; const s1: ShortString; const s2: ShortString); compilerproc;
procedure zek_widestr_concat(var dests: WideString; const s1: WideString; const s2: WideString); compilerproc;
procedure zek_unicodestr_concat(var dests: UnicodeString; const s1: UnicodeString; const s2: UnicodeString); compilerproc;
procedure zek_dynarray_concat(var dest: Pointer; typeinfo: Pointer; src1: Pointer; src2: Pointer); compilerproc;
function zek_mul_longint_to_int64(f1: LongInt; f2: LongInt): Int64; compilerproc;
function zek_mul_int64(f1: Int64; f2: Int64): Int64; compilerproc;
function zek_mul_qword(f1: QWord; f2: QWord): QWord; compilerproc;
function zek_mul_int64_checkoverflow(f1: Int64; f2: Int64): Int64; compilerproc;
function zek_mul_qword_checkoverflow(f1: QWord; f2: QWord): QWord; compilerproc;

{ Text I/O: Read, Write and their variants. }
function zek_get_input: Pointer; compilerproc;
function zek_get_output: Pointer; compilerproc;
procedure zek_write_text_sint(width: LongInt; var f: Text; value: LongInt); compilerproc;
procedure zek_write_text_int64(width: LongInt; var f: Text; value: Int64); compilerproc;
procedure zek_write_text_qword(width: LongInt; var f: Text; value: QWord); compilerproc;
procedure zek_write_text_boolean(width: LongInt; var f: Text; value: Boolean); compilerproc;
procedure zek_write_text_char(width: LongInt; var f: Text; value: Char); compilerproc;
procedure zek_write_text_widechar(width: LongInt; var f: Text; value: WideChar); compilerproc;
procedure zek_write_text_shortstr(width: LongInt; var f: Text; const value: ShortString); compilerproc;
procedure zek_write_text_widestr(width: LongInt; var f: Text; const value: WideString); compilerproc;
procedure zek_write_text_unicodestr(width: LongInt; var f: Text; const value: UnicodeString); compilerproc;
procedure zek_write_text_enum(typinfo: Pointer; ord2strindex: Pointer; width: LongInt; var f: Text; ordinal: LongInt); compilerproc;
procedure zek_write_text_float(realtype: LongInt; precision: LongInt; width: LongInt; var f: Text; value: Double); compilerproc;
procedure zek_write_text_currency(precision: LongInt; width: LongInt; var f: Text; value: Currency); compilerproc;
procedure zek_write_text_sint_iso(width: LongInt; var f: Text; value: LongInt); compilerproc;
procedure zek_write_text_int64_iso(width: LongInt; var f: Text; value: Int64); compilerproc;
procedure zek_write_text_qword_iso(width: LongInt; var f: Text; value: QWord); compilerproc;
procedure zek_write_text_boolean_iso(width: LongInt; var f: Text; value: Boolean); compilerproc;
procedure zek_write_text_char_iso(width: LongInt; var f: Text; value: Char); compilerproc;
procedure zek_write_text_widechar_iso(width: LongInt; var f: Text; value: WideChar); compilerproc;
procedure zek_write_text_shortstr_iso(width: LongInt; var f: Text; const value: ShortString); compilerproc;
procedure zek_write_text_widestr_iso(width: LongInt; var f: Text; const value: WideString); compilerproc;
procedure zek_write_text_unicodestr_iso(width: LongInt; var f: Text; const value: UnicodeString); compilerproc;
procedure zek_write_text_enum_iso(typinfo: Pointer; ord2strindex: Pointer; width: LongInt; var f: Text; ordinal: LongInt); compilerproc;
procedure zek_write_text_float_iso(realtype: LongInt; precision: LongInt; width: LongInt; var f: Text; value: Double); compilerproc;
procedure zek_write_text_currency_iso(precision: LongInt; width: LongInt; var f: Text; value: Currency); compilerproc;
procedure zek_read_text_sint(var f: Text; var value: LongInt); compilerproc;
procedure zek_read_text_int64(var f: Text; var value: Int64); compilerproc;
procedure zek_read_text_qword(var f: Text; var value: QWord); compilerproc;
procedure zek_read_text_char(var f: Text; var value: Char); compilerproc;
procedure zek_read_text_widechar(var f: Text; var value: WideChar); compilerproc;
procedure zek_read_text_currency(var f: Text; var value: Currency); compilerproc;
procedure zek_read_text_float(var f: Text; var value: Double); compilerproc;
procedure zek_read_text_shortstr(var f: Text; var value: ShortString); compilerproc;
procedure zek_read_text_widestr(var f: Text; var value: WideString); compilerproc;
procedure zek_read_text_unicodestr(var f: Text; var value: UnicodeString); compilerproc;
procedure zek_read_text_enum_shortint(str2ordindex: Pointer; var f: Text; var value: ShortInt); compilerproc;
procedure zek_read_text_enum_smallint(str2ordindex: Pointer; var f: Text; var value: SmallInt); compilerproc;
procedure zek_read_text_enum_longint(str2ordindex: Pointer; var f: Text; var value: LongInt); compilerproc;
procedure zek_read_text_sint_iso(var f: Text; var value: LongInt); compilerproc;
procedure zek_read_text_int64_iso(var f: Text; var value: Int64); compilerproc;
procedure zek_read_text_qword_iso(var f: Text; var value: QWord); compilerproc;
procedure zek_read_text_char_iso(var f: Text; var value: Char); compilerproc;
procedure zek_read_text_currency_iso(var f: Text; var value: Currency); compilerproc;
procedure zek_read_text_float_iso(var f: Text; var value: Double); compilerproc;
procedure zek_write_end(var f: Text); compilerproc;
procedure zek_writeln_end(var f: Text); compilerproc;
procedure zek_read_end(var f: Text); compilerproc;
procedure zek_readln_end(var f: Text); compilerproc;
procedure zek_readln_end_iso(var f: Text); compilerproc;
procedure zek_setupwritestr_shortstr(var f: Text; var s: ShortString); compilerproc;
procedure zek_setupreadstr_shortstr(var f: Text; const s: ShortString); compilerproc;
procedure zek_setupwritestr_widestr(var f: Text; var s: WideString); compilerproc;
procedure zek_setupreadstr_widestr(var f: Text; const s: WideString); compilerproc;
procedure zek_setupwritestr_unicodestr(var f: Text; var s: UnicodeString); compilerproc;
procedure zek_setupreadstr_unicodestr(var f: Text; const s: UnicodeString); compilerproc;

{ Str of numbers, booleans and enumerations into each string kind. }
procedure zek_shortstr_sint(v: LongInt; len: LongInt; var s: ShortString); compilerproc;
procedure zek_shortstr_int64(v: Int64; len: LongInt; var s: ShortString); compilerproc;
procedure zek_shortstr_qword(v: QWord; len: LongInt; var s: ShortString); compilerproc;
procedure zek_shortstr_bool(b: Boolean; len: LongInt; var s: ShortString); compilerproc;
procedure zek_shortstr_float(d: Double; len: LongInt; fr: LongInt; rt: LongInt; var s: ShortString); compilerproc;
procedure zek_shortstr_currency(c: Currency; len: LongInt; fr: LongInt; var s: ShortString); compilerproc;
procedure zek_shortstr_enum(ordinal: LongInt; len: LongInt; typinfo: Pointer; ord2strindex: Pointer; var s: ShortString); compilerproc;
procedure zek_widestr_sint(v: LongInt; len: LongInt; var s: WideString); compilerproc;
procedure zek_widestr_int64(v: Int64; len: LongInt; var s: WideString); compilerproc;
procedure zek_widestr_qword(v: QWord; len: LongInt; var s: WideString); compilerproc;
procedure zek_widestr_bool(b: Boolean; len: LongInt; var s: WideString); compilerproc;
procedure zek_widestr_float(d: Double; len: LongInt; fr: LongInt; rt: LongInt; var s: WideString); compilerproc;
procedure zek_widestr_currency(c: Currency; len: LongInt; fr: LongInt; var s: WideString); compilerproc;
procedure zek_widestr_enum(ordinal: LongInt; len: LongInt; typinfo: Pointer; ord2strindex: Pointer; var s: WideString); compilerproc;
procedure zek_unicodestr_sint(v: LongInt; len: LongInt; var s: UnicodeString); compilerproc;
procedure zek_unicodestr_int64(v: Int64; len: LongInt; var s: UnicodeString); compilerproc;
procedure zek_unicodestr_qword(v: QWord; len: LongInt; var s: UnicodeString); compilerproc;
procedure zek_unicodestr_bool(b: Boolean; len: LongInt; var s: UnicodeString); compilerproc;
procedure zek_unicodestr_float(d: Double; len: LongInt; fr: LongInt; rt: LongInt; var s: UnicodeString); compilerproc;
procedure zek_unicodestr_currency(c: Currency; len: LongInt; fr: LongInt; var s: UnicodeString); compilerproc;
procedure zek_unicodestr_enum(ordinal: LongInt; len: LongInt; typinfo: Pointer; ord2strindex: Pointer; var s: UnicodeString); compilerproc;

{ Val of each string kind into numbers and enumerations. }
function zek_val_sint_shortstr(size: LongInt; const s: ShortString; var code: LongInt): LongInt; compilerproc;
function zek_val_sint_widestr(size: LongInt; const s: WideString; var code: LongInt): LongInt; compilerproc;
function zek_val_sint_unicodestr(size: LongInt; const s: UnicodeString; var code: LongInt): LongInt; compilerproc;
function zek_val_int64_shortstr(const s: ShortString; var code: LongInt): Int64; compilerproc;
function zek_val_int64_widestr(const s: WideString; var code: LongInt): Int64; compilerproc;
function zek_val_int64_unicodestr(const s: UnicodeString; var code: LongInt): Int64; compilerproc;
function zek_val_qword_shortstr(const s: ShortString; var code: LongInt): QWord; compilerproc;
function zek_val_qword_widestr(const s: WideString; var code: LongInt): QWord; compilerproc;
function zek_val_qword_unicodestr(const s: UnicodeString; var code: LongInt): QWord; compilerproc;
function zek_val_currency_shortstr(const s: ShortString; var code: LongInt): Currency; compilerproc;
function zek_val_currency_widestr(const s: WideString; var code: LongInt): Currency; compilerproc;
function zek_val_currency_unicodestr(const s: UnicodeString; var code: LongInt): Currency; compilerproc;
function zek_val_real_shortstr(const s: ShortString; var code: LongInt): Double; compilerproc;
function zek_val_real_widestr(const s: WideString; var code: LongInt): Double; compilerproc;
function zek_val_real_unicodestr(const s: UnicodeString; var code: LongInt): Double; compilerproc;
function zek_val_enum_shortstr(str2ordindex: Pointer; const s: ShortString; var code: LongInt): LongInt; compilerproc;
function zek_val_enum_widestr(str2ordindex: Pointer; const s: WideString; var code: LongInt): LongInt; compilerproc;
function zek_val_enum_unicodestr(str2ordindex: Pointer; const s: UnicodeString; var code: LongInt): LongInt; compilerproc;

{ The real functions of the built-ins' first pass. }
function zek_arctan_real(d: Double): Double; compilerproc;
function zek_abs_real(d: Double): Double; compilerproc;
function zek_sqrt_real(d: Double): Double; compilerproc;
function zek_ln_real(d: Double): Double; compilerproc;
function zek_cos_real(d: Double): Double; compilerproc;
function zek_sin_real(d: Double): Double; compilerproc;
function zek_exp_real(d: Double): Double; compilerproc;
function zek_int_real(d: Double): Double; compilerproc;
function zek_frac_real(d: Double): Double; compilerproc;
function zek_round_real(d: Double): Int64; compilerproc;
function zek_trunc_real(d: Double): Int64; compilerproc;

{ SetLength, Copy, New, Assert, PopCnt and the atomics. }
procedure zek_dynarray_clear(var a: Pointer; typeinfo: Pointer); compilerproc;
function zek_getmem(size: LongInt): Pointer; compilerproc;
procedure zek_initialize(data: Pointer; typeinfo: Pointer); compilerproc;
procedure zek_assert(const msg: ShortString; const fname: ShortString; lineno: LongInt; erroraddr: Pointer); compilerproc;
function zek_popcnt_byte(value: Byte): Byte; compilerproc;
function zek_popcnt_word(value: Word): Word; compilerproc;
function zek_popcnt_qword(value: QWord): QWord; compilerproc;

implementation

{ The WASI calls the start-up and shut-down code needs: writing to a file
  descriptor from a list of buffers, and ending the process. }
function zek_wasi_fd_write(fd: LongWord; iovs: Pointer; iovs_len: LongWord;
  nwritten: Pointer): LongInt; external 'wasi_snapshot_preview1' name 'fd_write';
procedure zek_wasi_proc_exit(rval: LongWord);
  external 'wasi_snapshot_preview1' name 'proc_exit';

procedure zek_initializeunits;
begin
end;

procedure zek_do_exit;
begin
end;

procedure zek_rangeerror;
begin
end;

procedure zek_divbyzero;
begin
end;

procedure zek_objecterror;
begin
end;

procedure zek_check_object(vmt: Pointer);
begin
end;

procedure zek_check_object_ext(vmt: Pointer; expvmt: Pointer);
begin
end;

function zek_div_int64(n: Int64; z: Int64): Int64;
begin
  zek_div_int64 := 0;
end;

function zek_div_qword(n: QWord; z: QWord): QWord;
begin
  zek_div_qword := 0;
end;

function zek_mod_int64(n: Int64; z: Int64): Int64;
begin
  zek_mod_int64 := 0;
end;

function zek_mod_qword(n: QWord; z: QWord): QWord;
begin
  zek_mod_qword := 0;
end;

function zek_ansistr_unique(var s: Pointer): Pointer;
begin
  zek_ansistr_unique := nil;
end;

function zek_widestr_unique(var s: Pointer): Pointer;
begin
  zek_widestr_unique := nil;
end;

function zek_unicodestr_unique(var s: Pointer): Pointer;
begin
  zek_unicodestr_unique := nil;
end;

procedure zek_copy_proc(src: Pointer; dest: Pointer; typeinfo: Pointer);
begin
end;

procedure zek_copy_with_move_semantics_proc(src: Pointer; dest: Pointer; typeinfo: Pointer);
begin
end;

procedure zek_ansistr_assign(var dest: Pointer; source: Pointer);
begin
end;

procedure zek_widestr_assign(var dest: Pointer; source: Pointer);
begin
end;

procedure zek_unicodestr_assign(var dest: Pointer; source: Pointer);
begin
end;

procedure zek_intf_assign(var dest: Pointer; source: Pointer);
begin
end;

procedure zek_dynarray_assign(var dest: Pointer; source: Pointer; typeinfo: Pointer);
begin
end;

procedure zek_finalize(data: Pointer; typeinfo: Pointer);
begin
end;

procedure zek_ansistr_decr_ref(var s: Pointer);
begin
end;

procedure zek_widestr_decr_ref(var s: Pointer);
begin
end;

procedure zek_unicodestr_decr_ref(var s: Pointer);
begin
end;

procedure zek_intf_decr_ref(var s: Pointer);
begin
end;

procedure zek_shortstr_to_shortstr(var res: ShortString; const sstr: ShortString);
begin
end;

procedure zek_widestr_to_shortstr(var res: ShortString; const s2: WideString);
begin
end;

procedure zek_unicodestr_to_shortstr(var res: ShortString; const s2: UnicodeString);
begin
end;

procedure zek_popaddrstack;
begin
end;

procedure zek_reraise;
begin
end;

function zek_shortstr_to_widestr(const s: ShortString): WideString;
begin
  zek_shortstr_to_widestr := '';
end;

function zek_shortstr_to_unicodestr(const s: ShortString): UnicodeString;
begin
  zek_shortstr_to_unicodestr := '';
end;

function zek_widestr_to_widestr(const s: WideString): WideString;
begin
  zek_widestr_to_widestr := '';
end;

function zek_widestr_to_unicodestr(const s: WideString): UnicodeString;
begin
  zek_widestr_to_unicodestr := '';
end;

function zek_unicodestr_to_widestr(const s: UnicodeString): WideString;
begin
  zek_unicodestr_to_widestr := '';
end;

function zek_unicodestr_to_unicodestr(const s: UnicodeString): UnicodeString;
begin
  zek_unicodestr_to_unicodestr := '';
end;

function zek_char_to_widestr(c: Char): WideString;
begin
  zek_char_to_widestr := '';
end;

function zek_char_to_unicodestr(c: Char): UnicodeString;
begin
  zek_char_to_unicodestr := '';
end;

function zek_uchar_to_shortstr(c: WideChar): ShortString;
begin
  zek_uchar_to_shortstr := '';
end;

function zek_uchar_to_widestr(c: WideChar): WideString;
begin
  zek_uchar_to_widestr := '';
end;

function zek_uchar_to_unicodestr(c: WideChar): UnicodeString;
begin
  zek_uchar_to_unicodestr := '';
end;

function zek_char_to_uchar(c: Char): WideChar;
begin
  zek_char_to_uchar := #0;
end;

function zek_uchar_to_char(c: WideChar): Char;
begin
  zek_uchar_to_char := #0;
end;

procedure zek_shortstr_concat(var dests: ShortString; const s1: ShortString; const s2: ShortString);
begin
end;

procedure zek_widestr_concat(var dests: WideString; const s1: WideString; const s2: WideString);
begin
end;

procedure zek_unicodestr_concat(var dests: UnicodeString; const s1: UnicodeString; const s2: UnicodeString);
begin
end;

procedure zek_dynarray_concat(var dest: Pointer; typeinfo: Pointer; src1: Pointer; src2: Pointer);
begin
end;

function zek_mul_longint_to_int64(f1: LongInt; f2: LongInt): Int64;
begin
  zek_mul_longint_to_int64 := 0;
end;

function zek_mul_int64(f1: Int64; f2: Int64): Int64;
begin
  zek_mul_int64 := 0;
end;

function zek_mul_qword(f1: QWord; f2: QWord): QWord;
begin
  zek_mul_qword := 0;
end;

function zek_mul_int64_checkoverflow(f1: Int64; f2: Int64): Int64;
begin
  zek_mul_int64_checkoverflow := 0;
end;

function zek_mul_qword_checkoverflow(f1: QWord; f2: QWord): QWord;
begin
  zek_mul_qword_checkoverflow := 0;
end;

function zek_get_input: Pointer;
begin
  zek_get_input := nil;
end;

function zek_get_output: Pointer;
begin
  zek_get_output := nil;
end;

procedure zek_write_text_sint(width: LongInt; var f: Text; value: LongInt);
begin
end;

procedure zek_write_text_int64(width: LongInt; var f: Text; value: Int64);
begin
end;

procedure zek_write_text_qword(width: LongInt; var f: Text; value: QWord);
begin
end;

procedure zek_write_text_boolean(width: LongInt; var f: Text; value: Boolean);
begin
end;

procedure zek_write_text_char(width: LongInt; var f: Text; value: Char);
begin
end;

procedure zek_write_text_widechar(width: LongInt; var f: Text; value: WideChar);
begin
end;

procedure zek_write_text_shortstr(width: LongInt; var f: Text; const value: ShortString);
begin
end;

procedure zek_write_text_widestr(width: LongInt; var f: Text; const value: WideString);
begin
end;

procedure zek_write_text_unicodestr(width: LongInt; var f: Text; const value: UnicodeString);
begin
end;

procedure zek_write_text_enum(typinfo: Pointer; ord2strindex: Pointer; width: LongInt; var f: Text; ordinal: LongInt);
begin
end;

procedure zek_write_text_float(realtype: LongInt; precision: LongInt; width: LongInt; var f: Text; value: Double);
begin
end;

procedure zek_write_text_currency(precision: LongInt; width: LongInt; var f: Text; value: Currency);
begin
end;

procedure zek_write_text_sint_iso(width: LongInt; var f: Text; value: LongInt);
begin
end;

procedure zek_write_text_int64_iso(width: LongInt; var f: Text; value: Int64);
begin
end;

procedure zek_write_text_qword_iso(width: LongInt; var f: Text; value: QWord);
begin
end;

procedure zek_write_text_boolean_iso(width: LongInt; var f: Text; value: Boolean);
begin
end;

procedure zek_write_text_char_iso(width: LongInt; var f: Text; value: Char);
begin
end;

procedure zek_write_text_widechar_iso(width: LongInt; var f: Text; value: WideChar);
begin
end;

procedure zek_write_text_shortstr_iso(width: LongInt; var f: Text; const value: ShortString);
begin
end;

procedure zek_write_text_widestr_iso(width: LongInt; var f: Text; const value: WideString);
begin
end;

procedure zek_write_text_unicodestr_iso(width: LongInt; var f: Text; const value: UnicodeString);
begin
end;

procedure zek_write_text_enum_iso(typinfo: Pointer; ord2strindex: Pointer; width: LongInt; var f: Text; ordinal: LongInt);
begin
end;

procedure zek_write_text_float_iso(realtype: LongInt; precision: LongInt; width: LongInt; var f: Text; value: Double);
begin
end;

procedure zek_write_text_currency_iso(precision: LongInt; width: LongInt; var f: Text; value: Currency);
begin
end;

procedure zek_read_text_sint(var f: Text; var value: LongInt);
begin
end;

procedure zek_read_text_int64(var f: Text; var value: Int64);
begin
end;

procedure zek_read_text_qword(var f: Text; var value: QWord);
begin
end;

procedure zek_read_text_char(var f: Text; var value: Char);
begin
end;

procedure zek_read_text_widechar(var f: Text; var value: WideChar);
begin
end;

procedure zek_read_text_currency(var f: Text; var value: Currency);
begin
end;

procedure zek_read_text_float(var f: Text; var value: Double);
begin
end;

procedure zek_read_text_shortstr(var f: Text; var value: ShortString);
begin
end;

procedure zek_read_text_widestr(var f: Text; var value: WideString);
begin
end;

procedure zek_read_text_unicodestr(var f: Text; var value: UnicodeString);
begin
end;

procedure zek_read_text_enum_shortint(str2ordindex: Pointer; var f: Text; var value: ShortInt);
begin
end;

procedure zek_read_text_enum_smallint(str2ordindex: Pointer; var f: Text; var value: SmallInt);
begin
end;

procedure zek_read_text_enum_longint(str2ordindex: Pointer; var f: Text; var value: LongInt);
begin
end;

procedure zek_read_text_sint_iso(var f: Text; var value: LongInt);
begin
end;

procedure zek_read_text_int64_iso(var f: Text; var value: Int64);
begin
end;

procedure zek_read_text_qword_iso(var f: Text; var value: QWord);
begin
end;

procedure zek_read_text_char_iso(var f: Text; var value: Char);
begin
end;

procedure zek_read_text_currency_iso(var f: Text; var value: Currency);
begin
end;

procedure zek_read_text_float_iso(var f: Text; var value: Double);
begin
end;

procedure zek_write_end(var f: Text);
begin
end;

procedure zek_writeln_end(var f: Text);
begin
end;

procedure zek_read_end(var f: Text);
begin
end;

procedure zek_readln_end(var f: Text);
begin
end;

procedure zek_readln_end_iso(var f: Text);
begin
end;

procedure zek_setupwritestr_shortstr(var f: Text; var s: ShortString);
begin
end;

procedure zek_setupreadstr_shortstr(var f: Text; const s: ShortString);
begin
end;

procedure zek_setupwritestr_widestr(var f: Text; var s: WideString);
begin
end;

procedure zek_setupreadstr_widestr(var f: Text; const s: WideString);
begin
end;

procedure zek_setupwritestr_unicodestr(var f: Text; var s: UnicodeString);
begin
end;

procedure zek_setupreadstr_unicodestr(var f: Text; const s: UnicodeString);
begin
end;

procedure zek_shortstr_sint(v: LongInt; len: LongInt; var s: ShortString);
begin
end;

procedure zek_shortstr_int64(v: Int64; len: LongInt; var s: ShortString);
begin
end;

procedure zek_shortstr_qword(v: QWord; len: LongInt; var s: ShortString);
begin
end;

procedure zek_shortstr_bool(b: Boolean; len: LongInt; var s: ShortString);
begin
end;

procedure zek_shortstr_float(d: Double; len: LongInt; fr: LongInt; rt: LongInt; var s: ShortString);
begin
end;

procedure zek_shortstr_currency(c: Currency; len: LongInt; fr: LongInt; var s: ShortString);
begin
end;

procedure zek_shortstr_enum(ordinal: LongInt; len: LongInt; typinfo: Pointer; ord2strindex: Pointer; var s: ShortString);
begin
end;

procedure zek_widestr_sint(v: LongInt; len: LongInt; var s: WideString);
begin
end;

procedure zek_widestr_int64(v: Int64; len: LongInt; var s: WideString);
begin
end;

procedure zek_widestr_qword(v: QWord; len: LongInt; var s: WideString);
begin
end;

procedure zek_widestr_bool(b: Boolean; len: LongInt; var s: WideString);
begin
end;

procedure zek_widestr_float(d: Double; len: LongInt; fr: LongInt; rt: LongInt; var s: WideString);
begin
end;

procedure zek_widestr_currency(c: Currency; len: LongInt; fr: LongInt; var s: WideString);
begin
end;

procedure zek_widestr_enum(ordinal: LongInt; len: LongInt; typinfo: Pointer; ord2strindex: Pointer; var s: WideString);
begin
end;

procedure zek_unicodestr_sint(v: LongInt; len: LongInt; var s: UnicodeString);
begin
end;

procedure zek_unicodestr_int64(v: Int64; len: LongInt; var s: UnicodeString);
begin
end;

procedure zek_unicodestr_qword(v: QWord; len: LongInt; var s: UnicodeString);
begin
end;

procedure zek_unicodestr_bool(b: Boolean; len: LongInt; var s: UnicodeString);
begin
end;

procedure zek_unicodestr_float(d: Double; len: LongInt; fr: LongInt; rt: LongInt; var s: UnicodeString);
begin
end;

procedure zek_unicodestr_currency(c: Currency; len: LongInt; fr: LongInt; var s: UnicodeString);
begin
end;

procedure zek_unicodestr_enum(ordinal: LongInt; len: LongInt; typinfo: Pointer; ord2strindex: Pointer; var s: UnicodeString);
begin
end;

function zek_val_sint_shortstr(size: LongInt; const s: ShortString; var code: LongInt): LongInt;
begin
  zek_val_sint_shortstr := 0;
end;

function zek_val_sint_widestr(size: LongInt; const s: WideString; var code: LongInt): LongInt;
begin
  zek_val_sint_widestr := 0;
end;

function zek_val_sint_unicodestr(size: LongInt; const s: UnicodeString; var code: LongInt): LongInt;
begin
  zek_val_sint_unicodestr := 0;
end;

function zek_val_int64_shortstr(const s: ShortString; var code: LongInt): Int64;
begin
  zek_val_int64_shortstr := 0;
end;

function zek_val_int64_widestr(const s: WideString; var code: LongInt): Int64;
begin
  zek_val_int64_widestr := 0;
end;

function zek_val_int64_unicodestr(const s: UnicodeString; var code: LongInt): Int64;
begin
  zek_val_int64_unicodestr := 0;
end;

function zek_val_qword_shortstr(const s: ShortString; var code: LongInt): QWord;
begin
  zek_val_qword_shortstr := 0;
end;

function zek_val_qword_widestr(const s: WideString; var code: LongInt): QWord;
begin
  zek_val_qword_widestr := 0;
end;

function zek_val_qword_unicodestr(const s: UnicodeString; var code: LongInt): QWord;
begin
  zek_val_qword_unicodestr := 0;
end;

function zek_val_currency_shortstr(const s: ShortString; var code: LongInt): Currency;
begin
  zek_val_currency_shortstr := 0;
end;

function zek_val_currency_widestr(const s: WideString; var code: LongInt): Currency;
begin
  zek_val_currency_widestr := 0;
end;

function zek_val_currency_unicodestr(const s: UnicodeString; var code: LongInt): Currency;
begin
  zek_val_currency_unicodestr := 0;
end;

function zek_val_real_shortstr(const s: ShortString; var code: LongInt): Double;
begin
  zek_val_real_shortstr := 0;
end;

function zek_val_real_widestr(const s: WideString; var code: LongInt): Double;
begin
  zek_val_real_widestr := 0;
end;

function zek_val_real_unicodestr(const s: UnicodeString; var code: LongInt): Double;
begin
  zek_val_real_unicodestr := 0;
end;

function zek_val_enum_shortstr(str2ordindex: Pointer; const s: ShortString; var code: LongInt): LongInt;
begin
  zek_val_enum_shortstr := 0;
end;

function zek_val_enum_widestr(str2ordindex: Pointer; const s: WideString; var code: LongInt): LongInt;
begin
  zek_val_enum_widestr := 0;
end;

function zek_val_enum_unicodestr(str2ordindex: Pointer; const s: UnicodeString; var code: LongInt): LongInt;
begin
  zek_val_enum_unicodestr := 0;
end;

function zek_arctan_real(d: Double): Double;
begin
  zek_arctan_real := 0;
end;

function zek_abs_real(d: Double): Double;
begin
  zek_abs_real := 0;
end;

function zek_sqrt_real(d: Double): Double;
begin
  zek_sqrt_real := 0;
end;

function zek_ln_real(d: Double): Double;
begin
  zek_ln_real := 0;
end;

function zek_cos_real(d: Double): Double;
begin
  zek_cos_real := 0;
end;

function zek_sin_real(d: Double): Double;
begin
  zek_sin_real := 0;
end;

function zek_exp_real(d: Double): Double;
begin
  zek_exp_real := 0;
end;

function zek_int_real(d: Double): Double;
begin
  zek_int_real := 0;
end;

function zek_frac_real(d: Double): Double;
begin
  zek_frac_real := 0;
end;

function zek_round_real(d: Double): Int64;
begin
  zek_round_real := 0;
end;

function zek_trunc_real(d: Double): Int64;
begin
  zek_trunc_real := 0;
end;

procedure zek_dynarray_clear(var a: Pointer; typeinfo: Pointer);
begin
end;

function zek_getmem(size: LongInt): Pointer;
begin
  zek_getmem := nil;
end;

procedure zek_initialize(data: Pointer; typeinfo: Pointer);
begin
end;

procedure zek_assert(const msg: ShortString; const fname: ShortString; lineno: LongInt; erroraddr: Pointer);
begin
end;

function zek_popcnt_byte(value: Byte): Byte;
begin
  zek_popcnt_byte := 0;
end;

function zek_popcnt_word(value: Word): Word;
begin
  zek_popcnt_word := 0;
end;

function zek_popcnt_qword(value: QWord): QWord;
begin
  zek_popcnt_qword := 0;
end;

procedure zek_lib_exit;
begin
end;

end.
