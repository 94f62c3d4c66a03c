program clash;
var
  a: longint; public name 'foo';
  b: WasmExternRef; public name 'foo';
begin
end.
