unit tlsuser;
interface
function tls_end: Pointer;
implementation
function tls_end: Pointer;
begin
  if zek_wasm32_tls_align > 0 then
    tls_end := zek_wasm32_tls_base + zek_wasm32_tls_size
  else
    tls_end := nil;
end;
end.
