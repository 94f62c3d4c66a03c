// The system unit's base types, built-in routines and class tables: the
// types made with their sizes and symbols, loading them back by name from
// the system unit's table, the fatal messages of a system unit that lacks
// one, the built-ins and False/True, and the node class table.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "nodes/compinnr.h"
#include "nodes/nbas.h"
#include "nodes/node.h"
#include "parser/psystem.h"
#include "symbols/symconstsym.h"
#include "symbols/symcpu.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symglobals.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"

namespace {

class PSystemTest : public ::testing::Test {
protected:
  void SetUp() override {
    init_symbol_units();
    init_symcpu();
    startup_settings.fpu_kind = fpu_standard;
    features.include(f_variants);
    symtable_stack = new TSymtablestack();
    // The system unit being compiled is the current module.
    system_module = new tmodule(nullptr, "SYSTEM", "", true);
    current_module = system_module;
    system_table = new tglobalsymtable("System", system_module->unit_index);
    system_module->global_symtable = system_table;
    system_unit_symtable = system_table;
  }

  void TearDown() override {
    delete symtable_stack;
    symtable_stack = nullptr;
    system_unit_symtable = nullptr;
    current_module = nullptr;
    // Frees the symbols and definitions made; the slots come back below.
    system_module->global_symtable = nullptr;
    system_table->release();
    delete system_module;
  }

  // The symbol of the system table under the key; nil when none.
  tsym* find(std::string_view key) const { return system_table->find_symbol(key); }
  // The type named by the type symbol under the key; nil when none.
  tdef* type_of(std::string_view key) const {
    tsym* sym = find(key);
    return sym != nullptr && sym->kind == typesym ? sym->symbol_type() : nullptr;
  }

  // The two types a loaded system unit provides beside the base types.
  void add_runtime_library_types() {
    register_system_type_symbol("HRESULT", longint_def);
    register_system_type_symbol("TTypeKind", byte_def);
  }

  // The fatal message the call ends with.
  trecordedmessage fatal_of(const std::function<void()>& call) {
    capture.messages.clear();
    EXPECT_THROW(call(), ECompilerAbort);
    if (capture.messages.empty()) return {};
    return capture.messages.messages.back();
  }

  tmodule* system_module = nullptr;
  tglobalsymtable* system_table = nullptr;
  tsavedglobal<tdef* [global_def_slot_count]> saved_slots{global_def_slots};
  tsavedglobal<TSymtablestack*> saved_stack{symtable_stack};
  tsavedglobal<TSymtable*> saved_system{system_unit_symtable};
  tsavedglobal<tmodule*> saved_module{current_module, nullptr};
  tsavedglobal<tsettings> saved_startup{startup_settings};
  tsavedglobal<tsettings> saved_active{active_settings};
  tsavedglobal<tfeatures> saved_features{features};
  tmessagecapture capture{true};
};

// ---------------------------------------------------------------------------
// Creating the base types

TEST_F(PSystemTest, BaseTypesHaveTheirKindsSizesAndSymbols) {
  create_base_types();
  EXPECT_EQ(capture.messages.lines(), std::vector<std::string>{});

  struct tcase {
    const char* user_name;  // nullptr: no user-visible symbol
    const char* internal_key;
    tdef* def;
    int64_t size;
  };
  const tcase cases[] = {
      {"BYTE", "byte", byte_def, 1},
      {"SHORTINT", "shortint", shortint_def, 1},
      {"WORD", "word", word_def, 2},
      {"SMALLINT", "smallint", smallint_def, 2},
      {nullptr, "sint24", sint24_def, 3},
      {nullptr, "uint24", uint24_def, 3},
      {"LONGWORD", "ulong", ulong_def, 4},
      {"LONGINT", "longint", longint_def, 4},
      {nullptr, "sint40", sint40_def, 5},
      {nullptr, "uint48", uint48_def, 6},
      {nullptr, "sint56", sint56_def, 7},
      {"QWORD", "qword", qword_def, 8},
      {"INT64", "int64", int64_def, 8},
      {"BOOLEAN", "boolean", boolean_def, 1},
      {"BOOLEAN16", "boolean16", boolean16_def, 2},
      {"BOOLEAN64", "boolean64", boolean64_def, 8},
      {"WORDBOOL", "wordbool", wordbool_def, 2},
      {"LONGBOOL", "longbool", longbool_def, 4},
      {"ANSICHAR", "ansichar", ansichar_def, 1},
      {"WIDECHAR", "widechar", widechar_def, 2},
      {"SHORTSTRING", "shortstring", shortstring_def, 256},
      {"ANSISTRING", "ansistring", ansistring_def, 4},
      {"UNICODESTRING", "unicodestring", unicodestring_def, 4},
      {"SINGLE", "s32real", s32real_def, 4},
      {"DOUBLE", "s64real", s64real_def, 8},
      {"CURRENCY", "s64currency", s64currency_def, 8},
      {"POINTER", "void_pointer", void_pointer, 4},
      {nullptr, "char_pointer", char_pointer, 4},
      {"WASMEXTERNREF", "wasm_void_externref", wasm_void_externref, 4},
      {"VARIANT", "variant", variant_def, -1},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.internal_key);
    ASSERT_NE(c.def, nullptr);
    EXPECT_EQ(type_of(c.internal_key), c.def);
    if (c.user_name != nullptr) {
      EXPECT_EQ(type_of(c.user_name), c.def);
    }
    if (c.size >= 0) {
      EXPECT_EQ(c.def->byte_size(), c.size);
    }
  }

