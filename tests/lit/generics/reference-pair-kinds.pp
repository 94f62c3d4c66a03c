// Delphi mode: a generic and a type of the same name, in both orders, for
// every kind a generic may have (class, record, interface, array, routine
// type, object, function reference) paired with a function reference, and
// a generic function reference paired with every kind of plain type.  Each
// pair is declared, its plain name used as a variable's type and as a type
// argument of TArray, and its specialisation used.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -FE%t -o%t/p.wasm %s | FileCheck %s --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: %wasi-run %t/p.wasm | FileCheck %s --check-prefix=OUT --match-full-lines
// OUT:      T01 p 7 1
// OUT-NEXT: T02 p 7 1
// OUT-NEXT: T03 p 1 1
// OUT-NEXT: T04 p 1 1
// OUT-NEXT: T05 p FALSE 1
// OUT-NEXT: T06 p FALSE 1
// OUT-NEXT: T07 p 3 1
// OUT-NEXT: T08 p 3 1
// OUT-NEXT: T09 p t4 1
// OUT-NEXT: T10 p t4 1
// OUT-NEXT: T11 p 9 1
// OUT-NEXT: T12 p 9 1
// OUT-NEXT: T13 11 r6 1
// OUT-NEXT: T14 11 r6 1
// OUT-NEXT: T15 8 r6 1
// OUT-NEXT: T16 8 r6 1
// OUT-NEXT: T17 FALSE r6 1
// OUT-NEXT: T18 FALSE r6 1
// OUT-NEXT: T19 2 r6 1
// OUT-NEXT: T20 2 r6 1
// OUT-NEXT: T21 hello r6 1
// OUT-NEXT: T22 hello r6 1
// OUT-NEXT: T23 12 r6 1
// OUT-NEXT: T24 12 r6 1
// OUT-NEXT: T25 p r6 1
// OUT-NEXT: T26 p r6 1
program pair_kinds;
{$mode delphi}
type
  // T01<T> class, T01 reference: generic first
  T01<T> = class v: T; end;
  T01 = reference to procedure;
  // T02<T> class, T02 reference: plain first
  T02 = reference to procedure;
  T02<T> = class v: T; end;
  // T03<T> record, T03 reference: generic first
  T03<T> = record v: T; end;
  T03 = reference to procedure;
  // T04<T> record, T04 reference: plain first
  T04 = reference to procedure;
  T04<T> = record v: T; end;
  // T05<T> interface, T05 reference: generic first
  T05<T> = interface function Get: T; end;
  T05 = reference to procedure;
  // T06<T> interface, T06 reference: plain first
  T06 = reference to procedure;
  T06<T> = interface function Get: T; end;
  // T07<T> array, T07 reference: generic first
  T07<T> = array of T;
  T07 = reference to procedure;
  // T08<T> array, T08 reference: plain first
  T08 = reference to procedure;
  T08<T> = array of T;
  // T09<T> procvar, T09 reference: generic first
  T09<T> = procedure(x: T);
  T09 = reference to procedure;
  // T10<T> procvar, T10 reference: plain first
  T10 = reference to procedure;
  T10<T> = procedure(x: T);
  // T11<T> object, T11 reference: generic first
  T11<T> = object v: T; end;
  T11 = reference to procedure;
  // T12<T> object, T12 reference: plain first
  T12 = reference to procedure;
  T12<T> = object v: T; end;
  // T13<T> reference, T13 class: generic first
  T13<T> = reference to procedure(const x: T);
  T13 = class w: Int64; end;
  // T14<T> reference, T14 class: plain first
  T14 = class w: Int64; end;
  T14<T> = reference to procedure(const x: T);
  // T15<T> reference, T15 record: generic first
  T15<T> = reference to procedure(const x: T);
  T15 = record w: Int64; end;
  // T16<T> reference, T16 record: plain first
  T16 = record w: Int64; end;
  T16<T> = reference to procedure(const x: T);
  // T17<T> reference, T17 interface: generic first
  T17<T> = reference to procedure(const x: T);
  T17 = interface procedure Put; end;
  // T18<T> reference, T18 interface: plain first
  T18 = interface procedure Put; end;
  T18<T> = reference to procedure(const x: T);
  // T19<T> reference, T19 array: generic first
  T19<T> = reference to procedure(const x: T);
  T19 = array of Word;
  // T20<T> reference, T20 array: plain first
  T20 = array of Word;
  T20<T> = reference to procedure(const x: T);
  // T21<T> reference, T21 procvar: generic first
  T21<T> = reference to procedure(const x: T);
  T21 = procedure;
  // T22<T> reference, T22 procvar: plain first
  T22 = procedure;
  T22<T> = reference to procedure(const x: T);
  // T23<T> reference, T23 object: generic first
  T23<T> = reference to procedure(const x: T);
  T23 = object w: Int64; end;
  // T24<T> reference, T24 object: plain first
  T24 = object w: Int64; end;
  T24<T> = reference to procedure(const x: T);
  // T25<T> reference, T25 reference: generic first
  T25<T> = reference to procedure(const x: T);
  T25 = reference to procedure;
  // T26<T> reference, T26 reference: plain first
  T26 = reference to procedure;
  T26<T> = reference to procedure(const x: T);

