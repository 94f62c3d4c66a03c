/*
 * Copies a set of global class pointers on construction and writes them back on destruction,
 * through one tsavedglobal member per variable. The guard installs nothing itself, so it has to
 * exist before the new classes go in: WasmDefFixture makes it between init_symbol_units() and
 * init_symcpu(), and resets it in TearDown once its definitions are freed.
 */
#ifndef ZEK_TESTS_SUPPORT_SAVED_CLASS_REFS_H
#define ZEK_TESTS_SUPPORT_SAVED_CLASS_REFS_H

// Every class-reference variable of the symbol and definition classes, put
// back as it was when the guard was made at the guard's end: the tests that
// install the WebAssembly classes leave the other symbol tests of the
// program their own.

#include "symbols/symcpu.h"
#include "tests/support/saved_global.h"

namespace {

// A class-reference variable without a member here keeps whatever a test installed, so a new one
// needs its own line. The members delete copying, which makes the whole guard non-copyable.
struct saved_class_refs {
  // The one-argument form copies the pointer and leaves the global as it is; the class object it
  // points to is not copied.
  tsavedglobal<const tfiledefclass*> file{cfiledef};
  tsavedglobal<const tvariantdefclass*> variant{cvariantdef};
  tsavedglobal<const tformaldefclass*> formal{cformaldef};
  tsavedglobal<const tforwarddefclass*> forward{cforwarddef};
  tsavedglobal<const tundefineddefclass*> undefined{cundefineddef};
  tsavedglobal<const terrordefclass*> error{cerrordef};
  tsavedglobal<const tpointerdefclass*> pointer{cpointerdef};
  tsavedglobal<const trecorddefclass*> record{crecorddef};
  tsavedglobal<const tobjectdefclass*> object{cobjectdef};
  tsavedglobal<const timplementedinterfaceclass*> implemented{cimplementedinterface};
  tsavedglobal<const tclassrefdefclass*> classref{cclassrefdef};
  tsavedglobal<const tarraydefclass*> array{carraydef};
  tsavedglobal<const torddefclass*> ord{corddef};
  tsavedglobal<const tfloatdefclass*> flt{cfloatdef};
  tsavedglobal<const tprocvardefclass*> procvar{cprocvardef};
  tsavedglobal<const tprocdefclass*> proc{cprocdef};
  tsavedglobal<const tstringdefclass*> string{cstringdef};
  tsavedglobal<const tenumdefclass*> enumeration{cenumdef};
  tsavedglobal<const tsetdefclass*> set{csetdef};
  tsavedglobal<const tlabelsymclass*> label{clabelsym};
  tsavedglobal<const tunitsymclass*> unit{cunitsym};
  tsavedglobal<const tprogramparasymclass*> programpara{cprogramparasym};
  tsavedglobal<const tnamespacesymclass*> name_space{cnamespacesym};
  tsavedglobal<const tprocsymclass*> procsym{cprocsym};
  tsavedglobal<const ttypesymclass*> type{ctypesym};
  tsavedglobal<const tfieldvarsymclass*> fieldvar{cfieldvarsym};
  tsavedglobal<const tlocalvarsymclass*> localvar{clocalvarsym};
  tsavedglobal<const tparavarsymclass*> paravar{cparavarsym};
  tsavedglobal<const tstaticvarsymclass*> staticvar{cstaticvarsym};
  tsavedglobal<const tabsolutevarsymclass*> absolutevar{cabsolutevarsym};
  tsavedglobal<const tpropertysymclass*> property{cpropertysym};
  tsavedglobal<const tconstsymclass*> constant{cconstsym};
  tsavedglobal<const tenumsymclass*> enumsym{cenumsym};
  // Members are destroyed in reverse order, so this variable is put back first and cfiledef last.
  tsavedglobal<const tsyssymclass*> sys{csyssym};
};

}  // namespace

#endif