  // The unsigned 64-bit type keeps unsigned bounds; the wide booleans take
  // every 64-bit value.
  auto* qword = static_cast<torddef*>(qword_def);
  EXPECT_FALSE(qword->high.is_signed);
  EXPECT_EQ(qword->high.value, UINT64_MAX);
  EXPECT_EQ(static_cast<torddef*>(bytebool_def)->low.svalue(), INT64_MIN);
  EXPECT_EQ(static_cast<torddef*>(sint40_def)->low.svalue(), -(int64_t{1} << 39));

  // WideString and UnicodeString: two unicode string definitions.
  ASSERT_NE(widestring_def, unicodestring_def);
  EXPECT_EQ(static_cast<tstringdef*>(widestring_def)->string_kind, st_unicodestring);
  EXPECT_EQ(static_cast<tstringdef*>(unicodestring_def)->string_kind, st_unicodestring);
  EXPECT_EQ(type_of("WIDESTRING"), widestring_def);
  EXPECT_EQ(static_cast<tstringdef*>(openshortstring_def)->string_kind, st_shortstring);
  EXPECT_EQ(type_of("OPENSTRING"), openshortstring_def);

  // Extended and CExtended are Double here.
  EXPECT_EQ(type_of("EXTENDED"), s64real_def);
  EXPECT_EQ(type_of("CEXTENDED"), s64real_def);
  EXPECT_EQ(type_of("OLEVARIANT"), olevariant_def);
  ASSERT_NE(type_of("TEXT"), nullptr);
  EXPECT_EQ(static_cast<tfiledef*>(type_of("TEXT"))->file_kind, ft_text);
  EXPECT_EQ(static_cast<tfiledef*>(type_of("TYPEDFILE"))->file_kind, ft_typed);
  EXPECT_EQ(static_cast<tfiledef*>(file_def)->file_kind, ft_untyped);

  // The external reference and an ordinary pointer differ.
  EXPECT_TRUE(static_cast<tcpupointerdef*>(wasm_void_externref)->is_wasm_externref);
  EXPECT_FALSE(static_cast<tcpupointerdef*>(void_pointer)->is_wasm_externref);
  EXPECT_EQ(static_cast<tpointerdef*>(char_pointer)->pointed_def, ansichar_def);

  auto* open_chars = static_cast<tarraydef*>(openchararray_def);
  EXPECT_EQ(open_chars->element_def, ansichar_def);
  EXPECT_EQ(type_of("openchararray"), openchararray_def);

  // The aliases follow the 4-byte pointers.
  EXPECT_EQ(native_sint_def, longint_def);
  EXPECT_EQ(size_uint_def, ulong_def);
  EXPECT_EQ(ptr_uint_def, ulong_def);
  EXPECT_EQ(ptr_sint_def, longint_def);
  EXPECT_EQ(codeptr_uint_def, ulong_def);
  EXPECT_EQ(code_pointer, void_pointer);
}