procedure Hello;
begin
  write(' hello');
end;

procedure TakeByte(x: Byte);
begin
  write(' t', x);
end;

procedure UseT01;
var
  a: T01;
  b: T01<Byte>;
  c: TArray<T01>;
begin
  write('T01');
  a := procedure begin write(' p'); end; a();
  b := T01<Byte>.Create; b.v := 7; write(' ', b.v); b.Free;
  SetLength(c, 1);
  writeln(' ', Length(c));
end;

procedure UseT02;
var
  a: T02;
  b: T02<Byte>;
  c: TArray<T02>;
begin
  write('T02');
  a := procedure begin write(' p'); end; a();
  b := T02<Byte>.Create; b.v := 7; write(' ', b.v); b.Free;
  SetLength(c, 1);
  writeln(' ', Length(c));
end;

procedure UseT03;
var
  a: T03;
  b: T03<Byte>;
  c: TArray<T03>;
begin
  write('T03');
  a := procedure begin write(' p'); end; a();
  b.v := 1; write(' ', SizeOf(b));
  SetLength(c, 1);
  writeln(' ', Length(c));
end;

procedure UseT04;
var
  a: T04;
  b: T04<Byte>;
  c: TArray<T04>;
begin
  write('T04');
  a := procedure begin write(' p'); end; a();
  b.v := 1; write(' ', SizeOf(b));
  SetLength(c, 1);
  writeln(' ', Length(c));
end;

procedure UseT05;
var
  a: T05;
  b: T05<Byte>;
  c: TArray<T05>;
begin
  write('T05');
  a := procedure begin write(' p'); end; a();
  b := nil; write(' ', Assigned(b));
  SetLength(c, 1);
  writeln(' ', Length(c));
end;

procedure UseT06;
var
  a: T06;
  b: T06<Byte>;
  c: TArray<T06>;
begin
  write('T06');
  a := procedure begin write(' p'); end; a();
  b := nil; write(' ', Assigned(b));
  SetLength(c, 1);
  writeln(' ', Length(c));
end;

procedure UseT07;
var
  a: T07;
  b: T07<Byte>;
  c: TArray<T07>;
begin
  write('T07');
  a := procedure begin write(' p'); end; a();
  SetLength(b, 3); write(' ', Length(b));
  SetLength(c, 1);
  writeln(' ', Length(c));
end;

procedure UseT08;
var
  a: T08;
  b: T08<Byte>;
  c: TArray<T08>;
begin
  write('T08');
  a := procedure begin write(' p'); end; a();
  SetLength(b, 3); write(' ', Length(b));
  SetLength(c, 1);
  writeln(' ', Length(c));
end;

procedure UseT09;
var
  a: T09;
  b: T09<Byte>;
  c: TArray<T09>;
begin
  write('T09');
  a := procedure begin write(' p'); end; a();
  b := TakeByte; b(4);
  SetLength(c, 1);
  writeln(' ', Length(c));
end;

procedure UseT10;
var
  a: T10;
  b: T10<Byte>;
  c: TArray<T10>;
begin
  write('T10');
  a := procedure begin write(' p'); end; a();
  b := TakeByte; b(4);
  SetLength(c, 1);
  writeln(' ', Length(c));
end;

procedure UseT11;
var
  a: T11;
  b: T11<Byte>;
  c: TArray<T11>;
begin
  write('T11');
  a := procedure begin write(' p'); end; a();
  b.v := 9; write(' ', b.v);
  SetLength(c, 1);
  writeln(' ', Length(c));
end;

procedure UseT12;
var
  a: T12;
  b: T12<Byte>;
  c: TArray<T12>;
begin
  write('T12');
  a := procedure begin write(' p'); end; a();
  b.v := 9; write(' ', b.v);
  SetLength(c, 1);
  writeln(' ', Length(c));
end;

procedure UseT13;
var
  a: T13;
  b: T13<Byte>;
  c: TArray<T13>;
begin
  write('T13');
  a := T13.Create; a.w := 11; write(' ', a.w); a.Free;
  b := procedure(const x: Byte) begin write(' r', x); end; b(6);
  SetLength(c, 1);
  writeln(' ', Length(c));
end;

