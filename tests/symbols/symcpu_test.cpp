// The WebAssembly classes of symbols and definitions: their installation,
// external references and the function signatures of routines.

#include "symbols/symcpu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/comphook.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "symbols/defcmp.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "tests/support/internal_errors.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"
#include "tests/support/wasm_def_fixture.h"
#include "wasm/wasmtypes.h"

namespace {

// The cases make definitions and symbols through the class references (cpointerdef, cprocsym and
// the like) or the helpers keep(), routine() and ord(), then hand them to the WebAssembly
// routines. Signatures come from the parameter locations of a routine, so the cases about them set
// up or disturb those first. A broken rule shows as a numbered internal error, which
// expect_internal_error compares with the number given.
class SymcpuTest : public WasmDefFixture {};

TEST_F(SymcpuTest, EveryClassReferenceHoldsTheWebAssemblyClass) {
  // The class reference returns a pointer to a general class, so only a dynamic_cast shows which
  // class was really made.
  std::unique_ptr<tdef> pointer(cpointerdef->create(ctor_def_create{}, void_def));
  EXPECT_NE(dynamic_cast<tcpupointerdef*>(pointer.get()), nullptr);
  // These predefined types were made before the test body runs, so they pass only if the
  // WebAssembly classes were already installed at that time.
  EXPECT_NE(dynamic_cast<tcpuorddef*>(longint_def), nullptr);
  EXPECT_NE(dynamic_cast<tcpufloatdef*>(single_def), nullptr);
  tprocdef* proc = routine({}, void_def);
  EXPECT_NE(dynamic_cast<tcpuprocdef*>(proc), nullptr);
  EXPECT_TRUE(proc->requires_exact_param_types());
  std::unique_ptr<tprocvardef> procvar(cprocvardef->create(ctor_def_create{}, 2, false));
  EXPECT_NE(dynamic_cast<tcpuprocvardef*>(procvar.get()), nullptr);
  EXPECT_TRUE(procvar->requires_exact_param_types());
  std::unique_ptr<tsym> type_sym(ctypesym->create(ctor_sym_create{}, "T", longint_def));
  EXPECT_NE(dynamic_cast<tcputypesym*>(type_sym.get()), nullptr);
  std::unique_ptr<tsym> para(
      cparavarsym->create(ctor_sym_create{}, "A", 1, vs_value, longint_def, tvaroptions()));
  EXPECT_NE(dynamic_cast<tcpuparavarsym*>(para.get()), nullptr);
}

TEST_F(SymcpuTest, ImplementedInterfacesAreOfTheWebAssemblyClass) {
  // The interface is declared before the class and therefore destroyed after it, so it outlives
  // the object that was given a pointer to it.
  std::unique_ptr<tobjectdef> unknown(
      cobjectdef->create(ctor_def_create{}, odt_interfacecom, "IUnknown", nullptr, false));
  std::unique_ptr<tobjectdef> klass(
      cobjectdef->create(ctor_def_create{}, odt_class, "TThing", nullptr, false));
  EXPECT_NE(dynamic_cast<tcpuobjectdef*>(klass.get()), nullptr);
  TImplementedInterface* entry = klass->add_implemented_interface(unknown.get(), false);
  EXPECT_NE(dynamic_cast<tcpuimplementedinterface*>(entry), nullptr);
  // The temporary owner that copy() returns lives until the end of the full expression, so the
  // cast still looks at a live object.
  EXPECT_NE(dynamic_cast<tcpuimplementedinterface*>(entry->copy().get()), nullptr);
}

TEST_F(SymcpuTest, ParametersGiveTheirValueTypesAndProceduresNoResult) {
  tprocdef* proc = routine({longint_def, int64_def, single_def, double_def}, void_def);
  // The caller owns the returned signature.
  std::unique_ptr<TWasmFuncType> type(build_wasm_function_type(proc));
  // The order follows the parameter list, and a 64-bit integer stays one i64 instead of being
  // split into two i32 values.
  EXPECT_EQ(type->params, (TWasmResultType{wbt_i32, wbt_i64, wbt_f32, wbt_f64}));
  EXPECT_TRUE(type->results.empty());
}

TEST_F(SymcpuTest, FunctionResultsAndReferenceParameters) {
  tpointerdef* externref = keep(tcpupointerdef::create_externref(void_def));
  // The signature is asked for through the method of tcpuprocdef here, which needs the cast
  // because routine() returns the general class.
  std::unique_ptr<TWasmFuncType> with_result(
      static_cast<tcpuprocdef*>(routine({externref}, int64_def))->wasm_function_type());
  EXPECT_EQ(with_result->params, (TWasmResultType{wbt_externref}));
  EXPECT_EQ(with_result->results, (TWasmResultType{wbt_i64}));

  // A result passed back through a hidden parameter is not a WebAssembly
  // result: the hidden parameter is the routine's only parameter.  Its
  // location points to the module's shared pointer type.
  tmodule module(nullptr, "SYMCPU", "", true);
  // Declared after the module, so it is destroyed first and current_module no longer points to the
  // local module when that goes away.
  tsavedglobal<tmodule*> saved_module{current_module, &module};
  tprocdef* hidden = routine({}, double_def);
  tvaroptions options;
  options.include(vo_is_hidden_para);
  options.include(vo_is_funcret);
  // A var parameter passes an address, so the double shows up as one i32 in the parameters and not
  // as f64.
  hidden->para_symtable->add_symbol(
      cparavarsym->create(ctor_sym_create{}, "result", 1, vs_var, double_def, options), false);
  // The symbol was put straight into the parameter table, so the parameter list must be rebuilt
  // before a signature can take it in.
  hidden->rebuild_param_list();
  std::unique_ptr<TWasmFuncType> via_hidden(build_wasm_function_type(hidden));
  // The shared pointer type found no table to live in: the test frees it.
  keep(tpointerdef::get_shared(double_def));
  EXPECT_EQ(via_hidden->params, (TWasmResultType{wbt_i32}));
  EXPECT_TRUE(via_hidden->results.empty());
}

// The size in the parameter's caller location decides here, not its type: the definition stays a
// LongInt, which would give i32, and only cg_size changes.
TEST_F(SymcpuTest, AParameterOfNoValueTypeSizeIsAnInternalError) {
  tprocdef* proc = routine({longint_def}, void_def);
  // After the locations are assigned, so that the odd size stays.
  proc->compute_param_locations(callerside);
  proc->para_list->item_at(0)->caller_location.cg_size = OS_128;
  // The delete frees the signature should the call return instead of raising the error, so that a
  // failing test does not leak as well.
  expect_internal_error(2019093001, [&] { delete build_wasm_function_type(proc); });
}

TEST_F(SymcpuTest, ExternalReferencesAndPlainPointersDoNotMix) {
  auto* externref = keep(tcpupointerdef::create_externref(void_def));
  auto* plain = keep(cpointerdef->create(ctor_def_create{}, void_def));
  // A second, separate definition shows that the match goes by the kind of pointer and not by the
  // identity of the object.
  auto* other_externref = keep(tcpupointerdef::create_externref(void_def));
  EXPECT_TRUE(def_is_wasm_externref(externref));
  EXPECT_FALSE(def_is_wasm_externref(plain));
  EXPECT_TRUE(def_is_wasm_reference_type(externref));
  EXPECT_FALSE(externref->is_compatible_pointer_kind(plain));
  EXPECT_FALSE(plain->is_compatible_pointer_kind(externref));
  EXPECT_TRUE(externref->is_compatible_pointer_kind(other_externref));
  // Both directions are tried because each pointer can be the source or the target, and neither
  // may accept the other.
  EXPECT_EQ(type_compatibility(externref, plain, nothingn), te_incompatible);
  EXPECT_EQ(type_compatibility(plain, externref, nothingn), te_incompatible);

  // A duplicate is a new object, so the external-reference flag has to be copied explicitly or the
  // copy would turn into a plain pointer.
  std::unique_ptr<tstoreddef> copy(externref->duplicate());
  EXPECT_TRUE(def_is_wasm_externref(copy.get()));
  // The suffix keeps the two pointer types apart in messages, where both would otherwise read the
  // same.
  EXPECT_EQ(externref->display_name(), plain->display_name() + ";wasmexternref");
}

TEST_F(SymcpuTest, WrapperNamesUseTheDeclaredName) {
  tprocdef* proc = routine({}, void_def);
  // The mixed case matters: the generated names must keep DoWork as declared and not use an
  // upper-case form.
  std::unique_ptr<tsym> sym(cprocsym->create(ctor_sym_create{}, "DoWork"));
  proc->proc_sym = sym.get();
  EXPECT_EQ(wasm_suspending_import_name(proc), "__zek_wasm_suspending_DoWork");
  // The flag picks between the two wrapper names: false gives "first" and true gives "last".
  EXPECT_EQ(wasm_promising_export_name(proc, false), "__zek_wasm_promising_first_DoWork");
  EXPECT_EQ(wasm_promising_export_name(proc, true), "__zek_wasm_promising_last_DoWork");
}

TEST_F(SymcpuTest, PromisingExportsAreSetOnceEach) {
  auto* proc = static_cast<tcpuprocdef*>(routine({}, void_def));
  // The first call also marks the routine as tsk_wasm_promising. The next call must accept a
  // routine that already has this mark, since one routine can carry both export names.
  set_wasm_promising_export(proc, "run_first", false);
  EXPECT_EQ(proc->synthetic_kind, tsk_wasm_promising);
  set_wasm_promising_export(proc, "run_last", true);
  EXPECT_EQ(proc->promising_first_export_name, "run_first");
  EXPECT_EQ(proc->promising_last_export_name, "run_last");
  // Each of the two names can be set once. A second attempt fails with a number of its own,
  // 2023061602 for the first name and 2023061601 for the last.
  expect_internal_error(2023061602, [&] { set_wasm_promising_export(proc, "again", false); });
  expect_internal_error(2023061601, [&] { set_wasm_promising_export(proc, "again", true); });

  // A routine the compiler made for another purpose cannot be promising.
  tprocdef* other = routine({}, void_def);
  other->synthetic_kind = tsk_interface_wrapper;
  expect_internal_error(2023061301, [&] { set_wasm_promising_export(other, "x", false); });

  tprocdef* long_name = routine({}, void_def);
  // The name is cut to 255 characters, the length of a short string: 300 go in and 255 are kept.
  set_wasm_promising_export(long_name, std::string(300, 'n'), true);
  EXPECT_EQ(static_cast<tcpuprocdef*>(long_name)->promising_last_export_name.size(), 255u);
}

TEST_F(SymcpuTest, GlobalsAndTheirValueTypes) {
  auto* externref = keep(tcpupointerdef::create_externref(void_def));
  struct value_case {
    tdef* type;
    bool has_type;
    // Read only when has_type is true; the byte case fills it with wbt_Unknown.
    TWasmBasicType expected;
  };
  // WebAssembly has no 8-bit value type, so the byte variable must be refused and not widened to
  // i32 without notice.
  const std::vector<value_case> cases = {
      {externref, true, wbt_externref}, {int64_def, true, wbt_i64},
      {longint_def, true, wbt_i32},     {single_def, true, wbt_f32},
      {double_def, true, wbt_f64},      {ord(u8bit, 0, 255), false, wbt_Unknown},
  };
  for (const value_case& c : cases) {
    std::unique_ptr<tstaticvarsym> sym(
        cstaticvarsym->create(ctor_sym_create{}, "G", vs_value, c.type, tvaroptions()));
    // Reset for each case, so that a result left from the one before cannot pass for the answer.
    TWasmBasicType type = wbt_Unknown;
    EXPECT_EQ(wasm_value_type_of_variable(sym.get(), type), c.has_type) << c.type->display_name();
    if (c.has_type) {
      EXPECT_EQ(type, c.expected) << c.type->display_name();
    }
  }
  std::unique_ptr<tstaticvarsym> global(
      cstaticvarsym->create(ctor_sym_create{}, "G", vs_value, longint_def, tvaroptions()));
  // The same symbol is asked before and after the section name is set, which shows that the name
  // alone makes it a global.
  EXPECT_FALSE(is_wasm_global_variable(global.get()));
  global->section_name = "WebAssembly.Global";
  EXPECT_TRUE(is_wasm_global_variable(global.get()));
  EXPECT_EQ(wasm_global_value_type(global.get()), wbt_i32);

  std::unique_ptr<tstaticvarsym> byte_global(
      cstaticvarsym->create(ctor_sym_create{}, "B", vs_value, ord(u8bit, 0, 255), tvaroptions()));
  // wasm_value_type_of_variable answers false for a byte, but this function returns the type
  // itself and so stops with an internal error.
  expect_internal_error(2022072501, [&] { wasm_global_value_type(byte_global.get()); });
}

}  // namespace
