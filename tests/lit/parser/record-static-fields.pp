// A class variable of an advanced record lives in a hidden global of the
// program named by the lower-case path of its records and its key: reads
// and writes through the type, through a variable and inside a nested
// record all load that global.
// RUN: rm -rf %t && mkdir -p %t && cp %s %t/sf.pp
// RUN: sh -c 'cd %t && %zek -n -Fu%rtl -vp sf.pp; echo "exit code $?"' | FileCheck %s --check-prefix=OUT --implicit-check-not=Error
// OUT: exit code 0
// RUN: FileCheck %s --input-file=%t/tree.log
{$mode objzek}{$modeswitch advancedrecords}
program sf;
type
  TRec = record
    a: LongInt;
    class var x: LongInt;
  type
    TInner = record
      class var y: Word;
    end;
  end;
var
  r: TRec;
  i: LongInt;
begin
  // CHECK: (assignn
  // CHECK: symbol = $_static_trec_X
  TRec.x := 3;
  // CHECK: (assignn
  // CHECK: symbol = $_static_trec_X
  // CHECK: symbol = $_static_trec_X
  r.x := TRec.x + 1;
  // CHECK: (assignn
  // CHECK: symbol = $_static_trec_tinner_Y
  TRec.TInner.y := 2;
  // CHECK: (assignn
  // CHECK: symbol = i
  // CHECK: symbol = $_static_trec_tinner_Y
  i := TRec.TInner.y;
end.
