// A CORBA interface that a class implements through a property read by a
// static or a virtual method: as, is and GetInterfaceByStr reach the
// interface the getter answers (the descendant's override for the virtual
// one); a getter answering nil leaves the interface out, and as then ends
// the program with runtime error 219.
// RUN: rm -rf %t && mkdir -p %t/run %t/as
// RUN: %zek -FE%t/run -FU%t/run -o%t/run.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: %wasi-run %t/run.wasm | FileCheck %s --match-full-lines
// RUN: %zek -dFAILED_AS -FE%t/as -FU%t/as -o%t/as.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty
// RUN: sh -c '%wasi-run %t/as.wasm 2>%t/as.err; echo "exit code $?"' \
// RUN:   | FileCheck %s --check-prefix=FAILEDAS --match-full-lines
// RUN: FileCheck %s --check-prefix=ERR219 --match-full-lines < %t/as.err
// COMPILE-NOT: Error
// CHECK:      static as 5
// CHECK-NEXT: static by name TRUE 5
// CHECK-NEXT: virtual as 6
// CHECK-NEXT: virtual by name TRUE 6
// CHECK-NEXT: override as 7 is TRUE
// CHECK-NEXT: none by name FALSE
// FAILEDAS: exit code 219
// ERR219: Runtime error 219
{$mode objzek}{$interfaces corba}
program intf_delegated_corba;

type
  IPlug = interface
    ['plug.v1']
    function Id: Integer;
  end;
  ISocket = interface
    ['socket.v1']
    function Id: Integer;
  end;

  TPlug = class(IPlug, ISocket)
    FId: Integer;
    constructor Create(id: Integer);
    function Id: Integer;
  end;

  THost = class(IPlug, ISocket)
    FPlug: TPlug;
    FSocket: TPlug;
    function GetPlug: IPlug;
    function GetSocket: ISocket; virtual;
    property Plug: IPlug read GetPlug implements IPlug;
    property Socket: ISocket read GetSocket implements ISocket;
  end;

  TTestHost = class(THost)
    function GetSocket: ISocket; override;
  end;

constructor TPlug.Create(id: Integer); begin FId := id; end;
function TPlug.Id: Integer; begin Result := FId; end;
function THost.GetPlug: IPlug; begin Result := FPlug; end;
function THost.GetSocket: ISocket; begin Result := FSocket; end;
function TTestHost.GetSocket: ISocket; begin Result := TPlug.Create(7); end;

var
  h: THost;
  o: TObject;
  p: IPlug;
  s: ISocket;
begin
  h := THost.Create;
  h.FPlug := TPlug.Create(5);
  h.FSocket := TPlug.Create(6);
  o := h;
  p := o as IPlug;
  writeln('static as ', p.Id);
  p := nil;
  writeln('static by name ', o.GetInterfaceByStr('plug.v1', p), ' ', p.Id);
  s := o as ISocket;
  writeln('virtual as ', s.Id);
  s := nil;
  writeln('virtual by name ', o.GetInterfaceByStr('socket.v1', s), ' ', s.Id);
  o := TTestHost.Create;
  writeln('override as ', (o as ISocket).Id, ' is ', o is ISocket);
  h.FPlug := nil;
  o := h;
  writeln('none by name ', o.GetInterfaceByStr('plug.v1', p));
{$ifdef FAILED_AS}
  p := o as IPlug;
{$endif}
end.
