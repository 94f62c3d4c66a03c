program devirt;
{$mode objzek}

type
  TA = class
    procedure m; virtual;
    procedure n; virtual;
  end;
  TB = class(TA)
    procedure m; override;
  end;

procedure TA.m;
begin
  writeln('TA.m');
end;

procedure TA.n;
begin
  writeln('TA.n');
end;

procedure TB.m;
begin
  writeln('TB.m');
end;

var
  a: TA;
begin
  a := TB.Create;
  a.m;
  a.Free;
  writeln('done');
end.
