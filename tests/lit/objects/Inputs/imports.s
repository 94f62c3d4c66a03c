# Undefined functions from "env", from module m and under import name hh;
# global, local and weak definitions; a data table of function addresses.
.functype f () -> ()
.functype g () -> ()
.functype h () -> ()
.functype helper () -> ()
.functype maybe () -> ()
.import_module g, m
.import_name h, hh
.text
.globl run
.type run,@function
run:
.functype run () -> ()
  call f
  call g
  call h
  call helper
  call maybe
  end_function
.type helper,@function
helper:
.functype helper () -> ()
  end_function
.weak maybe
.type maybe,@function
maybe:
.functype maybe () -> ()
  end_function
.section .data.table,"",@
.globl table
table:
.int32 run
.int32 helper
.size table, 8