TEST_F(PSystemTest, ClassTableAndMethodPointerRecords) {
  create_base_types();
  // The class-table record: five hidden fields, one after the other.
  auto* vtbl = static_cast<trecorddef*>(vtbl_ptr_type_def);
  EXPECT_EQ(type_of("__vtbl_ptr_type"), vtbl);
  EXPECT_EQ(static_cast<tpointerdef*>(pvmt_def)->pointed_def, vtbl);
  EXPECT_EQ(type_of("pvmt"), pvmt_def);
  struct tfield {
    const char* key;
    int32_t offset;
  };
  const tfield vtbl_fields[] = {{"length", 0},           {"mlength", 4}, {"parent", 8},
                                {"vm1_or_classname", 12}, {"__pfn", 16}};
  for (const tfield& f : vtbl_fields) {
    SCOPED_TRACE(f.key);
    auto* field = static_cast<tfieldvarsym*>(vtbl->record_table()->find_symbol(f.key));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->field_offset, f.offset);
    EXPECT_EQ(field->visibility, vis_hidden);
  }
  EXPECT_EQ(vtbl->byte_size(), 20);
  auto* parent = static_cast<tfieldvarsym*>(vtbl->record_table()->find_symbol("parent"));
  EXPECT_EQ(parent->var_type, pvmt_def);
  auto* pfn = static_cast<tfieldvarsym*>(vtbl->record_table()->find_symbol("__pfn"));
  EXPECT_EQ(static_cast<tarraydef*>(pfn->var_type)->element_def, void_pointer);

  auto* vtblarray = static_cast<tarraydef*>(vtblarray_def);
  EXPECT_EQ(type_of("vtblarray"), vtblarray);
  EXPECT_EQ(vtblarray->element_def, pvmt_def);
  EXPECT_EQ(vtblarray->byte_size(), 8);

  // The routine-pointer records: a code pointer and a data pointer.
  for (tdef* record : {methodpointer_def, nestedprocpointer_def}) {
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->byte_size(), 8);
    auto* table = static_cast<trecorddef*>(record)->record_table();
    auto* proc = static_cast<tfieldvarsym*>(table->find_symbol("proc"));
    ASSERT_NE(proc, nullptr);
    EXPECT_EQ(proc->field_offset, 0);
  }
  EXPECT_EQ(type_of("methodpointer"), methodpointer_def);
  EXPECT_EQ(type_of("nestedprocpointer"), nestedprocpointer_def);
  auto* parentfp = static_cast<tfieldvarsym*>(
      static_cast<trecorddef*>(nestedprocpointer_def)->record_table()->find_symbol("parentfp"));
  ASSERT_NE(parentfp, nullptr);
  EXPECT_EQ(parentfp->var_type, parentfp_void_pointer);
  EXPECT_EQ(parentfp->field_offset, 4);
}

TEST_F(PSystemTest, InternalNamesAreOutOfReachOfIdentifiers) {
  create_base_types();
  // An identifier is looked up upper-cased: BYTE finds Byte, and no
  // identifier reaches "$byte" (key "byte").
  EXPECT_EQ(find("BYTE")->real_name, "Byte");
  EXPECT_EQ(find("byte")->real_name, "$byte");
  EXPECT_EQ(find("$BYTE"), nullptr);
  // The first symbol of a type names it: the user-visible one.
  EXPECT_EQ(byte_def->type_symbol, find("BYTE"));
  EXPECT_EQ(longint_def->type_symbol, find("LONGINT"));
  // sint24 has no user-visible name.
  EXPECT_EQ(find("SINT24"), nullptr);
}

TEST_F(PSystemTest, WithoutFpuOrVariantsThoseTypesDoNotExist) {
  startup_settings.fpu_kind = fpu_none;
  features.exclude(f_variants);
  create_base_types();
  EXPECT_TRUE(capture.messages.empty());
  for (tdef* def : {s32real_def, s64real_def, s80real_def, sc80real_def, variant_def,
                    olevariant_def})
    EXPECT_EQ(def, nullptr);
  for (const char* key : {"SINGLE", "DOUBLE", "EXTENDED", "CEXTENDED", "s32real", "s64real",
                          "s80real", "sc80real", "VARIANT", "OLEVARIANT", "variant",
                          "olevariant"})
    EXPECT_EQ(find(key), nullptr) << key;
  // The rest is there.
  EXPECT_EQ(type_of("CURRENCY"), s64currency_def);

  // Loading asks for none of them either.
  add_runtime_library_types();
  load_base_types();
  EXPECT_TRUE(capture.messages.empty());
  EXPECT_EQ(s64real_def, nullptr);
  EXPECT_EQ(variant_def, nullptr);
}

