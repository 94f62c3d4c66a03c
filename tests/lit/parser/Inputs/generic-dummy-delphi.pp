program generic_dummy_delphi;
{$mode delphi}
uses generic_dummy_plain;
type
  TThing<T> = class
    v: T;
    function Describe: string;
  end;
function TThing<T>.Describe: string;
begin
  Result := 'generic ' + TThing<T>.ClassName;
end;
var
  t: generic_dummy_plain.TThing;
  g: TThing<Byte>;
begin
  t := TThing.Create;
  writeln(t.Describe, ' ', TThing.ClassName);
  g := TThing<Byte>.Create;
  writeln(g.Describe);
end.
