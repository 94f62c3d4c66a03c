{$mode delphi}
program forindelphi;
type
  TEnum = class
    FI: Integer;
    function MoveNext: Boolean;
    function GetCurrent: Integer;
    property Current: Integer read GetCurrent;
  end;
  TColl = class
    function GetEnumerator: TEnum;
  end;
  TPlain = class
  end;
  TPlainHelper = class helper for TPlain
    function GetEnumerator: TEnum;
  end;
  TRec = record
    x: Integer;
  end;
  TRecHelper = record helper for TRec
    function GetEnumerator: TEnum;
  end;

function TEnum.MoveNext: Boolean; begin Inc(FI); Result := FI < 3 end;
function TEnum.GetCurrent: Integer; begin Result := FI end;
function TColl.GetEnumerator: TEnum; begin Result := TEnum.Create end;
function TPlainHelper.GetEnumerator: TEnum; begin Result := TEnum.Create end;
function TRecHelper.GetEnumerator: TEnum; begin Result := TEnum.Create end;

procedure OpenArray(const a: array of Integer);
var k, s: Integer;
begin
  s := 0;
  for k in a do s := s + k;
end;

var
  c: TColl; p: TPlain; r: TRec; i, s: Integer;
  str: string; ss: ShortString; ws: WideString; ch: Char; wc: WideChar;
  sa: array[1..3] of Integer; da: array of Integer;
  st: set of Byte; b: Byte;

begin
  s := 0;
  for i in c do s := s + i;
  for i in p do s := s + i;
  for i in r do s := s + i;
  for ch in str do s := s + Ord(ch);
  for ch in ss do s := s + Ord(ch);
  for wc in ws do s := s + Ord(wc);
  for i in sa do s := s + i;
  for i in da do s := s + i;
  for b in st do s := s + b;
  for i in [1, 5, 3] do s := s + i;
end.
