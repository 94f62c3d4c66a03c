{ progen seed=952 safe=1 known=1 }
{ an anonymous function made inside a with statement on a local record wrote through the with reference it never captured }
{$mode delphi}{$H+}
program progen;

{$PUSH}{$R-}{$Q-}
type
  EProgen = class(TObject)
    Code: Int64;
    constructor Create(c: Int64);
  end;
  TWRec5 = record
    N: LongInt;
  end;
  TWProc5 = reference to procedure;

var
  cs: Int64;
  gSink: Int64;

constructor EProgen.Create(c: Int64);
begin
  Code := c;
end;

procedure Mix(v: Int64);
begin
  cs := (cs xor v) * 1099511628211;
end;

procedure MixU(v: QWord);
begin
  cs := (cs xor Int64(v)) * 1099511628211;
end;

function Side(n: Int64; b: Boolean): Boolean;
begin
  Mix(n);
  Result := b;
end;

function OpI(v: Int64): Int64;
begin
  gSink := v;
  Result := gSink;
end;

function IntToStrP(v: Int64): string;
begin
  Str(v, Result);
end;

{$POP}{$R+}{$Q+}

procedure Test5;
var
  r: TWRec5;
  p: TWProc5;
begin
  cs := 0;
  r.N := 43;
  with r do
    p := procedure begin N := N + 41 end;
  p();
  writeln('V30 ', r.N); {=84}
  writeln('T5 ', cs);
end;

begin
  Test5;
end.
