{$mode objzek}
{ An account file of fixed-size records read and written at random
  places: Seek, FilePos and FileSize, a record updated in place, transfers
  between two records, a record added at the end, Truncate, Rename, and
  IOResult for the names that are gone. }
program objzek_typed_accounts;

type
  TAccount = packed record
    Id: longint;
    Owner: string[15];
    Balance: longint;
  end;

var
  f, g: file of TAccount;
  a: TAccount;
  code: integer;
  total: longint;

procedure Put(id: longint; const owner: string; balance: longint);
begin
  a.Id := id;
  a.Owner := owner;
  a.Balance := balance;
  write(f, a);
end;

function Money(cents: longint): string;
var
  s: string;
begin
  str(abs(cents) div 100, s);
  result := s + '.';
  str(abs(cents) mod 100, s);
  if length(s) < 2 then
    s := '0' + s;
  result := result + s;
  if cents < 0 then
    result := '-' + result;
end;

procedure ShowAll(const title: string);
begin
  writeln(title, ' (', FileSize(f), ' records)');
  Seek(f, 0);
  while not eof(f) do
  begin
    read(f, a);
    writeln('  #', FilePos(f) - 1, ' id ', a.Id, ' ', a.Owner, ' ', Money(a.Balance));
  end;
end;

procedure Change(index: longint; delta: longint);
var
  r: TAccount;
begin
  Seek(f, index);
  read(f, r);
  r.Balance := r.Balance + delta;
  Seek(f, index);
  write(f, r);
end;

procedure Transfer(source, target: longint; cents: longint);
begin
  Change(source, -cents);
  Change(target, cents);
  writeln('moved ', Money(cents), ' from #', source, ' to #', target);
end;

begin
  assign(f, 'accounts.dat');
  rewrite(f);
  Put(101, 'Ada', 150000);
  Put(102, 'Brook', 2550);
  Put(103, 'Cyrus', -1200);
  Put(104, 'Dana', 99);
  writeln('written ', FileSize(f), ', position ', FilePos(f));
  close(f);

  reset(f);
  ShowAll('after writing');
  Change(2, 5000);
  writeln('position after update ', FilePos(f));
  Seek(f, FileSize(f));
  Put(105, 'Emil', 42000);
  Transfer(0, 3, 20000);
  ShowAll('after updates');

  Seek(f, 3);
  Truncate(f);
  writeln('after truncate ', FileSize(f), ' records, eof ', eof(f));
  total := 0;
  Seek(f, 0);
  while not eof(f) do
  begin
    read(f, a);
    total := total + a.Balance;
  end;
  writeln('total ', Money(total));
  close(f);

  Rename(f, 'accounts.old');
  assign(g, 'accounts.dat');
  {$I-}
  reset(g);
  code := IOResult;
  {$I+}
  writeln('old name: IOResult ', code);
  reset(f);
  writeln('renamed file holds ', FileSize(f), ' records');
  Seek(f, 1);
  read(f, a);
  writeln('second is ', a.Owner, ' with ', Money(a.Balance));
  close(f);
  erase(f);
  {$I-}
  reset(f);
  code := IOResult;
  {$I+}
  writeln('after erase: IOResult ', code);
end.