procedure UseT14;
var
  a: T14;
  b: T14<Byte>;
  c: TArray<T14>;
begin
  write('T14');
  a := T14.Create; a.w := 11; write(' ', a.w); a.Free;
  b := procedure(const x: Byte) begin write(' r', x); end; b(6);
  SetLength(c, 1);
  writeln(' ', Length(c));
end;

procedure UseT15;
var
  a: T15;
  b: T15<Byte>;
  c: TArray<T15>;
begin
  write('T15');
  a.w := 2; write(' ', SizeOf(a));
  b := procedure(const x: Byte) begin write(' r', x); end; b(6);
  SetLength(c, 1);
  writeln(' ', Length(c));
end;

procedure UseT16;
var
  a: T16;
  b: T16<Byte>;
  c: TArray<T16>;
begin
  write('T16');
  a.w := 2; write(' ', SizeOf(a));
  b := procedure(const x: Byte) begin write(' r', x); end; b(6);
  SetLength(c, 1);
  writeln(' ', Length(c));
end;

procedure UseT17;
var
  a: T17;
  b: T17<Byte>;
  c: TArray<T17>;
begin
  write('T17');
  a := nil; write(' ', Assigned(a));
  b := procedure(const x: Byte) begin write(' r', x); end; b(6);
  SetLength(c, 1);
  writeln(' ', Length(c));
end;

procedure UseT18;
var
  a: T18;
  b: T18<Byte>;
  c: TArray<T18>;
begin
  write('T18');
  a := nil; write(' ', Assigned(a));
  b := procedure(const x: Byte) begin write(' r', x); end; b(6);
  SetLength(c, 1);
  writeln(' ', Length(c));
end;

procedure UseT19;
var
  a: T19;
  b: T19<Byte>;
  c: TArray<T19>;
begin
  write('T19');
  SetLength(a, 2); write(' ', Length(a));
  b := procedure(const x: Byte) begin write(' r', x); end; b(6);
  SetLength(c, 1);
  writeln(' ', Length(c));
end;

procedure UseT20;
var
  a: T20;
  b: T20<Byte>;
  c: TArray<T20>;
begin
  write('T20');
  SetLength(a, 2); write(' ', Length(a));
  b := procedure(const x: Byte) begin write(' r', x); end; b(6);
  SetLength(c, 1);
  writeln(' ', Length(c));
end;

procedure UseT21;
var
  a: T21;
  b: T21<Byte>;
  c: TArray<T21>;
begin
  write('T21');
  a := Hello; a();
  b := procedure(const x: Byte) begin write(' r', x); end; b(6);
  SetLength(c, 1);
  writeln(' ', Length(c));
end;

procedure UseT22;
var
  a: T22;
  b: T22<Byte>;
  c: TArray<T22>;
begin
  write('T22');
  a := Hello; a();
  b := procedure(const x: Byte) begin write(' r', x); end; b(6);
  SetLength(c, 1);
  writeln(' ', Length(c));
end;

procedure UseT23;
var
  a: T23;
  b: T23<Byte>;
  c: TArray<T23>;
begin
  write('T23');
  a.w := 12; write(' ', a.w);
  b := procedure(const x: Byte) begin write(' r', x); end; b(6);
  SetLength(c, 1);
  writeln(' ', Length(c));
end;

procedure UseT24;
var
  a: T24;
  b: T24<Byte>;
  c: TArray<T24>;
begin
  write('T24');
  a.w := 12; write(' ', a.w);
  b := procedure(const x: Byte) begin write(' r', x); end; b(6);
  SetLength(c, 1);
  writeln(' ', Length(c));
end;

procedure UseT25;
var
  a: T25;
  b: T25<Byte>;
  c: TArray<T25>;
begin
  write('T25');
  a := procedure begin write(' p'); end; a();
  b := procedure(const x: Byte) begin write(' r', x); end; b(6);
  SetLength(c, 1);
  writeln(' ', Length(c));
end;

procedure UseT26;
var
  a: T26;
  b: T26<Byte>;
  c: TArray<T26>;
begin
  write('T26');
  a := procedure begin write(' p'); end; a();
  b := procedure(const x: Byte) begin write(' r', x); end; b(6);
  SetLength(c, 1);
  writeln(' ', Length(c));
end;

begin
  UseT01;
  UseT02;
  UseT03;
  UseT04;
  UseT05;
  UseT06;
  UseT07;
  UseT08;
  UseT09;
  UseT10;
  UseT11;
  UseT12;
  UseT13;
  UseT14;
  UseT15;
  UseT16;
  UseT17;
  UseT18;
  UseT19;
  UseT20;
  UseT21;
  UseT22;
  UseT23;
  UseT24;
  UseT25;
  UseT26;
end.
