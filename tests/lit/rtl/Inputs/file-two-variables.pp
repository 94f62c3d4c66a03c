program twovars;
var
  f1, f2: file of LongInt;
  u: file;
  c: file of Char;
  t1, t2: Text;
  big: array[0..4999] of LongInt;
  i, v, w: LongInt;
  ch: Char;
  line: string;

{ f1 writes n records to two.dat, f2 opens it too. }
procedure fresh(n: LongInt);
var
  k: LongInt;
begin
  Assign(f1, 'two.dat');
  Rewrite(f1);
  for k := 0 to n - 1 do
    Write(f1, k);
  Assign(f2, 'two.dat');
  Reset(f2);
end;

function record_at(n: LongInt): LongInt;
var
  r: LongInt;
begin
  Reset(f1);
  Seek(f1, n);
  Read(f1, r);
  Close(f1);
  record_at := r;
end;

begin
  { The later write wins, whichever variable goes out first. }
  fresh(1);
  Seek(f1, 0); v := 1; Write(f1, v);
  Seek(f2, 0); v := 2; Write(f2, v);
  Close(f2); Close(f1);
  writeln('later write, f2 closed first: ', record_at(0));
  fresh(1);
  Seek(f1, 0); v := 1; Write(f1, v);
  Seek(f2, 0); v := 2; Write(f2, v);
  Close(f1); Close(f2);
  writeln('later write, f1 closed first: ', record_at(0));
  fresh(1);
  Seek(f1, 0); v := 1; Write(f1, v);
  Seek(f2, 0); v := 2; Write(f2, v);
  Seek(f1, 0); v := 3; Write(f1, v);
  Close(f2); Close(f1);
  writeln('three writes: ', record_at(0));

  { Untyped BlockWrite, small and large, between typed writes. }
  fresh(4);
  Seek(f1, 1); v := 11; Write(f1, v);
  Assign(u, 'two.dat'); Reset(u, 4);
  Seek(u, 1); v := 22; BlockWrite(u, v, 1);
  Seek(f2, 2); v := 33; Write(f2, v);
  Seek(u, 2); v := 44; BlockWrite(u, v, 1);
  Close(u); Close(f2); Close(f1);
  writeln('block writes: ', record_at(1), ' ', record_at(2));
  fresh(10);
  for i := 0 to High(big) do
    big[i] := 2;
  Seek(f1, 0); v := 1; Write(f1, v);
  Reset(u, 4);
  BlockWrite(u, big, Length(big));
  Seek(f2, 1); v := 3; Write(f2, v);
  Close(u); Close(f1); Close(f2);
  writeln('large write: ', record_at(0), ' ', record_at(1), ' ', record_at(2));

  { A variable reads what the other wrote, also over what it had read,
    and sees the file grow. }
  fresh(10);
  Seek(f1, 0); Read(f1, v);
  Seek(f2, 0); w := 99; Write(f2, w);
  Seek(f1, 0); Read(f1, v);
  writeln('read over: ', v);
  Seek(f1, 10);
  Seek(f2, 10);
  for i := 1 to 5 do
    Write(f2, i * 100);
  write('grown: ', FileSize(f1), ' ', FilePos(f1), ' ', Eof(f1));
  Read(f1, v);
  writeln(' ', v);
  Close(f2); Close(f1);

  { Truncate and Rewrite through the other variable. }
  fresh(100);
  Seek(f2, 30); Truncate(f2);
  writeln('truncated: ', FileSize(f1), ' ', FilePos(f1), ' ', Eof(f1), ' ', FileSize(f2));
  Rewrite(f2);
  for i := 1 to 3 do
    Write(f2, 7);
  writeln('rewritten: ', FileSize(f1));
  Seek(f1, 0); Read(f1, v);
  writeln('rewritten, read: ', v);
  Close(f2); Close(f1);
  Assign(f1, 'two.dat'); Rewrite(f1);
  for i := 0 to 49 do
    Write(f1, i);
  Assign(f2, 'two.dat'); Reset(f2);
  Seek(f2, 20); Truncate(f2);
  writeln('cut after unwritten records: ', FileSize(f1), ' ', FileSize(f2));
  Close(f1); Close(f2);

  { A text file and a file of Char on one file. }
  Assign(t1, 'two.txt'); Rewrite(t1);
  Write(t1, 'abcdef');
  Assign(c, 'two.txt'); Reset(c);
  Seek(c, 1); ch := 'X'; Write(c, ch);
  Write(t1, 'gh');
  Seek(c, 7); ch := 'Y'; Write(c, ch);
  Close(t1); Close(c);
  Reset(t1); ReadLn(t1, line); Close(t1);
  writeln('text and chars: ', line);
  Assign(c, 'two.txt'); Rewrite(c);
  for ch := 'p' to 's' do
    Write(c, ch);
  Assign(t2, 'two.txt'); Append(t2);
  WriteLn(t2, 'tail');
  Seek(c, 0); ch := 'P'; Write(c, ch);
  Close(t2); Close(c);
  Reset(t1); ReadLn(t1, line); Close(t1);
  writeln('chars, then appended: ', line);
  { Two text files, the second appending: the first writes on at its own
    position. }
  Rewrite(t1);
  WriteLn(t1, 'a');
  Append(t2);
  WriteLn(t2, 'b');
  WriteLn(t1, 'c');
  Close(t1); Close(t2);
end.
