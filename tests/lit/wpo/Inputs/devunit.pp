unit devunit;
{$mode objzek}

interface

type
  TA = class
    procedure m; virtual;
    procedure n; virtual;
  end;
  TB = class(TA)
    procedure m; override;
  end;

function make_b: TA;

implementation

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

function make_b: TA;
begin
  result := TB.Create;
end;

end.
