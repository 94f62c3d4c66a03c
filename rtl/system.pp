{ The system unit of the WebAssembly targets.

  While it compiles this unit the compiler makes the base types itself
  (the integers, booleans, characters, strings, pointers, files and the
  records behind method pointers and class tables), together with the
  built-in routines and False and True.  This file declares what the
  compiler then looks up here by name besides those. }
{$mode zek}
unit system;

{ The base classes and interfaces below need the class keywords; the
  helpers that only write a parameter declare it out, and Pos takes a
  default offset. }
{$modeswitch class}
{$modeswitch out}
{$modeswitch defaultparameters}
{$modeswitch advancedrecords}
{ No routine of the library runs under an exception frame of its own: the
  library raises nothing that its own routines would have to clean up
  after.  TObject.Create, which runs AfterConstruction, is the one
  exception (see there). }
{$implicitexceptions off}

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

  { The visibilities the extended type-information directive selects:
    private, protected, public and published members. }
  TVisibilityClass = (vcPrivate, vcProtected, vcPublic, vcPublished);
  TVisibilityClasses = set of TVisibilityClass;

  Char = AnsiChar;

  { The integer names of the language and the sizes of this target
    (32-bit addresses).  ObjPas makes Integer a LongInt. }
  Integer = SmallInt;
  Cardinal = LongWord;
  DWord = LongWord;
  SizeInt = LongInt;
  SizeUInt = LongWord;
  PtrInt = LongInt;
  PtrUInt = LongWord;
  ValSInt = LongInt;
  ValUInt = LongWord;
  CodePointer = Pointer;
  { The sized integer names. }
  Int8 = ShortInt;
  UInt8 = Byte;
  Int16 = SmallInt;
  UInt16 = Word;
  Int32 = LongInt;
  UInt32 = LongWord;
  UInt64 = QWord;
  NativeInt = PtrInt;
  NativeUInt = PtrUInt;

  { Pointers to the base types. }
  PChar = ^Char;
  PAnsiChar = ^AnsiChar;
  PWideChar = ^WideChar;
  PPChar = ^PChar;
  PByte = ^Byte;
  PShortInt = ^ShortInt;
  PWord = ^Word;
  PSmallInt = ^SmallInt;
  PLongWord = ^LongWord;
  PLongInt = ^LongInt;
  PInteger = ^Integer;
  PCardinal = ^Cardinal;
  PDWord = ^DWord;
  PQWord = ^QWord;
  PInt64 = ^Int64;
  PSizeInt = ^SizeInt;
  PSizeUInt = ^SizeUInt;
  PPtrInt = ^PtrInt;
  PPtrUInt = ^PtrUInt;
  PPointer = ^Pointer;
  PBoolean = ^Boolean;
  PSingle = ^Single;
  PDouble = ^Double;
  PCurrency = ^Currency;
  PShortString = ^ShortString;
  PAnsiString = ^AnsiString;
  PWideString = ^WideString;
  PUnicodeString = ^UnicodeString;

  { An ansistring that keeps the code page of whatever is assigned to it. }
  RawByteString = type AnsiString(65535);
  { An ansistring whose characters are UTF-8. }
  UTF8String = type AnsiString(65001);
  PUTF8String = ^UTF8String;

  { A globally unique identifier, as interfaces carry it: 16 bytes. }
  TGUID = record
    Data1: LongWord;
    Data2: Word;
    Data3: Word;
    Data4: array[0..7] of Byte;
  end;
  PGUID = ^TGUID;

  { How a class reaches the table of an interface it implements: the
    kinds of an interface entry. }
  TInterfaceEntryType = (etStandard, etVirtualMethodResult, etStaticMethodResult,
    etFieldValue, etVirtualMethodClass, etStaticMethodClass, etFieldValueClass);

  { One interface of a class's interface table: the interface's GUID (COM
    interfaces), the interface's method table, where the instance keeps
    the address of that table (or, by the kind of entry, where the
    interface is found), its GUID string, and the kind of entry. }
  PInterfaceEntry = ^TInterfaceEntry;
  TInterfaceEntry = record
    IIDRef: ^PGUID;
    VTable: Pointer;
    case Integer of
      0: (IOffset: SizeUInt;
          IIDStrRef: ^PShortString;
          IType: TInterfaceEntryType);
      1: (IOffsetAsCodePtr: CodePointer);
  end;

  { The interface table of a class: the count, then the entries. }
  PInterfaceTable = ^TInterfaceTable;
  TInterfaceTable = record
    EntryCount: SizeUInt;
    Entries: array[0..0] of TInterfaceEntry;
  end;

  { One entry of a class's message-string table: the message's name and
    the method that handles it. }
  PMsgStrTable = ^TMsgStrTable;
  TMsgStrTable = record
    name: PShortString;
    method: CodePointer;
  end;
  PStringMessageTable = ^TStringMessageTable;
  TStringMessageTable = record
    count: LongInt;
    msgstrtable: array[0..0] of TMsgStrTable;
  end;

  { A class table: the header (the first twelve fields), then the slots
    of the virtual methods, TObject's first.  The compiler lays class
    tables out after the header of this record, and checks that it holds
    the symbols it has here. }
  PVmt = ^TVmt;
  PPVmt = ^PVmt;
  TVmt = record
    vInstanceSize: SizeInt;
    vInstanceSize2: SizeInt;
    vParentRef: PPVmt;
    vClassName: PShortString;
    vDynamicTable: Pointer;
    vMethodTable: Pointer;
    vFieldTable: Pointer;
    vTypeInfo: Pointer;
    vInitTable: Pointer;
    vAutoTable: Pointer;
    vIntfTable: PInterfaceTable;
    vMsgStrPtr: PStringMessageTable;
    { The slots of TObject's virtual methods, in their order. }
    vDestroy: CodePointer;
    vNewInstance: CodePointer;
    vFreeInstance: CodePointer;
    vSafeCallException: CodePointer;
    vDefaultHandler: CodePointer;
    vAfterConstruction: CodePointer;
    vBeforeDestruction: CodePointer;
    vDefaultHandlerStr: CodePointer;
    vDispatch: CodePointer;
    vDispatchStr: CodePointer;
    vEquals: CodePointer;
    vGetHashCode: CodePointer;
    vToString: CodePointer;
  private
    function GetvParent: PVmt;
  public
    { The parent's class table, nil for a class without parent. }
    property vParent: PVmt read GetvParent;
  end;

  { The state a non-local jump returns to: the stack pointer, the frame
    and the value the jump delivers. }
  jmp_buf = record
    sp: Pointer;
    frame: Pointer;
    value: LongInt;
    reserved: LongInt;
  end;
  Pjmp_buf = ^jmp_buf;

  { One frame of the chain of exception handlers, linked by the code of
    each try block. }
  PExceptAddr = ^TExceptAddr;
  TExceptAddr = record
    buf: Pjmp_buf;
    next: PExceptAddr;
    frametype: LongInt;
  end;

  { The layout of a variant: its type code and its value, one field per
    type code (the debug information describes a variant through them). }
  TVarData = record
    VType: Word;
    Reserved1: Word;
    Reserved2: Word;
    Reserved3: Word;
    case LongInt of
      0: (VPointer: Pointer);
      1: (VLongInt: LongInt);
      2: (VInt64: Int64);
      3: (VDouble: Double);
      4: (VCurrency: Currency);
      5: (VSmallInt: SmallInt);
      6: (VInteger: LongInt);
      7: (VSingle: Single);
      8: (VDate: Double);
      9: (VOleStr: PWideChar);
      10: (VDispatch: Pointer);
      11: (VError: LongInt);
      12: (VBoolean: WordBool);
      13: (VUnknown: Pointer);
      14: (VShortInt: ShortInt);
      15: (VByte: Byte);
      16: (VWord: Word);
      17: (VLongWord: LongWord);
      18: (VQWord: QWord);
      19: (VRecord: Pointer; VRecInfo: Pointer);
      20: (VString: Pointer);
      21: (VAny: Pointer);
      22: (VArray: Pointer);
  end;
  PVarData = ^TVarData;

  { The software floating-point values: the bits of a Single and of a
    Double. }
  Float32Rec = record
    bits: LongWord;
  end;
  Float64 = record
    low: LongWord;
    high: LongWord;
  end;

  { A method pointer seen as its two halves: the code and the object. }
  TMethod = record
    Code: CodePointer;
    Data: Pointer;
  end;

  { One entry of a module's resource-string table: the string's name
    (unit and identifier), its current value, which a translation may
    replace and which the compiled code reads, the value as declared, and
    the hash of that value. }
  PResourceStringRecord = ^TResourceStringRecord;
  TResourceStringRecord = record
    Name: AnsiString;
    CurrentValue: AnsiString;
    DefaultValue: AnsiString;
    HashValue: LongWord;
  end;

  { The state behind a Text variable: its handle and mode, the buffer and
    the routines that open, transfer, flush and close it.  The compiler
    sizes Text after this record. }
  TextBuf = array[0..255] of Char;
  PTextBuf = ^TextBuf;
  TextRec = record
    Handle: LongInt;
    Mode: LongInt;
    BufSize: SizeInt;
    PrivateData: SizeInt;
    BufPos: SizeInt;
    BufEnd: SizeInt;
    BufPtr: PTextBuf;
    OpenFunc: CodePointer;
    InOutFunc: CodePointer;
    FlushFunc: CodePointer;
    CloseFunc: CodePointer;
    UserData: array[1..32] of Byte;
    Name: array[0..255] of Char;
    LineEnd: string[3];
    Buffer: TextBuf;
  end;

  { The state behind an untyped or typed file; the compiler sizes those
    after this record. }
  FileRec = record
    Handle: LongInt;
    Mode: LongInt;
    RecSize: SizeInt;
    PrivateData: array[1..64] of Byte;
    UserData: array[1..32] of Byte;
    Name: array[0..255] of Char;
  end;

  { The result of the helpers that return a dynamic array: its element
    type is the caller's, who takes the result as a managed value. }
  TPointerDynArray = array of Pointer;

  { The class every class descends from.  A constructor asks NewInstance
    for the memory of the instance and calls AfterConstruction when the
    body is done; a destructor calls BeforeDestruction first and hands
    the instance to FreeInstance at its end. }
  TClass = class of TObject;
  TObject = class
  public
    constructor Create;
    destructor Destroy; virtual;
    class function NewInstance: TObject; virtual;
    procedure FreeInstance; virtual;
    function SafeCallException(exceptobject: TObject; exceptaddr: CodePointer): HRESULT; virtual;
    procedure DefaultHandler(var message); virtual;
    procedure AfterConstruction; virtual;
    procedure BeforeDestruction; virtual;
    procedure DefaultHandlerStr(var message); virtual;
    procedure Dispatch(var message); virtual;
    procedure DispatchStr(var message); virtual;
    function Equals(obj: TObject): Boolean; virtual;
    function GetHashCode: PtrInt; virtual;
    function ToString: AnsiString; virtual;
    procedure Free;
    class function InitInstance(instance: Pointer): TObject;
    procedure CleanupInstance;
    class function InstanceSize: SizeInt;
    class function ClassType: TClass;
    class function ClassInfo: Pointer;
    class function ClassName: ShortString;
    class function ClassNameIs(const name: ShortString): Boolean;
    class function ClassParent: TClass;
    class function InheritsFrom(aclass: TClass): Boolean;
    class function MethodAddress(const name: ShortString): CodePointer;
    class function MethodName(address: CodePointer): ShortString;
    function FieldAddress(const name: ShortString): Pointer;
    function GetInterface(const iid: TGUID; out obj): Boolean;
    function GetInterfaceByStr(const iidstr: ShortString; out obj): Boolean;
    class function GetInterfaceEntry(const iid: TGUID): PInterfaceEntry;
    class function GetInterfaceEntryByStr(const iidstr: ShortString): PInterfaceEntry;
    class function GetInterfaceTable: PInterfaceTable;
  end;

  { The root of the COM interfaces: reference counting and the query for
    other interfaces of the same object. }
  IUnknown = interface
    ['{00000000-0000-0000-C000-000000000046}']
    function QueryInterface(const iid: TGUID; var obj): HRESULT;
    function _AddRef: LongInt;
    function _Release: LongInt;
  end;
  IInterface = IUnknown;

  { The root of the dispatch interfaces. }
  IDispatch = interface(IUnknown)
    ['{00020400-0000-0000-C000-000000000046}']
    function GetTypeInfoCount(var count: LongInt): HRESULT;
    function GetTypeInfo(index: LongInt; localeid: LongInt; var typeinfo): HRESULT;
    function GetIDsOfNames(const iid: TGUID; names: Pointer; namecount: LongInt;
      localeid: LongInt; dispids: Pointer): HRESULT;
    function Invoke(dispid: LongInt; const iid: TGUID; localeid: LongInt; flags: Word;
      var params; varresult: Pointer; excepinfo: Pointer; argerr: Pointer): HRESULT;
  end;

  { A class that implements IUnknown with a reference count: the instance
    frees itself when the last reference goes. }
  TInterfacedObject = class(TObject, IUnknown)
  protected
    FRefCount: LongInt;
    function QueryInterface(const iid: TGUID; var obj): HRESULT;
    function _AddRef: LongInt;
    function _Release: LongInt;
  public
    class function NewInstance: TObject; override;
    procedure AfterConstruction; override;
    property RefCount: LongInt read FRefCount;
  end;

  { The ancestor of the custom attribute classes: an attribute written in
    square brackets in front of a declaration names a class derived from
    it, whose constructor Create makes the attribute object. }
  TCustomAttribute = class(TObject)
  end;

  { The parent of the hidden classes the compiler makes for interfaces
    compiled with type information: each method of such a class describes
    its arguments in an array of TArgData (slot 0 the result) and passes
    them to Thunk with the method's index in the interface's table. }
  TInterfaceThunk = class(TInterfacedObject)
  public type
    TArgData = record
      addr: Pointer;
      info: Pointer;
      idx: SizeInt;
      ahigh: SizeInt;
    end;
    PArgData = ^TArgData;
  protected
    procedure Thunk(aMethod: LongInt; aCount: LongInt; aData: PArgData);
  public
    function InterfaceVMTOffset: Word; virtual;
  end;

const
  { The kinds of value a TVarRec holds. }
  vtInteger = 0;
  vtBoolean = 1;
  vtChar = 2;
  vtExtended = 3;
  vtString = 4;
  vtPointer = 5;
  vtPChar = 6;
  vtObject = 7;
  vtClass = 8;
  vtWideChar = 9;
  vtPWideChar = 10;
  vtAnsiString = 11;
  vtCurrency = 12;
  vtVariant = 13;
  vtInterface = 14;
  vtWideString = 15;
  vtInt64 = 16;
  vtQWord = 17;
  vtUnicodeString = 18;

type
  { One element of an array of const: the kind of the value in VType and
    the value, or the address of values larger than a pointer. }
  PVarRec = ^TVarRec;
  TVarRec = record
    case VType: SizeInt of
      vtInteger: (VInteger: LongInt);
      vtBoolean: (VBoolean: Boolean);
      vtChar: (VChar: Char);
      vtWideChar: (VWideChar: WideChar);
      vtExtended: (VExtended: PDouble);
      vtString: (VString: PShortString);
      vtPointer: (VPointer: Pointer);
      vtPChar: (VPChar: PAnsiChar);
      vtObject: (VObject: TObject);
      vtClass: (VClass: TClass);
      vtPWideChar: (VPWideChar: PWideChar);
      vtAnsiString: (VAnsiString: Pointer);
      vtCurrency: (VCurrency: PCurrency);
      vtVariant: (VVariant: PVarData);
      vtInterface: (VInterface: Pointer);
      vtWideString: (VWideString: Pointer);
      vtInt64: (VInt64: PInt64);
      vtUnicodeString: (VUnicodeString: Pointer);
      vtQWord: (VQWord: PQWord);
  end;

{ The standard identifiers of the language modes.  Write, Read, New,
  Dispose, Ord, Chr, Succ, Pred, Pack, Unpack, Copy, Insert, Delete,
  Include, Exclude, Str, Val and the other routines with a syntax of their
  own are made by the compiler; so are the integer, character, boolean,
  string, Single, Double, Currency and Text types. }

const
  MaxSmallint = 32767;
  MaxLongint = $7FFFFFFF;
  { The largest Integer: ObjPas declares it again for its 32-bit Integer. }
  MaxInt = MaxSmallint;
  MaxSIntValue = High(ValSInt);
  MaxUIntValue = High(ValUInt);

  { Lines end in a line feed on the WASI hosts. }
  LineEnding = #10;
  sLineBreak = LineEnding;
  DirectorySeparator = '/';
  PathSeparator = ':';

  { The modes of a file's TextRec or FileRec. }
  fmClosed = $D7B0;
  fmInput = $D7B1;
  fmOutput = $D7B2;
  fmInOut = $D7B3;
  fmAppend = $D7B4;

type
  { The real type of the language: the widest hardware real here. }
  Real = Double;
  ValReal = Double;
  PReal = ^Real;
  PExtended = ^Extended;
  PText = ^Text;
  TextFile = Text;

{ With threads every thread has its own standard text files, with their
  own buffers, and its own input/output result. }
{$ifdef ZEK_WASM_THREADS}
threadvar
{$else}
var
{$endif}
  { The standard text files: Input and Output are the WASI standard input
    and output (descriptors 0 and 1), ErrOutput and StdErr the error
    output (2); StdOut is Output under its other name. }
  Input: Text;
  Output: Text;
  ErrOutput: Text;
  StdOut: Text;
  StdErr: Text;

  { The result of the last input/output operation, which IOResult reads
    and clears. }
  InOutRes: Word;

var
  { The program's exit code, and the address and code of the run-time
    error that ends it. }
  ExitCode: LongInt;
  ErrorAddr: CodePointer;
  ErrorCode: Word;
  ExitProc: CodePointer;

  { The mode in which Reset opens typed and untyped files (2: read and
    write). }
  FileMode: Byte;
  { The state of Random. }
  RandSeed: LongWord;

{ Arithmetic.  Abs, Sqr and Sqrt of a real keep the real's precision; the
  integer forms of Sqr, Odd and Swap fold when their argument is a
  constant and are ordinary calls otherwise. }
function Abs(l: LongInt): LongInt; internproc: 64;
function Abs(l: Int64): Int64; internproc: 64;
function Abs(d: ValReal): ValReal; internproc: 127;
function Sqr(l: LongInt): LongInt; internconst: 100;
function Sqr(l: Int64): Int64; internconst: 100;
function Sqr(l: QWord): QWord; internconst: 100;
function Sqr(d: ValReal): ValReal; internproc: 128;
function Sqrt(d: ValReal): ValReal; internproc: 129;
function ArcTan(d: ValReal): ValReal; internproc: 130;
function Ln(d: ValReal): ValReal; internproc: 131;
function Sin(d: ValReal): ValReal; internproc: 132;
function Cos(d: ValReal): ValReal; internproc: 125;
function Exp(d: ValReal): ValReal; internproc: 124;
function Frac(d: ValReal): ValReal; internproc: 122;
function Int(d: ValReal): ValReal; internproc: 123;
function Trunc(d: ValReal): Int64; internproc: 120;
function Round(d: ValReal): Int64; internproc: 121;
function Pi: ValReal; internproc: 126;
{ The number of bits set in the value's own width (a negative ShortInt has
  8 at most). }
function PopCnt(v: Byte): Byte; internproc: 79;
function PopCnt(v: Word): Word; internproc: 79;
function PopCnt(v: DWord): DWord; internproc: 79;
function PopCnt(v: QWord): QWord; internproc: 79;
function PopCnt(v: ShortInt): ShortInt; internproc: 79;
function PopCnt(v: SmallInt): SmallInt; internproc: 79;
function PopCnt(v: LongInt): LongInt; internproc: 79;
function PopCnt(v: Int64): Int64; internproc: 79;
{ Rotations, arithmetic right shifts and bit scans of the value's own
  width.  Without a count a rotation or shift moves by one bit; a count is
  taken modulo the width (modulo 32 for the narrow shifts).  A bit scan
  gives the index of the lowest (Bsf) or highest (Bsr) set bit, and 255
  for a value without one. }
function RolByte(const AValue: Byte): Byte; internproc: 67;
function RolByte(const AValue: Byte; const Dist: Byte): Byte; internproc: 68;
function RolWord(const AValue: Word): Word; internproc: 67;
function RolWord(const AValue: Word; const Dist: Byte): Word; internproc: 68;
function RolDWord(const AValue: DWord): DWord; internproc: 67;
function RolDWord(const AValue: DWord; const Dist: Byte): DWord; internproc: 68;
function RolQWord(const AValue: QWord): QWord; internproc: 67;
function RolQWord(const AValue: QWord; const Dist: Byte): QWord; internproc: 68;
function RorByte(const AValue: Byte): Byte; internproc: 65;
function RorByte(const AValue: Byte; const Dist: Byte): Byte; internproc: 66;
function RorWord(const AValue: Word): Word; internproc: 65;
function RorWord(const AValue: Word; const Dist: Byte): Word; internproc: 66;
function RorDWord(const AValue: DWord): DWord; internproc: 65;
function RorDWord(const AValue: DWord; const Dist: Byte): DWord; internproc: 66;
function RorQWord(const AValue: QWord): QWord; internproc: 65;
function RorQWord(const AValue: QWord; const Dist: Byte): QWord; internproc: 66;
function SarShortint(const AValue: ShortInt): ShortInt; internproc: 73;
function SarShortint(const AValue: ShortInt; const Shift: Byte): ShortInt; internproc: 72;
function SarSmallint(const AValue: SmallInt): SmallInt; internproc: 73;
function SarSmallint(const AValue: SmallInt; const Shift: Byte): SmallInt; internproc: 72;
function SarLongint(const AValue: LongInt): LongInt; internproc: 73;
function SarLongint(const AValue: LongInt; const Shift: Byte): LongInt; internproc: 72;
function SarInt64(const AValue: Int64): Int64; internproc: 73;
function SarInt64(const AValue: Int64; const Shift: Byte): Int64; internproc: 72;
{ The bit scans are ordinary functions: the WebAssembly code generator
  has no bit scan of a value known only at run time. }
function BsfByte(const AValue: Byte): Byte;
function BsfWord(const AValue: Word): Byte;
function BsfDWord(const AValue: DWord): Byte;
function BsfQWord(const AValue: QWord): Byte;
function BsrByte(const AValue: Byte): Byte;
function BsrWord(const AValue: Word): Byte;
function BsrDWord(const AValue: DWord): Byte;
function BsrQWord(const AValue: QWord): Byte;
{ The value with its bytes in the reverse order. }
function SwapEndian(const AValue: SmallInt): SmallInt;
function SwapEndian(const AValue: Word): Word;
function SwapEndian(const AValue: LongInt): LongInt;
function SwapEndian(const AValue: DWord): DWord;
function SwapEndian(const AValue: Int64): Int64;
function SwapEndian(const AValue: QWord): QWord;
{ The exception being handled (nil outside a handler).  An acquired
  exception object is not freed when its handler ends: the program frees
  it, unless ReleaseExceptionObject gives it back first. }
function ExceptObject: TObject;
function AcquireExceptionObject: Pointer;
procedure ReleaseExceptionObject;
function Odd(l: LongInt): Boolean; internconst: 102;
function Odd(l: LongWord): Boolean; internconst: 102;
function Odd(l: Int64): Boolean; internconst: 102;
function Odd(l: QWord): Boolean; internconst: 102;

{ The halves of an integer, and an integer with its halves exchanged. }
function Lo(w: Word): Byte; internproc: 1;
function Lo(i: SmallInt): Byte; internproc: 1;
function Hi(w: Word): Byte; internproc: 2;
function Hi(i: SmallInt): Byte; internproc: 2;
function Lo(l: LongInt): Word; internproc: 3;
function Lo(l: LongWord): Word; internproc: 3;
function Hi(l: LongInt): Word; internproc: 4;
function Hi(l: LongWord): Word; internproc: 4;
function Lo(q: Int64): LongWord; internproc: 106;
function Lo(q: QWord): LongWord; internproc: 106;
function Hi(q: Int64): LongWord; internproc: 107;
function Hi(q: QWord): LongWord; internproc: 107;
function Swap(w: Word): Word; internconst: 104;
function Swap(i: SmallInt): SmallInt; internconst: 104;
function Swap(l: LongInt): LongInt; internconst: 105;
function Swap(l: LongWord): LongWord; internconst: 105;
function Swap(q: Int64): Int64; internconst: 108;
function Swap(q: QWord): QWord; internconst: 108;

{ The address of a segment and an offset: the segment counts 16 bytes. }
function Ptr(sel: LongInt; off: LongInt): Pointer; internconst: 103;

{ Random numbers: a real in [0, 1) or an integer in [0, l). }
function Random(l: LongInt): LongInt;
function Random(l: Int64): Int64;
function Random: ValReal;
procedure Randomize;

{ Characters and strings. }
function UpCase(c: Char): Char;
function UpCase(c: WideChar): WideChar;
function UpCase(const s: ShortString): ShortString;
function UpCase(const s: AnsiString): AnsiString;
function UpCase(const s: UnicodeString): UnicodeString;
function LowerCase(c: Char): Char;
function LowerCase(c: WideChar): WideChar;
function LowerCase(const s: ShortString): ShortString;
function LowerCase(const s: AnsiString): AnsiString;
function LowerCase(const s: UnicodeString): UnicodeString;
function Pos(const substr: ShortString; const s: ShortString; offset: SizeInt = 1): SizeInt;
function Pos(c: Char; const s: ShortString; offset: SizeInt = 1): SizeInt;
function Pos(const substr: AnsiString; const s: AnsiString; offset: SizeInt = 1): SizeInt;
function Pos(c: Char; const s: AnsiString; offset: SizeInt = 1): SizeInt;
function Pos(const substr: UnicodeString; const s: UnicodeString; offset: SizeInt = 1): SizeInt;
function Pos(c: WideChar; const s: UnicodeString; offset: SizeInt = 1): SizeInt;
function StringOfChar(c: Char; l: SizeInt): AnsiString;
{ Code pages of ansistrings: the code page a string's characters are in
  (CP_ACP for the empty string), and a new one for s, with its characters
  converted into it or kept as they are. }
const
  CP_ACP = 0;
  CP_UTF8 = 65001;
  CP_NONE = 65535;
function StringCodePage(const s: RawByteString): Word;
procedure SetCodePage(var s: RawByteString; CodePage: Word; Convert: Boolean = True);
function Space(b: Byte): ShortString;
function HexStr(val: LongInt; cnt: Byte): ShortString;
function HexStr(val: Int64; cnt: Byte): ShortString;
function HexStr(val: Pointer): ShortString;
function OctStr(val: LongInt; cnt: Byte): ShortString;
function OctStr(val: Int64; cnt: Byte): ShortString;
function BinStr(val: LongInt; cnt: Byte): ShortString;
function BinStr(val: Int64; cnt: Byte): ShortString;
{ The buffer of a text file: the form without a size passes the size of
  buf on to the form with one, which programs may also call. }
procedure SetTextBuf(var f: Text; var buf); internproc: 34;
procedure SetTextBuf(var f: Text; var buf; size: LongInt);

{ Memory. }
procedure GetMem(out p: Pointer; size: PtrUInt);
function GetMem(size: PtrUInt): Pointer;
function AllocMem(size: PtrUInt): Pointer;
procedure FreeMem(p: Pointer);
procedure FreeMem(p: Pointer; size: PtrUInt);
procedure ReallocMem(var p: Pointer; size: PtrUInt);
procedure Move(const source; var dest; count: SizeInt);
procedure FillChar(out x; count: SizeInt; value: Byte);
procedure FillChar(out x; count: SizeInt; value: Char);
procedure FillChar(out x; count: SizeInt; value: Boolean);
procedure FillByte(out x; count: SizeInt; value: Byte);
procedure FillWord(out x; count: SizeInt; value: Word);
procedure FillDWord(out x; count: SizeInt; value: LongWord);
function CompareByte(const buf1; const buf2; len: SizeInt): SizeInt;

{ The program: its end, its arguments. }
procedure Halt(errnum: LongInt); noreturn;
procedure Halt; noreturn;
procedure RunError(w: Word); noreturn;
procedure RunError; noreturn;
function ParamCount: LongInt;
function ParamStr(l: LongInt): ShortString;
{ Copies at most max characters of argument l of the command line to dest
  and gives its whole length (0 when there is no such argument). }
function zek_param_copy(l: LongInt; dest: PChar; max: SizeInt): SizeInt;

{ Files.  Typed files are opened by the compiler's own Reset and Rewrite,
  which pass the element size on. }
procedure Assign(out t: Text; const name: ShortString);
procedure Assign(out f: File; const name: ShortString);
procedure Assign(out f: TypedFile; const name: ShortString);
procedure Reset(var t: Text);
procedure Reset(var f: File; l: LongInt);
procedure Reset(var f: File);
procedure Reset(var f: TypedFile); internproc: 32;
procedure Reset(var f: TypedFile; const name: RawByteString); internproc: 84;
procedure Rewrite(var t: Text);
procedure Rewrite(var f: File; l: LongInt);
procedure Rewrite(var f: File);
procedure Rewrite(var f: TypedFile); internproc: 33;
procedure Rewrite(var f: TypedFile; const name: RawByteString); internproc: 85;
procedure Append(var t: Text);
procedure Close(var t: Text);
procedure Close(var f: File);
procedure Close(var f: TypedFile);
procedure Flush(var t: Text);
procedure Erase(var t: Text);
procedure Erase(var f: File);
procedure Erase(var f: TypedFile);
procedure Rename(var t: Text; const s: ShortString);
procedure Rename(var f: File; const s: ShortString);
procedure Rename(var f: TypedFile; const s: ShortString);
function Eof(var t: Text): Boolean;
function Eof: Boolean;
function Eof(var f: File): Boolean;
function Eof(var f: TypedFile): Boolean;
function Eoln(var t: Text): Boolean;
function Eoln: Boolean;
function SeekEof(var t: Text): Boolean;
function SeekEof: Boolean;
function SeekEoln(var t: Text): Boolean;
function SeekEoln: Boolean;
procedure Page(var t: Text);
procedure Page;
procedure Get(var t: Text);
procedure Get(var f: TypedFile);
procedure Put(var t: Text);
procedure Put(var f: TypedFile);
procedure Seek(var f: File; pos: Int64);
procedure Seek(var f: TypedFile; pos: Int64);
function FilePos(var f: File): Int64;
function FilePos(var f: TypedFile): Int64;
function FileSize(var f: File): Int64;
function FileSize(var f: TypedFile): Int64;
procedure Truncate(var f: File);
procedure Truncate(var f: TypedFile);
procedure BlockRead(var f: File; var buf; count: LongInt; out result: LongInt);
procedure BlockRead(var f: File; var buf; count: LongInt; out result: Word);
procedure BlockRead(var f: File; var buf; count: LongInt; out result: SmallInt);
procedure BlockRead(var f: File; var buf; count: LongInt);
procedure BlockWrite(var f: File; const buf; count: LongInt; out result: LongInt);
procedure BlockWrite(var f: File; const buf; count: LongInt; out result: Word);
procedure BlockWrite(var f: File; const buf; count: LongInt; out result: SmallInt);
procedure BlockWrite(var f: File; const buf; count: LongInt);
function IOResult: Word;
procedure ChDir(const s: ShortString);
procedure MkDir(const s: ShortString);
procedure RmDir(const s: ShortString);
procedure GetDir(drivenr: Byte; out dir: ShortString);
procedure GetDir(drivenr: Byte; out dir: RawByteString);

{ The routine an abstract method's class-table slot and body call. }
procedure AbstractError;

{ Raising an exception object (with the address and frame it is raised
  at). }
procedure zek_raiseexception(obj: TObject; addr: CodePointer; frame: Pointer); compilerproc;

{ The instance of an old-style object: made in its constructor's entry,
  released at the end of its destructor, and released again when the
  constructor fails (the instance, its object table and the offset of the
  table's field). }
function zek_help_constructor(_self: Pointer; vmt: Pointer; vmt_pos: LongInt): Pointer; compilerproc;
procedure zek_help_destructor(_self: Pointer; vmt: Pointer; vmt_pos: LongInt); compilerproc;
procedure zek_help_fail(_self: Pointer; vmt: Pointer; vmt_pos: LongInt); compilerproc;

{ is and as between classes and interfaces. }
function zek_do_is(aclass: TClass; aobject: TObject): Boolean; compilerproc;
function zek_do_as(aclass: TClass; aobject: TObject): TObject; compilerproc;
function zek_class_is_intf(s: TObject; const iid: TGUID): Boolean; compilerproc;
function zek_class_as_intf(s: TObject; const iid: TGUID): IUnknown; compilerproc;
function zek_class_is_corbaintf(s: TObject; const iid: ShortString): Boolean; compilerproc;
function zek_class_as_corbaintf(s: TObject; const iid: ShortString): Pointer; compilerproc;
function zek_intf_is_class(const s: IUnknown; aclass: TClass): Boolean; compilerproc;
function zek_intf_as_class(const s: IUnknown; aclass: TClass): TObject; compilerproc;
function zek_intf_is(const s: IUnknown; const iid: TGUID): Boolean; compilerproc;
function zek_intf_as(const s: IUnknown; const iid: TGUID): IUnknown; compilerproc;

{ Interfaces in variants and back. }
function zek_variant_to_idispatch(const v: Variant): IDispatch; compilerproc;
function zek_variant_to_interface(const v: Variant): IUnknown; compilerproc;
function zek_idispatch_to_variant(const i: IDispatch): Variant; compilerproc;
function zek_interface_to_variant(const i: IUnknown): Variant; compilerproc;

{ Variants from and to the ordinal, real, boolean and string types.  A
  variant holds its value in a TVarData: the type code in VType, the
  value in the field the code names. }
const
  varEmpty = 0; varNull = 1; varSmallInt = 2; varInteger = 3; varSingle = 4;
  varDouble = 5; varCurrency = 6; varOleStr = 8; varBoolean = 11;
  varDate = 7; varShortInt = 16; varByte = 17; varWord = 18; varLongWord = 19;
  varInt64 = 20; varQWord = 21; varString = $100; varUString = $102;
  varDispatch = 9; varUnknown = 13;

operator :=(const source: ShortInt) dest: Variant;
operator :=(const source: Byte) dest: Variant;
operator :=(const source: SmallInt) dest: Variant;
operator :=(const source: Word) dest: Variant;
operator :=(const source: LongInt) dest: Variant;
operator :=(const source: LongWord) dest: Variant;
operator :=(const source: Int64) dest: Variant;
operator :=(const source: QWord) dest: Variant;
operator :=(const source: Boolean) dest: Variant;
operator :=(const source: Char) dest: Variant;
operator :=(const source: WideChar) dest: Variant;
operator :=(const source: Single) dest: Variant;
operator :=(const source: Double) dest: Variant;
operator :=(const source: Currency) dest: Variant;
operator :=(const source: ShortString) dest: Variant;
operator :=(const source: AnsiString) dest: Variant;
operator :=(const source: WideString) dest: Variant;
operator :=(const source: UnicodeString) dest: Variant;
operator :=(const source: Variant) dest: ShortInt;
operator :=(const source: Variant) dest: Byte;
operator :=(const source: Variant) dest: SmallInt;
operator :=(const source: Variant) dest: Word;
operator :=(const source: Variant) dest: LongInt;
operator :=(const source: Variant) dest: LongWord;
operator :=(const source: Variant) dest: Int64;
operator :=(const source: Variant) dest: QWord;
operator :=(const source: Variant) dest: Boolean;
operator :=(const source: Variant) dest: Char;
operator :=(const source: Variant) dest: WideChar;
operator :=(const source: Variant) dest: Single;
operator :=(const source: Variant) dest: Double;
operator :=(const source: Variant) dest: Currency;
operator :=(const source: Variant) dest: ShortString;
operator :=(const source: Variant) dest: AnsiString;
operator :=(const source: Variant) dest: WideString;
operator :=(const source: Variant) dest: UnicodeString;

{ The operators on variants: two strings join or compare as strings; else
  numbers are computed as integers, as currencies when either operand
  holds a currency, or as reals when either holds a real (a string
  converts to the number it holds).  / always gives a real. }
operator +(const op1, op2: Variant) dest: Variant;
operator -(const op1, op2: Variant) dest: Variant;
operator *(const op1, op2: Variant) dest: Variant;
operator /(const op1, op2: Variant) dest: Variant;
operator div(const op1, op2: Variant) dest: Variant;
operator mod(const op1, op2: Variant) dest: Variant;
operator and(const op1, op2: Variant) dest: Variant;
operator or(const op1, op2: Variant) dest: Variant;
operator xor(const op1, op2: Variant) dest: Variant;
operator shl(const op1, op2: Variant) dest: Variant;
operator shr(const op1, op2: Variant) dest: Variant;
operator =(const op1, op2: Variant) dest: Boolean;
operator <>(const op1, op2: Variant) dest: Boolean;
operator <(const op1, op2: Variant) dest: Boolean;
operator <=(const op1, op2: Variant) dest: Boolean;
operator >(const op1, op2: Variant) dest: Boolean;
operator >=(const op1, op2: Variant) dest: Boolean;
operator -(const op: Variant) dest: Variant;
operator not(const op: Variant) dest: Variant;

{ Helpers the compiler calls by name. }

{ Ends a library's finalisation. }
procedure zek_lib_exit; compilerproc;

{ Start-up and shut-down of a program or library: running the
  initialisation of every unit the program uses, and ending the program
  with its exit code. }
procedure zek_initializeunits; compilerproc;
procedure zek_libinitializeunits; compilerproc;
procedure zek_do_exit; compilerproc;
{ Checks that the stack has room for a frame of stack_size bytes. }
procedure zek_stackcheck(stack_size: SizeInt); compilerproc;

{ Runtime errors; range, division and object checks. }
procedure zek_handleerror(errno: LongInt); compilerproc;
procedure zek_rangeerror; compilerproc; noreturn;
{ A division by zero: runtime error 200; an invalid floating-point
  operation, such as the integer value of a real outside Int64 or not a
  number: runtime error 207.  Where exceptions are caught, both are raised
  as exceptions that a handler may take; one that nothing takes ends the
  program with its own number. }
procedure zek_divbyzero; compilerproc;
procedure zek_invalidfloatop; compilerproc;
procedure zek_objecterror; compilerproc;
procedure zek_check_object(vmt: Pointer); compilerproc;
procedure zek_check_object_ext(vmt: Pointer; expvmt: Pointer); compilerproc;
{ An integer negation overflowed: runtime error 215. }
procedure zek_overflow; compilerproc;
{ An access through an address below the low-address limit: runtime error 216. }
procedure zek_invalidpointer; compilerproc;
{ Object checks (-CR): a dereference of nil is runtime error 216. }
procedure zek_check_pointer(p: Pointer); compilerproc;

{ The branchful exception mode: whether an exception is pending, and its
  clearing by a handler. }
function zek_raised_exception_flag: Boolean; compilerproc;
procedure zek_clear_exception_flag; compilerproc;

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

{ References added to reference-counted values: the value itself, a wide
  string through its address, any other managed type through its type
  information. }
procedure zek_intf_incr_ref(s: Pointer); compilerproc;
procedure zek_ansistr_incr_ref(s: Pointer); compilerproc;
procedure zek_widestr_incr_ref(var s: Pointer); compilerproc;
procedure zek_unicodestr_incr_ref(s: Pointer); compilerproc;
procedure zek_dynarray_incr_ref(s: Pointer); compilerproc;
procedure zek_addref(data: Pointer; typeinfo: Pointer); compilerproc;
procedure zek_addref_array(data: Pointer; typeinfo: Pointer; count: SizeInt); compilerproc;

{ Finalisation. }
procedure zek_finalize(data: Pointer; typeinfo: Pointer); compilerproc;
procedure zek_ansistr_decr_ref(var s: Pointer); compilerproc;
procedure zek_widestr_decr_ref(var s: Pointer); compilerproc;
procedure zek_unicodestr_decr_ref(var s: Pointer); compilerproc;
procedure zek_intf_decr_ref(var s: Pointer); compilerproc;

{ Assignments to short strings. }
procedure zek_shortstr_to_shortstr(var res: OpenString; const sstr: ShortString); compilerproc;
procedure zek_widestr_to_shortstr(var res: OpenString; const s2: WideString); compilerproc;
procedure zek_unicodestr_to_shortstr(var res: OpenString; const s2: UnicodeString); compilerproc;

{ Jumps out of a routine and exceptions. }
procedure zek_popaddrstack; compilerproc;
procedure zek_reraise; compilerproc;
{ Pushes a frame of the kind ft (its jump buffer and its address record)
  onto the chain of exception frames; returns the jump buffer's address. }
function zek_pushexceptaddr(ft: LongInt; _buf: Pointer; _newaddr: Pointer): Pointer; compilerproc;
{ An exception raised inside a handler replaces the one being handled. }
procedure zek_raise_nested; compilerproc;
{ The exception being handled is finished. }
procedure zek_doneexception; compilerproc;
{ The exception being handled when it is of the class whose class table
  is at objtype, else nil. }
function zek_catches(objtype: Pointer): TObject; compilerproc;
{ The exception that leaves a far-call routine, finished and turned into
  the failure code the routine returns; obj is the routine's object (nil
  outside a class). }
function zek_safecallhandler(obj: TObject): HRESULT; compilerproc;

{ Under $I+, after a call of an input/output routine: a pending
  input/output error becomes a runtime error of its number. }
procedure zek_iocheck; compilerproc;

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
procedure zek_shortstr_concat(var dests: OpenString; const s1: ShortString; const s2: ShortString); compilerproc;
procedure zek_widestr_concat(var dests: WideString; const s1: WideString; const s2: WideString); compilerproc;
procedure zek_unicodestr_concat(var dests: UnicodeString; const s1: UnicodeString; const s2: UnicodeString); compilerproc;
procedure zek_dynarray_concat(var dest: Pointer; typeinfo: Pointer; src1: Pointer; src2: Pointer); compilerproc;
function zek_mul_longint_to_int64(f1: LongInt; f2: LongInt): Int64; compilerproc;
function zek_mul_int64(f1: Int64; f2: Int64): Int64; compilerproc;
function zek_mul_qword(f1: QWord; f2: QWord): QWord; compilerproc;
function zek_mul_int64_checkoverflow(f1: Int64; f2: Int64): Int64; compilerproc;
function zek_mul_qword_checkoverflow(f1: QWord; f2: QWord): QWord; compilerproc;
function zek_mul_currency(f1: Currency; f2: Currency): Currency; compilerproc;
function zek_mul_currency_checkoverflow(f1: Currency; f2: Currency): Currency; compilerproc;

{ Text I/O: Read, Write and their variants. }
function zek_get_input: Pointer; compilerproc;
function zek_get_output: Pointer; compilerproc;
{ Whether no input/output operation has failed since InOutRes was last
  cleared. }
function zek_io_succeeded: Boolean; compilerproc;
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
procedure zek_read_text_shortstr(var f: Text; var value: OpenString); compilerproc;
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
procedure zek_setupwritestr_shortstr(var f: Text; var s: OpenString); compilerproc;
procedure zek_setupreadstr_shortstr(var f: Text; const s: ShortString); compilerproc;
procedure zek_setupwritestr_widestr(var f: Text; var s: WideString); compilerproc;
procedure zek_setupreadstr_widestr(var f: Text; const s: WideString); compilerproc;
procedure zek_setupwritestr_unicodestr(var f: Text; var s: UnicodeString); compilerproc;
procedure zek_setupreadstr_unicodestr(var f: Text; const s: UnicodeString); compilerproc;

{ Str of numbers, booleans and enumerations into each string kind. }
procedure zek_shortstr_sint(v: LongInt; len: LongInt; out s: OpenString); compilerproc;
procedure zek_shortstr_int64(v: Int64; len: LongInt; out s: OpenString); compilerproc;
procedure zek_shortstr_qword(v: QWord; len: LongInt; out s: OpenString); compilerproc;
procedure zek_shortstr_bool(b: Boolean; len: LongInt; out s: OpenString); compilerproc;
procedure zek_shortstr_float(d: Double; len: LongInt; fr: LongInt; rt: LongInt; out s: OpenString); compilerproc;
procedure zek_shortstr_currency(c: Currency; len: LongInt; fr: LongInt; out s: OpenString); compilerproc;
procedure zek_shortstr_enum(ordinal: LongInt; len: LongInt; typinfo: Pointer; ord2strindex: Pointer; out s: OpenString); compilerproc;
procedure zek_widestr_sint(v: LongInt; len: LongInt; out s: WideString); compilerproc;
procedure zek_widestr_int64(v: Int64; len: LongInt; out s: WideString); compilerproc;
procedure zek_widestr_qword(v: QWord; len: LongInt; out s: WideString); compilerproc;
procedure zek_widestr_bool(b: Boolean; len: LongInt; out s: WideString); compilerproc;
procedure zek_widestr_float(d: Double; len: LongInt; fr: LongInt; rt: LongInt; out s: WideString); compilerproc;
procedure zek_widestr_currency(c: Currency; len: LongInt; fr: LongInt; out s: WideString); compilerproc;
procedure zek_widestr_enum(ordinal: LongInt; len: LongInt; typinfo: Pointer; ord2strindex: Pointer; out s: WideString); compilerproc;
procedure zek_unicodestr_sint(v: LongInt; len: LongInt; out s: UnicodeString); compilerproc;
procedure zek_unicodestr_int64(v: Int64; len: LongInt; out s: UnicodeString); compilerproc;
procedure zek_unicodestr_qword(v: QWord; len: LongInt; out s: UnicodeString); compilerproc;
procedure zek_unicodestr_bool(b: Boolean; len: LongInt; out s: UnicodeString); compilerproc;
procedure zek_unicodestr_float(d: Double; len: LongInt; fr: LongInt; rt: LongInt; out s: UnicodeString); compilerproc;
procedure zek_unicodestr_currency(c: Currency; len: LongInt; fr: LongInt; out s: UnicodeString); compilerproc;
procedure zek_unicodestr_enum(ordinal: LongInt; len: LongInt; typinfo: Pointer; ord2strindex: Pointer; out s: UnicodeString); compilerproc;

{ Val of each string kind into numbers and enumerations. }
function zek_val_sint_shortstr(size: LongInt; const s: ShortString; out code: LongInt): LongInt; compilerproc;
function zek_val_sint_widestr(size: LongInt; const s: WideString; out code: LongInt): LongInt; compilerproc;
function zek_val_sint_unicodestr(size: LongInt; const s: UnicodeString; out code: LongInt): LongInt; compilerproc;
function zek_val_int64_shortstr(const s: ShortString; out code: LongInt): Int64; compilerproc;
function zek_val_int64_widestr(const s: WideString; out code: LongInt): Int64; compilerproc;
function zek_val_int64_unicodestr(const s: UnicodeString; out code: LongInt): Int64; compilerproc;
function zek_val_qword_shortstr(const s: ShortString; out code: LongInt): QWord; compilerproc;
function zek_val_qword_widestr(const s: WideString; out code: LongInt): QWord; compilerproc;
function zek_val_qword_unicodestr(const s: UnicodeString; out code: LongInt): QWord; compilerproc;
function zek_val_currency_shortstr(const s: ShortString; out code: LongInt): Currency; compilerproc;
function zek_val_currency_widestr(const s: WideString; out code: LongInt): Currency; compilerproc;
function zek_val_currency_unicodestr(const s: UnicodeString; out code: LongInt): Currency; compilerproc;
function zek_val_real_shortstr(const s: ShortString; out code: LongInt): Double; compilerproc;
function zek_val_real_widestr(const s: WideString; out code: LongInt): Double; compilerproc;
function zek_val_real_unicodestr(const s: UnicodeString; out code: LongInt): Double; compilerproc;
function zek_val_enum_shortstr(str2ordindex: Pointer; const s: ShortString; out code: LongInt): LongInt; compilerproc;
function zek_val_enum_widestr(str2ordindex: Pointer; const s: WideString; out code: LongInt): LongInt; compilerproc;
function zek_val_enum_unicodestr(str2ordindex: Pointer; const s: UnicodeString; out code: LongInt): LongInt; compilerproc;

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

{ The helpers whose parameters are records, pointers, arrays and
  variants: string conversions, concatenation and comparison, sets,
  dynamic and variant arrays, text and typed files, Str and Val, Copy and
  SetLength, and the atomic operations. }
procedure zek_variant_copy(var dest: TVarData; const source: TVarData); compilerproc;
{ Copies a variant over the destination without clearing it first. }
procedure zek_variant_copy_overwrite(const source: TVarData; var dest: TVarData); compilerproc;
procedure zek_intf_assign_by_iid(var dest: Pointer; source: Pointer; const iid: TGUID); compilerproc;
procedure zek_finalize_array(data: Pointer; typeinfo: Pointer; count: SizeInt); compilerproc;
procedure zek_variant_clear(var v: TVarData); compilerproc;
procedure zek_variant_init(var v: TVarData); compilerproc;
procedure zek_ansistr_to_shortstr(var res: OpenString; const s2: RawByteString); compilerproc;
procedure zek_longjmp(var s: jmp_buf; value: LongInt); compilerproc;
{ The frames of routines whose labels gotos from other routines reach. }
procedure zek_goto_enter(var s: jmp_buf); compilerproc;
procedure zek_goto_leave(var s: jmp_buf); compilerproc;
function zek_goto_lands(var s: jmp_buf): Boolean; compilerproc;
function zek_goto_passes: Boolean; compilerproc;
procedure zek_shortstr_concat_multi(var dests: OpenString; const sarr: array of PShortString); compilerproc;
procedure zek_ansistr_concat_multi(var dests: RawByteString; const sarr: array of RawByteString; cp: Word); compilerproc;
procedure zek_widestr_concat_multi(var dests: WideString; const sarr: array of WideString); compilerproc;
procedure zek_unicodestr_concat_multi(var dests: UnicodeString; const sarr: array of UnicodeString); compilerproc;
procedure zek_dynarray_concat_multi(var dest: Pointer; typeinfo: Pointer; const sarr: array of Pointer); compilerproc;
function zek_shortstr_to_ansistr(const s: ShortString; cp: Word): RawByteString; compilerproc;
function zek_ansistr_to_ansistr(const s: RawByteString; cp: Word): RawByteString; compilerproc;
function zek_ansistr_to_widestr(const s: RawByteString): WideString; compilerproc;
function zek_ansistr_to_unicodestr(const s: RawByteString): UnicodeString; compilerproc;
function zek_widestr_to_ansistr(const s: WideString; cp: Word): RawByteString; compilerproc;
function zek_unicodestr_to_ansistr(const s: UnicodeString; cp: Word): RawByteString; compilerproc;
function zek_char_to_ansistr(c: Char; cp: Word): RawByteString; compilerproc;
function zek_uchar_to_ansistr(c: WideChar; cp: Word): RawByteString; compilerproc;
procedure zek_chararray_to_shortstr(var res: OpenString; const arr: array of Char; zerobased: Boolean); compilerproc;
function zek_chararray_to_ansistr(const arr: array of Char; cp: Word; zerobased: Boolean): RawByteString; compilerproc;
function zek_chararray_to_widestr(const arr: array of Char; zerobased: Boolean): WideString; compilerproc;
function zek_chararray_to_unicodestr(const arr: array of Char; zerobased: Boolean): UnicodeString; compilerproc;
procedure zek_widechararray_to_shortstr(var res: OpenString; const arr: array of WideChar; zerobased: Boolean); compilerproc;
function zek_widechararray_to_ansistr(const arr: array of WideChar; cp: Word; zerobased: Boolean): RawByteString; compilerproc;
function zek_widechararray_to_widestr(const arr: array of WideChar; zerobased: Boolean): WideString; compilerproc;
function zek_widechararray_to_unicodestr(const arr: array of WideChar; zerobased: Boolean): UnicodeString; compilerproc;
procedure zek_shortstr_to_chararray(var res: array of Char; const s: ShortString); compilerproc;
procedure zek_ansistr_to_chararray(var res: array of Char; const s: RawByteString); compilerproc;
procedure zek_widestr_to_chararray(var res: array of Char; const s: WideString); compilerproc;
procedure zek_unicodestr_to_chararray(var res: array of Char; const s: UnicodeString); compilerproc;
procedure zek_shortstr_to_widechararray(var res: array of WideChar; const s: ShortString); compilerproc;
procedure zek_ansistr_to_widechararray(var res: array of WideChar; const s: RawByteString); compilerproc;
procedure zek_widestr_to_widechararray(var res: array of WideChar; const s: WideString); compilerproc;
procedure zek_unicodestr_to_widechararray(var res: array of WideChar; const s: UnicodeString); compilerproc;
procedure zek_pchar_to_shortstr(var res: OpenString; p: PChar); compilerproc;
function zek_pchar_to_ansistr(p: PChar; cp: Word): RawByteString; compilerproc;
function zek_pchar_to_widestr(p: PChar): WideString; compilerproc;
function zek_pchar_to_unicodestr(p: PChar): UnicodeString; compilerproc;
procedure zek_pwidechar_to_shortstr(var res: OpenString; p: PWideChar); compilerproc;
function zek_pwidechar_to_ansistr(p: PWideChar; cp: Word): RawByteString; compilerproc;
function zek_pwidechar_to_widestr(p: PWideChar): WideString; compilerproc;
function zek_pwidechar_to_unicodestr(p: PWideChar): UnicodeString; compilerproc;
procedure zek_varset_load(const source; sourcesize: SizeInt; var dest; destsize: SizeInt; basediff: SizeInt); compilerproc;
procedure zek_dynarray_setlength(var a: Pointer; typeinfo: Pointer; dimcount: SizeInt; dims: PSizeInt); compilerproc;
procedure zek_vararray_get(var dest: Variant; const source: Variant; indices: Pointer; len: LongInt); compilerproc;
procedure zek_vararray_put(var a: Variant; const value: Variant; indices: Pointer; len: LongInt); compilerproc;
function zek_getbuf_text(var f: Text): PChar; compilerproc;
function zek_getbuf_typedfile(var f: TypedFile): Pointer; compilerproc;
function zek_dynarray_to_variant(a: Pointer; typeinfo: Pointer): Variant; compilerproc;
procedure zek_ansistr_concat(var dests: RawByteString; const s1: RawByteString; const s2: RawByteString; cp: Word); compilerproc;
function zek_shortstr_compare(const left: ShortString; const right: ShortString): SizeInt; compilerproc;
function zek_ansistr_compare(const left: RawByteString; const right: RawByteString): SizeInt; compilerproc;
function zek_widestr_compare(const left: WideString; const right: WideString): SizeInt; compilerproc;
function zek_unicodestr_compare(const left: UnicodeString; const right: UnicodeString): SizeInt; compilerproc;
function zek_shortstr_compare_equal(const left: ShortString; const right: ShortString): SizeInt; compilerproc;
function zek_ansistr_compare_equal(const left: RawByteString; const right: RawByteString): SizeInt; compilerproc;
function zek_widestr_compare_equal(const left: WideString; const right: WideString): SizeInt; compilerproc;
function zek_unicodestr_compare_equal(const left: UnicodeString; const right: UnicodeString): SizeInt; compilerproc;
function zek_shortstr_compare_padded(const left: ShortString; const right: ShortString): SizeInt; compilerproc;
function zek_ansistr_compare_padded(const left: RawByteString; const right: RawByteString): SizeInt; compilerproc;
function zek_widestr_compare_padded(const left: WideString; const right: WideString): SizeInt; compilerproc;
function zek_unicodestr_compare_padded(const left: UnicodeString; const right: UnicodeString): SizeInt; compilerproc;
function zek_varset_contains_sets(const set1; const set2; size: SizeInt): Boolean; compilerproc;
function zek_varset_comp_sets(const set1; const set2; size: SizeInt): Boolean; compilerproc;
procedure zek_varset_create_element(b: SizeInt; size: SizeInt; var data); compilerproc;
procedure zek_varset_set(const source; var dest; b: SizeInt; size: SizeInt); compilerproc;
procedure zek_varset_set_range(const source; var dest; l: SizeInt; h: SizeInt; size: SizeInt); compilerproc;
procedure zek_varset_add_sets(const set1; const set2; var dest; size: SizeInt); compilerproc;
procedure zek_varset_sub_sets(const set1; const set2; var dest; size: SizeInt); compilerproc;
procedure zek_varset_symdif_sets(const set1; const set2; var dest; size: SizeInt); compilerproc;
procedure zek_varset_mul_sets(const set1; const set2; var dest; size: SizeInt); compilerproc;
function zek_mul_dword_to_qword(f1: DWord; f2: DWord): QWord; compilerproc;
function zek_pchar_length(p: PChar): SizeInt; compilerproc;
function zek_pwidechar_length(p: PWideChar): SizeInt; compilerproc;
procedure zek_shortstr_insert(const source: ShortString; var s: OpenString; index: SizeInt); compilerproc;
procedure zek_shortstr_insert_char(source: Char; var s: OpenString; index: SizeInt); compilerproc;
procedure zek_unicodestr_insert(const source: UnicodeString; var s: UnicodeString; index: SizeInt); compilerproc;
procedure zek_widestr_insert(const source: WideString; var s: WideString; index: SizeInt); compilerproc;
procedure zek_ansistr_insert(const source: RawByteString; var s: RawByteString; index: SizeInt); compilerproc;
procedure zek_shortstr_delete(var s: OpenString; index: SizeInt; count: SizeInt); compilerproc;
procedure zek_unicodestr_delete(var s: UnicodeString; index: SizeInt; count: SizeInt); compilerproc;
procedure zek_widestr_delete(var s: WideString; index: SizeInt; count: SizeInt); compilerproc;
procedure zek_ansistr_delete(var s: RawByteString; index: SizeInt; count: SizeInt); compilerproc;
procedure zek_dynarray_insert(var a: Pointer; index: SizeInt; data: Pointer; count: SizeInt; typeinfo: Pointer); compilerproc;
procedure zek_dynarray_delete(var a: Pointer; index: SizeInt; count: SizeInt; typeinfo: Pointer); compilerproc;
procedure zek_write_text_uint(width: LongInt; var f: Text; value: DWord); compilerproc;
procedure zek_write_text_ansistr(width: LongInt; var f: Text; const value: RawByteString); compilerproc;
procedure zek_write_text_variant(width: LongInt; var f: Text; const value: Variant); compilerproc;
procedure zek_write_text_pchar_as_pointer(width: LongInt; var f: Text; value: PChar); compilerproc;
procedure zek_write_text_pchar_as_array(width: LongInt; var f: Text; const value: array of Char; zerobased: Boolean); compilerproc;
procedure zek_write_text_uint_iso(width: LongInt; var f: Text; value: DWord); compilerproc;
procedure zek_write_text_ansistr_iso(width: LongInt; var f: Text; const value: RawByteString); compilerproc;
procedure zek_write_text_variant_iso(width: LongInt; var f: Text; const value: Variant); compilerproc;
procedure zek_write_text_pchar_as_pointer_iso(width: LongInt; var f: Text; value: PChar); compilerproc;
procedure zek_write_text_pchar_as_array_iso(width: LongInt; var f: Text; const value: array of Char; zerobased: Boolean); compilerproc;
procedure zek_read_text_uint(var f: Text; var value: DWord); compilerproc;
procedure zek_read_text_ansistr(var f: Text; var value: RawByteString; cp: Word); compilerproc;
procedure zek_read_text_variant(var f: Text; var value: Variant); compilerproc;
procedure zek_read_text_pchar_as_array(var f: Text; var value: array of Char; zerobased: Boolean); compilerproc;
procedure zek_read_text_uint_iso(var f: Text; var value: DWord); compilerproc;
procedure zek_setupwritestr_ansistr(var f: Text; var s: RawByteString; cp: Word); compilerproc;
procedure zek_setupreadstr_ansistr(var f: Text; const s: RawByteString); compilerproc;
procedure zek_typed_write(size: LongInt; var f; const value); compilerproc;
procedure zek_typed_read(size: LongInt; var f; var value); compilerproc;
procedure zek_typed_read_iso(size: LongInt; var f; var value); compilerproc;
procedure zek_files_init(data: Pointer; count: SizeInt; stride: SizeInt); compilerproc;
procedure zek_files_close(data: Pointer; count: SizeInt; stride: SizeInt); compilerproc;
procedure zek_texts_close(data: Pointer; count: SizeInt; stride: SizeInt); compilerproc;
procedure zek_shortstr_uint(v: DWord; len: LongInt; out s: OpenString); compilerproc;
procedure zek_ansistr_sint(v: LongInt; len: LongInt; out s: RawByteString; cp: Word); compilerproc;
procedure zek_ansistr_uint(v: DWord; len: LongInt; out s: RawByteString; cp: Word); compilerproc;
procedure zek_ansistr_int64(v: Int64; len: LongInt; out s: RawByteString; cp: Word); compilerproc;
procedure zek_ansistr_qword(v: QWord; len: LongInt; out s: RawByteString; cp: Word); compilerproc;
procedure zek_ansistr_bool(b: Boolean; len: LongInt; out s: RawByteString; cp: Word); compilerproc;
procedure zek_ansistr_float(d: Double; len: LongInt; fr: LongInt; rt: LongInt; out s: RawByteString; cp: Word); compilerproc;
procedure zek_ansistr_currency(c: Currency; len: LongInt; fr: LongInt; out s: RawByteString; cp: Word); compilerproc;
procedure zek_ansistr_enum(ordinal: LongInt; len: LongInt; typinfo: Pointer; ord2strindex: Pointer; out s: RawByteString; cp: Word); compilerproc;
procedure zek_widestr_uint(v: DWord; len: LongInt; out s: WideString); compilerproc;
procedure zek_unicodestr_uint(v: DWord; len: LongInt; out s: UnicodeString); compilerproc;
procedure zek_chararray_sint(v: LongInt; len: LongInt; out s: array of Char); compilerproc;
procedure zek_chararray_uint(v: DWord; len: LongInt; out s: array of Char); compilerproc;
procedure zek_chararray_int64(v: Int64; len: LongInt; out s: array of Char); compilerproc;
procedure zek_chararray_qword(v: QWord; len: LongInt; out s: array of Char); compilerproc;
procedure zek_chararray_bool(b: Boolean; len: LongInt; out s: array of Char); compilerproc;
procedure zek_chararray_float(d: Double; len: LongInt; fr: LongInt; rt: LongInt; out s: array of Char); compilerproc;
procedure zek_chararray_currency(c: Currency; len: LongInt; fr: LongInt; out s: array of Char); compilerproc;
procedure zek_chararray_enum(ordinal: LongInt; len: LongInt; typinfo: Pointer; ord2strindex: Pointer; out s: array of Char); compilerproc;
function zek_val_sint_ansistr(size: LongInt; const s: RawByteString; out code: LongInt): LongInt; compilerproc;
function zek_val_uint_shortstr(size: LongInt; const s: ShortString; out code: LongInt): DWord; compilerproc;
function zek_val_uint_ansistr(size: LongInt; const s: RawByteString; out code: LongInt): DWord; compilerproc;
function zek_val_uint_widestr(size: LongInt; const s: WideString; out code: LongInt): DWord; compilerproc;
function zek_val_uint_unicodestr(size: LongInt; const s: UnicodeString; out code: LongInt): DWord; compilerproc;
function zek_val_int64_ansistr(const s: RawByteString; out code: LongInt): Int64; compilerproc;
function zek_val_qword_ansistr(const s: RawByteString; out code: LongInt): QWord; compilerproc;
function zek_val_currency_ansistr(const s: RawByteString; out code: LongInt): Currency; compilerproc;
function zek_val_real_ansistr(const s: RawByteString; out code: LongInt): Double; compilerproc;
function zek_val_enum_ansistr(str2ordindex: Pointer; const s: RawByteString; out code: LongInt): LongInt; compilerproc;
procedure zek_reset_typed(var f; size: LongInt); compilerproc;
procedure zek_reset_typed_iso(var f; size: LongInt); compilerproc;
procedure zek_reset_typed_name(var f; const name: RawByteString; size: LongInt); compilerproc;
procedure zek_reset_typed_name_iso(var f; const name: RawByteString; size: LongInt); compilerproc;
procedure zek_rewrite_typed(var f; size: LongInt); compilerproc;
procedure zek_rewrite_typed_iso(var f; size: LongInt); compilerproc;
procedure zek_rewrite_typed_name(var f; const name: RawByteString; size: LongInt); compilerproc;
procedure zek_rewrite_typed_name_iso(var f; const name: RawByteString; size: LongInt); compilerproc;
function zek_shortstr_copy(const s: ShortString; index: SizeInt; count: SizeInt): ShortString; compilerproc;
function zek_char_copy(s: Char; index: SizeInt; count: SizeInt): ShortString; compilerproc;
function zek_unicodestr_copy(const s: UnicodeString; index: SizeInt; count: SizeInt): UnicodeString; compilerproc;
function zek_widestr_copy(const s: WideString; index: SizeInt; count: SizeInt): WideString; compilerproc;
function zek_ansistr_copy(const s: RawByteString; index: SizeInt; count: SizeInt): RawByteString; compilerproc;
function float32_sqrt(a: Float32Rec): Float32Rec; compilerproc;
function float64_sqrt(a: Float64): Float64; compilerproc;
procedure zek_shortstr_setlength(var s: OpenString; len: SizeInt); compilerproc;
procedure zek_ansistr_setlength(var s: RawByteString; len: SizeInt; cp: Word); compilerproc;
procedure zek_widestr_setlength(var s: WideString; len: SizeInt); compilerproc;
procedure zek_unicodestr_setlength(var s: UnicodeString; len: SizeInt); compilerproc;
function zek_popcnt_dword(value: DWord): DWord; compilerproc;
function zek_atomic_inc_8(var target: ShortInt): ShortInt; compilerproc;
function zek_atomic_dec_8(var target: ShortInt): ShortInt; compilerproc;
function zek_atomic_add_8(var target: ShortInt; value: ShortInt): ShortInt; compilerproc;
function zek_atomic_sub_8(var target: ShortInt; value: ShortInt): ShortInt; compilerproc;
function zek_atomic_xchg_8(var target: ShortInt; value: ShortInt): ShortInt; compilerproc;
function zek_atomic_cmp_xchg_8(var target: ShortInt; newvalue: ShortInt; comparand: ShortInt): ShortInt; compilerproc;
function zek_atomic_inc_16(var target: SmallInt): SmallInt; compilerproc;
function zek_atomic_dec_16(var target: SmallInt): SmallInt; compilerproc;
function zek_atomic_add_16(var target: SmallInt; value: SmallInt): SmallInt; compilerproc;
function zek_atomic_sub_16(var target: SmallInt; value: SmallInt): SmallInt; compilerproc;
function zek_atomic_xchg_16(var target: SmallInt; value: SmallInt): SmallInt; compilerproc;
function zek_atomic_cmp_xchg_16(var target: SmallInt; newvalue: SmallInt; comparand: SmallInt): SmallInt; compilerproc;
function zek_atomic_inc_32(var target: LongInt): LongInt; compilerproc;
function zek_atomic_dec_32(var target: LongInt): LongInt; compilerproc;
function zek_atomic_add_32(var target: LongInt; value: LongInt): LongInt; compilerproc;
function zek_atomic_sub_32(var target: LongInt; value: LongInt): LongInt; compilerproc;
function zek_atomic_xchg_32(var target: LongInt; value: LongInt): LongInt; compilerproc;
function zek_atomic_cmp_xchg_32(var target: LongInt; newvalue: LongInt; comparand: LongInt): LongInt; compilerproc;
function zek_atomic_inc_64(var target: Int64): Int64; compilerproc;
function zek_atomic_dec_64(var target: Int64): Int64; compilerproc;
function zek_atomic_add_64(var target: Int64; value: Int64): Int64; compilerproc;
function zek_atomic_sub_64(var target: Int64; value: Int64): Int64; compilerproc;
function zek_atomic_xchg_64(var target: Int64; value: Int64): Int64; compilerproc;
function zek_atomic_cmp_xchg_64(var target: Int64; newvalue: Int64; comparand: Int64): Int64; compilerproc;
procedure zek_dispatch_by_id(result: PVarData; dispatch: Pointer; desc: Pointer; params: Pointer); compilerproc;
procedure zek_dispinvoke_variant(dest: PVarData; var source: TVarData; calldesc: Pointer; params: Pointer); compilerproc;

{ Heap blocks of Dispose, arrays of managed values of Initialize with a
  count, and SetString by string kind and buffer width (an ansistring
  takes its code page last). }
procedure zek_freemem(p: Pointer); compilerproc;
procedure zek_initialize_array(data: Pointer; typeinfo: Pointer; count: SizeInt); compilerproc;
procedure zek_setstring_shortstr(var s: OpenString; buf: PAnsiChar; len: SizeInt); compilerproc;
procedure zek_setstring_ansistr_pansichar(var s: RawByteString; buf: PAnsiChar; len: SizeInt; cp: Word); compilerproc;
procedure zek_setstring_ansistr_pwidechar(var s: RawByteString; buf: PWideChar; len: SizeInt; cp: Word); compilerproc;
procedure zek_setstring_widestr_pansichar(var s: WideString; buf: PAnsiChar; len: SizeInt); compilerproc;
procedure zek_setstring_widestr_pwidechar(var s: WideString; buf: PWideChar; len: SizeInt); compilerproc;
procedure zek_setstring_unicodestr_pansichar(var s: UnicodeString; buf: PAnsiChar; len: SizeInt); compilerproc;
procedure zek_setstring_unicodestr_pwidechar(var s: UnicodeString; buf: PWideChar; len: SizeInt); compilerproc;

{ The state a non-local goto or an exception comes back to: 0 when it is
  saved, the jump's value when control returns there. }
function zek_setjmp(var s: jmp_buf): LongInt; compilerproc;

{ Copy of a dynamic or open array, and a variant holding an array. }
function zek_array_to_dynarray_copy(src: Pointer; typeinfo: Pointer; lowidx: SizeInt; count: SizeInt; maxidx: SizeInt; elesize: SizeInt; eletype: Pointer): TPointerDynArray; compilerproc;
function zek_variant_to_dynarray(const v: Variant; typeinfo: Pointer): TPointerDynArray; compilerproc;

{ Range checks of indexing: runtime error 201 when the index lies outside
  the dynamic array or the string p (characters from 1, or from 0 under
  zero-based strings). }
procedure zek_dynarray_rangecheck(p: Pointer; index: SizeInt); compilerproc;
procedure zek_ansistr_rangecheck(p: Pointer; index: SizeInt); compilerproc;
procedure zek_widestr_rangecheck(p: Pointer; index: SizeInt); compilerproc;
procedure zek_unicodestr_rangecheck(p: Pointer; index: SizeInt); compilerproc;
procedure zek_ansistr_zerobased_rangecheck(p: Pointer; index: SizeInt); compilerproc;
procedure zek_widestr_zerobased_rangecheck(p: Pointer; index: SizeInt); compilerproc;
procedure zek_unicodestr_zerobased_rangecheck(p: Pointer; index: SizeInt); compilerproc;

{ The suspender of the running WebAssembly code: a promising export stores
  the one the host passes it here, and a suspending import passes it on to
  the host (and restores it afterwards, as a nested promise may change it).
  An external reference cannot be kept in linear memory, so it is a
  WebAssembly global. }
var
  __zek_wasm_suspender: WasmExternRef section 'WebAssembly.Global';

{ The empty character that a nil string converted to a character pointer
  points to, so that the pointer is never nil.  Two zero bytes: it ends a
  string of wide characters too. }
var
  zek_emptychar: WideChar; public name 'ZEK_EMPTYCHAR';

{ The areas of the unit kept in files of their own: the WebAssembly built-ins, the heap, reference-counted strings, dynamic arrays and managed data, reals and files, classes and interfaces, exceptions, threads. }
{$I wasmbih.inc}
{$I heaph.inc}
{$I textioh.inc}
{$I objectsh.inc}
{$I excepth.inc}
{$I threadsh.inc}

implementation

{ The WASI calls the start-up and shut-down code needs: writing to a file
  descriptor from a list of buffers, and ending the process.  On preview 2
  the file calls go through a layer of the library's own (wasip2.inc). }
{$ifdef WASIP2}
function zek_wasi_fd_write(fd: LongWord; iovs: Pointer; iovs_len: LongWord;
  nwritten: Pointer): LongInt; forward;
function zek_wasi_fd_read(fd: LongWord; iovs: Pointer; iovs_len: LongWord;
  nread: Pointer): LongInt; forward;
function zek_host_descriptor(fd: LongWord): LongWord; forward;
{$else}
function zek_wasi_fd_write(fd: LongWord; iovs: Pointer; iovs_len: LongWord;
  nwritten: Pointer): LongInt; external 'wasi_snapshot_preview1' name 'fd_write';
function zek_wasi_fd_read(fd: LongWord; iovs: Pointer; iovs_len: LongWord;
  nread: Pointer): LongInt; external 'wasi_snapshot_preview1' name 'fd_read';
{$endif}
procedure zek_wasi_proc_exit(rval: LongWord);
  external 'wasi_snapshot_preview1' name 'proc_exit';
function zek_wasi_poll_oneoff(subscriptions: Pointer; events: Pointer; count: LongWord;
  nevents: Pointer): LongInt; external 'wasi_snapshot_preview1' name 'poll_oneoff';

const
  { The WASI error of a descriptor that would block: a pipe or terminal
    that the host left non-blocking has nothing to read yet, or no room to
    write. }
  zek_wasi_again = 6;

{ Waits until fd may be read, or written with for_write, after a transfer
  that answered EAGAIN: the host wakes the program when the descriptor is
  ready.  With sleep it pauses a millisecond instead, for a host that
  cannot wait on the descriptor or that answered before the descriptor was
  ready, so that waiting does not spin.  False when the host can do
  neither. }
function zek_wait_for_fd(fd: LongWord; for_write, sleep: Boolean): Boolean;
var
  { A subscription: user data, the kind (0 clock, 1 read, 2 write) and
    then the descriptor, or the clock, its timeout in nanoseconds, its
    precision and its flags. }
  subscription: array[0..5] of QWord;
  event: array[0..3] of QWord;
  count: LongWord;
begin
  FillChar(subscription, SizeOf(subscription), 0);
  if sleep then
  begin
    { The monotonic clock, relative. }
    subscription[2] := 1;
    subscription[3] := 1000000;
  end
  else
  begin
    if for_write then
      subscription[1] := 2
    else
      subscription[1] := 1;
{$ifdef WASIP2}
    subscription[2] := zek_host_descriptor(fd);
{$else}
    subscription[2] := fd;
{$endif}
  end;
  count := 0;
  zek_wait_for_fd := (zek_wasi_poll_oneoff(@subscription, @event, 1, @count) = 0) and (count = 1);
end;

{ One fd_read or fd_write of the buffer that iov describes; while the
  descriptor answers EAGAIN, it waits and tries again.  The result is the
  WASI error, done the bytes moved. }
function zek_fd_transfer(fd: LongWord; iov: Pointer; var done: LongWord; for_write: Boolean): LongInt;
var
  res: LongInt;
  waited: Boolean;
begin
  waited := False;
  repeat
    done := 0;
    if for_write then
      res := zek_wasi_fd_write(fd, iov, 1, @done)
    else
      res := zek_wasi_fd_read(fd, iov, 1, @done);
    if res <> zek_wasi_again then
      break;
    { The first wait is on the descriptor; after a host that could not, or
      that answered before the descriptor was ready, a pause. }
    if waited or not zek_wait_for_fd(fd, for_write, False) then
      if not zek_wait_for_fd(fd, for_write, True) then
        break;
    waited := True;
  until False;
  zek_fd_transfer := res;
end;

{ Writes count bytes at buf to fd whole, in as many writes as the
  descriptor takes; False after a failed write. }
function zek_write_all(fd: LongWord; buf: Pointer; count: SizeInt): Boolean;
var
  iov: array[0..1] of LongWord;
  written: LongWord;
begin
  zek_write_all := False;
  while count > 0 do
  begin
    iov[0] := LongWord(PtrUInt(buf));
    iov[1] := LongWord(count);
    if (zek_fd_transfer(fd, @iov, written, True) <> 0) or (written = 0) then
      exit;
    buf := Pointer(PtrUInt(buf) + PtrUInt(written));
    count := count - SizeInt(written);
  end;
  zek_write_all := True;
end;

{ The WASI calls of the standard routines: the program's arguments and
  random bytes. }
function zek_wasi_args_sizes_get(argc: Pointer; argv_buf_size: Pointer): LongInt;
  external 'wasi_snapshot_preview1' name 'args_sizes_get';
function zek_wasi_args_get(argv: Pointer; argv_buf: Pointer): LongInt;
  external 'wasi_snapshot_preview1' name 'args_get';
function zek_wasi_random_get(buf: Pointer; buf_len: LongWord): LongInt;
  external 'wasi_snapshot_preview1' name 'random_get';

{ Text output.  A text file open for output gathers what is written in its
  buffer; the buffer goes to the file's descriptor when it is full and at
  the end of every Write and WriteLn, so output is never held back across
  statements.  A failed write sets InOutRes to 101; nothing is written to
  a file while InOutRes holds an earlier failure.

  On preview 2 every host call is costly, so what a Write or WriteLn leaves
  in the buffer of a file on the standard output or error stays there: one
  such file at a time holds output back (zek_text_pending), and it goes out
  before any other file writes, before anything is read, at Flush and
  Close, when the program ends (Halt too) and before the message of a
  run-time error.  So the output of the two keeps its order, and a prompt
  is seen before the input it asks for is read. }

type
  PTextRecord = ^TextRec;

const
  { A flag of PrivateData: the text record is the file of a WriteStr or
    ReadStr, whose characters stay in memory. }
  zek_text_string = 4;
  { The handle of such a record: with the flag it tells the record from a
    Text variable never opened, whose fields hold anything. }
  zek_text_string_handle = -1397048389;
  { A flag of PrivateData: the last line that went out, or the last line
    of the input read so far, has no line end yet. }
  zek_text_line_open = 256;
  { A flag of PrivateData: the record's buffer is a block of the heap that
    the file took when it was first read from (textio.inc). }
  zek_text_own_buffer = 512;
  { A flag of PrivateData: the record's buffer is the data of a file block
    (below). }
  zek_text_block = 1024;

type
  { A file block: the buffer of an open file on a descriptor above the
    standard ones (a text file open for output, a typed or untyped file),
    from the heap, its data following this header.  Every block is in one
    list, so that the end of the program, and a run-time error, can write
    out what any of them still holds, also when the variable of the file
    is gone without a Close: the block carries the descriptor and the data
    itself.  A text file's characters are its record's buffer, BufPos of
    them written so far; fill follows BufPos at the end of each Write and
    WriteLn, and the first done of them already went out.  A typed file's
    block holds fill bytes of the file from offset pos, the file's
    position being pos + cur; the bytes from dirty_low to dirty_high were
    changed and have not gone out yet. }
  PZekFileBlock = ^TZekFileBlock;
  TZekFileBlock = record
    next: PZekFileBlock;
    prev: PZekFileBlock;
    owner: Pointer;
    handle: LongInt;
    size: LongInt;
    fill: LongInt;
    cur: LongInt;
    done: LongInt;
    dirty_low: LongInt;
    dirty_high: LongInt;
    is_text: Boolean;
    { The descriptor's own offset, -1 when not known. }
    host: Int64;
    pos: Int64;
    { The file holds at least this many bytes; -1 when not known. }
    known_size: Int64;
    { Which file the descriptor is open on: two blocks on one file see
      each other's data. }
    dev: QWord;
    ino: QWord;
    { Pads the header to 16 bytes. }
    reserved: array[0..7] of Byte;
  end;

function zek_text_block_of(r: PTextRecord): PZekFileBlock;
begin
  zek_text_block_of := PZekFileBlock(PtrUInt(r^.BufPtr) - SizeOf(TZekFileBlock));
end;

{ The block routines (textio.inc).  The first block installs the routine
  that the end of the program reaches, and a text file's block the one
  that the flush of any text file reaches (zek_text_special_flush), so
  that a program which opens no file links none of them. }
var
  { Before a read, at the end of the program and before the message of a
    run-time error: every block writes out what it holds. }
  zek_file_blocks_hook: procedure;

procedure zek_text_block_flush(r: PTextRecord); forward;
procedure zek_text_block_release(r: PTextRecord); forward;
procedure zek_text_forget_block(r: PTextRecord); forward;
procedure zek_file_forget_block(r: Pointer); forward;
procedure zek_file_blocks_gather_all; forward;

function zek_is_string_text(r: PTextRecord): Boolean;
begin
  zek_is_string_text := ((r^.PrivateData and zek_text_string) <> 0) and
    (r^.Handle = zek_text_string_handle) and ((r^.Mode = fmOutput) or (r^.Mode = fmInput));
end;

{ The file gives back the buffer it took from the heap, and goes back to
  the record's own. }
procedure zek_text_give_buffer(r: PTextRecord);
begin
  if (r^.PrivateData and zek_text_own_buffer) <> 0 then
  begin
    r^.PrivateData := r^.PrivateData and not zek_text_own_buffer;
    FreeMem(r^.BufPtr);
    r^.BufPtr := @r^.Buffer;
    r^.BufSize := SizeOf(TextBuf);
  end;
end;

{ WriteStr and ReadStr open their text record with these (textio.inc). }
const
  zek_string_target_short = 0;
  zek_string_target_ansi = 1;
  zek_string_target_units = 2;

procedure zek_string_text_write(var f: Text; dest: Pointer; kind: LongInt; maxlen: SizeInt; cp: Word); forward;
procedure zek_string_text_read(var f: Text; p: PChar; len: SizeInt); forward;

{ The buffer of a WriteStr's text record holds everything written so far:
  a full one doubles instead of going out.  It starts as the record's own
  buffer; a larger one comes from the heap. }
procedure zek_text_grow(r: PTextRecord);
var
  bigger: Pointer;
  size: SizeInt;
begin
  size := r^.BufSize * 2;
  bigger := GetMem(PtrUInt(size));
  Move(r^.BufPtr^, bigger^, r^.BufPos);
  if r^.BufPtr <> @r^.Buffer then
    FreeMem(r^.BufPtr);
  r^.BufPtr := PTextBuf(bigger);
  r^.BufSize := size;
end;

{ The flush of a text record that keeps its characters in a way of its
  own: a WriteStr's, whose full buffer grows, and a file's whose buffer is
  a block, which writes out only when full.  Set when a string text is
  opened or a block made, so that a program which does neither links no
  heap or block code for it; False for another record (whose PrivateData
  holds anything). }
type
  TZekTextSpecialFlush = function(r: PTextRecord): Boolean;

var
  zek_text_special_flush: TZekTextSpecialFlush;

{$ifdef WASIP2}
var
  { The file on the standard output or error whose buffer holds output
    back; nil when none does. }
  zek_text_pending: PTextRecord;
{$endif}

procedure zek_text_flush(r: PTextRecord);
var
  start: PtrUInt;
  left: SizeInt;
  last: Char;
{$ifdef WASIP2}
  held: PTextRecord;
{$endif}
begin
  if ((r^.PrivateData and (zek_text_string or zek_text_block)) <> 0) and
     Assigned(zek_text_special_flush) then
    if zek_text_special_flush(r) then
      exit;
{$ifdef WASIP2}
  { Output another file held back goes out first. }
  held := zek_text_pending;
  zek_text_pending := nil;
  if (held <> nil) and (held <> r) and (held^.BufPos > 0) and
     ((held^.Mode = fmOutput) or (held^.Mode = fmAppend) or (held^.Mode = fmInOut)) then
    zek_text_flush(held);
{$endif}
  start := PtrUInt(r^.BufPtr);
  left := r^.BufPos;
  r^.BufPos := 0;
  if left > 0 then
  begin
    last := PChar(start + PtrUInt(left - 1))^;
    if (last = #10) or (last = #12) then
      r^.PrivateData := r^.PrivateData and not zek_text_line_open
    else
      r^.PrivateData := r^.PrivateData or zek_text_line_open;
  end;
  if not zek_write_all(LongWord(r^.Handle), Pointer(start), left) then
    InOutRes := 101;
end;

{ What a file on the standard output or error holds back goes out, and
  what the file blocks hold: before the program reads, when it ends and
  before the message of a run-time error. }
procedure zek_flush_pending_output;
begin
{$ifdef WASIP2}
  if zek_text_pending <> nil then
    zek_text_flush(zek_text_pending);
{$endif}
  if Assigned(zek_file_blocks_hook) then
    zek_file_blocks_hook;
end;

{ The text record of f when it may be written now; nil (with InOutRes set
  when the file is not open for output) otherwise. }
function zek_text_for_output(var f: Text): PTextRecord;
var
  r: PTextRecord;
begin
  zek_text_for_output := nil;
  if InOutRes <> 0 then
    exit;
  r := @f;
  if (r^.Mode = fmOutput) or (r^.Mode = fmAppend) or (r^.Mode = fmInOut) then
    zek_text_for_output := r
  else if r^.Mode = fmInput then
    InOutRes := 105
  else
    InOutRes := 103;
end;

procedure zek_text_put_char(r: PTextRecord; c: Char);
begin
  if r^.BufPos >= r^.BufSize then
  begin
    zek_text_flush(r);
    if InOutRes <> 0 then
      exit;
  end;
  PChar(PtrUInt(r^.BufPtr) + PtrUInt(r^.BufPos))^ := c;
  r^.BufPos := r^.BufPos + 1;
end;

procedure zek_text_put_blanks(r: PTextRecord; count: SizeInt);
begin
  while (count > 0) and (InOutRes = 0) do
  begin
    zek_text_put_char(r, ' ');
    count := count - 1;
  end;
end;

procedure zek_text_put_chars(r: PTextRecord; p: PChar; len: SizeInt);
begin
  while (len > 0) and (InOutRes = 0) do
  begin
    zek_text_put_char(r, p^);
    p := PChar(PtrUInt(p) + 1);
    len := len - 1;
  end;
end;

{ Writes len characters at p right-aligned in a field of width characters:
  blanks in front when the field is wider.  A narrower field takes the
  whole text, unless truncate is set (the ISO forms of strings and
  booleans), when only the first width characters are written. }
procedure zek_write_field(var f: Text; p: PChar; len: SizeInt; width: LongInt; truncate: Boolean);
var
  r: PTextRecord;
begin
  r := zek_text_for_output(f);
  if r = nil then
    exit;
  if (width >= 0) and (width < len) and truncate then
    len := width;
  if width > len then
    zek_text_put_blanks(r, width - len);
  zek_text_put_chars(r, p, len);
end;

type
  TDecimalText = array[0..23] of Char;

{ The decimal digits of a magnitude, with a minus sign in front when
  negative is set, at the end of text; the result is the index of the
  first character. }
function zek_format_decimal(var text: TDecimalText; magnitude: QWord; negative: Boolean): LongInt;
var
  i: LongInt;
begin
  i := High(text) + 1;
  repeat
    i := i - 1;
    text[i] := Char(Ord('0') + LongInt(magnitude mod 10));
    magnitude := magnitude div 10;
  until magnitude = 0;
  if negative then
  begin
    i := i - 1;
    text[i] := '-';
  end;
  zek_format_decimal := i;
end;

procedure zek_write_integer(var f: Text; magnitude: QWord; negative: Boolean; width: LongInt);
var
  text: TDecimalText;
  first: LongInt;
begin
  first := zek_format_decimal(text, magnitude, negative);
  zek_write_field(f, @text[first], High(text) + 1 - first, width, False);
end;

{ The magnitude of a signed value; low(Int64) has none of its own type. }
function zek_magnitude(value: Int64): QWord;
begin
  if value < 0 then
    zek_magnitude := QWord(-(value + 1)) + 1
  else
    zek_magnitude := QWord(value);
end;

procedure zek_write_boolean(var f: Text; value: Boolean; width: LongInt; truncate: Boolean);
const
  true_text: string[5] = 'TRUE';
  false_text: string[5] = 'FALSE';
begin
  if value then
    zek_write_field(f, @true_text[1], Length(true_text), width, truncate)
  else
    zek_write_field(f, @false_text[1], Length(false_text), width, truncate);
end;

procedure zek_write_line_end(var f: Text);
var
  r: PTextRecord;
begin
  r := zek_text_for_output(f);
  if r <> nil then
    zek_text_put_chars(r, @r^.LineEnd[1], Length(r^.LineEnd));
end;

{ The end of a Write or WriteLn: what the statement wrote goes out, or
  waits in the buffer of a file block (zek_text_flush), or, on preview 2,
  waits in the buffer of a file on the standard output or error. }
procedure zek_write_statement_end(var f: Text);
var
  r: PTextRecord;
begin
  r := zek_text_for_output(f);
  if r = nil then
    exit;
{$ifdef WASIP2}
  if (r^.Handle = 1) or (r^.Handle = 2) then
  begin
    if (zek_text_pending <> r) and (r^.BufPos > 0) then
    begin
      zek_flush_pending_output;
      zek_text_pending := r;
    end;
    exit;
  end;
{$endif}
  zek_text_flush(r);
end;

{ Flushes a standard text file at the end of the program, whatever
  InOutRes holds. }
procedure zek_flush_at_exit(var f: Text);
var
  r: PTextRecord;
begin
  r := @f;
  if ((r^.Mode = fmOutput) or (r^.Mode = fmAppend) or (r^.Mode = fmInOut)) and (r^.BufPos > 0) then
    zek_text_flush(r);
end;

{ What the standard text files of the program, or of a thread, hold goes
  out when the program or the thread ends. }
procedure zek_flush_standard_files;
begin
  zek_flush_pending_output;
  zek_flush_at_exit(Output);
  zek_flush_at_exit(StdOut);
  zek_flush_at_exit(ErrOutput);
  zek_flush_at_exit(StdErr);
end;

{ Short strings.  A short string is its length byte and its characters;
  the helpers below store into one of at most maxlen characters, cutting
  what does not fit.  Source and destination may be the same string or
  overlap: the characters go over with Move. }

procedure zek_store_shortstr(dest: PChar; maxlen: SizeInt; src: PChar; len: SizeInt);
begin
  if len > maxlen then
    len := maxlen;
  if len < 0 then
    len := 0;
  Move(src^, PChar(PtrUInt(dest) + 1)^, len);
  dest^ := Char(len);
end;

{ Stores len characters at src right-aligned in a field of width
  characters, as Str lays out a number. }
procedure zek_store_shortstr_field(dest: PChar; maxlen: SizeInt; src: PChar; len: SizeInt; width: LongInt);
var
  blanks, i: SizeInt;
begin
  blanks := 0;
  if width > len then
    blanks := width - len;
  if blanks > maxlen then
    blanks := maxlen;
  if len > maxlen - blanks then
    len := maxlen - blanks;
  Move(src^, PChar(PtrUInt(dest) + 1 + PtrUInt(blanks))^, len);
  for i := 1 to blanks do
    PChar(PtrUInt(dest) + PtrUInt(i))^ := ' ';
  dest^ := Char(blanks + len);
end;

{ Negative, 0 or positive as the characters at a compare below, equal to
  or above those at b; a string that is the start of the other is below
  it. }
function zek_compare_chars(a: PChar; alen: SizeInt; b: PChar; blen: SizeInt): SizeInt;
var
  i, n: SizeInt;
  ca, cb: Byte;
begin
  n := alen;
  if blen < n then
    n := blen;
  for i := 0 to n - 1 do
  begin
    ca := PByte(PtrUInt(a) + PtrUInt(i))^;
    cb := PByte(PtrUInt(b) + PtrUInt(i))^;
    if ca <> cb then
    begin
      zek_compare_chars := SizeInt(ca) - SizeInt(cb);
      exit;
    end;
  end;
  zek_compare_chars := alen - blen;
end;

{ Start and end of the program.  The compiler writes the table "INITFINAL"
  into every program: the number of units with an initialisation or a
  finalisation (64 bits), 8 bytes of 0, then per unit the addresses of its
  initialisation and finalisation routines (nil when it has none) and of
  its name, every unit after the units it uses and the program last. }

type
  TUnitRoutine = procedure;
  TInitFinalEntry = packed record
    InitProc: CodePointer;
    FinalProc: CodePointer;
    UnitName: PShortString;
  end;
  TInitFinalTable = packed record
    EntryCount: QWord;
    Reserved: QWord;
    Entries: array[1..65535] of TInitFinalEntry;
  end;

var
  zek_init_final_table: TInitFinalTable; external name 'INITFINAL';
  { The number of units, from the first in the table, whose
    initialisation has completed: those are finalised at the end. }
  zek_units_initialized: LongInt;
  { Set once a run-time error has been reported: a later one during the
    shut-down does not report again. }
  zek_error_reported: Boolean;

procedure zek_run_units_initialization;
var
  i, count: LongInt;
  init: CodePointer;
  routine: TUnitRoutine;
begin
  count := LongInt(zek_init_final_table.EntryCount);
  for i := 1 to count do
  begin
    init := zek_init_final_table.Entries[i].InitProc;
    if init <> nil then
    begin
      routine := TUnitRoutine(init);
      routine();
    end;
    zek_units_initialized := i;
  end;
end;

{ Runs the exit procedures, the latest installed first, then finalises
  the initialised units, the last first, flushes the standard files and
  ends the process with ExitCode.  Each exit procedure is taken off
  ExitProc before it runs, and may install the one it replaced there
  again, so that the chain goes on with it.  A Halt or a run-time error
  inside an exit procedure or a finalisation comes back here and goes on
  with the rest: no exit procedure runs twice and no unit is finalised
  twice. }
procedure zek_run_exit;
var
  i: LongInt;
  final: CodePointer;
  routine: TUnitRoutine;
begin
  while ExitProc <> nil do
  begin
    routine := TUnitRoutine(ExitProc);
    ExitProc := nil;
    routine();
  end;
  while zek_units_initialized > 0 do
  begin
    i := zek_units_initialized;
    zek_units_initialized := i - 1;
    final := zek_init_final_table.Entries[i].FinalProc;
    if final <> nil then
    begin
      routine := TUnitRoutine(final);
      routine();
    end;
  end;
  zek_flush_standard_files;
  zek_wasi_proc_exit(LongWord(ExitCode));
end;

{ Ends the program with run-time error errno: "Runtime error N" on the
  standard error, then the finalisations, and errno as the exit code. }
procedure zek_run_error(errno: LongInt);
const
  prefix: string[15] = 'Runtime error ';
var
  line: array[0..39] of Char;
  text: TDecimalText;
  first, len, i: LongInt;
begin
  if not zek_error_reported then
  begin
    zek_error_reported := True;
    ErrorCode := Word(errno);
    ExitCode := errno;
    { The exit procedures tell a run-time error from a Halt by an error
      address other than nil.  The code has no addresses of its own that
      a program could use: the routine that reports the error stands in. }
    if ErrorAddr = nil then
      ErrorAddr := CodePointer(@zek_run_error);
    len := 0;
    for i := 1 to Length(prefix) do
    begin
      line[len] := prefix[i];
      len := len + 1;
    end;
    first := zek_format_decimal(text, zek_magnitude(errno), errno < 0);
    for i := first to High(text) do
    begin
      line[len] := text[i];
      len := len + 1;
    end;
    line[len] := #10;
    len := len + 1;
    { Whatever the program wrote before goes out first. }
    zek_flush_pending_output;
    zek_flush_at_exit(Output);
    zek_flush_at_exit(StdOut);
    zek_write_all(2, @line, len);
  end;
  zek_run_exit;
end;

{ Arithmetic }

function Sqr(l: LongInt): LongInt;
begin
  Sqr := l * l;
end;

function Sqr(l: Int64): Int64;
begin
  Sqr := l * l;
end;

function Sqr(l: QWord): QWord;
begin
  Sqr := l * l;
end;

function Odd(l: LongInt): Boolean;
begin
  Odd := (l and 1) <> 0;
end;

function Odd(l: LongWord): Boolean;
begin
  Odd := (l and 1) <> 0;
end;

function Odd(l: Int64): Boolean;
begin
  Odd := (l and 1) <> 0;
end;

function Odd(l: QWord): Boolean;
begin
  Odd := (l and 1) <> 0;
end;

function Swap(w: Word): Word;
begin
  Swap := Word((w shl 8) or (w shr 8));
end;

function Swap(i: SmallInt): SmallInt;
begin
  Swap := SmallInt(Swap(Word(i)));
end;

function Swap(l: LongWord): LongWord;
begin
  Swap := (l shl 16) or (l shr 16);
end;

function Swap(l: LongInt): LongInt;
begin
  Swap := LongInt(Swap(LongWord(l)));
end;

function Swap(q: QWord): QWord;
begin
  Swap := (q shl 32) or (q shr 32);
end;

function Swap(q: Int64): Int64;
begin
  Swap := Int64(Swap(QWord(q)));
end;

function BsfDWord(const AValue: DWord): Byte;
begin
  { The bits below the lowest set bit, counted. }
  if AValue = 0 then
    BsfDWord := 255
  else
    BsfDWord := Byte(PopCnt(DWord((not AValue) and (AValue - 1))));
end;

function BsfByte(const AValue: Byte): Byte;
begin
  BsfByte := BsfDWord(AValue);
end;

function BsfWord(const AValue: Word): Byte;
begin
  BsfWord := BsfDWord(AValue);
end;

function BsfQWord(const AValue: QWord): Byte;
begin
  if DWord(AValue) <> 0 then
    BsfQWord := BsfDWord(DWord(AValue))
  else if AValue = 0 then
    BsfQWord := 255
  else
    BsfQWord := 32 + BsfDWord(DWord(AValue shr 32));
end;

function BsrDWord(const AValue: DWord): Byte;
var
  v: DWord;
  r: Byte;
begin
  if AValue = 0 then
  begin
    BsrDWord := 255;
    Exit;
  end;
  v := AValue;
  r := 0;
  if v >= $10000 then begin v := v shr 16; r := r + 16; end;
  if v >= $100 then begin v := v shr 8; r := r + 8; end;
  if v >= $10 then begin v := v shr 4; r := r + 4; end;
  if v >= $4 then begin v := v shr 2; r := r + 2; end;
  if v >= $2 then r := r + 1;
  BsrDWord := r;
end;

function BsrByte(const AValue: Byte): Byte;
begin
  BsrByte := BsrDWord(AValue);
end;

function BsrWord(const AValue: Word): Byte;
begin
  BsrWord := BsrDWord(AValue);
end;

function BsrQWord(const AValue: QWord): Byte;
begin
  if (AValue shr 32) <> 0 then
    BsrQWord := 32 + BsrDWord(DWord(AValue shr 32))
  else
    BsrQWord := BsrDWord(DWord(AValue));
end;

function SwapEndian(const AValue: Word): Word;
begin
  SwapEndian := Word((AValue shl 8) or (AValue shr 8));
end;

function SwapEndian(const AValue: SmallInt): SmallInt;
begin
  SwapEndian := SmallInt(SwapEndian(Word(AValue)));
end;

function SwapEndian(const AValue: DWord): DWord;
begin
  SwapEndian := (AValue shl 24) or ((AValue and $FF00) shl 8) or
    ((AValue shr 8) and $FF00) or (AValue shr 24);
end;

function SwapEndian(const AValue: LongInt): LongInt;
begin
  SwapEndian := LongInt(SwapEndian(DWord(AValue)));
end;

function SwapEndian(const AValue: QWord): QWord;
begin
  SwapEndian := (QWord(SwapEndian(DWord(AValue and $FFFFFFFF))) shl 32) or
    QWord(SwapEndian(DWord(AValue shr 32)));
end;

function SwapEndian(const AValue: Int64): Int64;
begin
  SwapEndian := Int64(SwapEndian(QWord(AValue)));
end;

function Ptr(sel: LongInt; off: LongInt): Pointer;
begin
  Ptr := Pointer(PtrUInt(sel) * 16 + PtrUInt(off));
end;

{ Random numbers: a 32-bit xorshift generator whose state is RandSeed. }

function NextRandom: LongWord;
var
  x: LongWord;
begin
  x := RandSeed;
  { The generator stays at 0 once there: a zero seed starts elsewhere. }
  if x = 0 then
    x := $2545F491;
  x := x xor (x shl 13);
  x := x xor (x shr 17);
  x := x xor (x shl 5);
  RandSeed := x;
  NextRandom := x;
end;

function Random(l: LongInt): LongInt;
begin
  if l <= 0 then
    Random := 0
  else
    Random := LongInt(NextRandom mod LongWord(l));
end;

function Random(l: Int64): Int64;
var
  q: QWord;
begin
  if l <= 0 then
    Random := 0
  else
  begin
    q := (QWord(NextRandom) shl 32) or NextRandom;
    Random := Int64(q mod QWord(l));
  end;
end;

{ 52 random bits as the fraction of a double in [1, 2), less 1. }
function Random: ValReal;
var
  bits: QWord;
begin
  bits := (QWord($3FF) shl 52) or (QWord(NextRandom) shl 20) or (NextRandom shr 12);
  Random := PDouble(@bits)^ - 1.0;
end;

procedure Randomize;
begin
  if zek_wasi_random_get(@RandSeed, SizeOf(RandSeed)) <> 0 then
    RandSeed := $2545F491;
end;

{ Characters and strings }

function UpCase(c: Char): Char;
begin
  if (c >= 'a') and (c <= 'z') then
    UpCase := Chr(Ord(c) - 32)
  else
    UpCase := c;
end;

function UpCase(c: WideChar): WideChar;
begin
  if (c >= 'a') and (c <= 'z') then
    UpCase := WideChar(Ord(c) - 32)
  else
    UpCase := c;
end;

function UpCase(const s: ShortString): ShortString;
var
  r: ShortString;
  i: SizeInt;
begin
  r := s;
  for i := 1 to Length(r) do
    r[i] := UpCase(r[i]);
  UpCase := r;
end;

function UpCase(const s: AnsiString): AnsiString;
var
  r: AnsiString;
  i: SizeInt;
begin
  r := s;
  for i := 1 to Length(r) do
    r[i] := UpCase(r[i]);
  UpCase := r;
end;

function UpCase(const s: UnicodeString): UnicodeString;
var
  r: UnicodeString;
  i: SizeInt;
begin
  r := s;
  for i := 1 to Length(r) do
    r[i] := UpCase(r[i]);
  UpCase := r;
end;

function LowerCase(c: Char): Char;
begin
  if (c >= 'A') and (c <= 'Z') then
    LowerCase := Chr(Ord(c) + 32)
  else
    LowerCase := c;
end;

function LowerCase(c: WideChar): WideChar;
begin
  if (c >= 'A') and (c <= 'Z') then
    LowerCase := WideChar(Ord(c) + 32)
  else
    LowerCase := c;
end;

function LowerCase(const s: ShortString): ShortString;
var
  r: ShortString;
  i: SizeInt;
begin
  r := s;
  for i := 1 to Length(r) do
    r[i] := LowerCase(r[i]);
  LowerCase := r;
end;

function LowerCase(const s: AnsiString): AnsiString;
var
  r: AnsiString;
  i: SizeInt;
begin
  r := s;
  for i := 1 to Length(r) do
    r[i] := LowerCase(r[i]);
  LowerCase := r;
end;

function LowerCase(const s: UnicodeString): UnicodeString;
var
  r: UnicodeString;
  i: SizeInt;
begin
  r := s;
  for i := 1 to Length(r) do
    r[i] := LowerCase(r[i]);
  LowerCase := r;
end;

{ Pos: the first place from offset on where substr stands in s; 0 when it
  stands nowhere, or when substr is empty.  The string kinds share the
  search over their characters, one byte or two bytes wide. }

function zek_pos_chars(sub: PAnsiChar; sublen: SizeInt; s: PAnsiChar; slen: SizeInt;
  offset: SizeInt): SizeInt;
var
  i, j: SizeInt;
begin
  zek_pos_chars := 0;
  if (sublen = 0) or (offset < 1) then
    exit;
  for i := offset - 1 to slen - sublen do
  begin
    j := 0;
    while (j < sublen) and (s[i + j] = sub[j]) do
      j := j + 1;
    if j = sublen then
    begin
      zek_pos_chars := i + 1;
      exit;
    end;
  end;
end;

function zek_pos_widechars(sub: PWideChar; sublen: SizeInt; s: PWideChar; slen: SizeInt;
  offset: SizeInt): SizeInt;
var
  i, j: SizeInt;
begin
  zek_pos_widechars := 0;
  if (sublen = 0) or (offset < 1) then
    exit;
  for i := offset - 1 to slen - sublen do
  begin
    j := 0;
    while (j < sublen) and (s[i + j] = sub[j]) do
      j := j + 1;
    if j = sublen then
    begin
      zek_pos_widechars := i + 1;
      exit;
    end;
  end;
end;

function Pos(const substr: ShortString; const s: ShortString; offset: SizeInt): SizeInt;
begin
  Pos := zek_pos_chars(@substr[1], Length(substr), @s[1], Length(s), offset);
end;

function Pos(c: Char; const s: ShortString; offset: SizeInt): SizeInt;
begin
  Pos := zek_pos_chars(@c, 1, @s[1], Length(s), offset);
end;

function Pos(const substr: AnsiString; const s: AnsiString; offset: SizeInt): SizeInt;
begin
  Pos := zek_pos_chars(PAnsiChar(Pointer(substr)), Length(substr),
    PAnsiChar(Pointer(s)), Length(s), offset);
end;

function Pos(c: Char; const s: AnsiString; offset: SizeInt): SizeInt;
begin
  Pos := zek_pos_chars(@c, 1, PAnsiChar(Pointer(s)), Length(s), offset);
end;

function Pos(const substr: UnicodeString; const s: UnicodeString; offset: SizeInt): SizeInt;
begin
  Pos := zek_pos_widechars(PWideChar(Pointer(substr)), Length(substr),
    PWideChar(Pointer(s)), Length(s), offset);
end;

function Pos(c: WideChar; const s: UnicodeString; offset: SizeInt): SizeInt;
begin
  Pos := zek_pos_widechars(@c, 1, PWideChar(Pointer(s)), Length(s), offset);
end;

function StringOfChar(c: Char; l: SizeInt): AnsiString;
var
  r: AnsiString;
  i: SizeInt;
begin
  r := '';
  if l > 0 then
  begin
    SetLength(r, l);
    for i := 1 to l do
      r[i] := c;
  end;
  StringOfChar := r;
end;

function Space(b: Byte): ShortString;
var
  r: ShortString;
  i: SizeInt;
begin
  SetLength(r, b);
  for i := 1 to b do
    r[i] := ' ';
  Space := r;
end;

{ The last cnt digits of val in the base 2 to the power bits (1, 3 or 4);
  at most 255 of them. }
function DigitStr(val: QWord; cnt: Byte; bits: Byte): ShortString;
const
  Digits: string[16] = '0123456789ABCDEF';
var
  r: ShortString;
  i: SizeInt;
  mask: QWord;
begin
  mask := (QWord(1) shl bits) - 1;
  SetLength(r, cnt);
  for i := cnt downto 1 do
  begin
    r[i] := Digits[(val and mask) + 1];
    val := val shr bits;
  end;
  DigitStr := r;
end;

function HexStr(val: LongInt; cnt: Byte): ShortString;
begin
  HexStr := DigitStr(QWord(LongWord(val)), cnt, 4);
end;

function HexStr(val: Int64; cnt: Byte): ShortString;
begin
  HexStr := DigitStr(QWord(val), cnt, 4);
end;

function HexStr(val: Pointer): ShortString;
begin
  HexStr := DigitStr(QWord(PtrUInt(val)), 2 * SizeOf(Pointer), 4);
end;

function OctStr(val: LongInt; cnt: Byte): ShortString;
begin
  OctStr := DigitStr(QWord(LongWord(val)), cnt, 3);
end;

function OctStr(val: Int64; cnt: Byte): ShortString;
begin
  OctStr := DigitStr(QWord(val), cnt, 3);
end;

function BinStr(val: LongInt; cnt: Byte): ShortString;
begin
  BinStr := DigitStr(QWord(LongWord(val)), cnt, 1);
end;

function BinStr(val: Int64; cnt: Byte): ShortString;
begin
  BinStr := DigitStr(QWord(val), cnt, 1);
end;

{ Memory }

procedure GetMem(out p: Pointer; size: PtrUInt);
begin
  p := zek_getmem(LongInt(size));
end;

function GetMem(size: PtrUInt): Pointer;
begin
  GetMem := zek_getmem(LongInt(size));
end;

function AllocMem(size: PtrUInt): Pointer;
var
  p: Pointer;
begin
  p := zek_getmem(LongInt(size));
  if p <> nil then
    FillChar(p^, SizeInt(size), 0);
  AllocMem := p;
end;

procedure FreeMem(p: Pointer);
begin
  if p <> nil then
    zek_freemem(p);
end;

procedure FreeMem(p: Pointer; size: PtrUInt);
begin
  if p <> nil then
    zek_freemem(p);
end;

{ memory.copy moves overlapping blocks as if through a buffer. }
procedure Move(const source; var dest; count: SizeInt);
begin
  if count > 0 then
    zek_wasm32_memory_copy(@dest, @source, SizeUInt(count));
end;

procedure FillChar(out x; count: SizeInt; value: Byte);
begin
  if count > 0 then
    zek_wasm32_memory_fill(@x, value, SizeUInt(count));
end;

procedure FillChar(out x; count: SizeInt; value: Char);
begin
  FillChar(x, count, Byte(value));
end;

procedure FillChar(out x; count: SizeInt; value: Boolean);
begin
  FillChar(x, count, Byte(value));
end;

procedure FillByte(out x; count: SizeInt; value: Byte);
begin
  FillChar(x, count, value);
end;

procedure FillWord(out x; count: SizeInt; value: Word);
var
  d: PtrUInt;
  i: SizeInt;
begin
  d := PtrUInt(@x);
  for i := 0 to count - 1 do
    PWord(d + PtrUInt(i) * 2)^ := value;
end;

procedure FillDWord(out x; count: SizeInt; value: LongWord);
var
  d: PtrUInt;
  i: SizeInt;
begin
  d := PtrUInt(@x);
  for i := 0 to count - 1 do
    PLongWord(d + PtrUInt(i) * 4)^ := value;
end;

{ Negative, 0 or positive as the first differing byte of buf1 is below,
  equal to or above that of buf2. }
function CompareByte(const buf1; const buf2; len: SizeInt): SizeInt;
var
  a, b: PtrUInt;
  i: SizeInt;
begin
  CompareByte := 0;
  a := PtrUInt(@buf1);
  b := PtrUInt(@buf2);
  for i := 0 to len - 1 do
    if PByte(a + PtrUInt(i))^ <> PByte(b + PtrUInt(i))^ then
    begin
      CompareByte := SizeInt(PByte(a + PtrUInt(i))^) - SizeInt(PByte(b + PtrUInt(i))^);
      exit;
    end;
end;

{ The program }

procedure Halt(errnum: LongInt);
begin
  ExitCode := errnum;
  zek_run_exit;
end;

procedure Halt;
begin
  Halt(0);
end;

procedure RunError(w: Word);
begin
  zek_run_error(w);
end;

procedure RunError;
begin
  RunError(0);
end;

function ParamCount: LongInt;
var
  argc, size: LongWord;
begin
  ParamCount := 0;
  if (zek_wasi_args_sizes_get(@argc, @size) = 0) and (argc > 0) then
    ParamCount := LongInt(argc) - 1;
end;

function zek_param_copy(l: LongInt; dest: PChar; max: SizeInt): SizeInt;
var
  argc, size: LongWord;
  argv, buf: Pointer;
  p: PChar;
  n: SizeInt;
begin
  n := 0;
  if (l >= 0) and (zek_wasi_args_sizes_get(@argc, @size) = 0) and (LongWord(l) < argc) then
  begin
    argv := zek_getmem(LongInt(argc) * SizeOf(Pointer));
    buf := zek_getmem(LongInt(size));
    if (argv <> nil) and (buf <> nil) and (zek_wasi_args_get(argv, buf) = 0) then
    begin
      p := PPChar(PtrUInt(argv) + PtrUInt(l) * SizeOf(Pointer))^;
      while p[n] <> #0 do
      begin
        if n < max then
          dest[n] := p[n];
        Inc(n);
      end;
    end;
    FreeMem(buf);
    FreeMem(argv);
  end;
  zek_param_copy := n;
end;

{ Argument l of the command line (0 is the program); empty when there is
  no such argument.  Longer arguments are cut to 255 characters. }
function ParamStr(l: LongInt): ShortString;
var
  r: ShortString;
  n: SizeInt;
begin
  n := zek_param_copy(l, @r[1], 255);
  if n > 255 then
    n := 255;
  SetLength(r, n);
  ParamStr := r;
end;

{ Files.  A text file assigned an empty name is the standard input
  (Reset) or output (Rewrite, Append); opening, reading and closing files
  live with the reals in textio.inc. }

procedure InitTextRec(var t: Text; handle: LongInt; mode: LongInt);
var
  r: ^TextRec;
begin
  r := @t;
  r^.Handle := handle;
  r^.Mode := mode;
  r^.BufSize := SizeOf(TextBuf);
  r^.PrivateData := 0;
  r^.BufPos := 0;
  r^.BufEnd := 0;
  r^.BufPtr := @r^.Buffer;
  r^.LineEnd := LineEnding;
end;

{ The standard text files of the program, or of a thread that starts, are
  open from the start. }
procedure zek_open_standard_files;
begin
  InitTextRec(Input, 0, fmInput);
  InitTextRec(Output, 1, fmOutput);
  InitTextRec(ErrOutput, 2, fmOutput);
  InitTextRec(StdOut, 1, fmOutput);
  InitTextRec(StdErr, 2, fmOutput);
end;

procedure CopyName(var dest: array of Char; const name: ShortString);
var
  i, n: SizeInt;
begin
  n := Length(name);
  if n > High(dest) then
    n := High(dest);
  for i := 1 to n do
    dest[i - 1] := name[i];
  dest[n] := #0;
end;

procedure Assign(out t: Text; const name: ShortString);
var
  r: ^TextRec;
begin
{$ifdef WASIP2}
  { What the file held back goes out before the record starts anew. }
  if zek_text_pending = PTextRecord(@t) then
    zek_flush_pending_output;
{$endif}
  { A block the record still held is written out and goes. }
  zek_text_forget_block(PTextRecord(@t));
  InitTextRec(t, -1, fmClosed);
  r := @t;
  CopyName(r^.Name, name);
end;

procedure Assign(out f: File; const name: ShortString);
var
  r: ^FileRec;
begin
  r := @f;
  zek_file_forget_block(r);
  r^.Handle := -1;
  r^.Mode := fmClosed;
  r^.RecSize := 128;
  FillChar(r^.PrivateData, SizeOf(r^.PrivateData), 0);
  CopyName(r^.Name, name);
end;

procedure Assign(out f: TypedFile; const name: ShortString);
var
  r: ^FileRec;
begin
  r := @f;
  zek_file_forget_block(r);
  r^.Handle := -1;
  r^.Mode := fmClosed;
  FillChar(r^.PrivateData, SizeOf(r^.PrivateData), 0);
  CopyName(r^.Name, name);
end;

procedure Flush(var t: Text);
var
  r: PTextRecord;
begin
  r := zek_text_for_output(t);
  if r = nil then
    exit;
  if (r^.PrivateData and zek_text_block) <> 0 then
    zek_text_block_flush(r)
  else
    zek_text_flush(r);
end;

function IOResult: Word;
begin
  IOResult := InOutRes;
  InOutRes := 0;
end;

{ Old-style object instances }

{ The instances constructions made on the heap (New(p, Init)) whose
  constructor may still fail, newest last: Fail gives such an instance
  back.  An instance leaves the list when it fails, when its destructor
  frees it and when another construction starts on its memory; older ones
  fall out when the list is full, so that Fail leaves them allocated. }
const
  zek_constructor_block_slots = 16;
{$ifdef ZEK_WASM_THREADS}
threadvar
{$else}
var
{$endif}
  zek_constructor_blocks: array[0..zek_constructor_block_slots - 1] of Pointer;
  zek_constructor_block_count: LongInt;

procedure zek_constructor_block_add(p: Pointer);
var
  i: LongInt;
begin
  if zek_constructor_block_count = zek_constructor_block_slots then
  begin
    for i := 1 to zek_constructor_block_slots - 1 do
      zek_constructor_blocks[i - 1] := zek_constructor_blocks[i];
    Dec(zek_constructor_block_count);
  end;
  zek_constructor_blocks[zek_constructor_block_count] := p;
  Inc(zek_constructor_block_count);
end;

{ Takes p out of the list; true when it was there. }
function zek_constructor_block_remove(p: Pointer): Boolean;
var
  i, j: LongInt;
begin
  zek_constructor_block_remove := False;
  for i := zek_constructor_block_count - 1 downto 0 do
    if zek_constructor_blocks[i] = p then
    begin
      for j := i + 1 to zek_constructor_block_count - 1 do
        zek_constructor_blocks[j - 1] := zek_constructor_blocks[j];
      Dec(zek_constructor_block_count);
      zek_constructor_block_remove := True;
      exit;
    end;
end;

function zek_help_constructor(_self: Pointer; vmt: Pointer; vmt_pos: LongInt): Pointer;
begin
  { Without an object table the constructor runs as a plain method on an
    instance that exists already (an inherited constructor). }
  if vmt <> nil then
  begin
    { New(p, Init) passes no instance: one of the size the table's first
      field gives is made. }
    if _self = nil then
    begin
      _self := zek_getmem(PSizeInt(vmt)^);
      if _self <> nil then
        zek_constructor_block_add(_self);
    end
    else
      zek_constructor_block_remove(_self);
    if _self <> nil then
      PPointer(PtrUInt(_self) + PtrUInt(vmt_pos))^ := vmt;
  end;
  zek_help_constructor := _self;
end;

procedure zek_help_destructor(_self: Pointer; vmt: Pointer; vmt_pos: LongInt);
begin
  { Dispose(p, Done) passes the object table: the instance goes. }
  if (_self <> nil) and (vmt <> nil) then
  begin
    zek_constructor_block_remove(_self);
    PPointer(PtrUInt(_self) + PtrUInt(vmt_pos))^ := nil;
    zek_freemem(_self);
  end;
end;

procedure zek_help_fail(_self: Pointer; vmt: Pointer; vmt_pos: LongInt);
begin
  { The instance is marked as not constructed; it is released only when
    this construction made it on the heap, not when it is a variable or a
    block of the caller's. }
  if (_self <> nil) and (vmt <> nil) then
  begin
    PPointer(PtrUInt(_self) + PtrUInt(vmt_pos))^ := nil;
    if zek_constructor_block_remove(_self) then
      zek_freemem(_self);
  end;
end;

{ A library's units are initialised as a program's are.  (A helper's name
  is hidden once its body is compiled, so this body comes first.) }
procedure zek_libinitializeunits;
begin
  zek_initializeunits;
end;

procedure zek_initializeunits;
begin
  zek_run_units_initialization;
end;

{ The stack check.  The linker lays the main stack out above a free area
  of zek_free_low_area bytes at the bottom of the memory and below the
  data; a thread's stack is the top of the thread's heap block, and its
  bottom is the thread's zek_stack_limit (0 in the main thread, whose limit
  is the free area's end).  A routine compiled with stack checks calls
  zek_stackcheck with its frame size first thing, before its frame lowers
  the stack pointer: when that frame, and zek_stack_reserve bytes below it
  for the error's own report, do not fit above the limit, the program ends
  with runtime error 202 while the stack pointer is still where the caller
  left it.  The check keeps its values in locals: it needs no frame of its
  own, which a stack pointer near the limit could not give. }
const
  zek_free_low_area = 65536;
  zek_stack_reserve = 16384;

{$ifdef ZEK_WASM_THREADS}
threadvar
{$else}
var
{$endif}
  zek_stack_limit: PtrUInt;

function zek_get_stack_pointer: PtrUInt; assembler; nostackframe;
asm
  global.get $__stack_pointer
end;

{ The check never checks itself, also in a system unit compiled with -Ct. }
{$push}{$S-}
procedure zek_stackcheck(stack_size: SizeInt);
var
  stack_pointer, limit: PtrUInt;
begin
  stack_pointer := zek_get_stack_pointer;
  limit := zek_stack_limit;
  if limit = 0 then
    limit := zek_free_low_area;
  limit := limit + zek_stack_reserve;
  if (stack_size < 0) or (stack_pointer < limit) or
     (PtrUInt(stack_size) > stack_pointer - limit) then
    zek_run_error(202);
end;
{$pop}

procedure zek_handleerror(errno: LongInt);
begin
  zek_run_error(errno);
end;

procedure zek_rangeerror;
begin
  zek_run_error(201);
end;

procedure zek_overflow;
begin
  zek_run_error(215);
end;

procedure zek_invalidpointer;
begin
  zek_run_error(216);
end;

procedure zek_check_pointer(p: Pointer);
begin
  if p = nil then
    zek_run_error(216);
end;

{ A method called through nil: runtime error 210. }
procedure zek_objecterror;
begin
  zek_run_error(210);
end;

{ Whether vmt can be a class table: inside the memory, aligned, with the
  instance size followed by its negation.  A freed instance fails it, as
  freeing clears an instance's class-table word. }
function zek_is_class_table(vmt: PVmt): Boolean;
var
  memory_end: PtrUInt;
begin
  zek_is_class_table := False;
  memory_end := PtrUInt(zek_wasm32_memory_size) * 65536;
  if (vmt = nil) or ((PtrUInt(vmt) and 3) <> 0) or (PtrUInt(vmt) >= memory_end) or
     (memory_end - PtrUInt(vmt) < SizeOf(TVmt)) then
    exit;
  zek_is_class_table := (vmt^.vInstanceSize > 0) and
    (vmt^.vInstanceSize2 = -vmt^.vInstanceSize);
end;

{ The class table of an instance whose method is called, or of a class
  reference: runtime error 210 when it is none (nil, freed, or not an
  instance at all). }
procedure zek_check_object(vmt: Pointer);
begin
  if not zek_is_class_table(PVmt(vmt)) then
    zek_run_error(210);
end;

{ As zek_check_object; besides, the class table must be expvmt's or a
  descendant's, else runtime error 219. }
procedure zek_check_object_ext(vmt: Pointer; expvmt: Pointer);
var
  cur: PVmt;
  steps: LongInt;
begin
  if not zek_is_class_table(PVmt(vmt)) then
    zek_run_error(210);
  cur := PVmt(vmt);
  steps := 0;
  while cur <> PVmt(expvmt) do
  begin
    { A parent chain that leaves the class tables, or never ends, is no
      class's. }
    if (cur^.vParentRef = nil) or (steps > 65536) then
      zek_run_error(219);
    cur := cur^.vParentRef^;
    if not zek_is_class_table(cur) then
      zek_run_error(219);
    steps := steps + 1;
  end;
end;

{ The 64-bit divisions of targets without them.  The library itself is
  compiled without overflow checks, so its own divisions and products are
  the machine's.  A zero divisor is run-time error 200; low(Int64) div -1
  wraps, as the machine's negation does, where the hardware would trap. }
function zek_div_int64(n: Int64; z: Int64): Int64;
begin
  if z = 0 then
    zek_run_error(200);
  if z = -1 then
    zek_div_int64 := -n
  else
    zek_div_int64 := n div z;
end;

function zek_div_qword(n: QWord; z: QWord): QWord;
begin
  if z = 0 then
    zek_run_error(200);
  zek_div_qword := n div z;
end;

function zek_mod_int64(n: Int64; z: Int64): Int64;
begin
  if z = 0 then
    zek_run_error(200);
  if z = -1 then
    zek_mod_int64 := 0
  else
    zek_mod_int64 := n mod z;
end;

function zek_mod_qword(n: QWord; z: QWord): QWord;
begin
  if z = 0 then
    zek_run_error(200);
  zek_mod_qword := n mod z;
end;

procedure zek_shortstr_to_shortstr(var res: OpenString; const sstr: ShortString);
begin
  zek_store_shortstr(@res, High(res), @sstr[1], Length(sstr));
end;

function zek_safecallhandler(obj: TObject): HRESULT;
begin
  zek_safecallhandler := HRESULT($8000FFFF);
end;

procedure zek_iocheck;
var
  res: Word;
begin
  if InOutRes <> 0 then
  begin
    res := InOutRes;
    InOutRes := 0;
    RunError(res);
  end;
end;

{ The destination may be either operand: the second goes to its place
  first, so that the first never overwrites it. }
procedure zek_shortstr_concat(var dests: OpenString; const s1: ShortString; const s2: ShortString);
var
  len1, len2: SizeInt;
begin
  len1 := Length(s1);
  len2 := Length(s2);
  if len1 > High(dests) then
    len1 := High(dests);
  if len2 > High(dests) - len1 then
    len2 := High(dests) - len1;
  Move(s2[1], PChar(PtrUInt(@dests) + 1 + PtrUInt(len1))^, len2);
  Move(s1[1], PChar(PtrUInt(@dests) + 1)^, len1);
  PChar(@dests)^ := Char(len1 + len2);
end;

function zek_mul_longint_to_int64(f1: LongInt; f2: LongInt): Int64;
begin
  zek_mul_longint_to_int64 := Int64(f1) * Int64(f2);
end;

function zek_mul_int64(f1: Int64; f2: Int64): Int64;
begin
  zek_mul_int64 := f1 * f2;
end;

function zek_mul_qword(f1: QWord; f2: QWord): QWord;
begin
  zek_mul_qword := f1 * f2;
end;

{ The product with run-time error 215 when it does not fit: dividing the
  wrapped product by one factor gives the other back exactly when it
  fits (a factor -1 overflows only with low(Int64), whose division by -1
  would trap). }
function zek_mul_int64_checkoverflow(f1: Int64; f2: Int64): Int64;
var
  product: Int64;
begin
  product := f1 * f2;
  if f2 = -1 then
  begin
    if f1 = low(Int64) then
      zek_run_error(215);
  end
  else if f1 = -1 then
  begin
    if f2 = low(Int64) then
      zek_run_error(215);
  end
  else if (f2 <> 0) and (product div f2 <> f1) then
    zek_run_error(215);
  zek_mul_int64_checkoverflow := product;
end;

function zek_mul_qword_checkoverflow(f1: QWord; f2: QWord): QWord;
var
  product: QWord;
begin
  product := f1 * f2;
  if (f1 <> 0) and (product div f1 <> f2) then
    zek_run_error(215);
  zek_mul_qword_checkoverflow := product;
end;

{ The product of two currency values from their scaled forms (the number
  times 10000): the full 128-bit product of the magnitudes, divided by
  10000 and rounded to the nearest, halves away from zero, so that only a
  result beyond the currency range overflows.  The low 64 bits of the
  result are returned; overflowed tells whether it did not fit. }
function zek_currency_product(a: Int64; b: Int64; var overflowed: Boolean): Int64;
var
  ua, ub, a0, a1, b0, b1, p00, p01, p10, p11, mid, lo, hi, cur, r, q, limit: QWord;
  negative: Boolean;
begin
  negative := (a < 0) <> (b < 0);
  if a < 0 then
    ua := QWord(0) - QWord(a)
  else
    ua := QWord(a);
  if b < 0 then
    ub := QWord(0) - QWord(b)
  else
    ub := QWord(b);
  a0 := ua and $FFFFFFFF;
  a1 := ua shr 32;
  b0 := ub and $FFFFFFFF;
  b1 := ub shr 32;
  p00 := a0 * b0;
  p01 := a0 * b1;
  p10 := a1 * b0;
  p11 := a1 * b1;
  mid := (p00 shr 32) + (p01 and $FFFFFFFF) + (p10 and $FFFFFFFF);
  lo := (p00 and $FFFFFFFF) or (mid shl 32);
  hi := p11 + (p01 shr 32) + (p10 shr 32) + (mid shr 32);
  { Long division of hi:lo by 10000, 32 bits at a time: with a remainder
    below 10000 every partial dividend stays below 2^46 and every partial
    quotient below 2^32.  The two upper quotient words must be zero. }
  cur := hi shr 32;
  overflowed := cur div 10000 <> 0;
  r := cur mod 10000;
  cur := (r shl 32) or (hi and $FFFFFFFF);
  if cur div 10000 <> 0 then
    overflowed := true;
  r := cur mod 10000;
  cur := (r shl 32) or (lo shr 32);
  q := (cur div 10000) shl 32;
  r := cur mod 10000;
  cur := (r shl 32) or (lo and $FFFFFFFF);
  q := q or (cur div 10000);
  r := cur mod 10000;
  if r >= 5000 then
  begin
    q := q + 1;
    if q = 0 then
      overflowed := true;
  end;
  if negative then
    limit := QWord($8000000000000000)
  else
    limit := QWord($7FFFFFFFFFFFFFFF);
  if q > limit then
    overflowed := true;
  if negative then
    zek_currency_product := Int64(QWord(0) - q)
  else
    zek_currency_product := Int64(q);
end;

function zek_mul_currency(f1: Currency; f2: Currency): Currency;
var
  overflowed: Boolean;
  res: Currency;
begin
  PInt64(@res)^ := zek_currency_product(PInt64(@f1)^, PInt64(@f2)^, overflowed);
  zek_mul_currency := res;
end;

function zek_mul_currency_checkoverflow(f1: Currency; f2: Currency): Currency;
var
  overflowed: Boolean;
  res: Currency;
begin
  PInt64(@res)^ := zek_currency_product(PInt64(@f1)^, PInt64(@f2)^, overflowed);
  if overflowed then
    zek_run_error(215);
  zek_mul_currency_checkoverflow := res;
end;

function zek_get_input: Pointer;
begin
  zek_get_input := @Input;
end;

function zek_io_succeeded: Boolean;
begin
  zek_io_succeeded := InOutRes = 0;
end;

function zek_get_output: Pointer;
begin
  zek_get_output := @Output;
end;

procedure zek_write_text_sint(width: LongInt; var f: Text; value: LongInt);
begin
  zek_write_integer(f, zek_magnitude(value), value < 0, width);
end;

procedure zek_write_text_int64(width: LongInt; var f: Text; value: Int64);
begin
  zek_write_integer(f, zek_magnitude(value), value < 0, width);
end;

procedure zek_write_text_qword(width: LongInt; var f: Text; value: QWord);
begin
  zek_write_integer(f, value, False, width);
end;

procedure zek_write_text_boolean(width: LongInt; var f: Text; value: Boolean);
begin
  zek_write_boolean(f, value, width, False);
end;

procedure zek_write_text_char(width: LongInt; var f: Text; value: Char);
begin
  zek_write_field(f, @value, 1, width, False);
end;

procedure zek_write_text_shortstr(width: LongInt; var f: Text; const value: ShortString);
begin
  zek_write_field(f, @value[1], Length(value), width, False);
end;

{ The ISO forms: a negative width is the default field, which is as wide
  as the value; a narrower field than a string, character or boolean
  needs takes only its first characters. }
procedure zek_write_text_sint_iso(width: LongInt; var f: Text; value: LongInt);
begin
  zek_write_integer(f, zek_magnitude(value), value < 0, width);
end;

procedure zek_write_text_int64_iso(width: LongInt; var f: Text; value: Int64);
begin
  zek_write_integer(f, zek_magnitude(value), value < 0, width);
end;

procedure zek_write_text_qword_iso(width: LongInt; var f: Text; value: QWord);
begin
  zek_write_integer(f, value, False, width);
end;

procedure zek_write_text_boolean_iso(width: LongInt; var f: Text; value: Boolean);
begin
  zek_write_boolean(f, value, width, True);
end;

procedure zek_write_text_char_iso(width: LongInt; var f: Text; value: Char);
begin
  zek_write_field(f, @value, 1, width, True);
end;

procedure zek_write_text_shortstr_iso(width: LongInt; var f: Text; const value: ShortString);
begin
  zek_write_field(f, @value[1], Length(value), width, True);
end;

procedure zek_writeln_end(var f: Text); iocheck;
begin
  zek_write_line_end(f);
  zek_write_statement_end(f);
end;

{ Str of an integer into a short string: the digits, with a minus sign
  when negative, right-aligned in a field of len characters. }
procedure zek_shortstr_number(magnitude: QWord; negative: Boolean; len: LongInt;
  dest: PChar; maxlen: SizeInt);
var
  text: TDecimalText;
  first: LongInt;
begin
  first := zek_format_decimal(text, magnitude, negative);
  zek_store_shortstr_field(dest, maxlen, @text[first], High(text) + 1 - first, len);
end;

procedure zek_shortstr_sint(v: LongInt; len: LongInt; out s: OpenString);
begin
  zek_shortstr_number(zek_magnitude(v), v < 0, len, @s, High(s));
end;

procedure zek_shortstr_int64(v: Int64; len: LongInt; out s: OpenString);
begin
  zek_shortstr_number(zek_magnitude(v), v < 0, len, @s, High(s));
end;

procedure zek_shortstr_qword(v: QWord; len: LongInt; out s: OpenString);
begin
  zek_shortstr_number(v, False, len, @s, High(s));
end;

procedure zek_lib_exit;
begin
end;

{ The destination may be among the parts: they are joined in a copy. }
procedure zek_shortstr_concat_multi(var dests: OpenString; const sarr: array of PShortString);
var
  joined: ShortString;
  i, len, part: SizeInt;
begin
  len := 0;
  for i := 0 to High(sarr) do
  begin
    part := Length(sarr[i]^);
    if part > 255 - len then
      part := 255 - len;
    Move(sarr[i]^[1], joined[len + 1], part);
    len := len + part;
  end;
  zek_store_shortstr(@dests, High(dests), @joined[1], len);
end;

{ An array that starts at 0 ends at its first #0 character, as a
  character pointer would; another takes all its characters. }
procedure zek_chararray_to_shortstr(var res: OpenString; const arr: array of Char; zerobased: Boolean);
var
  len: SizeInt;
begin
  len := High(arr) + 1;
  if zerobased then
  begin
    len := 0;
    while (len <= High(arr)) and (arr[len] <> #0) do
      len := len + 1;
  end;
  zek_store_shortstr(@res, High(res), @arr[0], len);
end;

procedure zek_pchar_to_shortstr(var res: OpenString; p: PChar);
var
  len: SizeInt;
begin
  len := 0;
  if p <> nil then
    while (len < High(res)) and (PChar(PtrUInt(p) + PtrUInt(len))^ <> #0) do
      len := len + 1;
  zek_store_shortstr(@res, High(res), p, len);
end;

{ Sets of more than 32 elements are byte arrays: element e of a set whose
  base is b lives in byte (e - b) div 8, bit (e - b) mod 8. }
type
  TZekSetBytes = array[0..31] of Byte;
  PZekSetBytes = ^TZekSetBytes;

procedure zek_varset_load(const source; sourcesize: SizeInt; var dest; destsize: SizeInt; basediff: SizeInt);
var
  s, d: PZekSetBytes;
  i: SizeInt;
begin
  s := PZekSetBytes(@source);
  d := PZekSetBytes(@dest);
  for i := 0 to destsize - 1 do
    d^[i] := 0;
  for i := 0 to sourcesize - 1 do
    if (i + basediff >= 0) and (i + basediff < destsize) then
      d^[i + basediff] := s^[i];
end;

procedure zek_vararray_get(var dest: Variant; const source: Variant; indices: Pointer; len: LongInt);
begin
end;

procedure zek_vararray_put(var a: Variant; const value: Variant; indices: Pointer; len: LongInt);
begin
end;

function zek_dynarray_to_variant(a: Pointer; typeinfo: Pointer): Variant;
begin
end;

function zek_shortstr_compare(const left: ShortString; const right: ShortString): SizeInt;
begin
  zek_shortstr_compare := zek_compare_chars(@left[1], Length(left), @right[1], Length(right));
end;

{ 0 when equal, else not 0. }
function zek_shortstr_compare_equal(const left: ShortString; const right: ShortString): SizeInt;
begin
  if Length(left) <> Length(right) then
    zek_shortstr_compare_equal := 1
  else
    zek_shortstr_compare_equal := zek_compare_chars(@left[1], Length(left), @right[1], Length(right));
end;

{ Whether every element of set1 is in set2. }
function zek_varset_contains_sets(const set1; const set2; size: SizeInt): Boolean;
var
  a, b: PZekSetBytes;
  i: SizeInt;
begin
  a := PZekSetBytes(@set1);
  b := PZekSetBytes(@set2);
  for i := 0 to size - 1 do
    if (a^[i] and not b^[i]) <> 0 then
    begin
      zek_varset_contains_sets := False;
      exit;
    end;
  zek_varset_contains_sets := True;
end;

function zek_varset_comp_sets(const set1; const set2; size: SizeInt): Boolean;
var
  a, b: PZekSetBytes;
  i: SizeInt;
begin
  a := PZekSetBytes(@set1);
  b := PZekSetBytes(@set2);
  for i := 0 to size - 1 do
    if a^[i] <> b^[i] then
    begin
      zek_varset_comp_sets := False;
      exit;
    end;
  zek_varset_comp_sets := True;
end;

procedure zek_varset_create_element(b: SizeInt; size: SizeInt; var data);
var
  d: PZekSetBytes;
  i: SizeInt;
begin
  d := PZekSetBytes(@data);
  for i := 0 to size - 1 do
    d^[i] := 0;
  if (b >= 0) and (b div 8 < size) then
    d^[b div 8] := 1 shl (b mod 8);
end;

{ The bytes of a set copied to dest, which may be the same set. }
procedure zek_varset_copy(const source; var dest; size: SizeInt);
var
  s, d: PZekSetBytes;
  i: SizeInt;
begin
  s := PZekSetBytes(@source);
  d := PZekSetBytes(@dest);
  if s <> d then
    for i := 0 to size - 1 do
      d^[i] := s^[i];
end;

procedure zek_varset_set(const source; var dest; b: SizeInt; size: SizeInt);
var
  d: PZekSetBytes;
begin
  zek_varset_copy(source, dest, size);
  d := PZekSetBytes(@dest);
  if (b >= 0) and (b div 8 < size) then
    d^[b div 8] := d^[b div 8] or (1 shl (b mod 8));
end;

procedure zek_varset_set_range(const source; var dest; l: SizeInt; h: SizeInt; size: SizeInt);
var
  d: PZekSetBytes;
  e: SizeInt;
begin
  zek_varset_copy(source, dest, size);
  d := PZekSetBytes(@dest);
  if l < 0 then
    l := 0;
  if h > size * 8 - 1 then
    h := size * 8 - 1;
  for e := l to h do
    d^[e div 8] := d^[e div 8] or (1 shl (e mod 8));
end;

procedure zek_varset_add_sets(const set1; const set2; var dest; size: SizeInt);
var
  a, b, d: PZekSetBytes;
  i: SizeInt;
begin
  a := PZekSetBytes(@set1);
  b := PZekSetBytes(@set2);
  d := PZekSetBytes(@dest);
  for i := 0 to size - 1 do
    d^[i] := a^[i] or b^[i];
end;

procedure zek_varset_sub_sets(const set1; const set2; var dest; size: SizeInt);
var
  a, b, d: PZekSetBytes;
  i: SizeInt;
begin
  a := PZekSetBytes(@set1);
  b := PZekSetBytes(@set2);
  d := PZekSetBytes(@dest);
  for i := 0 to size - 1 do
    d^[i] := a^[i] and not b^[i];
end;

procedure zek_varset_symdif_sets(const set1; const set2; var dest; size: SizeInt);
var
  a, b, d: PZekSetBytes;
  i: SizeInt;
begin
  a := PZekSetBytes(@set1);
  b := PZekSetBytes(@set2);
  d := PZekSetBytes(@dest);
  for i := 0 to size - 1 do
    d^[i] := a^[i] xor b^[i];
end;

procedure zek_varset_mul_sets(const set1; const set2; var dest; size: SizeInt);
var
  a, b, d: PZekSetBytes;
  i: SizeInt;
begin
  a := PZekSetBytes(@set1);
  b := PZekSetBytes(@set2);
  d := PZekSetBytes(@dest);
  for i := 0 to size - 1 do
    d^[i] := a^[i] and b^[i];
end;

function zek_mul_dword_to_qword(f1: DWord; f2: DWord): QWord;
begin
  zek_mul_dword_to_qword := QWord(f1) * QWord(f2);
end;

{ Puts source in front of character index (after the end when index is
  beyond it); what no longer fits in s is cut off. }
procedure zek_shortstr_insert(const source: ShortString; var s: OpenString; index: SizeInt);
var
  joined: ShortString;
  len, head, part: SizeInt;
begin
  len := Length(s);
  if index < 1 then
    index := 1;
  if index > len + 1 then
    index := len + 1;
  head := index - 1;
  Move(s[1], joined[1], head);
  part := Length(source);
  if part > 255 - head then
    part := 255 - head;
  Move(source[1], joined[head + 1], part);
  if len - head > 255 - head - part then
    len := 255 - part;
  Move(s[index], joined[head + part + 1], len - head);
  zek_store_shortstr(@s, High(s), @joined[1], len + part);
end;

{ Removes count characters from index on; an index outside the string or
  a count below 1 removes nothing. }
procedure zek_shortstr_delete(var s: OpenString; index: SizeInt; count: SizeInt);
var
  len: SizeInt;
begin
  len := Length(s);
  if (index < 1) or (index > len) or (count <= 0) then
    exit;
  if count > len - index + 1 then
    count := len - index + 1;
  Move(s[index + count], s[index], len - index - count + 1);
  PChar(@s)^ := Char(len - count);
end;

procedure SetTextBuf(var f: Text; var buf; size: LongInt);
var
  r: ^TextRec;
begin
  r := @f;
  { The user's buffer takes the place of a file block. }
  zek_text_block_release(PTextRecord(r));
  if (r^.Mode = fmInput) or (r^.Mode = fmClosed) then
    zek_text_give_buffer(r)
  else if (r^.BufPos > 0) and ((r^.Mode = fmOutput) or (r^.Mode = fmAppend) or (r^.Mode = fmInOut)) then
    { Output held back in the old buffer goes out first. }
    zek_text_flush(r);
  r^.BufPtr := PTextBuf(@buf);
  r^.BufSize := size;
  r^.BufPos := 0;
  r^.BufEnd := 0;
end;

procedure zek_write_text_uint(width: LongInt; var f: Text; value: DWord);
begin
  zek_write_integer(f, QWord(value), False, width);
end;

function zek_chararray_length(p: PChar; high: SizeInt; zerobased: Boolean): SizeInt; forward;

{ A variant is written as the text it converts to.  The plain and the ISO
  forms share their bodies; truncate is the ISO rule that a narrower field
  takes only the first characters. }
procedure zek_write_variant(var f: Text; const value: Variant; width: LongInt; truncate: Boolean);
var
  s: AnsiString;
begin
  s := value;
  zek_write_field(f, PChar(Pointer(s)), Length(s), width, truncate);
end;

procedure zek_write_text_variant(width: LongInt; var f: Text; const value: Variant);
begin
  zek_write_variant(f, value, width, False);
end;

procedure zek_write_text_pchar_as_pointer(width: LongInt; var f: Text; value: PChar);
begin
  zek_write_field(f, value, zek_pchar_length(value), width, False);
end;

procedure zek_write_text_pchar_as_array(width: LongInt; var f: Text; const value: array of Char; zerobased: Boolean);
begin
  zek_write_field(f, @value[0], zek_chararray_length(@value[0], High(value), zerobased), width, False);
end;

procedure zek_write_text_uint_iso(width: LongInt; var f: Text; value: DWord);
begin
  zek_write_integer(f, QWord(value), False, width);
end;

procedure zek_write_text_variant_iso(width: LongInt; var f: Text; const value: Variant);
begin
  zek_write_variant(f, value, width, True);
end;

procedure zek_write_text_pchar_as_pointer_iso(width: LongInt; var f: Text; value: PChar);
begin
  zek_write_field(f, value, zek_pchar_length(value), width, True);
end;

procedure zek_write_text_pchar_as_array_iso(width: LongInt; var f: Text; const value: array of Char; zerobased: Boolean);
begin
  zek_write_field(f, @value[0], zek_chararray_length(@value[0], High(value), zerobased), width, True);
end;

{ Read of a variant reads the rest of the line into it as a string. }
procedure zek_read_text_variant(var f: Text; var value: Variant);
var
  s: RawByteString;
begin
  zek_read_text_ansistr(f, s, 0);
  value := AnsiString(s);
end;

procedure zek_setupwritestr_ansistr(var f: Text; var s: RawByteString; cp: Word);
begin
  zek_string_text_write(f, @s, zek_string_target_ansi, 0, cp);
end;

procedure zek_setupreadstr_ansistr(var f: Text; const s: RawByteString);
begin
  zek_string_text_read(f, PChar(PPointer(@s)^), Length(s));
end;

procedure zek_shortstr_uint(v: DWord; len: LongInt; out s: OpenString);
begin
  zek_shortstr_number(QWord(v), False, len, @s, High(s));
end;

{ The count characters from index on, as far as the string goes; an index
  below 1 counts from 1. }
function zek_shortstr_copy(const s: ShortString; index: SizeInt; count: SizeInt): ShortString;
var
  r: ShortString;
  len: SizeInt;
begin
  len := Length(s);
  if index < 1 then
    index := 1;
  if (index > len) or (count <= 0) then
    count := 0
  else if count > len - index + 1 then
    count := len - index + 1;
  zek_store_shortstr(@r, 255, @s[index], count);
  zek_shortstr_copy := r;
end;

{$I wasmbi.inc}
{$I heap.inc}
{$ifdef WASIP2}
{$I wasip2.inc}
{$endif}
{$I textio.inc}
{$I objects.inc}
{$I except.inc}
{$I math.inc}
{$I strhelp.inc}
{$I rtlhelp.inc}
{$I variant.inc}
{$I threads.inc}

initialization
  zek_open_standard_files;
  FileMode := 2;
end.
