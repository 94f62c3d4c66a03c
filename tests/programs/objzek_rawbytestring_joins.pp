{$mode objzek}{$H+}{$COPERATORS ON}
{ A log builder that gathers labels from sources in several code pages
  into raw byte strings.  A raw byte string takes the code page of what is
  stored in it; a join of parts in one encoding keeps that encoding, and
  a join of parts in different encodings gives UTF-8 throughout, never
  bytes of two encodings under one label.  A typed result converts every
  part to its own code page.  Each line shows the code page and the bytes
  in hexadecimal. }
program objzek_rawbytestring_joins;

type
  TLatin1 = type AnsiString(28591);
  TWin1252 = type AnsiString(1252);

function Hex(const s: RawByteString): string;
const
  Digits: array[0..15] of Char = '0123456789ABCDEF';
var
  i: Integer;
begin
  Result := '';
  for i := 1 to Length(s) do
    Result := Result + Digits[Ord(s[i]) shr 4] + Digits[Ord(s[i]) and 15];
end;

procedure Show(const what: string; const s: RawByteString);
begin
  WriteLn(what, ': ', StringCodePage(s), ' ', Hex(s));
end;

function Cafe: UTF8String;
begin
  Result := 'caf' + #$C3#$A9;
end;

{ The euro sign, byte 80 in code page 1252. }
function Euro: TWin1252;
var
  sign: TWin1252;
begin
  SetLength(sign, 1);
  sign[1] := #$80;
  Result := sign;
end;

var
  latin, tail: TLatin1;
  win: TWin1252;
  utf: UTF8String;
  raw, empty: RawByteString;
  plain: AnsiString;
  typed: TLatin1;
  i: Integer;
begin
  utf := Cafe;
  latin := utf;
  win := utf;
  tail := '!';
  empty := '';

  WriteLn('two operands');
  raw := latin + utf; Show('  latin + utf8', raw);
  raw := utf + latin; Show('  utf8 + latin', raw);
  raw := latin + win; Show('  latin + 1252', raw);
  raw := latin + tail; Show('  latin + latin', raw);
  raw := Euro + latin; Show('  euro + latin', raw);
  raw := Cafe + utf; Show('  utf8 + utf8', raw);

  WriteLn('three operands');
  raw := latin + utf + win; Show('  latin + utf8 + 1252', raw);
  raw := latin + tail + latin; Show('  latin + latin + latin', raw);
  raw := empty + latin + tail; Show('  empty + latin + latin', raw);
  raw := empty + latin + utf; Show('  empty + latin + utf8', raw);

  WriteLn('destination among the operands');
  raw := latin; raw := raw + utf; Show('  raw := raw + utf8', raw);
  raw := latin; raw += utf; Show('  raw += utf8', raw);
  raw := latin; raw := utf + raw; Show('  raw := utf8 + raw', raw);
  raw := latin; raw := raw + utf + raw; Show('  raw := raw + utf8 + raw', raw);
  raw := latin; raw := raw + tail + raw; Show('  raw := raw + latin + raw', raw);
  raw := latin;
  for i := 1 to 2 do
    raw += utf;
  Show('  raw += utf8, twice', raw);

  WriteLn('Concat and Insert');
  raw := Concat(latin, utf); Show('  Concat(latin, utf8)', raw);
  raw := Concat(latin, utf, tail); Show('  Concat(latin, utf8, latin)', raw);
  raw := Concat(latin, tail); Show('  Concat(latin, latin)', raw);
  raw := latin; Insert(utf, raw, 2); Show('  Insert(utf8) into latin', raw);
  raw := utf; Insert(latin, raw, 4); Show('  Insert(latin) into utf8', raw);
  raw := ''; Insert(latin, raw, 1); Show('  Insert(latin) into empty', raw);
  typed := ''; Insert(utf, typed, 1); Show('  Insert(utf8) into empty latin', typed);
  typed := tail; Insert(utf, typed, 2); Show('  Insert(utf8) into latin', typed);
  plain := ''; Insert(latin, plain, 1); Show('  Insert(latin) into empty ansi', plain);

  WriteLn('typed results');
  typed := latin + utf; Show('  latin := latin + utf8', typed);
  typed := latin + utf + Euro; Show('  latin := latin + utf8 + euro', typed);
  plain := latin + utf; Show('  ansi := latin + utf8', plain);
  utf := latin + Euro + utf; Show('  utf8 := latin + euro + utf8', utf);
end.
