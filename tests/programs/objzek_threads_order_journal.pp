{ zek-options: -Twasip1threads }
{ A day of orders priced by four worker threads, with files shared between
  the threads.  The main thread writes the orders to a typed file and
  leaves it open; each worker reads them through a file variable of its
  own, and keeps a note of its own work in a text file.  The priced results go into a typed file, and a line for each order
  into a text journal, both opened by the main thread and written by the
  workers under a lock.  The main thread then checks the results through a
  second variable on the results file while the first is still open,
  corrects some of them through a third one, and reads the journal back.
  What the threads wrote must all be there, in the places they wrote it. }
{$mode objzek}
program objzek_threads_order_journal;

const
  OrderCount = 400;
  WorkerCount = 4;

type
  TOrder = record
    id: LongInt;
    qty: LongInt;
    unit_cents: LongInt;
  end;

  TPriced = record
    id: LongInt;
    worker: LongInt;
    total_cents: LongInt;
    discount_cents: LongInt;
  end;

var
  orders: file of TOrder;
  priced: file of TPriced;
  journal: Text;
  lockword: LongInt;
  next_order: LongInt;
  done_by: array[1..WorkerCount] of LongInt;

procedure Lock;
begin
  while AtomicCmpExchange(lockword, 1, 0) <> 0 do
    ;
end;

procedure Unlock;
begin
  AtomicExchange(lockword, 0);
end;

function Price(const o: TOrder; out discount: LongInt): LongInt;
var
  gross: LongInt;
begin
  gross := o.qty * o.unit_cents;
  if o.qty >= 50 then
    discount := gross div 10
  else if o.qty >= 20 then
    discount := gross div 20
  else
    discount := 0;
  Price := gross - discount;
end;

function Worker(p: Pointer): PtrInt;
var
  me, k: LongInt;
  note: Text;
  name: string;
  source: file of TOrder;
  o: TOrder;
  r: TPriced;
begin
  me := PtrInt(p);
  Str(me, name);
  Assign(note, 'worker' + name + '.txt');
  Rewrite(note);
  WriteLn(note, 'worker ', me);
  Assign(source, 'orders.dat');
  Reset(source);
  repeat
    k := AtomicIncrement(next_order) - 1;
    if k >= OrderCount then
      break;
    Seek(source, k);
    Read(source, o);
    r.id := o.id;
    r.worker := me;
    r.total_cents := Price(o, r.discount_cents);
    Lock;
    Seek(priced, k);
    Write(priced, r);
    WriteLn(journal, 'order ', o.id, ' priced ', r.total_cents);
    Unlock;
    Inc(done_by[me]);
  until False;
  Close(source);
  WriteLn(note, done_by[me]);
  Close(note);
  Worker := 0;
end;

function Cents(c: Int64): string;
var
  whole, part: string;
begin
  Str(c div 100, whole);
  Str(c mod 100: 2, part);
  if part[1] = ' ' then
    part[1] := '0';
  Cents := whole + '.' + part;
end;

var
  ids: array[1..WorkerCount] of TThreadID;
  o: TOrder;
  r: TPriced;
  check, fix: file of TPriced;
  notes: Text;
  seed, i, n, value, lines, wrong, small, medium, large: LongInt;
  total, discount, journal_total: Int64;
  line, word: string;
begin
  seed := 12345;
  Assign(orders, 'orders.dat');
  Rewrite(orders);
  for i := 0 to OrderCount - 1 do
  begin
    seed := (seed * 1103 + 4271) mod 65521;
    o.id := 1000 + i;
    o.qty := 1 + seed mod 80;
    seed := (seed * 1103 + 4271) mod 65521;
    o.unit_cents := 50 + seed mod 2000;
    Write(orders, o);
  end;
  { The orders stay open: the workers read what this variable still holds. }
  Assign(priced, 'priced.dat');
  Rewrite(priced);
  Assign(journal, 'journal.txt');
  Rewrite(journal);
  WriteLn(journal, 'journal of ', OrderCount, ' orders');
  for i := 1 to WorkerCount do
    ids[i] := BeginThread(@Worker, Pointer(PtrInt(i)));
  for i := 1 to WorkerCount do
    WaitForThreadTerminate(ids[i], 0);
  n := 0;
  for i := 1 to WorkerCount do
  begin
    Str(i, word);
    Assign(notes, 'worker' + word + '.txt');
    Reset(notes);
    ReadLn(notes, line);
    ReadLn(notes, value);
    Close(notes);
    Erase(notes);
    if (line = 'worker ' + word) and (value = done_by[i]) then
      n := n + value;
  end;
  writeln('orders priced by the workers: ', n);

  { A second variable on the results, while the first still holds them. }
  Assign(check, 'priced.dat');
  Reset(check);
  writeln('results on file: ', FileSize(check));
  Seek(orders, 0);
  total := 0;
  discount := 0;
  wrong := 0;
  small := 0;
  medium := 0;
  large := 0;
  for i := 0 to OrderCount - 1 do
  begin
    Read(check, r);
    Read(orders, o);
    if (r.id <> o.id) or (r.worker < 1) or (r.worker > WorkerCount) or
       (r.total_cents + r.discount_cents <> o.qty * o.unit_cents) then
      Inc(wrong);
    total := total + r.total_cents;
    discount := discount + r.discount_cents;
    if o.qty >= 50 then
      Inc(large)
    else if o.qty >= 20 then
      Inc(medium)
    else
      Inc(small);
  end;
  writeln('wrong results: ', wrong);
  writeln('small ', small, ', medium ', medium, ', large ', large);
  writeln('total ', Cents(total), ', discounts ', Cents(discount));

  { Corrections through a third variable: every tenth order is free, and
    the last hundred are cancelled.  The first two variables see them. }
  Assign(fix, 'priced.dat');
  Reset(fix);
  for i := 0 to OrderCount - 1 do
    if i mod 10 = 0 then
    begin
      Seek(fix, i);
      Read(fix, r);
      r.discount_cents := r.discount_cents + r.total_cents;
      r.total_cents := 0;
      Seek(fix, i);
      Write(fix, r);
    end;
  Seek(fix, OrderCount - 100);
  Truncate(fix);
  writeln('after the corrections: ', FileSize(priced), ' ', FileSize(check), ' results');
  Seek(priced, 0);
  total := 0;
  while not Eof(priced) do
  begin
    Read(priced, r);
    total := total + r.total_cents;
  end;
  writeln('corrected total ', Cents(total));
  Close(fix);
  Close(check);
  Close(priced);
  Close(orders);

  { The journal: the main thread's line and one line for each order. }
  WriteLn(journal, 'end of journal');
  Close(journal);
  Reset(journal);
  lines := 0;
  journal_total := 0;
  while not Eof(journal) do
  begin
    ReadLn(journal, line);
    Inc(lines);
    if Copy(line, 1, 6) = 'order ' then
    begin
      word := Copy(line, Pos(' priced ', line) + 8, 20);
      Val(word, value);
      journal_total := journal_total + value;
    end
    else
      writeln('journal: ', line);
  end;
  Close(journal);
  writeln('journal lines: ', lines, ', total ', Cents(journal_total));
  Erase(journal);
  Erase(orders);
  Erase(priced);
end.
