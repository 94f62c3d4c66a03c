{$mode delphi}{$H+}{$codepage utf8}
{ A small ledger kept by closures made inside closures in the main block:
  amounts in Currency (products of large values stay exact), flags kept
  as ByteBool, labels joined from strings of two code pages, and a few
  constants folded the way the run time computes them. }
program delphi_ledger_closures;

type
  TLatin = type AnsiString(28591);
  TAdder = reference to procedure(const amount: Currency);
  TReport = reference to function: string;
  TMaker = reference to function(const name: string): TAdder;

var
  total: Currency;
  count: Integer;
  maker: TMaker;
  food, rent: TAdder;
  report: TReport;
  flags: array[0..3] of ByteBool;
  i: Integer;
  c, d: Currency;
  l: TLatin;
  a, joined: AnsiString;

function FlagByte(b: ByteBool): Integer;
begin
  Result := Byte(b);
end;

function Bits(const f: array of ByteBool): Integer;
var
  k: Integer;
begin
  Result := 0;
  for k := 0 to High(f) do
    Result := Result * 256 + Byte(f[k]);
end;

begin
  total := 0;
  count := 0;
  { The outer closure captures total and count; the adders it makes
    capture its own parameter as well. }
  maker := function(const name: string): TAdder
    var
      own: Currency;
    begin
      own := 0;
      Result := procedure(const amount: Currency)
        begin
          own := own + amount;
          total := total + amount;
          Inc(count);
          WriteLn(name, ': ', own:0:2, ' (total ', total:0:2, ')');
        end;
    end;
  food := maker('food');
  rent := maker('rent');
  food(12.5);
  rent(700);
  food(7.25);
  rent(700);
  food(0.0001);
  report := function: string
    var
      s: string;
    begin
      Str(count, s);
      Result := 'entries ' + s;
    end;
  WriteLn(report());
  WriteLn('total: ', total:0:4);

  { Products whose scaled intermediate leaves 64 bits stay exact. }
  c := 1000000000;
  d := 1000;
  WriteLn('product: ', c * d:0:4);
  c := 123456.789;
  d := 4567.8912;
  WriteLn('product: ', c * d:0:4);
  c := -98765.4321;
  d := 3.5;
  WriteLn('product: ', c * d:0:4);

  { ByteBool flags: a true value is 255 as a byte. }
  for i := 0 to 3 do
    flags[i] := Odd(i);
  Write('flags:');
  for i := 0 to 3 do
    Write(' ', FlagByte(flags[i]));
  WriteLn;
  WriteLn('bits: ', Bits(flags));
  WriteLn('plus one: ', Byte(flags[1]) + 1);

  { Swap of constants folds as the run time swaps. }
  WriteLn('swap: ', Swap(SmallInt(-2)), ' ', Swap(LongInt(-2)), ' ', Swap(Word($1234)));

  { Labels of two code pages joined into UTF-8. }
  l := 'café';
  a := 'menu ';
  joined := a + l;
  WriteLn(joined, ' ', Length(joined), ' ', Length(l));
  Insert(l, a, 1);
  WriteLn(a, ' ', Length(a));
end.
