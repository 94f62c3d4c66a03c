// The WebAssembly object model: function-type interning, run-length locals,
// section names, relocated values of every kind, aliases and the directive
// handlers of the three passes.

#include "objects/ogwasm.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "asmlists/aasmdata.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "driver/systems.h"
#include "tests/support/internal_errors.h"
#include "tests/support/saved_global.h"
#include "tests/support/wasm_bytes.h"

namespace {

// Fixture that sets the target globals up for a smart-linking wasm32 target and builds one object
// data on top of them. Members initialise in declaration order and are destroyed in reverse, so
// data_ is created last, after the globals are in place, and goes first. Moving a declaration
// changes that order, whatever the initialiser list says.
class WasmObjDataTest : public ::testing::Test {
protected:
  WasmObjDataTest()
      : saved_system_(target_info.system, system_wasm32_wasip1),
        saved_flags_(target_info.flags, tsystemflagset{tf_smartlink_sections}),
        saved_asm_flags_(target_asm.flags, tasmflagset{af_smartlink_sections}),
        saved_switches_(active_settings.target_switch_set),
        saved_data_(current_asm_data, asm_data_.get()) {
    // Threads are off for every test that doesn't ask for them. This has to stay in the body,
    // which runs after saved_switches_ has been built from the unmodified switch set.
    active_settings.target_switch_set.exclude(ts_wasm_threads);
  }

  TWasmObjData& data() { return *data_; }
  std::vector<uint8_t> section_bytes(TObjSection* section) { return bytes_of(*section->data); }
  // The cast is unchecked: index counts relocations in the order they were emitted into that
  // section and must name an existing one.
  TWasmObjRelocation* reloc(TObjSection* section, int32_t index) {
    return static_cast<TWasmObjRelocation*>(section->Relocations->item_at(index));
  }

