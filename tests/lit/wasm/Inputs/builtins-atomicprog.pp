{ An atomic built-in in a program compiled against the runtime library,
  without threads. }
program atomicprog;
var
  v: LongWord;
begin
  v := zek_wasm32_i32_atomic_rmw_add(@v, 3);
end.
