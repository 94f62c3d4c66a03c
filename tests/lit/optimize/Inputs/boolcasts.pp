program boolcasts;
{ Casts of integers and booleans to every boolean type print the same at
  every optimisation level: from an integer, or from a boolean of another
  size or kind, any value but 0 is true and each kind has its own true
  (1 for Boolean and Boolean16, -1 for ByteBool, WordBool, LongBool and
  QWordBool); a boolean of the same size and kind keeps its value. }
var
  i: LongInt;
  si: SmallInt;
  b8: Byte;
  i64: Int64;
  z: LongInt;
  bb: ByteBool;
  wb: WordBool;
  lb: LongBool;
  qb: QWordBool;
  b: Boolean;
  b16: Boolean16;
begin
  i := 2;
  wb := WordBool(i);
  WriteLn('wordbool(longint 2) ', Ord(wb));
  i := 2;
  bb := ByteBool(i);
  WriteLn('bytebool(longint 2) ', Ord(bb));
  i := 2;
  lb := LongBool(i);
  WriteLn('longbool(longint 2) ', Ord(lb));
  i := 2;
  qb := QWordBool(i);
  WriteLn('qwordbool(longint 2) ', Ord(qb));
  i := 2;
  b := Boolean(i);
  WriteLn('boolean(longint 2) ', Ord(b));
  i := -7;
  b16 := Boolean16(i);
  WriteLn('boolean16(longint -7) ', Ord(b16));
  si := 2;
  wb := WordBool(si);
  WriteLn('wordbool(smallint 2) ', Ord(wb));
  b8 := 2;
  bb := ByteBool(b8);
  WriteLn('bytebool(byte 2) ', Ord(bb));
  b8 := 2;
  b := Boolean(b8);
  WriteLn('boolean(byte 2) ', Ord(b));
  i64 := 2;
  qb := QWordBool(i64);
  WriteLn('qwordbool(int64 2) ', Ord(qb));
  i64 := $100000000;
  lb := LongBool(i64);
  WriteLn('longbool(int64 2^32) ', Ord(lb));
  z := 0;
  wb := WordBool(z);
  WriteLn('wordbool(0) ', Ord(wb));
  z := 0;
  b := Boolean(z);
  WriteLn('boolean(0) ', Ord(b));
  WriteLn('constants ', Ord(WordBool(2)), ' ', Ord(LongBool(2)), ' ', Ord(ByteBool(2)), ' ',
    Ord(QWordBool(2)), ' ', Ord(Boolean(2)), ' ', Ord(Boolean16(3)), ' ', Ord(WordBool(0)));
  i := 2;
  wb := WordBool(i);
  lb := LongBool(wb);
  WriteLn('longbool(wordbool) ', Ord(lb));
  i := 2;
  wb := WordBool(i);
  b := Boolean(wb);
  WriteLn('boolean(wordbool) ', Ord(b));
  b16 := True;
  b := Boolean(b16);
  WriteLn('boolean(boolean16) ', Ord(b));
  i := 5;
  if LongBool(i) then WriteLn('longbool(5) is true');
  if not WordBool(i) then WriteLn('wrong') else WriteLn('not wordbool(5) is false');
  WriteLn(WordBool(i), ' ', Boolean(i));
end.