// ---------------------------------------------------------------------------
// Loading the base types back

TEST_F(PSystemTest, LoadingSetsEverySlotFromTheSystemUnit) {
  create_base_types();
  add_runtime_library_types();
  tdef* created[global_def_slot_count];
  std::copy(std::begin(global_def_slots), std::end(global_def_slots), created);
  // The loaded unit's types come back by name only.
  for (tdef*& slot : global_def_slots) slot = nullptr;
  auto* module = new tmodule(nullptr, "P", "", false);
  current_module = module;

  load_base_types();
  EXPECT_TRUE(capture.messages.empty());
  EXPECT_EQ(current_module, module);
  current_module = system_module;
  delete module;

  for (int32_t slot = 0; slot < global_def_slot_count; ++slot) {
    // HRESULT and TTYPEKIND come from the library's source, checked below.
    if (global_def_slot_names[slot][0] == '\0' || slot == gds_hresult_def ||
        slot == gds_ttypekind_def)
      continue;
    EXPECT_EQ(global_def_slots[slot], created[slot]) << global_def_slot_names[slot];
    EXPECT_NE(global_def_slots[slot], nullptr) << global_def_slot_names[slot];
  }
  EXPECT_EQ(hresult_def, longint_def);
  EXPECT_EQ(ttypekind_def, byte_def);
  // The aliases are set again.
  EXPECT_EQ(native_uint_def, ulong_def);
  EXPECT_EQ(ptr_uint_def, ulong_def);
  EXPECT_EQ(code_pointer, void_pointer);
}

TEST_F(PSystemTest, AMissingSystemTypeIsFatal) {
  create_base_types();
  add_runtime_library_types();
  struct tcase {
    const char* remove_key;
    const char* named;
  };
  // HRESULT and TTYPEKIND come from the runtime library's source; pvmt is
  // made by the compiler, so a unit of a mismatched compiler lacks it.
  const tcase cases[] = {{"HRESULT", "HRESULT"}, {"pvmt", "pvmt"}, {"TTYPEKIND", "TTYPEKIND"}};
  auto* module = new tmodule(nullptr, "P", "", false);
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.remove_key);
    tsym* sym = find(c.remove_key);
    ASSERT_NE(sym, nullptr);
    // Renamed out of reach for this case, back afterwards.
    const std::string name = sym->real_name;
    sym->set_declared_name("$hidden");
    current_module = module;
    const trecordedmessage fatal = fatal_of([] { load_base_types(); });
    EXPECT_EQ(fatal.number, 6047);
    EXPECT_EQ(fatal.text, "Cannot find system type \"" + std::string(c.named) +
                              "\". Check if you use the correct run time library.");
    // The module that was current is current again.
    EXPECT_EQ(current_module, module);
    current_module = system_module;
    sym->set_declared_name(name);
  }
  delete module;

  // A symbol of the name that is no type is refused the same way.
  find("HRESULT")->set_declared_name("$was_hresult");
  system_table->add_symbol(
      cconstsym->create(ctor_sym_create_ordinal{}, "HRESULT", constord, constexpr_from_int64(0),
                        longint_def),
      false);
  EXPECT_EQ(fatal_of([] { load_base_types(); }).number, 6047);

  system_unit_symtable = nullptr;
  EXPECT_EQ(fatal_of([] { load_base_types(); }).number, 5100);
  system_unit_symtable = system_table;
}

// ---------------------------------------------------------------------------
// Built-in routines, False and True

