/*
 * Sets up and tears down the objects that symbol handling shares through global variables. Setting
 * up deletes a leftover error symbol and type, makes a new linked pair and puts the initial macro
 * table at the bottom of a new macro stack. Tearing down gives these up and sets their pointers to
 * nil, so that a repeated call finds nothing to free.
 */
#include "symbols/symglobals.h"

#include "symbols/symbase.h"
#include "symbols/symdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

TSymtable* system_unit_symtable = nullptr;
int64_t system_unit_loads = 0;
tsym* error_symbol = nullptr;
tdef* error_type = nullptr;
TSymtable* initial_macro_symtable = nullptr;

void create_symtable_globals() {
  symtable_stack = nullptr;
  system_unit_symtable = nullptr;
  // A compile stopped before its clean-up may have left the last ones.
  if (error_symbol != nullptr) {
    error_symbol->owner = nullptr;
    delete error_symbol;
  }
  if (error_type != nullptr) {
    error_type->owner = nullptr;
    delete error_type;
  }
  error_symbol = new terrorsym();
  // Falls back to a plain definition of kind errordef while the class-reference variable cerrordef
  // is still nil.
  error_type = cerrordef != nullptr ? static_cast<tdef*>(cerrordef->create(ctor_def_create{}))
                                    : new tdef(errordef);
  error_type->type_symbol = error_symbol;
  if (initial_macro_symtable == nullptr) initial_macro_symtable = new tmacrosymtable(false);
  macro_symtable_stack = new TSymtablestack();
  macro_symtable_stack->push(initial_macro_symtable);
  duplicate_counter = 0;
}

void free_symtable_globals() {
  if (error_symbol != nullptr) {
    error_symbol->owner = nullptr;
    delete error_symbol;
    error_symbol = nullptr;
  }
  if (error_type != nullptr) {
    error_type->owner = nullptr;
    delete error_type;
    error_type = nullptr;
  }
  if (initial_macro_symtable != nullptr) {
    initial_macro_symtable->release();
    initial_macro_symtable = nullptr;
  }
  delete macro_symtable_stack;
  macro_symtable_stack = nullptr;
  system_unit_symtable = nullptr;
}
