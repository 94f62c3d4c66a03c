{$mode objzek}
unit conversions_by_result;

interface

type
  TBox = record
    value: LongInt;
  end;

{ Assignment operators that differ only in their result type, declared here
  and implemented below. }
operator := (const b: TBox): LongInt;
operator := (const b: TBox): Int64;
operator := (const b: TBox): Double;

implementation

operator := (const b: TBox): LongInt;
begin
  Result := b.value;
end;

operator := (const b: TBox): Int64;
begin
  Result := b.value;
end;

operator := (const b: TBox): Double;
begin
  Result := b.value;
end;

end.