  tsavedglobal<tsystem> saved_system_;
  tsavedglobal<tsystemflagset> saved_flags_;
  tsavedglobal<tasmflagset> saved_asm_flags_;
  tsavedglobal<ttargetswitches> saved_switches_;
  // Declared ahead of saved_data_, whose initialiser reads asm_data_.get(); the other way round it
  // would read a pointer that isn't constructed yet.
  std::unique_ptr<TAsmData> asm_data_{asm_data_class->create(ctor_asmdata_create{}, "test")};
  tsavedglobal<TAsmData*> saved_data_;
  std::unique_ptr<TWasmObjData> data_{static_cast<TWasmObjData*>(
      wasm_obj_data_class.create(ctor_objdata_create{}, std::string("test.o")))};
};

// A signature is identified by its contents, not by its object: a gets 0, b gets 1, and the
// separate but equal a_again gets 0 again, so three calls leave two entries.
TEST(WasmFuncTypeTableTest, InternsEqualSignaturesOnceInOrderOfFirstUse) {
  TWasmFuncTypeTable table;
  const TWasmFuncType a({wbt_i32, wbt_i32}, {wbt_i32});
  const TWasmFuncType b({}, {});
  const TWasmFuncType a_again({wbt_i32, wbt_i32}, {wbt_i32});
  EXPECT_EQ(table.intern_signature(a), 0);
  EXPECT_EQ(table.intern_signature(b), 1);
  EXPECT_EQ(table.intern_signature(a_again), 0);
  EXPECT_EQ(table.count(), 2);
  // The table holds its own copies.
  EXPECT_NE(table.item(0), &a);
  // With two entries the valid indexes are 0 and 1, so 2 is the first one past the end; -1 checks
  // the lower bound.
  expect_internal_error(ie_wasm_functype_index, [&] { table.item(2); });
  expect_internal_error(ie_wasm_functype_index, [&] { table.item(-1); });

  tdynamicarray payload(4096);
  // Entries are written in index order, so the bytes are the count 2, then a as 60 with two
  // parameters 7F 7F and one result 7F, then b as 60 with two zero counts.
  table.write_type_section(payload);
  EXPECT_EQ(bytes_of(payload),
            (std::vector<uint8_t>{0x02, 0x60, 0x02, 0x7F, 0x7F, 0x01, 0x7F, 0x60, 0x00, 0x00}));
}

// Locals are stored as a count of runs followed by a length and type for each run. The list itself
// must also survive unchanged in Locals.
TEST(WasmExtraDataTest, LocalsAreRunLengthEncodedOnce) {
  struct tcase {
    TWasmLocalsDynArray locals;
    std::vector<uint8_t> encoded;
  };
  // In the second row the last i32 forms its own run, since merging it with the first two would
  // renumber the f64 between them: three runs, 2 x 7F, 1 x 7C, 1 x 7F. No locals still take one
  // byte, the zero run count. A run of 200 needs a two-byte LEB128 length: the low seven bits 0x48
  // with the continuation bit give C8, then 01.
  const std::vector<tcase> cases = {
      {{}, {0x00}},
      {{wbt_i32, wbt_i32, wbt_f64, wbt_i32}, {0x03, 0x02, 0x7F, 0x01, 0x7C, 0x01, 0x7F}},
      {{wbt_i64}, {0x01, 0x01, 0x7E}},
      {TWasmLocalsDynArray(200, wbt_f32), {0x01, 0xC8, 0x01, 0x7D}},
  };
  for (const tcase& c : cases) {
    // Each row needs a fresh object, because locals can be set only once on it.
    TZETypedHashObjectList<TWasmObjSymbolExtraData> list(true);
    auto* extra = new TWasmObjSymbolExtraData(&list, "f");
    extra->set_locals(c.locals);
    EXPECT_EQ(bytes_of(*extra->EncodedLocals), c.encoded);
    EXPECT_EQ(extra->Locals, c.locals);
    // The second call fails even with identical locals, and for the empty row too, so an empty
    // list counts as already encoded.
    expect_internal_error(ie_wasm_locals_encoded_twice, [&] { extra->set_locals(c.locals); });
  }
}

// The object data must create the Wasm subclasses of sections and symbols; the unchecked
// static_casts in the other tests depend on it. Every index starts at -1, which keeps an
// unassigned index apart from the valid index 0.
TEST_F(WasmObjDataTest, MakesWasmSectionsAndSymbols) {
  TObjSection* section = data().make_section_of_type(sec_code, "f", secorder_default);
  auto* wasm_section = dynamic_cast<TWasmObjSection*>(section);
  ASSERT_NE(wasm_section, nullptr);
  EXPECT_EQ(wasm_section->SegIdx, -1);
  EXPECT_TRUE(wasm_section->is_code_section());
  auto* symbol = dynamic_cast<TWasmObjSymbol*>(data().find_or_create_symbol("f"));
  ASSERT_NE(symbol, nullptr);
  EXPECT_EQ(symbol->FuncIndex, -1);
  EXPECT_NE(symbol->LinkingData, nullptr);
  EXPECT_EQ(symbol->LinkingData->ExeFunctionIndex, -1);
}

TEST_F(WasmObjDataTest, SectionNames) {
  struct tcase {
    TAsmSectiontype kind;
    std::string base;
    TAsmSectionOrder order;
    tsystem system;
    bool threads;
    std::string expected;
  };
  // With a base name, the order picks the infix: b_ for begin, n_ for default, z_ for end, as in
  // ".data.b_x". An empty base gives the bare section name. The rows also pin the exceptions:
  // sec_rodata lands in .data while sec_rodata_norel gets .rodata, sec_bss drops the base name on
  // wasip1 but keeps it on embedded, sec_user returns the base name untouched, and sec_threadvar
  // becomes .tbss only with threads.
  const std::vector<tcase> cases = {
      {sec_code, "P$M_$$_F", secorder_default, system_wasm32_wasip1, false, ".text.n_P$M_$$_F"},
      {sec_code, "", secorder_default, system_wasm32_wasip1, false, ".text"},
      {sec_rodata, "x", secorder_begin, system_wasm32_wasip1, false, ".data.b_x"},
      {sec_rodata_norel, "x", secorder_end, system_wasm32_wasip1, false, ".rodata.z_x"},
      {sec_data, "x", secorder_default, system_wasm32_wasip1, false, ".data.n_x"},
      {sec_zek, "x", secorder_default, system_wasm32_wasip1, false, ".data.n_x"},
      {sec_threadvar, "x", secorder_default, system_wasm32_wasip1, false, ".data.n_x"},
      {sec_threadvar, "x", secorder_default, system_wasm32_wasip1, true, ".tbss.n_x"},
      {sec_bss, "x", secorder_default, system_wasm32_wasip1, false, ".bss"},
      {sec_bss, "x", secorder_default, system_wasm32_embedded, false, ".bss.n_x"},
      {sec_user, "my.section", secorder_default, system_wasm32_wasip1, false, "my.section"},
      {sec_toc, "x", secorder_default, system_wasm32_wasip1, false, ".toc"},
      {sec_debug_info, "", secorder_default, system_wasm32_wasip1, false, ".debug_info"},
      {sec_idata4, "", secorder_default, system_wasm32_wasip1, false, ".idata$4"},
      {sec_objc_nlcatlist, "", secorder_default, system_wasm32_wasip1, false, ".obcj_nlcatlist"},
      {sec_data_coalesced, "", secorder_default, system_wasm32_wasip1, false,
       "__DATA, __datacoal_nt,coalesced"},
      {sec_stub, "", secorder_default, system_wasm32_wasip1, false, ""},
  };
  for (const tcase& c : cases) {
    target_info.system = c.system;
    // Both branches are needed, as the switch set is global and would otherwise carry over from
    // the threaded row to the ones after it.
    if (c.threads)
      active_settings.target_switch_set.include(ts_wasm_threads);
    else
      active_settings.target_switch_set.exclude(ts_wasm_threads);
    EXPECT_EQ(data().name_of_section_type(c.kind, c.base, c.order), c.expected) << c.expected;
  }
  // Without smart-linking sections in the assembler or the target the base
  // name stands alone.
  target_info.system = system_wasm32_wasip1;
  target_asm.flags.clear();
  EXPECT_EQ(data().name_of_section_type(sec_code, "f", secorder_default), ".text");
  // The assembler flag goes back in before the target flag is cleared, so the next check fails for
  // the target flag alone. With both flags present the name would be ".text.n_f".
  target_asm.flags.include(af_smartlink_sections);
  target_info.flags.clear();
  EXPECT_EQ(data().name_of_section_type(sec_code, "f", secorder_default), ".text");
}

// All rows write into one section, so row i owns relocation i and the bytes from the running
// offset to the end.
TEST_F(WasmObjDataTest, RelocatedValuesWriteTheirFieldsAndRecordRelocations) {
  struct tcase {
    TObjRelocationType type;
    int64_t value;
    uint32_t length;
    bool with_symbol;
    std::vector<uint8_t> bytes;
    int32_t addend;
  };
  // LEB fields are padded to five bytes whatever the value, so a final index or address can be
  // patched in without moving code: 16 becomes 90 80 80 80 00, and -2 in signed form FE FF FF FF
  // 7F. The type index row has no symbol, and its value 3 goes to TypeIndex, leaving Addend at 0.
  const std::vector<tcase> cases = {
      {RELOC_ABSOLUTE, 0x12345678, 4, true, {0x78, 0x56, 0x34, 0x12}, 0x12345678},
      {RELOC_DTPOFF, 8, 4, true, {0x08, 0x00, 0x00, 0x00}, 8},
      {RELOC_FUNCTION_INDEX_LEB, 0, 5, true, {0x80, 0x80, 0x80, 0x80, 0x00}, 0},
      {RELOC_MEMORY_ADDR_LEB, 16, 5, true, {0x90, 0x80, 0x80, 0x80, 0x00}, 16},
      {RELOC_MEMORY_ADDR_OR_TABLE_INDEX_SLEB, -2, 5, true, {0xFE, 0xFF, 0xFF, 0xFF, 0x7F}, -2},
      {RELOC_TYPE_INDEX_LEB, 3, 5, false, {0x83, 0x80, 0x80, 0x80, 0x00}, 0},
      {RELOC_GLOBAL_INDEX_LEB, 0, 5, true, {0x80, 0x80, 0x80, 0x80, 0x00}, 0},
      {RELOC_TAG_INDEX_LEB, 0, 5, true, {0x80, 0x80, 0x80, 0x80, 0x00}, 0},
  };
  TObjSection* section = data().make_section_of_type(sec_code, "f", secorder_default);
  TObjSymbol* target = data().find_or_create_symbol("target");
  uint32_t offset = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const tcase& c = cases[i];
    // The value goes to the current section, which is the one made last, here "f".
    data().emit_relocated_value(c.value, c.length, c.with_symbol ? target : nullptr, c.type);
    std::vector<uint8_t> all = section_bytes(section);
    EXPECT_EQ(std::vector<uint8_t>(all.begin() + offset, all.end()), c.bytes) << i;
    TWasmObjRelocation* r = reloc(section, static_cast<int32_t>(i));
    EXPECT_EQ(r->DataOffset, offset) << i;
    EXPECT_EQ(r->Addend, c.addend) << i;
    EXPECT_EQ(r->symbol, c.with_symbol ? target : nullptr) << i;
    // RELOC_DTPOFF is recorded as a plain absolute relocation; the other types keep their own.
    EXPECT_EQ(r->effective_type(), c.type == RELOC_DTPOFF ? RELOC_ABSOLUTE : c.type) << i;
    offset += c.length;
  }
  // Index 5 is the position of the RELOC_TYPE_INDEX_LEB row, so a row added before it shifts this
  // number.
  EXPECT_EQ(reloc(section, 5)->TypeIndex, 3);
}

