{$mode objzek}
{ A weekly shift report that writes enumeration values by name: plain
  enumerations, one with gaps in its values, values in records, arrays
  indexed by enumerations, members of sets and the field widths of write;
  names also go to strings with str and come back with val. }
program objzek_enum_names_report;

type
  TDay = (Monday, Tuesday, Wednesday, Thursday, Friday, Saturday, Sunday);
  TShift = (shEarly, shLate, shNight, shOff);
  TPriority = (prLow = 1, prNormal = 5, prHigh = 10, prUrgent = 100);
  TDays = set of TDay;

  TTask = record
    title: string;
    day: TDay;
    priority: TPriority;
  end;

  TRoster = class
  private
    FShifts: array[TDay] of TShift;
    function GetShift(d: TDay): TShift;
    procedure SetShift(d: TDay; s: TShift);
  public
    constructor Create;
    function DaysOn(s: TShift): TDays;
    property Shift[d: TDay]: TShift read GetShift write SetShift; default;
  end;

constructor TRoster.Create;
var
  d: TDay;
begin
  inherited Create;
  for d := low(TDay) to high(TDay) do
    FShifts[d] := shOff;
end;

function TRoster.GetShift(d: TDay): TShift;
begin
  Result := FShifts[d];
end;

procedure TRoster.SetShift(d: TDay; s: TShift);
begin
  FShifts[d] := s;
end;

function TRoster.DaysOn(s: TShift): TDays;
var
  d: TDay;
begin
  Result := [];
  for d in TDay do
    if FShifts[d] = s then
      Include(Result, d);
end;

const
  Tasks: array[1..4] of TTask = (
    (title: 'inventory'; day: Tuesday; priority: prNormal),
    (title: 'audit'; day: Friday; priority: prUrgent),
    (title: 'cleaning'; day: Monday; priority: prLow),
    (title: 'delivery'; day: Friday; priority: prHigh));
  Priorities: array[1..4] of TPriority = (prLow, prNormal, prHigh, prUrgent);

var
  roster: TRoster;
  d: TDay;
  s: TShift;
  p: TPriority;
  t: TTask;
  text: string;
  code: integer;

begin
  roster := TRoster.Create;
  roster[Monday] := shEarly;
  roster[Tuesday] := shEarly;
  roster[Wednesday] := shLate;
  roster[Thursday] := shNight;
  roster[Friday] := shLate;
  for d := Monday to Sunday do
    writeln(d: 10, ': ', roster[d]);
  for s := low(TShift) to high(TShift) do
  begin
    write(s, ' on');
    for d in roster.DaysOn(s) do
      write(' ', d);
    writeln;
  end;
  for p in Priorities do
    write(p, '=', ord(p), ' ');
  writeln;
  for t in Tasks do
    writeln(t.title, ' on ', t.day, ', priority', t.priority: 9);
  str(Saturday, text);
  writeln('as text: ', text, ', ', length(text), ' characters');
  str(prUrgent: 10, text);
  writeln('padded: [', text, ']');
  val('Thursday', d, code);
  writeln('read back: ', d, ', code ', code);
  val('prHigh', p, code);
  writeln('read back: ', p, ' (', ord(p), '), code ', code);
  roster.Free;
end.
