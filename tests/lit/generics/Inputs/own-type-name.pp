program owntypename;
{$mode delphi}
type
  TBox<T> = class
    procedure Show(c: T);
    procedure Rotate(var a, b: T; c: T);
    class procedure Swap(var a, b: T);
  end;

procedure TBox<T>.Show(c: T);
var t: T;
begin
  t := c;
  writeln(t);
end;

procedure TBox<T>.Rotate(var a, b: T; c: T);
var t: T;
begin
  t := a;
  a := c;
  b := t;
end;

class procedure TBox<T>.Swap(var a, b: T);
var t: T;
begin
  t := a;
  a := b;
  b := t;
end;

procedure Local;
var integer: Integer;
begin
  integer := 41;
  Inc(integer);
  writeln(integer);
end;

var
  b: TBox<Integer>;
  s: TBox<string>;
  x, y: Integer;
  p, q: string;
  word: Word;
begin
  b := TBox<Integer>.Create;
  b.Show(3);
  x := 1;
  y := 2;
  b.Rotate(x, y, 7);
  writeln(x, ' ', y);
  TBox<Integer>.Swap(x, y);
  writeln(x, ' ', y);
  s := TBox<string>.Create;
  p := 'left';
  q := 'right';
  TBox<string>.Swap(p, q);
  s.Show(p + '/' + q);
  Local;
  word := 65535;
  writeln(word);
end.
