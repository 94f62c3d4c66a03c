program resrec;

{ The entry of the resource-string table that compiled code reads: four
  fields of 16 bytes in all, the current value an AnsiString. }
resourcestring
  greeting = 'hello';

var
  entry: TResourceStringRecord;
  p: PResourceStringRecord;
  value: AnsiString;
  { Both bounds are valid only when the record is 16 bytes. }
  not_smaller: array[0..SizeOf(TResourceStringRecord) - 16] of Byte;
  not_larger: array[0..16 - SizeOf(TResourceStringRecord)] of Byte;

begin
  entry.Name := 'resrec.greeting';
  entry.CurrentValue := greeting;
  entry.DefaultValue := greeting;
  entry.HashValue := 26499;
  p := @entry;
  value := p^.CurrentValue;
  not_smaller[0] := 0;
  not_larger[0] := 0;
end.
