{$mode objzek}
{$M+}
unit thunkunit;
interface
type
  IFoo = interface
    procedure A(a: Integer; const b: array of Byte);
    function F(x: Byte): LongInt;
  end;
implementation
{$note implementation part reached}
type
  IHidden = interface(IFoo)
    procedure Z;
  end;
end.
