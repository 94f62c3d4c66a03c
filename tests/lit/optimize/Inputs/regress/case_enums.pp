program case_enums;
{ Case statements over enumerations: every value covered, ranges of
  values, an else branch, and values missing without one. }
type
  TColour = (red, orange, yellow, green, blue, indigo, violet);
  TDay = (mon, tue, wed, thu, fri, sat, sun);

function Warmth(c: TColour): LongInt;
begin
  case c of
    red, orange: Warmth := 3;
    yellow: Warmth := 2;
    green..blue: Warmth := 1;
    indigo, violet: Warmth := 0;
  end;
end;

function Kind(d: TDay): AnsiString;
begin
  case d of
    mon..fri: Kind := 'work';
  else
    Kind := 'rest';
  end;
end;

function Score(d: TDay): LongInt;
var
  s: LongInt;
begin
  s := 10;
  case d of
    mon: s := 1;
    wed: s := s + 5;
    sun: s := -1;
  end;
  Score := s;
end;

var
  c: TColour;
  d: TDay;
  total: LongInt;
begin
  total := 0;
  for c := red to violet do
  begin
    Write(Ord(c), ':', Warmth(c), ' ');
    total := total + Warmth(c) * (Ord(c) + 1);
  end;
  WriteLn;
  WriteLn('warmth total: ', total);
  for d := mon to sun do
    Write(Kind(d), ' ');
  WriteLn;
  total := 0;
  for d := sun downto mon do
    total := total * 2 + Score(d);
  WriteLn('scores: ', total);
  d := thu;
  case Succ(d) of
    fri: WriteLn('friday');
    sat, sun: WriteLn('weekend');
  else
    WriteLn('other');
  end;
end.
