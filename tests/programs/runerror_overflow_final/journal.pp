unit journal;

interface

procedure Note(const s: string);

implementation

var
  entries: longint;

procedure Note(const s: string);
begin
  entries := entries + 1;
  writeln('journal ', entries, ': ', s);
end;

initialization
  Note('journal open');
finalization
  Note('journal closed');
end.
