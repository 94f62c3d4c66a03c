{ zek-exit-code: 217 }
{$mode objzek}
{ An exception that no handler takes: the finally parts on the way out
  still run, innermost first, and handlers for other classes let it pass;
  then the program ends with run-time error 217 and writes nothing more. }
program objzek_unhandled_exception;

type
  EFirst = class
  end;

  ESecond = class
  private
    FDepth: integer;
  public
    constructor Create(depth: integer);
    property Depth: integer read FDepth;
  end;

constructor ESecond.Create(depth: integer);
begin
  inherited Create;
  FDepth := depth;
end;

procedure Dive(depth: integer);
begin
  try
    if depth = 3 then
    begin
      writeln('raising at depth ', depth);
      raise ESecond.Create(depth);
    end;
    Dive(depth + 1);
    writeln('never reached at depth ', depth);
  finally
    writeln('leaving depth ', depth);
  end;
end;

procedure Guarded;
begin
  try
    Dive(1);
  except
    on E: EFirst do
      writeln('EFirst handler: not this one');
  end;
  writeln('never reached after the handler');
end;

begin
  writeln('start');
  try
    raise EFirst.Create;
  except
    on E: EFirst do
      writeln('a handled one first');
  end;
  try
    Guarded;
  finally
    writeln('outermost finally');
  end;
  writeln('never reached at the end');
end.
