{$mode objzek}
{$M+}
program thunkuser;
uses thunkunit;
type
  { The unit's hidden class comes back from its unit file. }
  TMine = class(_t_hidden0IFoo)
  end;
  { A child of the unit's interface derives its hidden class from the
    parent's, found through the interface. }
  IChild = interface(IFoo)
    procedure C;
  end;
var
  m: TMine;
begin
  m := nil;
end.