// A reference to a label inside a debug section is recorded against the section instead of the
// symbol, with the label's offset folded into the addend.
TEST_F(WasmObjDataTest, AbsoluteValueAgainstDebugSymbolBecomesSectionRelocation) {
  TObjSection* info = data().make_section_of_type(sec_debug_info, "", secorder_default);
  data().write_uint32_le(0);
  data().write_uint32_le(0);
  // The two 32-bit words written before it put the label at offset 8.
  TObjSymbol* label = data().define_symbol("dbg_label", AB_LOCAL, AT_DATA);
  EXPECT_EQ(label->offset, 8u);
  data().emit_relocated_value(3, 4, label, RELOC_ABSOLUTE);
  std::vector<uint8_t> all = section_bytes(info);
  // The field itself is zero; the value 3 lives only in the relocation.
  EXPECT_EQ(std::vector<uint8_t>(all.begin() + 8, all.end()), (std::vector<uint8_t>{0, 0, 0, 0}));
  TWasmObjRelocation* r = reloc(info, 0);
  EXPECT_EQ(r->symbol, nullptr);
  EXPECT_EQ(r->objsection, info);
  // Label offset 8 plus the emitted value 3.
  EXPECT_EQ(r->Addend, 11);
  // An external symbol stays a symbol relocation.
  TObjSymbol* external = data().find_or_create_symbol("ext");
  data().emit_relocated_value(5, 4, external, RELOC_ABSOLUTE);
  EXPECT_EQ(reloc(info, 1)->symbol, external);
}

