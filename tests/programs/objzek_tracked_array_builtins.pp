{$mode objzek}{$H+}
{$modeswitch advancedrecords}
{$modeswitch arrayoperators}
{ Tracked handles in dynamic arrays.  THandle's management operators keep
  a count of the live handles: Initialize and AddRef count one more,
  Finalize one less, Copy copies the number.  Every operation on arrays
  of handles (Insert of one handle or of an array, Concat, "+", array
  constructors, SetLength, Copy, Delete, Default, open-array arguments
  and "for in") is run with function results, expressions and variables,
  in loops too, and must leave the count where it found it.  TSlot holds
  a handle beside a string, a dynamic array and an interface. }
program objzek_tracked_array_builtins;

type
  THandle = record
    Id: LongInt;
    class operator Initialize(var h: THandle);
    class operator Finalize(var h: THandle);
    class operator Copy(constref src: THandle; var dst: THandle);
    class operator AddRef(var h: THandle);
  end;
  THandles = array of THandle;
  TPair = array[0..1] of THandle;

  INote = interface
    function Text: string;
  end;
  TNote = class(TInterfacedObject, INote)
    FText: string;
    constructor Create(const s: string);
    destructor Destroy; override;
    function Text: string;
  end;

  TSlot = record
    Name: string;
    Handle: THandle;
    Spares: THandles;
    Note: INote;
  end;
  TSlots = array of TSlot;

var
  live, notes: LongInt;

class operator THandle.Initialize(var h: THandle); begin Inc(live); h.Id := -1; end;
class operator THandle.Finalize(var h: THandle); begin Dec(live); end;
class operator THandle.Copy(constref src: THandle; var dst: THandle); begin dst.Id := src.Id; end;
class operator THandle.AddRef(var h: THandle); begin Inc(live); end;

constructor TNote.Create(const s: string); begin inherited Create; FText := s; Inc(notes); end;
destructor TNote.Destroy; begin Dec(notes); inherited; end;
function TNote.Text: string; begin Result := FText; end;

function Open(id: LongInt): THandle; begin Result.Id := id; end;
function OpenTwo: THandles; begin SetLength(Result, 2); Result[0].Id := 7; Result[1].Id := 8; end;
function MakeSlot(id: LongInt): TSlot;
begin
  Result.Name := 'slot' + Chr(48 + id);
  Result.Handle.Id := id;
  SetLength(Result.Spares, 1);
  Result.Spares[0].Id := 10 * id;
  Result.Note := TNote.Create('note' + Chr(48 + id));
end;

function SumConst(const a: array of THandle): LongInt;
var i: LongInt;
begin
  Result := 0;
  for i := 0 to High(a) do Result := Result + a[i].Id;
end;

function SumValue(a: array of THandle): LongInt;
var i: LongInt;
begin
  Result := 0;
  for i := 0 to High(a) do Result := Result + a[i].Id;
end;

procedure Show(const a: THandles);
var i: LongInt;
begin
  Write(' [');
  for i := 0 to High(a) do
  begin
    if i > 0 then Write(',');
    Write(a[i].Id);
  end;
  Write(']');
end;

