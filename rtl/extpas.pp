{ The unit the Extended Pascal mode loads by default: the required
  constants, the time stamp and the string routines of that standard that
  are ordinary routines (the others are made by the compiler). }
{$mode zek}
unit extpas;

interface

const
  MaxChar = #255;
  { The range and precision of Real (a Double). }
  MaxReal = 1.7976931348623157e308;
  MinReal = 2.2250738585072014e-308;
  EpsReal = 2.220446049250313e-16;

type
  TimeStamp = packed record
    DateValid: Boolean;
    TimeValid: Boolean;
    Year: Integer;
    Month: 1..12;
    Day: 1..31;
    Hour: 0..23;
    Minute: 0..59;
    Second: 0..59;
  end;

{ The current date and time (UTC); DateValid and TimeValid are false when
  the host gives no clock. }
procedure GetTimeStamp(var t: TimeStamp);
{ The date as YYYY-MM-DD and the time as HH:MM:SS. }
function Date(const t: TimeStamp): ShortString;
function Time(const t: TimeStamp): ShortString;

{ Part of s: len characters from index i on, or the rest from i on. }
function SubStr(const s: ShortString; i: Integer; len: Integer): ShortString;
function SubStr(const s: ShortString; i: Integer): ShortString;
{ The first place of t in s; 0 when it stands nowhere, 1 when t is empty
  (the empty string stands at the start of every string). }
function Index(const s: ShortString; const t: ShortString): Integer;
{ s without its trailing blanks. }
function Trim(const s: ShortString): ShortString;
{ Comparisons of strings without padding the shorter one with blanks. }
function EQ(const s1: ShortString; const s2: ShortString): Boolean;
function NE(const s1: ShortString; const s2: ShortString): Boolean;
function LT(const s1: ShortString; const s2: ShortString): Boolean;
function LE(const s1: ShortString; const s2: ShortString): Boolean;
function GT(const s1: ShortString; const s2: ShortString): Boolean;
function GE(const s1: ShortString; const s2: ShortString): Boolean;
{ Opens a text file for writing at its end. }
procedure Extend(var t: Text);

implementation

{ The WASI clock: the real-time clock (0) in nanoseconds since 1970. }
function wasi_clock_time_get(id: LongWord; precision: QWord; time: Pointer): LongInt;
  external 'wasi_snapshot_preview1' name 'clock_time_get';

procedure GetTimeStamp(var t: TimeStamp);
var
  ns: QWord;
  secs, days, z, era, doe, yoe, doy, mp, y: Int64;
begin
  t.DateValid := False;
  t.TimeValid := False;
  if wasi_clock_time_get(0, 1000000000, @ns) <> 0 then
    exit;
  secs := Int64(ns div 1000000000);
  days := secs div 86400;
  secs := secs mod 86400;
  t.Hour := secs div 3600;
  t.Minute := (secs mod 3600) div 60;
  t.Second := secs mod 60;
  { The civil date of a day count from 1970-01-01, through eras of 400
    years counted from 0000-03-01. }
  z := days + 719468;
  era := z div 146097;
  doe := z - era * 146097;
  yoe := (doe - doe div 1460 + doe div 36524 - doe div 146096) div 365;
  y := yoe + era * 400;
  doy := doe - (365 * yoe + yoe div 4 - yoe div 100);
  mp := (5 * doy + 2) div 153;
  t.Day := doy - (153 * mp + 2) div 5 + 1;
  if mp < 10 then
    t.Month := mp + 3
  else
    t.Month := mp - 9;
  if t.Month <= 2 then
    y := y + 1;
  t.Year := y;
  t.DateValid := True;
  t.TimeValid := True;
end;

{ v in at least width decimal digits, with leading zeros. }
function Digits(v: LongInt; width: Integer): ShortString;
var
  r: ShortString;
begin
  r := '';
  repeat
    r := Chr(Ord('0') + v mod 10) + r;
    v := v div 10;
  until v = 0;
  while Length(r) < width do
    r := '0' + r;
  Digits := r;
end;

function Date(const t: TimeStamp): ShortString;
begin
  Date := Digits(t.Year, 4) + '-' + Digits(t.Month, 2) + '-' + Digits(t.Day, 2);
end;

function Time(const t: TimeStamp): ShortString;
begin
  Time := Digits(t.Hour, 2) + ':' + Digits(t.Minute, 2) + ':' + Digits(t.Second, 2);
end;

function SubStr(const s: ShortString; i: Integer; len: Integer): ShortString;
begin
  SubStr := Copy(s, i, len);
end;

function SubStr(const s: ShortString; i: Integer): ShortString;
begin
  SubStr := Copy(s, i, 255);
end;

function Index(const s: ShortString; const t: ShortString): Integer;
begin
  if Length(t) = 0 then
    Index := 1
  else
    Index := Pos(t, s);
end;

function Trim(const s: ShortString): ShortString;
var
  n: Integer;
begin
  n := Length(s);
  while (n > 0) and (s[n] = ' ') do
    n := n - 1;
  Trim := Copy(s, 1, n);
end;

{ Negative, 0 or positive as s1 sorts before, with or after s2. }
function Compare(const s1: ShortString; const s2: ShortString): Integer;
var
  i, n: Integer;
begin
  n := Length(s1);
  if Length(s2) < n then
    n := Length(s2);
  for i := 1 to n do
    if s1[i] <> s2[i] then
    begin
      Compare := Ord(s1[i]) - Ord(s2[i]);
      exit;
    end;
  Compare := Length(s1) - Length(s2);
end;

function EQ(const s1: ShortString; const s2: ShortString): Boolean;
begin
  EQ := Compare(s1, s2) = 0;
end;

function NE(const s1: ShortString; const s2: ShortString): Boolean;
begin
  NE := Compare(s1, s2) <> 0;
end;

function LT(const s1: ShortString; const s2: ShortString): Boolean;
begin
  LT := Compare(s1, s2) < 0;
end;

function LE(const s1: ShortString; const s2: ShortString): Boolean;
begin
  LE := Compare(s1, s2) <= 0;
end;

function GT(const s1: ShortString; const s2: ShortString): Boolean;
begin
  GT := Compare(s1, s2) > 0;
end;

function GE(const s1: ShortString; const s2: ShortString): Boolean;
begin
  GE := Compare(s1, s2) >= 0;
end;

procedure Extend(var t: Text);
begin
  Append(t);
end;

end.
