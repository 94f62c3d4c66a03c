{ Payroll in batches: wages are Currency (hours times rate, rounded to the
  nearest 1/10000), converted at a Double exchange rate and stored back
  as Currency, employee numbers are Int64 and tested against the set of
  department codes, loop bounds come from functions returning a short
  string, a record and a dynamic array, and bonuses are applied to slices
  of the wage table passed to a var open array. }
{$mode objzek}
program payrollbatches;

const
  StaffCount = 6;

type
  TEmployee = record
    id: Int64;
    name: string[16];
    hours: Currency;
    rate: Currency;
  end;

  TBatch = record
    first, last: Integer;
    title: string[20];
  end;

  TIndexList = array of Integer;

var
  staff: array[1..StaffCount] of TEmployee;
  wages: array[1..StaffCount] of Currency;
  total, taxed: Currency;
  exchange: Double;
  converted: Currency;
  i, j, lookups: Integer;
  codes: set of 0..63;

procedure Hire(slot: Integer; id: Int64; const name: string; hours, rate: Currency);
begin
  staff[slot].id := id;
  staff[slot].name := name;
  staff[slot].hours := hours;
  staff[slot].rate := rate;
end;

function Heading: ShortString;
begin
  lookups := lookups + 1;
  Heading := 'Payroll';
end;

function Batch(n: Integer): TBatch;
begin
  lookups := lookups + 1;
  if n = 1 then
  begin
    Batch.first := 1;
    Batch.last := 3;
    Batch.title := 'first shift';
  end
  else
  begin
    Batch.first := 4;
    Batch.last := StaffCount;
    Batch.title := 'second shift';
  end;
end;

function Overtime: TIndexList;
var
  list: TIndexList;
  k, count: Integer;
begin
  lookups := lookups + 1;
  count := 0;
  SetLength(list, StaffCount);
  for k := 1 to StaffCount do
    if staff[k].hours > 40 then
    begin
      list[count] := k;
      count := count + 1;
    end;
  SetLength(list, count);
  Overtime := list;
end;

procedure AddBonus(var amounts: array of Currency; percent: Currency);
var
  k: Integer;
begin
  for k := 0 to High(amounts) do
    amounts[k] := amounts[k] + amounts[k] * percent / 100;
end;

procedure Underline(const text: ShortString);
var
  k: Integer;
begin
  writeln(text);
  for k := 1 to Length(text) do
    write('=');
  writeln;
end;

function Department(id: Int64): string;
begin
  { The low digits of a number are its department code; a number above
    the code range is in no department. }
  if id in codes then
    Department := 'code'
  else if (id mod 100) in codes then
    Department := 'dept ' + Chr(Ord('0') + (id mod 100) div 10) + Chr(Ord('0') + id mod 10)
  else
    Department := 'none';
end;

begin
  lookups := 0;
  codes := [1, 7, 12, 33];
  Hire(1, 7, 'Ada', 38.5, 21.3333);
  Hire(2, 4294967333, 'Brook', 42.25, 19.9999);
  Hire(3, 4294967296 + 12, 'Cyd', 40, 25.0001);
  Hire(4, -4294967289, 'Dale', 45.75, 18.4567);
  Hire(5, 1099511627809, 'Eve', 12.5, 31.0003);
  Hire(6, 33, 'Fay', 40.5, 0.0001);

  for i := 1 to Length(Heading) do
    write('-');
  writeln;
  Underline(Heading);

  total := 0;
  for j := 1 to 2 do
  begin
    writeln(Batch(j).title, ':');
    for i := Batch(j).first to Batch(j).last do
    begin
      wages[i] := staff[i].hours * staff[i].rate;
      total := total + wages[i];
      writeln('  ', staff[i].name:6, wages[i]:12:4, '  ', Department(staff[i].id));
    end;
  end;
  writeln('total ', total:0:4);

  write('overtime:');
  for i := 0 to High(Overtime) do
    write(' ', staff[Overtime[i]].name);
  writeln;

  { A bonus of 2.5 percent for the first shift, 10 for the last two. }
  AddBonus(wages[1..3], 2.5);
  AddBonus(wages[StaffCount - 1..StaffCount], 10);
  total := 0;
  for i := 1 to StaffCount do
  begin
    writeln(staff[i].name:6, wages[i]:12:4);
    total := total + wages[i];
  end;
  writeln('total after bonus ', total:0:4);

  { Taxes at 8.25 percent, rounded per employee. }
  taxed := 0;
  for i := 1 to StaffCount do
    taxed := taxed + wages[i] * 0.0825;
  writeln('tax ', taxed:0:4);

  { A Double exchange rate: the product is a Double, rounded once into
    Currency when stored. }
  exchange := 0.918273645;
  converted := total * exchange;
  writeln('converted ', converted:0:4);
  writeln('tiny rate ', Currency(total * 0.00001):0:4);
  writeln('lookups ', lookups);
end.
