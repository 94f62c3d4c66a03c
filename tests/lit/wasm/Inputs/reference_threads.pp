program reference_threads;

threadvar
  per_thread: WasmExternRef;

var
  shared_ref: WasmExternRef;
  counter: LongInt section 'WebAssembly.Global';

begin
  per_thread := nil;
  shared_ref := per_thread;
  counter := 2;
  Inc(counter);
  writeln(per_thread = nil, ' ', shared_ref = nil, ' ', counter);
end.