TEST_F(WasmObjDataTest, RelocatedValueFaultsAreInternalErrors) {
  struct tcase {
    TObjRelocationType type;
    int64_t value;
    uint32_t length;
    bool with_symbol;
    int32_t code;
  };
  // Each row departs from an accepted combination in the test above, in length, value or symbol.
  // Two things differ between types: RELOC_TYPE_INDEX_LEB fails when a symbol is given, where the
  // others fail without one, and a negative value is an error for RELOC_MEMORY_ADDR_LEB though the
  // SLEB type accepts it.
  const std::vector<tcase> cases = {
      {RELOC_ABSOLUTE, 0, 5, true, ie_wasm_reloc_abs_length},
      {RELOC_ABSOLUTE, 0, 4, false, ie_wasm_reloc_abs_symbol},
      {RELOC_FUNCTION_INDEX_LEB, 1, 5, true, ie_wasm_reloc_func_value},
      {RELOC_FUNCTION_INDEX_LEB, 0, 4, true, ie_wasm_reloc_leb_length},
      {RELOC_FUNCTION_INDEX_LEB, 0, 5, false, ie_wasm_reloc_leb_symbol},
      {RELOC_MEMORY_ADDR_LEB, -1, 5, true, ie_wasm_reloc_mem_negative},
      {RELOC_MEMORY_ADDR_OR_TABLE_INDEX_SLEB, -1, 4, true, ie_wasm_reloc_leb_length},
      {RELOC_MEMORY_ADDR_OR_TABLE_INDEX_SLEB, 0, 5, false, ie_wasm_reloc_leb_symbol},
      {RELOC_TYPE_INDEX_LEB, 0, 4, false, ie_wasm_reloc_type_length},
      {RELOC_TYPE_INDEX_LEB, 0, 5, true, ie_wasm_reloc_type_symbol},
      {RELOC_GLOBAL_INDEX_LEB, 0, 4, true, ie_wasm_reloc_global_length},
      {RELOC_GLOBAL_INDEX_LEB, 1, 5, true, ie_wasm_reloc_global_value},
      {RELOC_GLOBAL_INDEX_LEB, 0, 5, false, ie_wasm_reloc_global_symbol},
      {RELOC_TAG_INDEX_LEB, 0, 4, true, ie_wasm_reloc_tag_length},
      {RELOC_TAG_INDEX_LEB, 1, 5, true, ie_wasm_reloc_tag_value},
      {RELOC_TAG_INDEX_LEB, 0, 5, false, ie_wasm_reloc_tag_symbol},
      {RELOC_RELATIVE, 0, 4, true, ie_wasm_reloc_bad_type},
  };
  TObjSymbol* target = data().find_or_create_symbol("target");
  // This must run before any section is made, since it needs the state without a current section.
  expect_internal_error(ie_wasm_reloc_no_section,
                        [&] { data().emit_relocated_value(0, 4, target, RELOC_ABSOLUTE); });
  data().make_section_of_type(sec_code, "f", secorder_default);
  for (const tcase& c : cases)
    expect_internal_error(c.code, [&] {
      data().emit_relocated_value(c.value, c.length, c.with_symbol ? target : nullptr, c.type);
    });
}

