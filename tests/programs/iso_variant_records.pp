{$mode iso}
{ A list of library items whose records have variant parts; items are
  allocated with the tag form of new and released with the same tags in
  dispose, as standard Pascal requires. }
program iso_variant_records(output);

type
  kind = (book, journal, recording);
  itemptr = ^item;
  item = record
    title: packed array[1..12] of char;
    year: integer;
    next: itemptr;
    case what: kind of
      book: (pages: integer; hardback: boolean);
      journal: (volume, issue: integer);
      recording: (minutes: integer)
  end;

var
  first, p, q: itemptr;
  books, pagesum, totalminutes: integer;

procedure add(it: itemptr);
begin
  it^.next := first;
  first := it
end;

procedure describe(it: itemptr);
begin
  write(it^.title, ' (', it^.year: 4, ') ');
  case it^.what of
    book:
      begin
        write('book, ', it^.pages: 1, ' pages');
        if it^.hardback then
          write(', hardback')
      end;
    journal: write('journal, volume ', it^.volume: 1, ' issue ', it^.issue: 1);
    recording: write('recording, ', it^.minutes: 1, ' minutes')
  end;
  writeln
end;

begin
  first := nil;
  new(p, book);
  p^.what := book; p^.title := 'Middlemarch '; p^.year := 1871;
  p^.pages := 880; p^.hardback := true;
  add(p);
  new(p, journal);
  p^.what := journal; p^.title := 'Nature      '; p^.year := 1953;
  p^.volume := 171; p^.issue := 4356;
  add(p);
  new(p, recording);
  p^.what := recording; p^.title := 'Goldberg    '; p^.year := 1955;
  p^.minutes := 38;
  add(p);
  new(p, book);
  p^.what := book; p^.title := 'Emma        '; p^.year := 1815;
  p^.pages := 474; p^.hardback := false;
  add(p);

  books := 0; pagesum := 0; totalminutes := 0;
  p := first;
  while p <> nil do
  begin
    describe(p);
    if p^.what = book then
    begin
      books := books + 1;
      pagesum := pagesum + p^.pages
    end
    else if p^.what = recording then
      totalminutes := totalminutes + p^.minutes;
    p := p^.next
  end;
  writeln(books: 1, ' books with ', pagesum: 1, ' pages, ', totalminutes: 1, ' minutes of music');

  p := first;
  while p <> nil do
  begin
    q := p^.next;
    case p^.what of
      book: dispose(p, book);
      journal: dispose(p, journal);
      recording: dispose(p, recording)
    end;
    p := q
  end;
  writeln('all items released')
end.
