{$modeswitch advancedrecords}
{$modeswitch result}
{$modeswitch out}
{ A stopwatch-free timetable: records with methods (switched on by a mode
  switch in the default mode) describe times of day and train legs. }
program modeswitch_records;

type
  TTime = record
    minutes: integer;
    procedure Init(h, m: integer);
    function Add(m: integer): TTime;
    function Text: string;
    function Before(const other: TTime): boolean;
  end;

  TLeg = record
    from, dest: string[12];
    depart: TTime;
    duration: integer;
    function Arrive: TTime;
  end;

procedure TTime.Init(h, m: integer);
begin
  minutes := h * 60 + m;
end;

function TTime.Add(m: integer): TTime;
begin
  Result.minutes := (minutes + m) mod (24 * 60);
end;

function TTime.Text: string;
var
  h, m: integer;
  sh, sm: string[2];
begin
  h := minutes div 60;
  m := minutes mod 60;
  str(h, sh);
  str(m, sm);
  if m < 10 then
    sm := '0' + sm;
  if h < 10 then
    sh := '0' + sh;
  Result := sh + ':' + sm;
end;

function TTime.Before(const other: TTime): boolean;
begin
  Result := minutes < other.minutes;
end;

function TLeg.Arrive: TTime;
begin
  Result := depart.Add(duration);
end;

procedure split_duration(total: integer; out h, m: integer);
begin
  h := total div 60;
  m := total mod 60;
end;

var
  legs: array[1..4] of TLeg;
  i, total, wait, h, m: integer;

begin
  legs[1].from := 'Ashford'; legs[1].dest := 'Bexley';
  legs[1].depart.Init(7, 45); legs[1].duration := 38;
  legs[2].from := 'Bexley'; legs[2].dest := 'Crayford';
  legs[2].depart.Init(8, 40); legs[2].duration := 22;
  legs[3].from := 'Crayford'; legs[3].dest := 'Dartford';
  legs[3].depart.Init(9, 5); legs[3].duration := 15;
  legs[4].from := 'Dartford'; legs[4].dest := 'Erith';
  legs[4].depart.Init(9, 20); legs[4].duration := 41;
  total := 0;
  for i := 1 to 4 do
  begin
    writeln(legs[i].from: 9, ' ', legs[i].depart.Text, ' -> ',
      legs[i].dest: 9, ' ', legs[i].Arrive.Text);
    total := total + legs[i].duration;
    if i > 1 then
    begin
      wait := legs[i].depart.minutes - legs[i - 1].Arrive.minutes;
      if legs[i - 1].Arrive.Before(legs[i].depart) then
        writeln('  change, wait ', wait, ' min')
      else
        writeln('  connection missed');
    end;
  end;
  split_duration(total, h, m);
  writeln('time on trains: ', h, ' h ', m, ' min');
  split_duration(legs[4].Arrive.minutes - legs[1].depart.minutes, h, m);
  writeln('whole journey: ', h, ' h ', m, ' min');
end.
