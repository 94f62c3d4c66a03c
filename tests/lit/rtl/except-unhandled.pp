// An exception that no handler takes ends the program with runtime error
// 217: the line on the standard error, the finally parts it passes and the
// finalisation of the units initialised so far run, and 217 is the exit
// code.  Raised in the main program, in a unit's initialisation (that unit
// is not finalised) and in a unit's finalisation; in the default
// (branchful) mode and with the runtime library of the legacy mode.
// RUN: rm -rf %t && mkdir -p %t
//
// RUN: mkdir -p %t/main && %zek -Xe -dRAISE_MAIN -Fu%S/Inputs -FE%t/main -FU%t/main -o%t/main.wasm %s \
// RUN:   | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: sh -c '%wasi-run %t/main.wasm 2>%t/main.err; echo "exit code $?"' \
// RUN:   | FileCheck %s --check-prefix=MAIN --match-full-lines
// RUN: FileCheck %s --check-prefix=ERR --match-full-lines < %t/main.err
//
// RUN: mkdir -p %t/init && %zek -Xe -dRAISE_INIT -Fu%S/Inputs -FE%t/init -FU%t/init -o%t/init.wasm %s \
// RUN:   | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: sh -c '%wasi-run %t/init.wasm 2>%t/init.err; echo "exit code $?"' \
// RUN:   | FileCheck %s --check-prefix=INIT --match-full-lines
// RUN: FileCheck %s --check-prefix=ERR --match-full-lines < %t/init.err
//
// RUN: mkdir -p %t/final && %zek -Xe -dRAISE_FINAL -Fu%S/Inputs -FE%t/final -FU%t/final -o%t/final.wasm %s \
// RUN:   | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: sh -c '%wasi-run %t/final.wasm 2>%t/final.err; echo "exit code $?"' \
// RUN:   | FileCheck %s --check-prefix=FINAL --match-full-lines
// RUN: FileCheck %s --check-prefix=ERR --match-full-lines < %t/final.err
//
// The legacy mode: the exception leaves the main routine as a thrown tag,
// which the start-up code catches.
// RUN: mkdir -p %t/lmain && %zek -Xe -n -Fu%rtl-legacy -CTLEGACYEXCEPTIONS -dRAISE_MAIN -Fu%S/Inputs -FE%t/lmain -FU%t/lmain -o%t/lmain.wasm %s \
// RUN:   | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: sh -c '%wasi-run %t/lmain.wasm 2>%t/lmain.err; echo "exit code $?"' \
// RUN:   | FileCheck %s --check-prefix=MAIN --match-full-lines
// RUN: FileCheck %s --check-prefix=ERR --match-full-lines < %t/lmain.err
//
// RUN: mkdir -p %t/linit && %zek -Xe -n -Fu%rtl-legacy -CTLEGACYEXCEPTIONS -dRAISE_INIT -Fu%S/Inputs -FE%t/linit -FU%t/linit -o%t/linit.wasm %s \
// RUN:   | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: sh -c '%wasi-run %t/linit.wasm 2>%t/linit.err; echo "exit code $?"' \
// RUN:   | FileCheck %s --check-prefix=INIT --match-full-lines
// RUN: FileCheck %s --check-prefix=ERR --match-full-lines < %t/linit.err
//
// RUN: mkdir -p %t/lfinal && %zek -Xe -n -Fu%rtl-legacy -CTLEGACYEXCEPTIONS -dRAISE_FINAL -Fu%S/Inputs -FE%t/lfinal -FU%t/lfinal -o%t/lfinal.wasm %s \
// RUN:   | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: sh -c '%wasi-run %t/lfinal.wasm 2>%t/lfinal.err; echo "exit code $?"' \
// RUN:   | FileCheck %s --check-prefix=FINAL --match-full-lines
// RUN: FileCheck %s --check-prefix=ERR --match-full-lines < %t/lfinal.err
{$mode objzek}
program except_unhandled;

uses except_unit;

procedure deeper;
begin
  raise_fake;
  WriteLn('deeper: not reached');
end;

begin
  WriteLn('main');
{$ifdef RAISE_MAIN}
  try
    deeper;
    WriteLn('main: not reached');
  finally
    WriteLn('finally');
  end;
{$endif}
  WriteLn('main done');
end.

// COMPILE-NOT: not implemented

// MAIN:      unit initializing
// MAIN-NEXT: main
// MAIN-NEXT: finally
// MAIN-NEXT: unit finalizing
// MAIN-NEXT: exit code 217

// INIT:      unit initializing
// INIT-NEXT: exit code 217

// FINAL:      unit initializing
// FINAL-NEXT: main
// FINAL-NEXT: main done
// FINAL-NEXT: unit finalizing
// FINAL-NEXT: exit code 217

// ERR:     Runtime error 217
// ERR-NOT: Runtime error
