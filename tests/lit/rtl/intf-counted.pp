// Interfaces implemented by TInterfacedObject descendants: calls through
// an interface, the reference count following assignments, parameters and
// scopes, the instance destroyed when its last reference goes (also at the
// end of the program; the temporary of a function's result keeps its
// reference until its routine ends), is and as between interfaces, from a class to an
// interface and from an interface to a class, QueryInterface and
// GetInterface, an interface taken of the instance inside its constructor,
// and a loop of instances that leaves the memory as it was.  An as to an
// interface the object lacks ends the program with runtime error 219.
// RUN: rm -rf %t && mkdir -p %t/run %t/as
// RUN: %zek -Xe -FE%t/run -FU%t/run -o%t/run.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: sh -c '%wasi-run %t/run.wasm; echo "exit code $?"' | FileCheck %s --match-full-lines
//
// RUN: %zek -Xe -dFAILED_AS -FE%t/as -FU%t/as -o%t/as.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty
// RUN: sh -c '%wasi-run %t/as.wasm 2>%t/as.err; echo "exit code $?"' \
// RUN:   | FileCheck %s --check-prefix=FAILEDAS --match-full-lines
// RUN: FileCheck %s --check-prefix=ERR219 --match-full-lines < %t/as.err
{$mode objzek}
program intf_counted;

type
  IGreeter = interface
    ['{6A0D3C10-0001-4E55-9A11-000000000001}']
    function Greet(const who: AnsiString): AnsiString;
  end;

  ICounter = interface
    ['{6A0D3C10-0002-4E55-9A11-000000000002}']
    procedure Bump;
    function Count: LongInt;
  end;

  IMissing = interface
    ['{6A0D3C10-0003-4E55-9A11-000000000003}']
    procedure Nothing;
  end;

  TGreeter = class(TInterfacedObject, IGreeter, ICounter)
  private
    FTag: AnsiString;
    FCount: LongInt;
  public
    constructor Create(const tag: AnsiString);
    destructor Destroy; override;
    function Greet(const who: AnsiString): AnsiString;
    procedure Bump;
    function Count: LongInt;
  end;

  TLoud = class(TGreeter)
  end;

var
  quiet: Boolean;

constructor TGreeter.Create(const tag: AnsiString);
var
  self_ref: IGreeter;
begin
  inherited Create;
  FTag := tag;
  { An interface of the instance taken and given up in its constructor
    does not free it. }
  self_ref := Self;
  self_ref := nil;
end;

destructor TGreeter.Destroy;
begin
  if not quiet then
    WriteLn('destroy ', FTag);
  inherited Destroy;
end;

function TGreeter.Greet(const who: AnsiString): AnsiString;
begin
  Greet := FTag + ' greets ' + who;
end;

procedure TGreeter.Bump;
begin
  FCount := FCount + 1;
end;

function TGreeter.Count: LongInt;
begin
  Count := FCount;
end;

procedure use_greeter(g: IGreeter);
begin
  WriteLn(g.Greet('param'), ' ', (g as TGreeter).RefCount);
end;

function make(const tag: AnsiString): IGreeter;
begin
  make := TGreeter.Create(tag);
end;

{ The references the conversions below take, also those of the
  temporaries of their results, are all given back when the routine ends. }
procedure conversions(g: IGreeter);
var
  c: ICounter;
  u: IUnknown;
  obj: TGreeter;
  p: Pointer;
begin
  obj := g as TGreeter;
  c := g as ICounter;
  c.Bump;
  c.Bump;
  WriteLn('bumped ', c.Count);
  WriteLn('is: ', g is ICounter, ' ', g is IMissing, ' ', g is TGreeter, ' ', g is TLoud);
  WriteLn('class is: ', obj is IGreeter, ' ', obj is IMissing);
  WriteLn('query: ', g.QueryInterface(IMissing, p) <> 0, ' ', p = nil);
  c := nil;
  WriteLn('get: ', obj.GetInterface(ICounter, c), ' ', c.Count);
  u := obj as IUnknown;
  WriteLn('unknown: ', u <> nil);
end;

procedure scoped;
var
  g: IGreeter;
begin
  g := make('scoped');
  WriteLn(g.Greet('scope'));
end;

procedure replacing;
var
  g: IGreeter;
begin
  g := TLoud.Create('loud') as IGreeter;
  WriteLn(g.Greet('all'), ' ', (g as TObject).ClassName);
  g := make('replacing');
  WriteLn('replaced');
  g := g;
  WriteLn(g.Greet('self'));
end;

procedure many;
var
  g: IGreeter;
  c: ICounter;
begin
  g := make('loop');
  c := g as ICounter;
  c.Bump;
end;

var
  g, g2: IGreeter;
  obj: TGreeter;
  i, pages: LongInt;
  global_one: IGreeter;
begin
  g := TGreeter.Create('first');
  WriteLn(g.Greet('you'));
  obj := g as TGreeter;
  WriteLn('count ', obj.RefCount);
  g2 := g;
  WriteLn('count ', obj.RefCount);
  use_greeter(g);
  WriteLn('count ', obj.RefCount);
  conversions(g);
  WriteLn('count ', obj.RefCount);
  g2 := nil;
  WriteLn('before the last reference');
  g := nil;
  WriteLn('after the last reference');
  scoped;
  WriteLn('after the scope');
  replacing;
  WriteLn('after replacing');
  quiet := True;
  pages := 0;
  for i := 1 to 20000 do
  begin
    if i = 2 then
      pages := zek_wasm32_memory_size;
    many;
  end;
  WriteLn('memory kept: ', zek_wasm32_memory_size = pages);
  quiet := False;
  global_one := make('global');
{$ifdef FAILED_AS}
  WriteLn('before the failed as');
  (global_one as IMissing).Nothing;
  WriteLn('not reached');
{$endif}
  WriteLn('end of the program');
end.

// COMPILE-NOT: not implemented

// CHECK:      first greets you
// CHECK-NEXT: count 1
// CHECK-NEXT: count 2
// CHECK-NEXT: first greets param 3
// CHECK-NEXT: count 2
// CHECK-NEXT: bumped 2
// CHECK-NEXT: is: TRUE FALSE TRUE FALSE
// CHECK-NEXT: class is: TRUE FALSE
// CHECK-NEXT: query: TRUE TRUE
// CHECK-NEXT: get: TRUE 2
// CHECK-NEXT: unknown: TRUE
// CHECK-NEXT: count 2
// CHECK-NEXT: before the last reference
// CHECK-NEXT: destroy first
// CHECK-NEXT: after the last reference
// CHECK-NEXT: scoped greets scope
// CHECK-NEXT: destroy scoped
// CHECK-NEXT: after the scope
// CHECK-NEXT: loud greets all TLoud
// CHECK-NEXT: replaced
// CHECK-NEXT: replacing greets self
// CHECK-NEXT: destroy loud
// CHECK-NEXT: destroy replacing
// CHECK-NEXT: after replacing
// CHECK-NEXT: memory kept: TRUE
// CHECK-NEXT: end of the program
// CHECK-NEXT: destroy global
// CHECK-NEXT: exit code 0

// FAILEDAS:      before the failed as
// FAILEDAS-NEXT: exit code 219
// ERR219: Runtime error 219