procedure InsertResults; var a: THandles; i: LongInt; begin for i := 1 to 3 do Insert(Open(i), a, 0); Show(a); end;
procedure InsertVariable; var a: THandles; x: THandle; begin x.Id := 4; Insert(x, a, 0); Insert(x, a, 1); Show(a); end;
procedure InsertConstructor; var a: THandles; x: THandle; begin x.Id := 5; Insert([Open(1), x, Open(2)], a, 0); Show(a); end;
procedure InsertArrayResults; var a: THandles; i: LongInt; begin for i := 1 to 2 do Insert(OpenTwo, a, 0); Show(a); end;
procedure InsertArrayItself; var a, b: THandles; begin b := OpenTwo; Insert(b, a, 0); Insert(a, a, 1); Show(a); end;
procedure ConcatTwo; var a, b: THandles; begin b := OpenTwo; a := Concat(b, [Open(3)]); Show(a); end;
procedure ConcatThree; var a, b: THandles; begin b := OpenTwo; a := Concat(OpenTwo, b, [Open(1), Open(2)]); Show(a); end;
procedure AppendLoop; var a: THandles; i: LongInt; begin for i := 1 to 3 do a := a + [Open(i)]; Show(a); end;
procedure PrependLoop; var a: THandles; i: LongInt; begin for i := 1 to 2 do a := [Open(i)] + a; Show(a); end;
procedure JoinChain; var a, b: THandles; begin b := OpenTwo; a := b + [Open(1)] + OpenTwo + b; Show(a); end;
procedure JoinItself; var a: THandles; begin a := OpenTwo; a := a + a; Show(a); end;
procedure JoinVariables; var a: THandles; x: THandle; begin x.Id := 3; Insert(x, a, 0); a := a + [x] + [x]; a := Concat([x], a); Show(a); end;
procedure AssignConstructor; var a: THandles; x: THandle; i: LongInt; begin x.Id := 9; for i := 1 to 2 do a := [Open(i), x, Open(i)]; Show(a); end;
procedure Resize; var a: THandles; begin a := OpenTwo; SetLength(a, 4); Write(' ', a[3].Id); SetLength(a, 1); Show(a); end;
procedure CopyParts; var a, b: THandles; begin a := OpenTwo + [Open(3)]; b := Copy(a, 1, 2); Show(b); b := Copy(OpenTwo); Show(b); end;
procedure DeleteParts; var a: THandles; begin a := OpenTwo + [Open(3)]; Delete(a, 0, 2); Show(a); end;
procedure DefaultLoop; var x: THandle; i: LongInt; begin for i := 1 to 2 do x := Default(THandle); Write(' ', x.Id); end;
procedure StaticConstructor; var p: TPair; i: LongInt; begin for i := 1 to 2 do p := [Open(i), Open(i + 1)]; Write(' ', p[0].Id, ' ', p[1].Id); end;
procedure OpenArguments;
var x: THandle; i, n: LongInt; a: THandles;
begin
  x.Id := 2; n := 0;
  for i := 1 to 2 do n := n + SumConst([Open(i), x]) + SumValue([Open(i), x]);
  a := OpenTwo;
  n := n + SumConst(a) + SumValue(a) + SumConst(OpenTwo) + SumValue(OpenTwo);
  Write(' ', n);
end;
procedure ForIn;
var a: THandles; h: THandle; n: LongInt;
begin
  a := OpenTwo; n := 0;
  for h in a do n := n + h.Id;
  for h in OpenTwo do n := n + h.Id;
  for h in [Open(1), Open(2)] do n := n + h.Id;
  Write(' ', n);
end;
procedure Slots;
var s: TSlots; i: LongInt; one: TSlot;
begin
  for i := 1 to 2 do Insert(MakeSlot(i), s, 0);
  s := s + [MakeSlot(3)];
  Insert([MakeSlot(4), MakeSlot(5)], s, 1);
  s := Concat(s, [MakeSlot(6)]);
  Delete(s, 0, 1);
  for one in s do Write(' ', one.Name, ':', one.Handle.Id, '/', one.Spares[0].Id, '/', one.Note.Text);
end;

procedure Check(const name: string; before: LongInt);
begin
  WriteLn('  ', name, ': ', live - before);
end;

var
  before: LongInt;
begin
  before := live; InsertResults; Check('insert function results', before);
  before := live; InsertVariable; Check('insert variable', before);
  before := live; InsertConstructor; Check('insert constructor', before);
  before := live; InsertArrayResults; Check('insert array results', before);
  before := live; InsertArrayItself; Check('insert array into itself', before);
  before := live; ConcatTwo; Check('concat two', before);
  before := live; ConcatThree; Check('concat three', before);
  before := live; AppendLoop; Check('append in a loop', before);
  before := live; PrependLoop; Check('prepend in a loop', before);
  before := live; JoinChain; Check('join chain', before);
  before := live; JoinItself; Check('join itself', before);
  before := live; JoinVariables; Check('join variables', before);
  before := live; AssignConstructor; Check('assign constructor', before);
  before := live; Resize; Check('setlength', before);
  before := live; CopyParts; Check('copy', before);
  before := live; DeleteParts; Check('delete', before);
  before := live; DefaultLoop; Check('default', before);
  before := live; StaticConstructor; Check('static array constructor', before);
  before := live; OpenArguments; Check('open arrays', before);
  before := live; ForIn; Check('for in', before);
  before := live; Slots; Check('slots', before);
  WriteLn('notes left ', notes);
end.
