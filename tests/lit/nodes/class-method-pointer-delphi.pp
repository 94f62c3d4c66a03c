// In Delphi mode a class method named without @ where a method pointer is
// expected (assignment, argument) becomes a method pointer whose Self is
// the class: through an instance, a class, a class reference, and Self
// inside a method; a static class method fits a plain routine type.
// RUN: rm -rf %t && mkdir -p %t
// RUN: sh %S/Inputs/each-configuration.sh "%zek" "%wasi-run" %s %t | FileCheck %s --match-full-lines
// RUN: sh -c '%zek -O- -FE%t -o%t/none.wasm %s > %t/none.txt && %wasi-run %t/none.wasm; echo "exit code $?"' | FileCheck %s --match-full-lines
// CHECK:      via instance: TD
// CHECK-NEXT: via class: TC
// CHECK-NEXT: via class reference: TD
// CHECK-NEXT: virtual via instance: TD.Virt TD
// CHECK-NEXT: virtual via class: TD.Virt TD
// CHECK-NEXT: static: static
// CHECK-NEXT: in method: TD / TD.Virt TD
// CHECK-NEXT: in class method: TD / TD.Virt TD
// CHECK-NEXT: arg: TD
// CHECK-NEXT: arg: TC
// CHECK-NEXT: exit code 0
{$mode delphi}
program classmethodpointerdelphi;
type
  TC = class
    class function Cls: string;
    class function Virt: string; virtual;
    class function Stat: string; static;
    function ViaMethod: string;
    class function ViaClassMethod: string;
  end;
  TD = class(TC)
    class function Virt: string; override;
  end;
  TCC = class of TC;
  TSM = function: string of object;
  TPlain = function: string;
class function TC.Cls: string; begin Result := ClassName; end;
class function TC.Virt: string; begin Result := 'TC.Virt ' + ClassName; end;
class function TD.Virt: string; begin Result := 'TD.Virt ' + ClassName; end;
class function TC.Stat: string; begin Result := 'static'; end;
function TC.ViaMethod: string; var m: TSM; begin m := Cls; Result := m(); m := Virt; Result := Result + ' / ' + m(); end;
class function TC.ViaClassMethod: string; var m: TSM; begin m := Cls; Result := m(); m := Virt; Result := Result + ' / ' + m(); end;
procedure Show(m: TSM); begin writeln('arg: ', m()); end;
var o: TC; cr: TCC; m: TSM; p: TPlain;
begin
  o := TD.Create;
  m := o.Cls; writeln('via instance: ', m());
  m := TC.Cls; writeln('via class: ', m());
  cr := TD; m := cr.Cls; writeln('via class reference: ', m());
  m := o.Virt; writeln('virtual via instance: ', m());
  m := TD.Virt; writeln('virtual via class: ', m());
  p := TC.Stat; writeln('static: ', p());
  writeln('in method: ', o.ViaMethod);
  writeln('in class method: ', TD.ViaClassMethod);
  Show(o.Cls);
  Show(TC.Cls);
end.
