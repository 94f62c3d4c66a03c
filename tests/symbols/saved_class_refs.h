/*
 * Copies the class-reference globals used to create symbols and definitions, and writes the copies
 * back on request. The copies are made by the default member initializers, so the moment of
 * construction decides what is kept: the object has to exist before the test installs other
 * classes. Nothing is written back on destruction; the holder must call restore() itself. Only
 * pointers are copied, so the class objects behind them must outlive the test.
 */
#ifndef ZEK_TESTS_SYMBOLS_SAVED_CLASS_REFS_H
#define ZEK_TESTS_SYMBOLS_SAVED_CLASS_REFS_H

// The tests that install the WebAssembly classes put back the classes they
// found afterwards: the other symbol tests of the program expect their own.

#include "symbols/symcpu.h"

namespace {

// Every class-reference variable, so a test can put back the classes it
// found: the other symbol tests of this program expect their own.
struct saved_class_refs {
  // Each member here pairs with one assignment in restore(). A reference saved here without its
  // line there would keep the test's class after the test.
  const tfiledefclass* file = cfiledef;
  const tvariantdefclass* variant = cvariantdef;
  const tformaldefclass* formal = cformaldef;
  const tforwarddefclass* forward = cforwarddef;
  const tundefineddefclass* undefined = cundefineddef;
  const terrordefclass* error = cerrordef;
  const tpointerdefclass* pointer = cpointerdef;
  const trecorddefclass* record = crecorddef;
  const tobjectdefclass* object = cobjectdef;
  const timplementedinterfaceclass* implemented = cimplementedinterface;
  const tclassrefdefclass* classref = cclassrefdef;
  const tarraydefclass* array = carraydef;
  const torddefclass* ord = corddef;
  // Not named after its kind, because float is a C++ keyword; enumeration and name_space avoid
  // enum and namespace in the same way.
  const tfloatdefclass* flt = cfloatdef;
  const tprocvardefclass* procvar = cprocvardef;
  const tprocdefclass* proc = cprocdef;
  const tstringdefclass* string = cstringdef;
  const tenumdefclass* enumeration = cenumdef;
  const tsetdefclass* set = csetdef;
  const tlabelsymclass* label = clabelsym;
  const tunitsymclass* unit = cunitsym;
  const tprogramparasymclass* programpara = cprogramparasym;
  const tnamespacesymclass* name_space = cnamespacesym;
  const tprocsymclass* procsym = cprocsym;
  const ttypesymclass* type = ctypesym;
  const tfieldvarsymclass* fieldvar = cfieldvarsym;
  const tlocalvarsymclass* localvar = clocalvarsym;
  const tparavarsymclass* paravar = cparavarsym;
  const tstaticvarsymclass* staticvar = cstaticvarsym;
  const tabsolutevarsymclass* absolutevar = cabsolutevarsym;
  const tpropertysymclass* property = cpropertysym;
  const tconstsymclass* constant = cconstsym;
  const tenumsymclass* enumsym = cenumsym;
  const tsyssymclass* sys = csyssym;

  // Writes only the globals and leaves the copies untouched, so it is const and a second call
  // gives the same result.
  void restore() const {
    cfiledef = file;
    cvariantdef = variant;
    cformaldef = formal;
    cforwarddef = forward;
    cundefineddef = undefined;
    cerrordef = error;
    cpointerdef = pointer;
    crecorddef = record;
    cobjectdef = object;
    cimplementedinterface = implemented;
    cclassrefdef = classref;
    carraydef = array;
    corddef = ord;
    cfloatdef = flt;
    cprocvardef = procvar;
    cprocdef = proc;
    cstringdef = string;
    cenumdef = enumeration;
    csetdef = set;
    clabelsym = label;
    cunitsym = unit;
    cprogramparasym = programpara;
    cnamespacesym = name_space;
    cprocsym = procsym;
    ctypesym = type;
    cfieldvarsym = fieldvar;
    clocalvarsym = localvar;
    cparavarsym = paravar;
    cstaticvarsym = staticvar;
    cabsolutevarsym = absolutevar;
    cpropertysym = property;
    cconstsym = constant;
    cenumsym = enumsym;
    csyssym = sys;
  }
};

}  // namespace

#endif
