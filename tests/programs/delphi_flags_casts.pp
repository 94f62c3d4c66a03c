{$mode delphi}
{ Permission flags kept as integers and read through the boolean types:
  casts of integers to Boolean, ByteBool, WordBool, LongBool and
  QWordBool, casts between the boolean types, and searches over the flag
  table whose loop counters are read after the loops. }
program delphi_flags_casts;

const
  UserCount = 7;
  ReadBit = 1;
  WriteBit = 2;
  AdminBit = 4;
  AuditBit = 256;

type
  TUser = record
    Name: string;
    Flags: Integer;
  end;

var
  Users: array[1..UserCount] of TUser;
  i, Bits, Admins: Integer;
  Raw: SmallInt;
  Small: Byte;
  Wide: Int64;
  bb: ByteBool;
  wb: WordBool;
  lb: LongBool;
  qb: QWordBool;
  b: Boolean;

procedure AddUser(Index: Integer; const AName: string; AFlags: Integer);
begin
  Users[Index].Name := AName;
  Users[Index].Flags := AFlags;
end;

function CanWrite(const User: TUser): Boolean;
begin
  Result := Boolean(User.Flags and WriteBit);
end;

function IsAdmin(const User: TUser): LongBool;
begin
  Result := LongBool(User.Flags and AdminBit);
end;

function Audited(const User: TUser): WordBool;
begin
  Result := WordBool(User.Flags and AuditBit);
end;

function Describe(const User: TUser): string;
begin
  Result := User.Name + ':';
  if ByteBool(User.Flags and ReadBit) then Result := Result + ' read';
  if CanWrite(User) then Result := Result + ' write';
  if IsAdmin(User) then Result := Result + ' admin';
  if Audited(User) then Result := Result + ' audited';
end;

function FirstAdmin: Integer;
var
  k: Integer;
begin
  Result := 0;
  for k := 1 to UserCount do
    if IsAdmin(Users[k]) then
      Break;
  if k <= UserCount then
    if IsAdmin(Users[k]) then
      Result := k;
end;

function LastWriterBefore(Limit: Integer): Integer;
var
  k: Integer;
begin
  for k := Limit downto 1 do
    if CanWrite(Users[k]) then
      Break;
  Result := k;
end;

function CountBits(Value: Integer): Integer;
var
  k: Integer;
begin
  Result := 0;
  for k := 0 to 15 do
    if Boolean((Value shr k) and 1) then
      Inc(Result);
  { k is 15 after the loop }
  Result := Result * 100 + k;
end;

begin
  AddUser(1, 'ada', ReadBit);
  AddUser(2, 'bob', ReadBit or WriteBit);
  AddUser(3, 'cyd', 0);
  AddUser(4, 'dee', ReadBit or WriteBit or AdminBit);
  AddUser(5, 'eve', AuditBit);
  AddUser(6, 'fay', ReadBit or AuditBit or AdminBit);
  AddUser(7, 'gus', WriteBit);

  for i := 1 to UserCount do
    WriteLn(Describe(Users[i]));
  WriteLn('users listed: ', i);

  i := 2;
  wb := WordBool(i);
  WriteLn('WordBool(2) = ', Ord(wb));
  i := 2;
  bb := ByteBool(i);
  WriteLn('ByteBool(2) = ', Ord(bb));
  i := 2;
  lb := LongBool(i);
  WriteLn('LongBool(2) = ', Ord(lb));
  i := 2;
  qb := QWordBool(i);
  WriteLn('QWordBool(2) = ', Ord(qb));
  i := 2;
  b := Boolean(i);
  WriteLn('Boolean(2) = ', Ord(b));

  Raw := -3;
  wb := WordBool(Raw);
  WriteLn('WordBool(SmallInt -3) = ', Ord(wb));
  Small := 128;
  bb := ByteBool(Small);
  b := Boolean(Small);
  WriteLn('ByteBool(Byte 128) = ', Ord(bb), ', Boolean(Byte 128) = ', Ord(b));
  Wide := Int64(1) shl 40;
  qb := QWordBool(Wide);
  lb := LongBool(Wide);
  WriteLn('QWordBool(2^40) = ', Ord(qb), ', LongBool(2^40) = ', Ord(lb));
  Wide := 0;
  qb := QWordBool(Wide);
  WriteLn('QWordBool(0) = ', Ord(qb));

  lb := LongBool(wb);
  b := Boolean(lb);
  bb := ByteBool(b);
  WriteLn('chain: ', Ord(lb), ' ', Ord(b), ' ', Ord(bb));
  WriteLn('as text: ', wb, ' ', b, ' ', LongBool(0));
  WriteLn('literals: ', Ord(WordBool(5)), ' ', Ord(Boolean(5)), ' ', Ord(LongBool(0)));

  Admins := 0;
  for i := 1 to UserCount do
    if IsAdmin(Users[i]) then
      Inc(Admins);
  WriteLn('admins: ', Admins, ', first at ', FirstAdmin);
  WriteLn('last writer up to 3: ', LastWriterBefore(3));
  WriteLn('last writer up to 1: ', LastWriterBefore(1));

  Bits := 0;
  for i := 1 to UserCount do
    Bits := Bits or Users[i].Flags;
  WriteLn('all flags ', Bits, ', bits and counter ', CountBits(Bits));

  for i := UserCount downto 1 do
    if not ByteBool(Users[i].Flags) then
      Break;
  WriteLn('last user without flags: ', Users[i].Name, ' at ', i);

  for i := 1 to 4 do
    Bits := Bits shr 1;
  WriteLn('shifted ', i, ' times: ', Bits);
end.
