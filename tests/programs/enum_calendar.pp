{ A small calendar: days of the week and months as enumerations, the
  length of each month of a year, and the weekday of the first of each
  month. }
program enum_calendar;

type
  TWeekday = (Monday, Tuesday, Wednesday, Thursday, Friday, Saturday, Sunday);
  TMonth = (Jan, Feb, Mar, Apr, May, Jun, Jul, Aug, Sep, Oct, Nov, Dec);
  TWeekend = Saturday..Sunday;

const
  DayNames: array[TWeekday] of string[9] = (
    'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday', 'Sunday');
  MonthNames: array[TMonth] of string[3] = (
    'Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun',
    'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec');

var
  m: TMonth;
  d: TWeekday;
  year, total: integer;
  weekendFirsts: integer;

function is_leap(y: integer): boolean;
begin
  is_leap := ((y mod 4 = 0) and (y mod 100 <> 0)) or (y mod 400 = 0);
end;

function days_in(m: TMonth; y: integer): integer;
begin
  case m of
    Apr, Jun, Sep, Nov: days_in := 30;
    Feb:
      if is_leap(y) then
        days_in := 29
      else
        days_in := 28;
  else
    days_in := 31;
  end;
end;

function advance(d: TWeekday; n: integer): TWeekday;
begin
  advance := TWeekday((ord(d) + n) mod 7);
end;

function next_day(d: TWeekday): TWeekday;
begin
  if d = high(TWeekday) then
    next_day := low(TWeekday)
  else
    next_day := succ(d);
end;

begin
  year := 2024;
  { 1 January 2024 was a Monday }
  d := Monday;
  total := 0;
  weekendFirsts := 0;
  for m := Jan to Dec do
  begin
    writeln(MonthNames[m], ' ', days_in(m, year): 2, ' days, starts on ', DayNames[d]);
    if d in [Saturday, Sunday] then
      inc(weekendFirsts);
    total := total + days_in(m, year);
    d := advance(d, days_in(m, year));
  end;
  writeln('days in ', year, ': ', total);
  writeln('months starting on a weekend: ', weekendFirsts);
  writeln('next year starts on ', DayNames[d]);
  d := Sunday;
  writeln('after Sunday comes ', DayNames[next_day(d)]);
  writeln('Friday < Saturday: ', Friday < Saturday);
  writeln('ord(Dec) = ', ord(Dec), ', pred(Mar) = ', MonthNames[pred(Mar)]);
  writeln('weekend days: ', ord(high(TWeekend)) - ord(low(TWeekend)) + 1);
end.
