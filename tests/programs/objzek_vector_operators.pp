{$mode objzek}
{ Two-dimensional vectors with overloaded operators: a particle under
  gravity bouncing on the ground, stepped with a fixed time step. }
program objzek_vector_operators;

type
  TVec = record
    x, y: double;
  end;

operator + (const a, b: TVec): TVec;
begin
  Result.x := a.x + b.x;
  Result.y := a.y + b.y;
end;

operator - (const a, b: TVec): TVec;
begin
  Result.x := a.x - b.x;
  Result.y := a.y - b.y;
end;

operator * (const a: TVec; k: double): TVec;
begin
  Result.x := a.x * k;
  Result.y := a.y * k;
end;

operator * (const a, b: TVec): double;
begin
  Result := a.x * b.x + a.y * b.y;
end;

operator - (const a: TVec): TVec;
begin
  Result.x := -a.x;
  Result.y := -a.y;
end;

operator = (const a, b: TVec): boolean;
begin
  Result := (a.x = b.x) and (a.y = b.y);
end;

function Vec(x, y: double): TVec;
begin
  Result.x := x;
  Result.y := y;
end;

function Len(const v: TVec): double;
begin
  Result := sqrt(v * v);
end;

function Show(const v: TVec): string;
var
  sx, sy: string;
begin
  str(v.x: 0: 2, sx);
  str(v.y: 0: 2, sy);
  Result := '(' + sx + ', ' + sy + ')';
end;

const
  Dt = 0.05;

var
  pos, vel, gravity: TVec;
  step, bounces: integer;
  highest: double;

begin
  writeln(Show(Vec(1, 2) + Vec(3, 4)), ' ', Show(Vec(1, 2) - Vec(3, 4)),
    ' ', Show(-Vec(1, 2)), ' ', (Vec(1, 2) * Vec(3, 4)): 0: 1);
  writeln('length of (3, 4): ', Len(Vec(3, 4)): 0: 3);
  writeln('equal: ', Vec(1, 1) = Vec(1, 1), ' ', Vec(1, 1) = Vec(1, 2));
  pos := Vec(0, 10);
  vel := Vec(2, 0);
  gravity := Vec(0, -9.81);
  bounces := 0;
  highest := 0;
  for step := 1 to 200 do
  begin
    vel := vel + gravity * Dt;
    pos := pos + vel * Dt;
    if pos.y < 0 then
    begin
      pos.y := -pos.y;
      vel.y := -vel.y * 0.8;
      inc(bounces);
    end;
    if (bounces > 0) and (pos.y > highest) then
      highest := pos.y;
    if step mod 40 = 0 then
      writeln('t=', step * Dt: 0: 2, ' pos ', Show(pos), ' speed ', Len(vel): 0: 2);
  end;
  writeln('bounces: ', bounces);
  writeln('highest after first bounce above 5: ', highest > 5);
end.
