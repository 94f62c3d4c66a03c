{$mode objzek}{$modeswitch advancedrecords}
program forinenum;
type
  // A record enumerator whose Current is a field.
  TREnum = record
    FI: LongInt;
    function MoveNext: Boolean;
    property Current: LongInt read FI;
  end;
  TRColl = record
    function GetEnumerator: TREnum;
  end;
  // A class enumerator named by the enumerator directives.
  TDirEnum = class
    FI: LongInt;
    function Step: Boolean; enumerator MoveNext;
    property Value: LongInt read FI; enumerator Current;
  end;
  TDirColl = class
    function GetEnumerator: TDirEnum;
  end;
  // A class whose enumerator comes from its helper.
  TPlain = class
  end;
  TPlainHelper = class helper for TPlain
    function GetEnumerator: TDirEnum;
  end;
  // An object enumerator with a destructor, found through an operator.
  TOp = record
    a: LongInt;
  end;
  TOEnum = object
    FI: LongInt;
    function MoveNext: Boolean;
    function GetCurrent: LongInt;
    property Current: LongInt read GetCurrent;
    destructor Done;
  end;

operator enumerator(const o: TOp): TOEnum;
begin
  Result.FI := o.a;
end;

function TREnum.MoveNext: Boolean; begin Inc(FI); Result := FI < 3 end;
function TRColl.GetEnumerator: TREnum; begin Result.FI := 0 end;
function TDirEnum.Step: Boolean; begin Inc(FI); Result := FI < 3 end;
function TDirColl.GetEnumerator: TDirEnum; begin Result := TDirEnum.Create end;
function TPlainHelper.GetEnumerator: TDirEnum; begin Result := TDirEnum.Create end;
function TOEnum.MoveNext: Boolean; begin Inc(FI); Result := FI < 3 end;
function TOEnum.GetCurrent: LongInt; begin Result := FI end;
destructor TOEnum.Done; begin end;

var
  rc: TRColl; dc: TDirColl; p: TPlain; o: TOp; i, s: LongInt;

begin
  s := 0;
  for i in rc do s := s + i;
  for i in dc do s := s + i;
  for i in p do s := s + i;
  for i in o do s := s + i;
end.
