{$mode tp}
{ Shapes kept in variant records selected by a tag field, filled and read
  through with statements: with on an array element and its nested record
  at once, with on a pointer's target, and a variant record that overlays
  a long integer with its words and bytes. }
program tp_variant_with;

type
  ShapeKind = (Circle, Rect, Triangle, Dot);
  Point = record
    X, Y: Integer;
  end;
  Shape = record
    Name: string[12];
    Origin: Point;
    case Kind: ShapeKind of
      Circle: (Radius: Integer);
      Rect: (Width, Height: Integer);
      Triangle: (A, B, C: Integer);
      Dot: ();
  end;
  PShape = ^Shape;
  Overlay = record
    case Integer of
      0: (L: LongInt);
      1: (Lo, Hi: Word);
      2: (Bytes: array[0..3] of Byte);
  end;

const
  KindName: array[ShapeKind] of string[9] = ('circle', 'rectangle', 'triangle', 'dot');

var
  Shapes: array[1..5] of Shape;
  Count, I: Integer;
  P: PShape;
  Total: Real;
  O: Overlay;
  MinX, MinY, MaxX, MaxY: Integer;

procedure Start(const N: string; AX, AY: Integer; K: ShapeKind);
begin
  Inc(Count);
  with Shapes[Count], Origin do
  begin
    Name := N;
    X := AX;
    Y := AY;
    Kind := K;
  end;
end;

procedure AddCircle(const N: string; AX, AY, R: Integer);
begin
  Start(N, AX, AY, Circle);
  Shapes[Count].Radius := R;
end;

procedure AddRect(const N: string; AX, AY, W, H: Integer);
begin
  Start(N, AX, AY, Rect);
  with Shapes[Count] do
  begin
    Width := W;
    Height := H;
  end;
end;

procedure AddTriangle(const N: string; AX, AY, SA, SB, SC: Integer);
begin
  Start(N, AX, AY, Triangle);
  with Shapes[Count] do
  begin
    A := SA;
    B := SB;
    C := SC;
  end;
end;

function Area(var S: Shape): Real;
var
  P: Real;
begin
  with S do
    case Kind of
      Circle: Area := Pi * Radius * Radius;
      Rect: Area := Width * Height;
      Triangle:
        begin
          P := (A + B + C) / 2;
          Area := Sqrt(P * (P - A) * (P - B) * (P - C));
        end;
    else
      Area := 0;
    end;
end;

function Perimeter(var S: Shape): Real;
begin
  with S do
    case Kind of
      Circle: Perimeter := 2 * Pi * Radius;
      Rect: Perimeter := 2 * (Width + Height);
      Triangle: Perimeter := A + B + C;
      Dot: Perimeter := 0;
    end;
end;

procedure MoveAll(DX, DY: Integer);
var
  J: Integer;
begin
  for J := 1 to Count do
    with Shapes[J].Origin do
    begin
      X := X + DX;
      Y := Y + DY;
    end;
end;

begin
  Count := 0;
  AddCircle('wheel', 0, 0, 3);
  AddRect('door', 2, 0, 4, 7);
  AddTriangle('roof', 2, 7, 3, 4, 5);
  Start('nail', 5, 5, Dot);
  AddCircle('window', 4, 4, 1);

  Total := 0;
  for I := 1 to Count do
    with Shapes[I], Origin do
    begin
      WriteLn(Name:8, ' ', KindName[Kind]:9, ' at (', X, ',', Y, ') area ',
              Area(Shapes[I]):8:2, ' perimeter ', Perimeter(Shapes[I]):7:2);
      Total := Total + Area(Shapes[I]);
    end;
  WriteLn('total area ', Total:0:2);

  New(P);
  P^ := Shapes[2];
  with P^ do
  begin
    Width := Width * 2;
    Name := 'wide door';
  end;
  WriteLn(P^.Name, ' ', Area(P^):0:2, ' vs ', Area(Shapes[2]):0:2);
  P^.Name := 'a very long name here';
  WriteLn('[', P^.Name, '] ', Length(P^.Name));
  Dispose(P);

  MoveAll(1, -1);
  with Shapes[1].Origin do
  begin
    MinX := X;
    MaxX := X;
    MinY := Y;
    MaxY := Y;
  end;
  for I := 2 to Count do
    with Shapes[I].Origin do
    begin
      if X < MinX then MinX := X;
      if X > MaxX then MaxX := X;
      if Y < MinY then MinY := Y;
      if Y > MaxY then MaxY := Y;
    end;
  WriteLn('box (', MinX, ',', MinY, ')-(', MaxX, ',', MaxY, ')');

  O.L := $12345678;
  with O do
    WriteLn(Lo, ' ', Hi, ' ', Bytes[0], ' ', Bytes[3]);
  O.Hi := 1;
  WriteLn(O.L);
  O.Bytes[3] := $80;
  WriteLn(O.L < 0, ' ', O.Hi);
end.
