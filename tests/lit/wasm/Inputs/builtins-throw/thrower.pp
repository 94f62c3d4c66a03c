unit thrower;
interface
procedure fail;
implementation
procedure fail;
begin
  zek_wasm32_throw_zekexception;
end;
end.
