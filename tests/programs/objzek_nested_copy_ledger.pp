{$mode objzek}{$H+}
{$modeswitch advancedrecords}
{ A small ledger.  Amounts are TMoney records whose management operators
  keep an audit: Initialize numbers each new amount and counts it live,
  Finalize counts it gone, Copy copies the cents (the serial number stays
  the destination's) and AddRef counts a bitwise duplicate (a value
  parameter, an array copied).  Amounts sit in entries, entries in a
  static array inside a page record, pages in a dynamic array that a
  class holds.  Copying an entry, a page or the pages must run Copy for
  every amount inside, and when the book goes no amount of it is left
  live. }
program objzek_nested_copy_ledger;

type
  TMoney = record
    Cents: Int64;
    Serial: LongInt;
    class operator Initialize(var m: TMoney);
    class operator Finalize(var m: TMoney);
    class operator AddRef(var m: TMoney);
    class operator Copy(constref src: TMoney; var dst: TMoney);
  end;

  TEntry = record
    Memo: string;
    Amount: TMoney;
    Tax: TMoney;
  end;

  TPage = record
    Title: string;
    Lines: array[0..2] of TEntry;
    Used: Integer;
  end;

  TPages = array of TPage;

  TBook = class
    Pages: TPages;
    Total: TMoney;
    procedure Post(const title: string; e: TEntry);
    function Snapshot: TPages;
  end;

var
  Live, Serials, Copies, AddRefs: LongInt;

class operator TMoney.Initialize(var m: TMoney);
begin
  Inc(Live);
  Inc(Serials);
  m.Serial := Serials;
  m.Cents := 0;
end;

class operator TMoney.Finalize(var m: TMoney);
begin
  Dec(Live);
end;

class operator TMoney.AddRef(var m: TMoney);
begin
  Inc(AddRefs);
  Inc(Live);
end;

class operator TMoney.Copy(constref src: TMoney; var dst: TMoney);
begin
  Inc(Copies);
  dst.Cents := src.Cents;
end;

function Cents(c: Int64): string;
var
  whole, part: string;
  a: Int64;
begin
  a := Abs(c);
  Str(a div 100, whole);
  Str(a mod 100, part);
  if Length(part) < 2 then
    part := '0' + part;
  Cents := whole + '.' + part;
  if c < 0 then
    Cents := '-' + Cents;
end;

procedure Audit(const what: string);
begin
  writeln(what, ': live ', Live, ' copies ', Copies, ' addrefs ', AddRefs);
  Copies := 0;
  AddRefs := 0;
end;

function MakeEntry(const memo: string; c: Int64): TEntry;
begin
  MakeEntry.Memo := memo;
  MakeEntry.Amount.Cents := c;
  MakeEntry.Tax.Cents := c div 5;
end;

{ A value parameter: the page and its six amounts are duplicated. }
function PageTotal(p: TPage): Int64;
var
  i: Integer;
begin
  PageTotal := 0;
  for i := 0 to p.Used - 1 do
    PageTotal := PageTotal + p.Lines[i].Amount.Cents + p.Lines[i].Tax.Cents;
end;

procedure TBook.Post(const title: string; e: TEntry);
var
  n: Integer;
begin
  n := Length(Pages);
  if (n = 0) or (Pages[n - 1].Used = Length(Pages[n - 1].Lines)) then
  begin
    SetLength(Pages, n + 1);
    Inc(n);
    Pages[n - 1].Title := title;
  end;
  Pages[n - 1].Lines[Pages[n - 1].Used] := e;
  Inc(Pages[n - 1].Used);
  Total.Cents := Total.Cents + e.Amount.Cents + e.Tax.Cents;
end;

function TBook.Snapshot: TPages;
begin
  Snapshot := Copy(Pages);
end;

procedure Run;
var
  book: TBook;
  e, f: TEntry;
  page: TPage;
  snap: TPages;
  i, j: Integer;
  sum: Int64;
  zero: TEntry;
begin
  Audit('start');
  e := MakeEntry('rent', 120000);
  Audit('entry made');
  f := e;
  f.Memo := 'rent again';
  writeln(f.Memo, ' ', Cents(f.Amount.Cents), ' tax ', Cents(f.Tax.Cents),
    ' serials kept ', f.Amount.Serial <> e.Amount.Serial);
  Audit('entry copied');

  book := TBook.Create;
  Audit('book made');
  book.Post('January', e);
  book.Post('January', f);
  book.Post('January', MakeEntry('power', 8450));
  book.Post('February', MakeEntry('water', 3199));
  Audit('four posted');
  for i := 0 to High(book.Pages) do
  begin
    write(book.Pages[i].Title, ':');
    for j := 0 to book.Pages[i].Used - 1 do
      write(' ', book.Pages[i].Lines[j].Memo, '=', Cents(book.Pages[i].Lines[j].Amount.Cents));
    writeln;
  end;
  writeln('total ', Cents(book.Total.Cents));

  page := book.Pages[0];
  Audit('page copied');
  sum := PageTotal(page);
  writeln('page total ', Cents(sum));
  Audit('page passed by value');

  snap := book.Snapshot;
  Audit('snapshot');
  snap[0].Lines[0].Amount.Cents := 1;
  snap[0].Lines[0].Memo := 'changed';
  writeln('book keeps ', book.Pages[0].Lines[0].Memo, ' ', Cents(book.Pages[0].Lines[0].Amount.Cents),
    ', snapshot has ', snap[0].Lines[0].Memo, ' ', Cents(snap[0].Lines[0].Amount.Cents));
  snap := nil;
  Audit('snapshot dropped');

  zero := Default(TEntry);
  writeln('default ', Cents(zero.Amount.Cents), ' memo empty ', zero.Memo = '');
  Audit('default');
  e := zero;
  Audit('entry cleared');

  book.Free;
  Audit('book freed');
end;

begin
  Run;
  { The two amounts still live are those of the variable behind
    Default(TEntry), finalised when the program ends. }
  Audit('end');
end.
