{$mode delphi}
{ Records kept in a typed file: written in order, read back at random
  positions with Seek, rewritten in place, the file grown past its end and
  cut with Truncate.  The same bytes are then read through an untyped file
  with BlockRead in blocks of records and of bytes, counting what was
  actually transferred at the end of the file. }
program delphi_binary_records;

type
  TItem = packed record
    Id: Word;
    Qty: SmallInt;
    Price: LongInt;
    Tag: array[0..3] of AnsiChar;
  end;

var
  f: file of TItem;
  u: file;
  item: TItem;
  buf: array[0..7] of TItem;
  bytes: array[0..63] of Byte;
  i, got, sum: Integer;

procedure MakeItem(var it: TItem; id, qty, price: Integer; const tag: AnsiString);
var
  k: Integer;
begin
  it.Id := id;
  it.Qty := qty;
  it.Price := price;
  for k := 0 to 3 do
    if k < Length(tag) then
      it.Tag[k] := tag[k + 1]
    else
      it.Tag[k] := '.';
end;

procedure Show(const it: TItem);
begin
  Writeln('  #', it.Id, ' qty ', it.Qty:4, ' price ', it.Price:6, ' tag ',
    it.Tag[0], it.Tag[1], it.Tag[2], it.Tag[3]);
end;

begin
  Writeln('record size ', SizeOf(TItem));
  Assign(f, 'items.dat');
  Rewrite(f);
  for i := 1 to 6 do
  begin
    MakeItem(item, i, i * 10 - 35, i * i * 100, Copy('abcdef', i, 3));
    Write(f, item);
  end;
  Writeln('size after writing ', FileSize(f), ' at ', FilePos(f));
  Close(f);

  Reset(f);
  Seek(f, 4);
  Read(f, item);
  Show(item);
  Writeln('position ', FilePos(f));
  Seek(f, 1);
  Read(f, item);
  Show(item);
  item.Qty := 999;
  Seek(f, 1);
  Write(f, item);
  Seek(f, FileSize(f));
  MakeItem(item, 7, -1, 0, 'zz');
  Write(f, item);
  Writeln('size after appending ', FileSize(f), ' eof ', Eof(f));
  Seek(f, 0);
  while not Eof(f) do
  begin
    Read(f, item);
    Show(item);
  end;
  Seek(f, 3);
  Truncate(f);
  Writeln('size after truncating ', FileSize(f));
  Close(f);

  Assign(u, 'items.dat');
  Reset(u, SizeOf(TItem));
  Writeln('untyped size in records ', FileSize(u));
  BlockRead(u, buf, 8, got);
  Writeln('read ', got, ' records, eof ', Eof(u));
  sum := 0;
  for i := 0 to got - 1 do
    sum := sum + buf[i].Qty;
  Writeln('quantity sum ', sum);
  Close(u);

  Reset(u, 1);
  Writeln('untyped size in bytes ', FileSize(u));
  Seek(u, 10);
  BlockRead(u, bytes, 64, got);
  Writeln('read ', got, ' bytes from offset 10');
  Write(' ');
  for i := 0 to got - 1 do
    Write(' ', bytes[i]);
  Writeln;
  Seek(u, 0);
  BlockRead(u, bytes, 4);
  Writeln('first four bytes ', bytes[0], ' ', bytes[1], ' ', bytes[2], ' ', bytes[3]);
  Close(u);

  Rewrite(u, 2);
  bytes[0] := 65; bytes[1] := 66; bytes[2] := 67; bytes[3] := 10;
  BlockWrite(u, bytes, 2, got);
  Writeln('wrote ', got, ' words, size ', FileSize(u));
  Close(u);
  Erase(u);
  Writeln('done');
end.
