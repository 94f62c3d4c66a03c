{$mode macpas}
{ A bank queue simulation in the Mac dialect: records, a circular buffer,
  a seeded linear congruential generator and nested routines. }
program macpas_bank_queue;

const
  Capacity = 32;
  Minutes = 60;

type
  Customer = record
    arrival: integer;
    service: integer;
  end;
  Queue = record
    items: array[0..Capacity - 1] of Customer;
    head, count: integer;
  end;

var
  seed: longint;

function NextRandom(limit: integer): integer;
begin
  seed := (seed * 75 + 74) mod 65537;
  NextRandom := seed mod limit;
end;

procedure Simulate(tellers: integer);
var
  q: Queue;
  busyUntil: array[1..4] of integer;
  t, k, served, totalWait, longest: integer;
  c: Customer;

  procedure Enqueue(cust: Customer);
  begin
    if q.count < Capacity then
    begin
      q.items[(q.head + q.count) mod Capacity] := cust;
      q.count := q.count + 1;
    end;
  end;

  function Dequeue: Customer;
  begin
    Dequeue := q.items[q.head];
    q.head := (q.head + 1) mod Capacity;
    q.count := q.count - 1;
  end;

begin
  seed := 2024;
  q.head := 0;
  q.count := 0;
  for k := 1 to tellers do
    busyUntil[k] := 0;
  served := 0;
  totalWait := 0;
  longest := 0;
  for t := 0 to Minutes - 1 do
  begin
    if NextRandom(10) < 6 then
    begin
      c.arrival := t;
      c.service := 2 + NextRandom(5);
      Enqueue(c);
    end;
    for k := 1 to tellers do
      if (busyUntil[k] <= t) and (q.count > 0) then
      begin
        c := Dequeue;
        busyUntil[k] := t + c.service;
        served := served + 1;
        totalWait := totalWait + (t - c.arrival);
        if t - c.arrival > longest then
          longest := t - c.arrival;
      end;
  end;
  write(tellers: 1, ' tellers: served ', served: 3, ', still waiting ', q.count: 3);
  if served > 0 then
    write(', average wait ', totalWait / served: 0: 2);
  writeln(', longest wait ', longest: 1);
end;

var
  n: integer;

begin
  for n := 1 to 4 do
    Simulate(n);
end.
