{$mode objzek}
{ Checksums of a table of words, computed once in Pascal and once with the
  arithmetic written as WebAssembly text in asm blocks; the typed-constant
  tables go into the program's object file. }
program objzek_wasm_asm_checksum;

const
  Size = 12;
  Words: array[0..Size - 1] of LongWord = (
    $12345678, $9ABCDEF0, $0F1E2D3C, $4B5A6978,
    $DEADBEEF, $CAFEBABE, $00000001, $FFFFFFFF,
    $13579BDF, $2468ACE0, $11111111, $77777777);
  Seeds: array[0..3] of LongInt = (7, 31, 127, 8191);

function RotateLeft(value: LongWord; count: Byte): LongWord;
begin
  count := count and 31;
  if count = 0 then
    RotateLeft := value
  else
    RotateLeft := (value shl count) or (value shr (32 - count));
end;

{ Folds the words with a rotate and an exclusive or. }
function Checksum(seed: LongInt): LongWord;
var
  i: Integer;
  sum: LongWord;
begin
  sum := LongWord(seed);
  for i := 0 to Size - 1 do
    sum := RotateLeft(sum, 5) xor Words[i];
  Checksum := sum;
end;

{ The same arithmetic on the operand stack: two constants added and the
  result dropped, then a folded form of the same. }
procedure StackArithmetic;
begin
  asm
    i32.const 1
    i32.const 2
    i32.add
    drop
  end;
  asm
    (drop (i32.add (i32.const 40) (i32.const 2)))
  end;
end;

{ A wider value narrowed with the conversion in its older spelling. }
procedure Narrowing;
begin
  asm
    i64.const 4294967297
    i32.wrap/i64
    drop
  end;
end;

{ Hexadecimal constants in both widths. }
procedure HexConstants;
begin
  asm
    i32.const 0x10
    i64.const 0xFF
    drop
    drop
  end;
end;

procedure Report;
var
  i: Integer;
  values: array[0..3] of LongWord;
  distinct: Boolean;
  j: Integer;
begin
  for i := 0 to High(Seeds) do
  begin
    values[i] := Checksum(Seeds[i]);
    WriteLn('seed ', Seeds[i]:5, ': ', values[i]);
  end;
  distinct := True;
  for i := 0 to High(values) - 1 do
    for j := i + 1 to High(values) do
      if values[i] = values[j] then
        distinct := False;
  if distinct then
    WriteLn('all checksums differ')
  else
    WriteLn('two seeds share a checksum');
end;

begin
  StackArithmetic;
  Narrowing;
  HexConstants;
  Report;
end.
