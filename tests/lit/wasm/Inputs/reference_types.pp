program reference_types;
{$mode objzek}{$modeswitch anonymousfunctions}{$modeswitch functionreferences}

uses reference_unit;

type
  E = class end;
  TPass = function(x: WasmExternRef): WasmExternRef;
  TMeth = function(x: WasmExternRef): WasmExternRef of object;
  IHolder = interface ['{6A1C3F52-0D4E-4C07-9C1B-2D3E4F5A6B7C}']
    function Give(x: WasmExternRef): WasmExternRef;
  end;
  THolder = class(TInterfacedObject, IHolder)
    function Give(x: WasmExternRef): WasmExternRef; virtual;
  end;
  generic TBox<T> = class
    function Pass(x: T): T;
  end;
  TProc = reference to procedure;

function host_object: WasmExternRef; external 'env' name 'host_object';
function host_same(a, b: WasmExternRef): Boolean; external 'env' name 'host_same';
function host_start: TF; external 'env' name 'host_start';
function host_is_start(f: TF): Boolean; external 'env' name 'host_is_start';

threadvar
  per_thread: WasmExternRef;

var
  g: WasmExternRef;
  gf: TF;
  counter: LongInt section 'WebAssembly.Global';
  wide: Int64 section 'WebAssembly.Global';
  ratio: Double section 'WebAssembly.Global';
  loop: LongInt section 'webassembly.global';
  alias: LongInt absolute counter;

const
  cnull: WasmExternRef = nil;

function pass(x: WasmExternRef): WasmExternRef;
begin
  result := x;
end;

function pass_const(const x: WasmExternRef): WasmExternRef;
begin
  exit(x);
end;

function pass_inline(x: WasmExternRef): WasmExternRef; inline;
var
  t: WasmExternRef;
begin
  t := x;
  result := t;
end;

function THolder.Give(x: WasmExternRef): WasmExternRef;
begin
  result := x;
end;

function TBox.Pass(x: T): T;
var
  l: T;
begin
  l := x;
  result := l;
end;

generic function Id<T>(x: T): T;
begin
  result := x;
end;

function default_result: WasmExternRef;
begin
end;

function raises(x: WasmExternRef): WasmExternRef;
begin
  if x <> nil then raise E.Create;
  result := x;
end;

procedure nested_own;
  procedure inner;
  var
    own: WasmExternRef;
  begin
    own := host_object;
    writeln('nested ', own <> nil);
  end;
begin
  inner;
end;

procedure tests;
var
  w, n: WasmExternRef;
  same: WasmExternRef absolute w;
  f: TF;
  pv: TPass;
  m: TMeth;
  h: THolder;
  i: IHolder;
  b: specialize TBox<WasmExternRef>;
  anon: TProc;
begin
  w := host_object;
  n := nil;
  writeln('null tests ', w = nil, ' ', w <> nil, ' ', nil = w, ' ', nil <> w, ' ', Assigned(w),
          ' ', n = nil, ' ', Assigned(n));
  writeln('through routines ', host_same(pass(w), w), ' ', host_same(pass_const(w), w), ' ',
          host_same(pass_inline(w), w), ' ', pass(n) = nil);
  pv := @pass;
  h := THolder.Create;
  m := @h.Give;
  i := h;
  writeln('through routine values ', host_same(pv(w), w), ' ', host_same(m(w), w), ' ',
          host_same(i.Give(w), w));
  b := specialize TBox<WasmExternRef>.Create;
  writeln('generics ', host_same(b.Pass(w), w), ' ', host_same(specialize Id<WasmExternRef>(w), w));
  b.Free;
  writeln('defaults ', default_result = nil, ' ', Default(WasmExternRef) = nil, ' ', cnull = nil);
  g := w;
  unit_ref := w;
  unit_set(w);
  writeln('globals ', host_same(g, w), ' ', host_same(unit_ref, w), ' ', host_same(unit_get, w),
          ' ', unit_null = nil);
  per_thread := w;
  writeln('thread variable ', host_same(per_thread, w));
  writeln('absolute ', host_same(same, w));
  nested_own;
  anon := procedure
          var
            own: WasmExternRef;
          begin
            own := host_object;
            writeln('anonymous ', own <> nil);
          end;
  anon();
  f := host_start;
  gf := f;
  unit_fn := gf;
  writeln('funcref ', f <> nil, ' ', Assigned(f), ' ', host_is_start(f), ' ',
          host_is_start(unit_fn), ' ', nil = gf);
  f := nil;
  writeln('funcref nil ', f = nil, ' ', Assigned(f), ' ', Default(TF) = nil);
  try
    try
      raises(w);
    finally
      writeln('finally ', host_same(w, w));
    end;
  except
    on E do writeln('except ', w <> nil);
  end;
  counter := 40;
  Inc(counter);
  Inc(counter, 2);
  Dec(counter);
  wide := counter;
  wide := wide * 1000000000;
  ratio := counter / 4;
  for loop := 1 to 3 do counter := counter + loop;
  writeln('sections ', counter, ' ', alias, ' ', wide, ' ', ratio:0:2, ' ', unit_counter);
end;

begin
  tests;
end.
