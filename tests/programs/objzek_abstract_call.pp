{ zek-exit-code: 211 }
{$mode objzek}
{ A class hierarchy in which one descendant leaves an abstract method
  without a body: the objects that override it work, and the first call
  that reaches the abstract method ends the program with run-time error
  211 after the output before it. }
program objzek_abstract_call;

type
  TInstrument = class
  public
    function Name: string; virtual; abstract;
    function Notes: integer; virtual; abstract;
    procedure Play;
  end;

  TFlute = class(TInstrument)
  public
    function Name: string; override;
    function Notes: integer; override;
  end;

  TDrum = class(TInstrument)
  public
    function Name: string; override;
  end;

procedure TInstrument.Play;
var
  n: integer;
begin
  writeln(Name, ' plays');
  n := Notes;
  writeln(Name, ' has ', n, ' notes');
end;

function TFlute.Name: string;
begin
  Result := 'flute';
end;

function TFlute.Notes: integer;
begin
  Result := 37;
end;

function TDrum.Name: string;
begin
  Result := 'drum';
end;

var
  band: array[1..3] of TInstrument;
  i: integer;

begin
  band[1] := TFlute.Create;
  band[2] := TDrum.Create;
  band[3] := TFlute.Create;
  for i := 1 to 3 do
    band[i].Play;
  writeln('never reached');
end.
