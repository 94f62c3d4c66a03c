unit generic_dummy_plain;
{$mode objzek}
interface
type
  TThing = class
    function Describe: string;
  end;
implementation
function TThing.Describe: string;
begin
  Result := 'plain thing';
end;
end.
