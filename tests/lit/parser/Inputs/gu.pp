unit gu;
{$mode objzek}
interface
type
  generic TList<T> = class
    item: T;
    procedure Put(x: T);
    function Get: T;
  end;
implementation
procedure TList.Put(x: T);
begin
  item := x;
end;
function TList.Get: T;
begin
  Result := item;
end;
end.
