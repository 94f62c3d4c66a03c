unit reference_unit;
{$mode objzek}

interface

type
  TF = procedure; WasmFuncRef;

var
  unit_ref: WasmExternRef;
  unit_fn: TF;
  unit_counter: LongInt section 'WebAssembly.Global';

const
  unit_null: WasmExternRef = nil;

function unit_get: WasmExternRef;
procedure unit_set(x: WasmExternRef);

implementation

var
  hidden: WasmExternRef;

function unit_get: WasmExternRef;
begin
  result := hidden;
end;

procedure unit_set(x: WasmExternRef);
begin
  hidden := x;
  Inc(unit_counter);
end;

initialization
  hidden := unit_null;
end.