TEST_F(WasmObjDataTest, AliasTakesTargetBindingAndType) {
  data().make_section_of_type(sec_code, "f", secorder_default);
  data().define_symbol("f", AB_GLOBAL, AT_FUNCTION);
  // The alias copies binding and type from "f" as they stand now, so "f" has to be defined first.
  data().define_alias_symbol(spk_set, "g", "f");
  auto* g = static_cast<TWasmObjSymbol*>(data().find_or_create_symbol("g"));
  EXPECT_EQ(g->bind, AB_GLOBAL);
  EXPECT_EQ(g->typ, AT_FUNCTION);
  EXPECT_EQ(g->AliasOf, "f");
  EXPECT_TRUE(g->is_alias());
  // A target not seen before is created: the alias is external and untyped.
  data().define_alias_symbol(spk_set_global, "h", "later");
  auto* h = static_cast<TWasmObjSymbol*>(data().find_or_create_symbol("h"));
  // Even spk_set_global doesn't make the alias AB_GLOBAL; the binding comes from the target, which
  // is still external.
  EXPECT_EQ(h->bind, AB_EXTERNAL);
  EXPECT_EQ(h->typ, AT_NONE);
  EXPECT_EQ(h->AliasOf, "later");
  // lookup is used because find_or_create_symbol would create "later" itself and prove nothing.
  EXPECT_NE(data().Symbols->lookup("later"), nullptr);
}

// A null reference passes through as null. Global references accept both AT_WASM_GLOBAL and
// AT_TLS, while a tag reference rejects a global.
TEST_F(WasmObjDataTest, GlobalAndTagReferencesCheckTheSymbolType) {
  TZEHashObjectList dictionary(true);
  auto* global = new TAsmSymbol(ctor_asmsym_create{}, &dictionary, "g", AB_EXTERNAL, AT_WASM_GLOBAL);
  auto* tls = new TAsmSymbol(ctor_asmsym_create{}, &dictionary, "t", AB_EXTERNAL, AT_TLS);
  auto* tag = new TAsmSymbol(ctor_asmsym_create{}, &dictionary, "e", AB_EXTERNAL,
                             AT_WASM_EXCEPTION_TAG);
  auto* data_symbol = new TAsmSymbol(ctor_asmsym_create{}, &dictionary, "d", AB_EXTERNAL, AT_DATA);
  data().make_section_of_type(sec_code, "f", secorder_default);
  EXPECT_EQ(data().reference_global_symbol(nullptr), nullptr);
  EXPECT_EQ(data().reference_tag_symbol(nullptr), nullptr);
  EXPECT_EQ(data().reference_global_symbol(global)->typ, AT_WASM_GLOBAL);
  EXPECT_EQ(data().reference_global_symbol(tls)->typ, AT_TLS);
  EXPECT_EQ(data().reference_tag_symbol(tag)->typ, AT_WASM_EXCEPTION_TAG);
  expect_internal_error(ie_wasm_global_symbol_type,
                        [&] { data().reference_global_symbol(data_symbol); });
  expect_internal_error(ie_wasm_tag_symbol_type, [&] { data().reference_tag_symbol(global); });
  // The dictionary is local and is destroyed before the fixture's data_, so the object data drops
  // its bindings to these symbols while they still exist.
  data().reset_bound_asm_symbols();
}

