{ The thread-local-storage built-ins in a program compiled against the
  runtime library, without threads. }
program tlsprog;
begin
  writeln(zek_wasm32_tls_size);
end.
