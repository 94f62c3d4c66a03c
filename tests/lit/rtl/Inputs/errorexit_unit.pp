unit errorexit_unit;

interface

var
  FailInFinalization: boolean;

implementation

finalization
  writeln('finalized, exit code ', ExitCode);
  if FailInFinalization then
  begin
    FailInFinalization := false;
    RunError(201);
  end;
end.
