{ Move copies blocks of bytes whether or not source and destination
  overlap: shifting the letters of a buffer right and left, opening and
  closing a gap, copying between arrays of other element types, and the
  counts that copy nothing. }
program move_overlap;

type
  TBuffer = array[1..16] of char;

var
  buf, saved: TBuffer;
  nums, copy: array[0..7] of longint;
  words: array[0..3] of word;
  i, len: longint;

procedure show(const title: string; const b: TBuffer);
var
  k: longint;
begin
  write(title:14, ' [');
  for k := 1 to 16 do
    write(b[k]);
  writeln(']');
end;

procedure reset_buffer;
const
  letters: string[16] = 'abcdefghijklmnop';
var
  k: longint;
begin
  for k := 1 to 16 do
    buf[k] := letters[k];
end;

begin
  reset_buffer;
  show('start', buf);

  Move(buf[1], buf[4], 10);
  show('right by 3', buf);

  reset_buffer;
  Move(buf[4], buf[1], 10);
  show('left by 3', buf);

  reset_buffer;
  Move(buf[1], buf[2], 15);
  show('right by 1', buf);

  reset_buffer;
  Move(buf[2], buf[1], 15);
  show('left by 1', buf);

  reset_buffer;
  Move(buf[3], buf[3], 5);
  show('onto itself', buf);

  saved := buf;
  Move(buf[1], buf[9], 0);
  Move(buf[1], buf[9], -4);
  show('count 0 and -4', buf);
  writeln('unchanged: ', CompareByte(saved, buf, SizeOf(buf)) = 0);

  { Opening a gap for a word, then closing it again. }
  len := 10;
  Move(buf[5], buf[9], len - 4);
  buf[5] := 'W';
  buf[6] := 'O';
  buf[7] := 'R';
  buf[8] := 'D';
  show('gap filled', buf);
  Move(buf[9], buf[5], len - 4);
  show('gap closed', buf);

  writeln('longints:');
  for i := 0 to 7 do
    nums[i] := (i + 1) * 111;
  Move(nums[0], copy[0], SizeOf(nums));
  Move(nums[0], nums[2], 6 * SizeOf(longint));
  for i := 0 to 7 do
    write(nums[i]:5);
  writeln;
  for i := 0 to 7 do
    write(copy[i]:5);
  writeln;

  writeln('bytes into words:');
  for i := 0 to 3 do
    words[i] := 0;
  buf[1] := #1;
  buf[2] := #2;
  buf[3] := #255;
  buf[4] := #0;
  Move(buf[1], words[1], 4);
  for i := 0 to 3 do
    write(words[i]:7);
  writeln;
end.
