program records_loops;
{ Local records whose fields are read and written in while and repeat
  loops, arrays of records indexed by a loop counter, and records passed
  whole to routines inside loops. }
type
  TPoint = record
    x, y: LongInt;
  end;
  TItem = record
    id: LongInt;
    weight: LongInt;
    flag: Byte;
  end;
  TStats = record
    count, sum, minimum, maximum: LongInt;
    name: string[20];
  end;

procedure Show(const p: TPoint);
begin
  WriteLn('point ', p.x, ',', p.y);
end;

procedure Walk;
var
  p: TPoint;
  steps: LongInt;
begin
  p.x := 0;
  p.y := 0;
  steps := 0;
  while p.x + p.y < 30 do
  begin
    if p.x <= p.y then p.x := p.x + 3 else p.y := p.y + 2;
    Inc(steps);
  end;
  WriteLn('walk: ', p.x, ' ', p.y, ' in ', steps);
  repeat
    p.y := p.y - p.x div 4;
    p.x := p.x - 1;
  until p.y < 0;
  Show(p);
end;

procedure Stats;
var
  s: TStats;
  v, i: LongInt;
begin
  s.count := 0;
  s.sum := 0;
  s.minimum := MaxLongInt;
  s.maximum := -MaxLongInt;
  s.name := 'series';
  i := 0;
  while i < 12 do
  begin
    v := (i * 37 + 11) mod 23 - 7;
    s.sum := s.sum + v;
    if v < s.minimum then s.minimum := v;
    if v > s.maximum then s.maximum := v;
    Inc(s.count);
    Inc(i);
  end;
  WriteLn(s.name, ': ', s.count, ' ', s.sum, ' ', s.minimum, ' ', s.maximum);
end;

procedure Items;
var
  items: array[1..8] of TItem;
  i, heavy, total: LongInt;
begin
  for i := 1 to 8 do
  begin
    items[i].id := i * 100;
    items[i].weight := (i * 7) mod 5 + i;
    items[i].flag := i mod 2;
  end;
  total := 0;
  heavy := 0;
  for i := 1 to 8 do
  begin
    total := total + items[i].weight;
    if items[i].weight > 6 then Inc(heavy);
    if items[i].flag = 1 then items[i].id := items[i].id + i;
  end;
  for i := 8 downto 1 do
    Write(items[i].id, ' ');
  WriteLn;
  WriteLn('items: ', total, ' heavy ', heavy);
end;

procedure Points;
var
  pts: array[0..5] of TPoint;
  p: TPoint;
  i: LongInt;
begin
  for i := 0 to 5 do
  begin
    pts[i].x := i * i;
    pts[i].y := 10 - i;
  end;
  p.x := 0;
  p.y := 0;
  i := 0;
  while i <= 5 do
  begin
    p.x := p.x + pts[i].x;
    p.y := p.y + pts[i].y;
    if i = 3 then Show(p);
    Inc(i);
  end;
  Show(p);
end;

begin
  Walk;
  Stats;
  Items;
  Points;
end.
