// Class methods see Self, the class they were called on
// (class-method-self.test).
{$mode objzek}
program classmethods;
type
  TA = class
    class function Make: TA;
    class function Size: SizeInt;
  end;
  TB = class(TA)
  end;
class function TA.Make: TA;
begin
  Make := Create;
end;
class function TA.Size: SizeInt;
begin
  Size := Self.InstanceSize + InstanceSize;
end;
var
  a: TA;
  c: TClass;
  s: SizeInt;
begin
  a := TB.Make;
  s := a.Size;
  c := a.ClassType;
  s := c.InstanceSize;
end.