// Runs the same items through the first, size and write passes. The first pass records types,
// names and encoded locals per symbol; the later two find them again by function name.
TEST_F(WasmObjDataTest, DirectiveHandlersOfTheThreePasses) {
  const tai_export_name export_item("f_exported", "F", ie_Func);
  const tai_import_module module_item("imp", "wasi_snapshot_preview1");
  const tai_import_name name_item("imp", "fd_write");
  const tai_functype functype_item("F", new TWasmFuncType({wbt_i32}, {wbt_i32}), false);
  // Same signature as "F" under another name, so both must share type index 0.
  const tai_functype second_item("G", new TWasmFuncType({wbt_i32}, {wbt_i32}), false);
  const tai_tagtype tag_item("exc", {wbt_i32});
  const tai_local local_item({wbt_i32, wbt_i32, wbt_f64, wbt_i32});
  const tai_globaltype global_item(ctor_globaltype_create_global{}, "__g", wbt_i64, false,
                                   nullptr);

  // First pass.
  data().make_section_of_type(sec_code, "F", secorder_default);
  data().note_export_name(export_item);
  data().note_import_module(module_item);
  data().note_import_name(name_item);
  data().note_function_type(functype_item);
  // A local item carries no function name and belongs to the function whose type was noted last.
  // It must therefore come after functype_item and before second_item, or the locals would go to
  // "G".
  data().note_locals(local_item);
  // The encoded locals take 7 bytes: one run count and three pairs of length and type.
  EXPECT_EQ(data().CurrentSection->Size, 7u);
  data().note_function_type(second_item);
  data().note_tag_type(tag_item);
  data().make_section_of_type(sec_data, "__g", secorder_default);
  data().note_global_type(global_item);

  TWasmObjSymbolExtraData* f = data().find_extra_data("F");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->ExportName, "f_exported");
  EXPECT_EQ(f->TypeIdx, 0);
  EXPECT_EQ(data().find_extra_data("G")->TypeIdx, 0);
  // A tag's type is interned in the same table as function types. Its (i32) -> () differs from the
  // (i32) -> (i32) of "F", so it gets the next index, 1.
  EXPECT_EQ(data().find_extra_data("exc")->ExceptionTagTypeIdx, 1);
  EXPECT_EQ(data().FuncTypes->item(1)->to_text(), "(i32) -> ()");
  EXPECT_EQ(data().find_extra_data("imp")->ImportModule, "wasi_snapshot_preview1");
  EXPECT_EQ(data().find_extra_data("imp")->ImportName, "fd_write");
  EXPECT_EQ(data().find_extra_data("__g")->GlobalType, wbt_i64);
  EXPECT_FALSE(data().find_extra_data("__g")->GlobalIsImmutable);
  TObjSymbol* g = data().Symbols->lookup("__g");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->typ, AT_WASM_GLOBAL);
  EXPECT_EQ(g->bind, AB_GLOBAL);

  // Size pass and write pass.
  for (int pass = 1; pass <= 2; ++pass) {
    // Sections start over in each pass, but the extra data of "F" must outlive the reset, because
    // its type and locals are not noted again.
    data().reset_sections();
    data().CurrPass = static_cast<uint8_t>(pass);
    data().make_section_of_type(sec_code, "F", secorder_default);
    if (pass == 1) {
      data().size_pass_function_type(functype_item);
      data().size_pass_locals(local_item);
    } else {
      data().write_pass_function_type(functype_item);
      data().write_pass_locals(local_item);
    }
    EXPECT_EQ(data().CurrFuncName, "F");
    // Both passes must reach the same 7 bytes as the first; a difference would shift whatever
    // follows in the section.
    EXPECT_EQ(data().CurrentSection->Size, 7u);
  }
  // Exactly one copy of the encoded locals remains, so nothing from the earlier passes is left in
  // the section.
  EXPECT_EQ(section_bytes(data().CurrentSection),
            (std::vector<uint8_t>{0x03, 0x02, 0x7F, 0x01, 0x7C, 0x01, 0x7F}));

  // A local item of a function whose type was never seen.
  data().CurrFuncName = "nobody";
  // The size pass looks the locals up through CurrFuncName, and "nobody" has no extra data to
  // find.
  expect_internal_error(ie_wasm_locals_without_function, [&] { data().size_pass_locals(local_item); });
  data().reset_bound_asm_symbols();
}

// Pins the start of the dump and its tail from TypeIndex on; the fields in between are left open.
// A relocation built from a function type starts with TypeIndex and ExeTypeIndex at -1.
TEST_F(WasmObjDataTest, RelocationDumpText) {
  TWasmObjRelocation r(TWasmObjRelocation::function_type{}, 4, TWasmFuncType({wbt_f64}, {}));
  EXPECT_EQ(r.TypeIndex, -1);
  const std::string text = r.dump_text();
  EXPECT_EQ(text.substr(0, 5), "((typ");
  EXPECT_NE(text.find(";TypeIndex:-1;Addend:0;FuncType:(f64) -> ();ExeTypeIndex:-1;"
                      "IsFunctionOffsetI32:FALSE)"),
            std::string::npos);
}

}  // namespace
