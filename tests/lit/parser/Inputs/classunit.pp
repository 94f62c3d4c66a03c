// A class with a field, a virtual method, a constructor and a destructor,
// implemented in the same unit (class-create-free.test).
{$mode objzek}
unit classunit;
interface
type
  TA = class(TObject)
  private
    FX: Integer;
  public
    constructor Create;
    destructor Destroy; override;
    procedure M; virtual;
  end;
implementation
constructor TA.Create;
begin
  FX := 1;
end;
destructor TA.Destroy;
begin
  FX := 0;
end;
procedure TA.M;
begin
  FX := FX + 1;
end;
end.
