{$mode objzek}
{$modeswitch nonlocalgoto}
{$goto on}
{ A goto out of routines runs what the frames it leaves must run: their
  finally parts and the finalisation of their managed locals (strings,
  dynamic arrays, interfaces); an on-clause for another class lets it
  pass.  The routine of the label keeps its own locals. }
program gotoframes;

type
  TTracked = class(TInterfacedObject)
    name: AnsiString;
    constructor Create(const n: AnsiString);
    destructor Destroy; override;
  end;

  EOther = class(TObject)
  end;

constructor TTracked.Create(const n: AnsiString);
begin
  name := n;
  writeln('make ', n);
end;

destructor TTracked.Destroy;
begin
  writeln('free ', name);
  inherited Destroy;
end;

procedure outer;
label
  10;
var
  keep: IUnknown;
  mine: AnsiString;

  procedure bail;
  begin
    writeln('bail');
    goto 10;
  end;

  procedure inner(depth: Integer);
  var
    s: AnsiString;
    a: array of Integer;
    t: IUnknown;
  begin
    Str(depth, s);
    s := 'level ' + s;
    SetLength(a, depth + 1);
    t := TTracked.Create(s);
    try
      try
        if depth = 0 then
          bail
        else
          inner(depth - 1);
      except
        on E: EOther do
          writeln('wrong handler');
      end;
    finally
      writeln('finally ', depth, ' ', s, ' ', Length(a));
    end;
  end;

begin
  keep := TTracked.Create('outer');
  mine := 'kept';
  inner(2);
  writeln('not reached');
10:
  writeln('at 10 ', mine);
end;

begin
  outer;
  outer;
  writeln('end');
end.
