// A class method taken as a method pointer carries its class as Self: the
// class of the instance it is taken through, the class named, the class a
// class reference holds, Self's class inside a method; a virtual class
// method is found through that class; a static class method has no Self.
// RUN: rm -rf %t && mkdir -p %t
// RUN: sh %S/Inputs/each-configuration.sh "%zek" "%wasi-run" %s %t | FileCheck %s --match-full-lines
// RUN: sh -c '%zek -O- -FE%t -o%t/none.wasm %s > %t/none.txt && %wasi-run %t/none.wasm; echo "exit code $?"' | FileCheck %s --match-full-lines
// CHECK:      via instance: TC (is TC)
// CHECK-NEXT: via class: TC (is TC)
// CHECK-NEXT: via subclass instance: TD
// CHECK-NEXT: via class reference: TD
// CHECK-NEXT: virtual via class reference: TD.Virt TD
// CHECK-NEXT: virtual via instance: TD.Virt TD
// CHECK-NEXT: virtual via class: TD.Virt TD
// CHECK-NEXT: data is class: TRUE
// CHECK-NEXT: static: static
// CHECK-NEXT: static via instance: static
// CHECK-NEXT: in method: TD / TD.Virt TD
// CHECK-NEXT: in class method: TD / TD.Virt TD
// CHECK-NEXT: exit code 0
{$mode objzek}
program classmethodpointerself;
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
class function TC.Cls: string; begin Result := ClassName; if Self = TC then Result := Result + ' (is TC)'; end;
class function TC.Virt: string; begin Result := 'TC.Virt ' + ClassName; end;
class function TD.Virt: string; begin Result := 'TD.Virt ' + ClassName; end;
class function TC.Stat: string; begin Result := 'static'; end;
function TC.ViaMethod: string; var m: TSM; begin m := @Cls; Result := m(); m := @Virt; Result := Result + ' / ' + m(); end;
class function TC.ViaClassMethod: string; var m: TSM; begin m := @Cls; Result := m(); m := @Virt; Result := Result + ' / ' + m(); end;
var o: TC; d: TD; cr: TCC; m: TSM; p: TPlain;
begin
  o := TC.Create; d := TD.Create;
  m := @o.Cls; writeln('via instance: ', m());
  m := @TC.Cls; writeln('via class: ', m());
  m := @d.Cls; writeln('via subclass instance: ', m());
  cr := TD; m := @cr.Cls; writeln('via class reference: ', m());
  m := @cr.Virt; writeln('virtual via class reference: ', m());
  o.Free; o := TD.Create;
  m := @o.Virt; writeln('virtual via instance: ', m());
  m := @TD.Virt; writeln('virtual via class: ', m());
  writeln('data is class: ', TMethod(m).Data = Pointer(TD));
  p := @TC.Stat; writeln('static: ', p());
  p := @o.Stat; writeln('static via instance: ', p());
  writeln('in method: ', d.ViaMethod);
  writeln('in class method: ', TD.ViaClassMethod);
end.
