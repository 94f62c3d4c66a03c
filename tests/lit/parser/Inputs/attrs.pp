{$mode objzek}
{$modeswitch prefixedattributes}
{$modeswitch advancedrecords}
program attrs;
type
  TPlain = class(TCustomAttribute) end;
  TTagAttribute = class(TCustomAttribute)
    constructor Create(n: LongInt; c: Char);
  end;
  TTag = record end;
  TA = class
    [TPlain] f: LongInt;
    [TTag(4, 'b'), TPlain()] procedure P;
    [TPlain] property X: LongInt read f;
  end;
  [TTag(1, 'a')] [TPlain]
  TB = class(TA) end;
  [TTagAttribute(5, 'c')]
  TR = record
    [TPlain] x, y: Byte;
  end;
constructor TTagAttribute.Create(n: LongInt; c: Char); begin end;
procedure TA.P; begin end;
begin
end.
