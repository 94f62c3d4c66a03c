unit wasm_globals_unit;

interface

var
  shared: LongInt section 'WebAssembly.Global';

implementation

var
  own: Double section 'webassembly.global';
  plain: Int64;

begin
  plain := 1
end.
