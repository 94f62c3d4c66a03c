{ The unit the ISO 7185 mode loads by default.  The required identifiers
  of that standard are those of the system unit. }
{$mode zek}
unit iso7185;

interface

implementation

initialization
  { A text file ends with a line end, even where its last line was
    written without one. }
  zek_text_implied_line_end;
end.
