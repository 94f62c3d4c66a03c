{$mode objzek}
{ Price lines in cents, formatting and the discount scale. }
unit shopprices;

interface

type
  TPriceLine = record
    name: string;
    count: integer;
    cents: longint;
  end;

function MakeLine(const name: string; count: integer; cents: longint): TPriceLine;
function LineTotal(const line: TPriceLine): longint;
function FormatCents(c: longint): string;
function DiscountPercent(total: longint): integer;
function ApplyDiscount(total: longint): longint;

implementation

uses
  shoplog;

function MakeLine(const name: string; count: integer; cents: longint): TPriceLine;
begin
  Result.name := name;
  Result.count := count;
  Result.cents := cents;
end;

function LineTotal(const line: TPriceLine): longint;
begin
  Result := line.count * line.cents;
end;

function FormatCents(c: longint): string;
var
  whole, frac: string;
begin
  str(c div 100, whole);
  str(c mod 100, frac);
  if length(frac) < 2 then
    frac := '0' + frac;
  Result := whole + '.' + frac;
end;

function DiscountPercent(total: longint): integer;
begin
  if total >= 5000 then
    Result := 10
  else if total >= 2000 then
    Result := 5
  else
    Result := 0;
end;

function ApplyDiscount(total: longint): longint;
begin
  Result := total - total * DiscountPercent(total) div 100;
end;

initialization
  Log('price list loaded');

finalization
  Log('price list released');
end.
