{$mode objzek}
{ A ledger kept in a typed file of entries larger than one buffer of the
  runtime library: written in order, walked backwards and at strided
  positions with Seek, corrected in place, grown past its end and cut with
  Truncate, then copied record by record into a second file while both
  are open.  A text report is written line by line, extended with Append
  and read back, with a second text variable reading the report while the
  first still writes it. }
program objzek_ledger_files;

type
  TEntry = packed record
    Id: LongInt;
    Amount: LongInt;
    Account: Word;
    Flags: Word;
  end;
  TLedger = file of TEntry;

const
  EntryCount = 5000;

var
  ledger, dup: TLedger;
  e: TEntry;
  report, reader: Text;
  i, n, lines: LongInt;
  sum, check: Int64;
  line: string;

function Checksum(var f: TLedger): Int64;
var
  x: TEntry;
  s: Int64;
begin
  s := 0;
  Seek(f, 0);
  while not Eof(f) do
  begin
    Read(f, x);
    s := s * 31 + x.Id * 7 + x.Amount + x.Account;
    s := s mod 1000000007;
  end;
  Checksum := s;
end;

begin
  Assign(ledger, 'ledger.dat');
  Rewrite(ledger);
  for i := 1 to EntryCount do
  begin
    e.Id := i;
    e.Amount := (i * 37) mod 1000 - 500;
    e.Account := i mod 17;
    e.Flags := 0;
    Write(ledger, e);
  end;
  WriteLn('written ', FileSize(ledger), ' entries, at ', FilePos(ledger));

  { Backwards: every read lands before the last one. }
  sum := 0;
  for i := EntryCount - 1 downto 0 do
  begin
    Seek(ledger, i);
    Read(ledger, e);
    if e.Id <> i + 1 then
      WriteLn('wrong entry at ', i, ': ', e.Id);
    sum := sum + e.Amount;
  end;
  WriteLn('sum backwards ', sum);

  { Corrections in place at a stride longer than a buffer. }
  i := 3;
  n := 0;
  while i < EntryCount do
  begin
    Seek(ledger, i);
    Read(ledger, e);
    e.Amount := e.Amount + 1000;
    e.Flags := 1;
    Seek(ledger, i);
    Write(ledger, e);
    n := n + 1;
    i := i + 1531;
  end;
  Seek(ledger, 0);
  sum := 0;
  while not Eof(ledger) do
  begin
    Read(ledger, e);
    sum := sum + e.Amount;
    if e.Flags = 1 then
      n := n - 1;
  end;
  WriteLn('corrected, sum ', sum, ', flags left ', n);

  { Grown past the end (the gap reads as zeros), then cut back. }
  Seek(ledger, EntryCount + 10);
  e.Id := -1;
  e.Amount := 0;
  Write(ledger, e);
  Seek(ledger, EntryCount + 2);
  Read(ledger, e);
  WriteLn('grown to ', FileSize(ledger), ', gap entry id ', e.Id);
  Seek(ledger, EntryCount);
  Truncate(ledger);
  WriteLn('cut to ', FileSize(ledger), ', eof ', Eof(ledger));
  check := Checksum(ledger);
  WriteLn('checksum ', check);

  { Copied into a second file while both are open. }
  Assign(dup, 'dup.dat');
  Rewrite(dup);
  Seek(ledger, 0);
  while not Eof(ledger) do
  begin
    Read(ledger, e);
    Write(dup, e);
  end;
  WriteLn('dup ', FileSize(dup), ' entries, checksum matches ', Checksum(dup) = check);
  Close(dup);
  Close(ledger);
  Reset(ledger);
  WriteLn('reopened, checksum matches ', Checksum(ledger) = check);
  Close(ledger);
  Erase(ledger);
  Erase(dup);

  { The report: the reader sees every line the writer wrote before. }
  Assign(report, 'report.txt');
  Rewrite(report);
  for i := 1 to 3000 do
    WriteLn(report, 'account ', i mod 17, ' entry ', i, ' amount ', (i * 37) mod 1000 - 500);
  Assign(reader, 'report.txt');
  Reset(reader);
  lines := 0;
  while not Eof(reader) do
  begin
    ReadLn(reader, line);
    lines := lines + 1;
  end;
  Close(reader);
  WriteLn('reader saw ', lines, ' lines, last "', line, '"');
  Close(report);
  Append(report);
  WriteLn(report, 'total ', sum);
  Close(report);
  Reset(report);
  lines := 0;
  while not Eof(report) do
  begin
    ReadLn(report, line);
    lines := lines + 1;
  end;
  Close(report);
  WriteLn('report has ', lines, ' lines, last "', line, '"');
  Erase(report);
end.
