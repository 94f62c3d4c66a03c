{$mode delphi}
{ Packets of a small wire protocol: big-endian header fields turned around
  with SwapEndian, a rotate-and-add checksum over the payload, flags read
  with bit scans, signed samples halved with arithmetic shifts, and the
  packets that fail their checks raised as exceptions that the reader
  inspects through ExceptObject and keeps with AcquireExceptionObject. }
program delphi_packet_bits;

type
  EPacket = class(TObject)
  public
    Code: Integer;
    Seq: Word;
    constructor Create(ACode: Integer; ASeq: Word);
    destructor Destroy; override;
  end;

  TPacket = record
    Magic: DWord;      { big-endian on the wire }
    Seq: Word;         { big-endian on the wire }
    Flags: Byte;
    Len: Byte;
    Payload: array[0..15] of Byte;
    Sum: DWord;        { big-endian on the wire }
  end;

const
  PacketMagic = $5A454B21;

var
  Alive: Integer;
  Kept: EPacket;
  Packets: array[1..5] of TPacket;
  i: Integer;

constructor EPacket.Create(ACode: Integer; ASeq: Word);
begin
  inherited Create;
  Code := ACode;
  Seq := ASeq;
  Inc(Alive);
end;

destructor EPacket.Destroy;
begin
  Dec(Alive);
  inherited Destroy;
end;

{ A checksum that rotates the running value by a varying amount before
  each byte is added, so that the order of the bytes matters. }
function Checksum(const P: TPacket): DWord;
var
  k: Integer;
  h: DWord;
begin
  h := $1F2E3D4C;
  for k := 0 to P.Len - 1 do
    h := RolDWord(h, (k mod 7) + 1) xor (DWord(P.Payload[k]) * 2654435761);
  Result := RorDWord(h, 5);
end;

{ A byte-sized fingerprint of a payload, mixed with byte rotations. }
function Fingerprint(const P: TPacket): Byte;
var
  k: Integer;
begin
  Result := $A5;
  for k := 0 to P.Len - 1 do
    Result := RolByte(Result, 3) xor RorByte(P.Payload[k], k);
end;

procedure Build(var P: TPacket; Seq: Word; Flags: Byte; const Data: array of Byte);
var
  k: Integer;
begin
  P.Magic := SwapEndian(DWord(PacketMagic));
  P.Seq := SwapEndian(Seq);
  P.Flags := Flags;
  P.Len := Length(Data);
  for k := 0 to High(P.Payload) do
    P.Payload[k] := 0;
  for k := 0 to High(Data) do
    P.Payload[k] := Data[k];
  P.Sum := SwapEndian(Checksum(P));
end;

procedure Check(const P: TPacket);
begin
  if SwapEndian(P.Magic) <> PacketMagic then
    raise EPacket.Create(1, SwapEndian(P.Seq));
  if SwapEndian(P.Sum) <> Checksum(P) then
    raise EPacket.Create(2, SwapEndian(P.Seq));
  if P.Flags = 0 then
    raise EPacket.Create(3, SwapEndian(P.Seq));
end;

procedure ShowFlags(Flags: Byte);
var
  f: Byte;
begin
  Write('  flags ', Flags, ': lowest ', BsfByte(Flags), ', highest ', BsrByte(Flags), ', set');
  f := Flags;
  while f <> 0 do
  begin
    Write(' ', BsfByte(f));
    f := f and (f - 1);
  end;
  WriteLn;
end;

procedure ShowSamples(const P: TPacket);
var
  k: Integer;
  s: ShortInt;
begin
  Write('  samples');
  for k := 0 to P.Len - 1 do
  begin
    s := ShortInt(P.Payload[k]);
    Write(' ', s, '>', SarShortint(s), '/', SarShortint(s, 2));
  end;
  WriteLn;
end;

procedure Receive(const P: TPacket);
begin
  try
    Check(P);
    WriteLn('packet ', SwapEndian(P.Seq), ' ok, sum ', SwapEndian(P.Sum), ', print ', Fingerprint(P));
    ShowFlags(P.Flags);
    ShowSamples(P);
  except
    WriteLn('packet ', EPacket(ExceptObject).Seq, ' refused, code ', EPacket(ExceptObject).Code);
    if EPacket(ExceptObject).Code = 2 then
      Kept := EPacket(AcquireExceptionObject);
  end;
end;

procedure Wide;
var
  q: QWord;
  v: Int64;
  w: Word;
begin
  q := QWord($0123456789ABCDEF);
  WriteLn('qword ', SwapEndian(q), ' ', RolQWord(q, 8), ' ', RorQWord(q, 4));
  WriteLn('qword bits ', BsfQWord(q), ' ', BsrQWord(q), ' ', BsfQWord(QWord(1) shl 50), ' ', BsrQWord(0));
  v := -123456789012;
  WriteLn('int64 ', SarInt64(v), ' ', SarInt64(v, 10), ' ', SwapEndian(Int64(-2)));
  w := $00F0;
  WriteLn('word ', RolWord(w, 12), ' ', RorWord(w), ' ', BsfWord(w), ' ', BsrWord(w), ' ', SwapEndian(w));
  WriteLn('longint ', SarLongint(-1000000, 3), ' ', SarSmallint(-32768, 15), ' ', SwapEndian(LongInt($7F000001)));
end;

begin
  Alive := 0;
  Kept := nil;
  Build(Packets[1], 1, $29, [1, 2, 3, 250, 128]);
  Build(Packets[2], 2, $80, [$7F, $81, $FF, 0, 16, 17]);
  Build(Packets[3], 3, $01, [9, 8, 7]);
  Packets[3].Payload[1] := 99;             { damaged after its checksum }
  Build(Packets[4], 4, 0, [42]);
  Build(Packets[5], 5, $FF, [200, 100, 50, 25]);
  Packets[5].Magic := PacketMagic;         { written in the wrong order }
  for i := 1 to 5 do
    Receive(Packets[i]);
  WriteLn('exceptions alive ', Alive);
  if Kept <> nil then
  begin
    WriteLn('kept packet ', Kept.Seq, ' code ', Kept.Code);
    Kept.Free;
  end;
  WriteLn('exceptions alive ', Alive);
  WriteLn('outside a handler: ', ExceptObject = nil);
  Wide;
end.
