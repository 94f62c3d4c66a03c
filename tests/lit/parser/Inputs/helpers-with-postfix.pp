{$mode objzek}{$modeswitch advancedrecords}
program helpers;
type
  TRec = record
    x: LongInt;
  end;
  TRecHelper = record helper for TRec
    procedure Bump;
    function Twice: LongInt;
  end;
  TCls = class
    y: LongInt;
  end;
  TClsHelper = class helper for TCls
    function Half: LongInt;
  end;
procedure TRecHelper.Bump; begin x := x + 1; end;
function TRecHelper.Twice: LongInt; begin Twice := x * 2; end;
function TClsHelper.Half: LongInt; begin Half := y div 2; end;
var r: TRec; o: TCls; c: LongInt;
begin
  r.Bump;
  c := r.Twice;
  with r do
  begin
    Bump;
    c := Twice;
  end;
  c := o.Half;
  with o do c := Half;
end.
