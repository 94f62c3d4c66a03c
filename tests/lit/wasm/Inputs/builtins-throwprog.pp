{ The throw built-in in a program compiled against the runtime library,
  in neither native exception mode. }
program throwprog;
begin
  writeln('before');
  zek_wasm32_throw_zekexception;
end.
