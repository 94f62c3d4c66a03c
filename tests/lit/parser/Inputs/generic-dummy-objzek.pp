program generic_dummy_objzek;
{$mode objzek}
uses generic_dummy_plain;
type
  // The generic's plain name is the unit's class wherever no type
  // arguments follow, except inside the generic itself.
  generic TThing<T> = class
    v: T;
    const Size = SizeOf(TThing);
    function Describe: string;
  end;
  TByteThing = specialize TThing<Byte>;
function TThing.Describe: string;
begin
  Result := 'generic ' + TThing.ClassName;
end;
var
  t: generic_dummy_plain.TThing;
  g: TByteThing;
begin
  t := TThing.Create;
  writeln(t.Describe, ' ', TThing.ClassName);
  g := TByteThing.Create;
  writeln(g.Describe);
end.
