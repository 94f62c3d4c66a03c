{$mode delphi}
{ The queue of deferred drawing steps, and a few steps made while the unit
  starts and ends, each inside a with statement. }
unit Canvas.Queue;

interface

type
  TStep = reference to procedure;
  TMeasure = reference to function: Integer;

procedure Enqueue(const step: TStep);
procedure RunQueue;
function QueuedSteps: Integer;

var
  StartupArea: Integer;

implementation

type
  TSize = record
    W, H: Integer;
  end;
  TBrush = class
    Width: Integer;
    function Doubled: Integer;
  end;

var
  steps: array of TStep;
  measure: TMeasure;

function TBrush.Doubled: Integer;
begin
  Result := Width * 2;
end;

function DefaultSize: TSize;
begin
  Result.W := 16;
  Result.H := 9;
end;

procedure Enqueue(const step: TStep);
begin
  SetLength(steps, Length(steps) + 1);
  steps[High(steps)] := step;
end;

procedure RunQueue;
var
  i: Integer;
begin
  for i := 0 to High(steps) do
    steps[i]();
  steps := nil;
end;

function QueuedSteps: Integer;
begin
  Result := Length(steps);
end;

initialization
  with DefaultSize do
    measure := function: Integer
      begin
        Result := W * H;
      end;
  StartupArea := measure();
  with TBrush.Create do
  begin
    Width := 3;
    Enqueue(procedure
      begin
        writeln('startup brush ', Doubled);
        Free;
      end);
  end;
finalization
  with DefaultSize do
    measure := function: Integer
      begin
        Result := W + H;
      end;
  writeln('closing perimeter ', 2 * measure());
end.