TEST_F(PSystemTest, BuiltinRoutinesAndBooleanConstants) {
  create_base_types();
  create_builtin_routine_symbols();
  EXPECT_TRUE(capture.messages.empty());

  // Every entry is found by its identifier with its number, and is the
  // intrinsic of that number.
  ASSERT_EQ(builtin_routines().size(), 61u);
  for (const tbuiltinroutine& routine : builtin_routines()) {
    SCOPED_TRACE(std::string(routine.name));
    tsym* sym = find(TSymtable::make_key(routine.name));
    ASSERT_NE(sym, nullptr);
    ASSERT_EQ(sym->kind, syssym);
    EXPECT_EQ(static_cast<tsyssym*>(sym)->intrinsic_number, routine.number);
    EXPECT_EQ(tsyssym::lookup_intrinsic(routine.number), sym);
  }
  // A few by their own numbers, so that a shifted table shows.
  struct tcase {
    const char* key;
    int32_t number;
  };
  const tcase cases[] = {{"CONCAT", 18},       {"WRITELN", 15},        {"CHR", 7},
                         {"EXIT", 48},         {"VOLATILE", 98},       {"ISCONSTVALUE", 1000},
                         {"ZEK_EH_RETURN_DATA_REGNO", 110},            {"ATOMICCMPEXCHANGE", 1103},
                         {"GET_FRAME", 56},    {"ALIGNED", 80}};
  for (const tcase& c : cases) {
    tsym* sym = find(c.key);
    ASSERT_NE(sym, nullptr) << c.key;
    EXPECT_EQ(static_cast<tsyssym*>(sym)->intrinsic_number, c.number) << c.key;
  }

  struct tconstcase {
    const char* key;
    int64_t value;
  };
  for (const tconstcase& c : {tconstcase{"FALSE", 0}, tconstcase{"TRUE", 1}}) {
    auto* sym = static_cast<tconstsym*>(find(c.key));
    ASSERT_NE(sym, nullptr) << c.key;
    ASSERT_EQ(sym->kind, constsym);
    EXPECT_EQ(sym->const_kind, constord);
    EXPECT_EQ(sym->const_type, boolean_def);
    EXPECT_TRUE(sym->value.ord_value.is_signed);
    EXPECT_EQ(sym->value.ord_value.svalue(), c.value);
  }

  // A second declaration of a built-in's name in the system unit is a
  // duplicate.
  register_system_type_symbol("WriteLn", longint_def);
  ASSERT_FALSE(capture.messages.empty());
  EXPECT_EQ(capture.messages.messages.front().number, 5002);
  EXPECT_EQ(capture.messages.messages.front().text, "Duplicate identifier \"WriteLn\"");
}

TEST_F(PSystemTest, WithoutTheSystemTableNothingIsCreated) {
  system_unit_symtable = nullptr;
  capture.internal_errors.codes.clear();
  EXPECT_THROW(create_builtin_routine_symbols(), ECompilerAbort);
  EXPECT_THROW(create_base_types(), ECompilerAbort);
  EXPECT_EQ(capture.internal_errors.codes,
            (std::vector<int32_t>{ie_system_table_missing, ie_system_table_missing}));
  system_unit_symtable = system_table;
}

// ---------------------------------------------------------------------------
// The node class table

class treplacednothingnode : public tnothingnode {
public:
  using tnothingnode::tnothingnode;
};
const TClassOf<treplacednothingnode, tnothingnodeclass> replaced_nothing_class;

TEST(PSystemClassTables, NodeClassTableHoldsEveryKindButFive) {
  tsavedglobal<tnodeclassarray> saved_table{node_class_table, tnodeclassarray{}};
  // A target replaces a node class before the table is filled: the table
  // takes the replacing class.
  tsavedglobal<const tnothingnodeclass*> replaced{tnothingnode_impl, &replaced_nothing_class};
  fill_node_class_table();
  EXPECT_EQ(node_class_table[nothingn], &replaced_nothing_class);
  EXPECT_EQ(node_class_table[blockn], tblocknode_impl);

  const tnodetypeset empty{emptynode, objcselectorn, objcprotocoln, specializen, finalizetempsn};
  for (int32_t kind = 0; kind < node_type_count; ++kind) {
    SCOPED_TRACE(node_type_names[kind]);
    if (empty.contains(static_cast<tnodetype>(kind)))
      EXPECT_EQ(node_class_table[kind], nullptr);
    else
      EXPECT_NE(node_class_table[kind], nullptr);
  }
}

}  // namespace
