// The object model: placing symbols over the assembler's passes, the
// section kinds, sizes and padding, the text forms, the fatal size limit
// and the binding of assembler symbols.

#include "objects/ogbase.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/systeminfo.h"
#include "msgidx.h"
#include "tests/support/internal_errors.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"

namespace {

// The format part the base leaves open: a section is named after its kind.
class ttestobjdata : public TObjData {
public:
  explicit ttestobjdata(const std::string& name) : TObjData(ctor_objdata_create{}, name) {}
  std::string name_of_section_type(TAsmSectiontype kind, const std::string& base_name,
                                   TAsmSectionOrder) override {
    // The name depends on kind and base name alone; the order argument is ignored. Asking twice
    // for the same kind and base name therefore gives the same section name, which the reuse
    // checks in SectionsMadeFromKindsAndFlags rely on.
    return "sec" + std::to_string(kind) + base_name;
  }
};

// Copies the whole buffer of a section out of its dynamic array. The section must hold bytes: data
// is dereferenced without a check, and sections such as sec_stack have a null data.
std::vector<uint8_t> bytes_of(const TObjSection& section) {
  std::vector<uint8_t> result(section.data->byte_size());
  tdynamicarray& data = *section.data;
  // The read goes through the array's own position, so the old position is kept and put back.
  // Without that, a write following the check could land in the wrong place.
  const int32_t position = data.position();
  data.set_position(0);
  data.read_bytes(result.data(), static_cast<int32_t>(result.size()));
  data.set_position(position);
  return result;
}

class ObjDataTest : public ::testing::Test {
protected:
  // The WebAssembly target is set before data_ is built, since members are initialised in
  // declaration order. The bss expectations depend on it: on this target bss carries oso_Data and
  // oso_sparse_data.
  ObjDataTest() : saved_system_(target_info.system, system_wasm32_wasip1) {}

  // Runs the action and answers the numbers of the messages it gave and the
  // internal error that ended it (0 for none).
  int32_t run(const std::function<void()>& action) {
    // Results of an earlier run are dropped first, because tests call this in a loop and count
    // messages per case. The messages of this run stay in capture_ for the caller to query.
    capture_.messages.clear();
    capture_.internal_errors.codes.clear();
    try {
      action();
    } catch (const ECompilerAbort&) {
    }
    // An abort that recorded no internal error also gives 0, so 0 alone does not prove that the
    // action ran to its end. If several codes were recorded, the last one counts.
    return capture_.internal_errors.codes.empty() ? 0 : capture_.internal_errors.codes.back();
  }

  tmessagecapture capture_{true};
  tsavedglobal<tsystem> saved_system_;
  ttestobjdata data_{"some/dir/unit1.o"};
};

TEST_F(ObjDataTest, PlacingSymbolsOverThePasses) {
  struct tplacement {
    uint8_t pass;
    TAsmsymbind bind;
    TAsmsymtype typ;
    uint32_t bytes_before;  // bytes written to the section before placing
  };
  struct tcase {
    const char* what;
    std::vector<tplacement> placements;
    TAsmsymbind bind;
    TAsmsymtype typ;
    uint32_t offset;
    int32_t duplicates;  // messages 8016
  };
  const std::vector<tcase> cases = {
      {"twice in pass 0: one 8016, the first place kept",
       {{0, AB_LOCAL, AT_LABEL, 0}, {0, AB_LOCAL, AT_LABEL, 4}}, AB_LOCAL, AT_LABEL, 0, 1},
      {"common then global in pass 0 stays common",
       {{0, AB_COMMON, AT_DATA, 0}, {0, AB_GLOBAL, AT_DATA, 0}}, AB_COMMON, AT_DATA, 0, 0},
      {"common then global in pass 1 becomes global",
       {{1, AB_COMMON, AT_DATA, 0}, {1, AB_GLOBAL, AT_DATA, 0}}, AB_GLOBAL, AT_DATA, 0, 0},
      {"global keeps its binding and type in a later pass",
       {{0, AB_GLOBAL, AT_FUNCTION, 0}, {1, AB_LOCAL, AT_LABEL, 0}}, AB_GLOBAL, AT_FUNCTION, 0,
       0},
      {"once in each pass at the same place is silent",
       {{0, AB_LOCAL, AT_LABEL, 2}, {1, AB_LOCAL, AT_LABEL, 2}, {2, AB_LOCAL, AT_LABEL, 2}},
       AB_LOCAL, AT_LABEL, 2, 0},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    ttestobjdata data("t.o");
    data.find_or_create_section("code", 1, {oso_Data}, true);
    // 255 is not a pass used in the table, so the first placement always takes the branch that
    // resets the sections and sets CurrPass, even when its pass is 0.
    uint8_t last_pass = 255;
    TObjSymbol* symbol = nullptr;
    EXPECT_EQ(run([&] {
                for (const tplacement& p : c.placements) {
                  // Sections are reset just on a change of pass. Two placements in the same pass
                  // thus see the same growing section, which is how the duplicate case gets two
                  // different places for one label.
                  if (p.pass != last_pass) {
                    data.reset_sections();
                    data.CurrPass = p.pass;
                    last_pass = p.pass;
                  }
                  // bytes_before is the wanted section size, not an increment. In the duplicate
                  // case the second placement writes 4 - 0 = 4 zeros, so the label is offered
                  // offset 4. The value must not be below the current size, because the unsigned
                  // subtraction would wrap.
                  data.CurrentSection->write_zeros(p.bytes_before - data.CurrentSection->Size);
                  symbol = data.define_symbol("L1", p.bind, p.typ);
                }
              }),
              0);
    // Fatal on failure, because the checks below dereference the symbol.
    ASSERT_NE(symbol, nullptr);
    EXPECT_EQ(symbol->bind, c.bind);
    EXPECT_EQ(symbol->typ, c.typ);
    // For the duplicate case this is 0 although the second placement was at 4: the repeated
    // definition is reported but does not move the symbol.
    EXPECT_EQ(symbol->offset, c.offset);
    EXPECT_EQ(capture_.messages.count_of(msg_asmw_asm_duplicate_label), c.duplicates);
  }
}

TEST_F(ObjDataTest, DuplicateLabelNamesTheSymbol) {
  data_.find_or_create_section("code", 1, {oso_Data}, true);
  run([&] {
    data_.define_symbol("MYLABEL", AB_LOCAL, AT_LABEL);
    data_.define_symbol("MYLABEL", AB_LOCAL, AT_LABEL);
  });
  const std::vector<std::string> texts =
      capture_.messages.texts_of(msg_asmw_asm_duplicate_label);
  // Must stop the test on failure, since texts[0] is read next.
  ASSERT_EQ(texts.size(), 1u);
  // Searches within the text instead of comparing it whole, so anything the message machinery puts
  // around the wording does not matter.
  EXPECT_NE(texts[0].find("Asm: Duplicate label MYLABEL"), std::string::npos);
}

TEST_F(ObjDataTest, AReferenceBeforeItsDefinitionTakesTheDefinition) {
  TObjSection* code = data_.find_or_create_section("code", 1, {oso_Data}, true);
  // The reference creates the symbol as an unplaced external: no section and symidx -1, but
  // already owned by the object data.
  TObjSymbol* ref = data_.reference_symbol("F");
  EXPECT_EQ(ref->bind, AB_EXTERNAL);
  EXPECT_EQ(ref->symidx, -1);
  EXPECT_EQ(ref->objsection, nullptr);
  EXPECT_EQ(ref->owner_data(), &data_);
  // Moves the place away from where the reference was made, so that offset 6 below can come from
  // the definition alone.
  code->write_zeros(6);
  // The definition fills in the existing object instead of making a new one. Pointers taken at
  // reference time, for example by relocations, stay valid.
  EXPECT_EQ(data_.define_symbol("F", AB_GLOBAL, AT_FUNCTION), ref);
  EXPECT_EQ(ref->bind, AB_GLOBAL);
  EXPECT_EQ(ref->typ, AT_FUNCTION);
  EXPECT_EQ(ref->objsection, code);
  EXPECT_EQ(ref->offset, 6u);
}

TEST_F(ObjDataTest, InternalErrorsOfPlacingAndSections) {
  struct tcase {
    const char* what;
    int32_t code;
    std::function<void(ttestobjdata&)> action;
  };
  const std::vector<tcase> cases = {
      {"a label moved forward between passes", ie_objsym_moved_forward,
       [](ttestobjdata& d) {
         d.find_or_create_section("code", 1, {oso_Data}, true);
         d.define_symbol("L", AB_LOCAL, AT_LABEL);
         // The label was at offset 0 in pass 0. After the reset, four zeros put it at offset 4 in
         // pass 1, and this change of place between passes is the error.
         d.reset_sections();
         d.CurrPass = 1;
         d.CurrentSection->write_zeros(4);
         d.define_symbol("L", AB_LOCAL, AT_LABEL);
       }},
      {"a binding outside the six", ie_objsym_bad_bind,
       [](ttestobjdata& d) {
         d.find_or_create_section("code", 1, {oso_Data}, true);
         // AB_EXTERNAL describes a symbol that is referenced but not defined here, so it is
         // refused as the binding of a definition.
         d.define_symbol("L", AB_EXTERNAL, AT_LABEL);
       }},
      {"defining without a current section", ie_objdata_define_no_section,
       [](ttestobjdata& d) { d.define_symbol("L", AB_LOCAL, AT_LABEL); }},
      {"referencing without a current section", ie_objdata_reference_no_section,
       [](ttestobjdata& d) { d.reference_symbol("L"); }},
      {"emitting without a current section", ie_objdata_emit_no_section,
       [](ttestobjdata& d) { d.write_uint8(1); }},
      {"reserving without a current section", ie_objdata_reserve_no_section,
       [](ttestobjdata& d) { d.reserve(1); }},
      {"aligning without a current section", ie_objdata_align_no_section,
       [](ttestobjdata& d) { d.align_current_section(4); }},
      {"an alignment that is no power of two", ie_objsec_bad_alignment,
       [](ttestobjdata& d) { d.find_or_create_section("odd", 12, {}, true); }},
      {"writing to a section without bytes", ie_objsec_no_data,
       [](ttestobjdata& d) { d.find_or_create_section("bss", 4, {oso_load}, true)->write_uint8(1); }},
      {"writing after a reservation without bytes", ie_objsec_size_mismatch,
       [](ttestobjdata& d) {
         // The section has oso_Data but not oso_sparse_data, so the reservation raises Size to 4
         // while the buffer stays at 0 bytes. The next write finds the two out of step and stops.
         TObjSection* s = d.find_or_create_section("data", 4, {oso_Data}, true);
         s->reserve(4);
         s->write_uint8(1);
       }},
      {"making another object data's section current", ie_objdata_foreign_section,
       [](ttestobjdata& d) {
         ttestobjdata other("other.o");
         TObjSection* s = other.find_or_create_section("x", 1, {oso_Data}, true);
         // The section belongs to the other object data, and current sections must be owned by the
         // object data they are set on. Both objects are still alive when the call is made.
         d.set_current_section(s);
       }},
      {"an assembler symbol without type", ie_objdata_asmsym_no_type,
       [](ttestobjdata& d) {
         TZEHashObjectList dictionary(true);
         TAsmSymbol sym(ctor_asmsym_create{}, &dictionary, "X", AB_GLOBAL, AT_NONE);
         // The symbol lives on the stack and is destroyed before the dictionary, so it has to
         // leave the list first. Otherwise the list would be left holding a pointer to a dead
         // object.
         dictionary.take_out(&sym);
         d.find_or_create_section("code", 1, {oso_Data}, true);
         d.define_asm_symbol(&sym);
       }},
      {"a relocation without its symbol", ie_objreloc_no_symbol,
       [](ttestobjdata& d) {
         d.find_or_create_section("code", 1, {oso_Data}, true)->add_symbol_reloc(0, nullptr,
                                                                                 RELOC_ABSOLUTE);
       }},
      {"a relocation without its section", ie_objreloc_no_section,
       [](ttestobjdata& d) {
         d.find_or_create_section("code", 1, {oso_Data}, true)->add_section_reloc(0, nullptr,
                                                                                  RELOC_ABSOLUTE);
       }},
      {"a relocation without its group", ie_objreloc_no_group,
       [](ttestobjdata&) {
         // Group relocations are built directly here, whereas the symbol and section cases above
         // go through the section's add methods. The null target is refused in the constructor.
         std::unique_ptr<TObjRelocation> r(new TObjRelocation(
             TObjRelocation::for_group{}, 0, nullptr, RELOC_ABSOLUTE));
       }},
      {"the unsupported hook", ie_objsec_unsupported,
       [](ttestobjdata& d) { d.find_or_create_section("x", 1, {}, true)->unsupported_hook(); }},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh object data for every case: a section left current by an earlier case would hide the
    // errors about a missing current section.
    ttestobjdata data("t.o");
    EXPECT_EQ(run([&] { c.action(data); }), c.code);
  }
}

TEST_F(ObjDataTest, SectionKindTable) {
  struct tcase {
    TAsmSectiontype kind;
    TObjSectionOptions options;
    int32_t alignment;
    TSectionProgbits progbits;
    TSectionFlags flags;
  };
  // The rows follow a pattern. oso_load goes with SF_A, oso_write with SF_W and oso_executable
  // with SF_X. Rows without oso_Data give SPB_NOBITS, the note gives SPB_NOTE, and the others give
  // SPB_None.
  const std::vector<tcase> cases = {
      {sec_code, {oso_Data, oso_load, oso_executable}, 16, SPB_None, {SF_A, SF_X}},
      {sec_data, {oso_Data, oso_load, oso_write}, 16, SPB_None, {SF_A, SF_W}},
      {sec_bss, {oso_Data, oso_load, oso_write, oso_sparse_data}, 16, SPB_None, {SF_A, SF_W}},
      {sec_rodata, {oso_Data, oso_load, oso_write}, 4, SPB_None, {SF_A, SF_W}},
      {sec_fini, {oso_Data, oso_load, oso_executable}, 4, SPB_None, {SF_A, SF_X}},
      {sec_objc_catlist, {oso_Data, oso_load}, 4, SPB_None, {SF_A}},
      {sec_gcc_except_table, {oso_Data, oso_load}, 4, SPB_None, {SF_A}},
      {sec_threadvar, {oso_load, oso_write, oso_threadvar}, 4, SPB_NOBITS, {SF_A, SF_W}},
      {sec_heap, {oso_load, oso_write}, 4, SPB_NOBITS, {SF_A, SF_W}},
      {sec_debug_loclists, {oso_Data, oso_debug}, 4, SPB_None, {}},
      {sec_debug_info, {oso_Data, oso_debug}, 1, SPB_None, {}},
      {sec_stabstr, {oso_Data, oso_debug, oso_strings}, 1, SPB_None, {}},
      {sec_arm_attribute, {oso_Data}, 1, SPB_None, {}},
      {sec_note, {oso_Data, oso_note}, 4, SPB_NOTE, {}},
      {sec_none, {}, 4, SPB_NOBITS, {}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    EXPECT_EQ(data_.options_of_section_type(c.kind), c.options);
    EXPECT_EQ(data_.default_alignment_of(c.kind), c.alignment);
    // Starts from a value that no row expects, so a call that left the output untouched would fail
    // the comparison.
    TSectionProgbits progbits = SPB_PROGBITS;
    TSectionFlags flags;
    data_.flags_and_kind_of(c.kind, progbits, flags);
    EXPECT_EQ(progbits, c.progbits);
    EXPECT_EQ(flags, c.flags);
  }
  // Off the WebAssembly targets bss holds no bytes.
  tsavedglobal<tsystem> other_target(target_info.system, system_none);
  // Both oso_Data and oso_sparse_data are gone here, compared with the bss row of the table above.
  EXPECT_EQ(data_.options_of_section_type(sec_bss), (TObjSectionOptions{oso_load, oso_write}));
}

TEST_F(ObjDataTest, SectionsMadeFromKindsAndFlags) {
  TObjSection* code = data_.make_section_of_type(sec_code, "", secorder_default);
  EXPECT_EQ(data_.CurrentSection, code);
  EXPECT_EQ(code->SecAlign, 16);
  // Changes the alignment away from the default 16, so that the second request can show it returns
  // the existing section without resetting it.
  code->SecAlign = 32;
  // Another section has to become current in between; otherwise the later check that a reused
  // section is made current again would prove nothing.
  data_.make_section_of_type(sec_data, "", secorder_default);
  EXPECT_EQ(data_.make_section_of_type(sec_code, "", secorder_default), code);
  EXPECT_EQ(code->SecAlign, 32);
  EXPECT_EQ(data_.CurrentSection, code);

  TObjSection* nobits =
      data_.make_section_from_flags(sec_user, {SF_A, SF_W}, SPB_NOBITS, "x", secorder_default);
  // The options are derived backwards from the flags: SF_A gives oso_load and SF_W gives
  // oso_write, while SPB_NOBITS withholds oso_Data, so no buffer is made.
  EXPECT_EQ(nobits->Options, (TObjSectionOptions{oso_load, oso_write}));
  EXPECT_EQ(nobits->data, nullptr);
  TObjSection* note = data_.make_section_from_flags(sec_note, {}, SPB_NOTE, "", secorder_default);
  EXPECT_EQ(note->Options, (TObjSectionOptions{oso_Data, oso_note}));
  EXPECT_NE(note->data, nullptr);
  // Without reuse a second section of the same name is made.
  TObjSection* again = data_.find_or_create_section(code->name_string(), 4, {oso_Data}, false);
  EXPECT_NE(again, code);
  EXPECT_EQ(again->OwnerData, &data_);
}

TEST_F(ObjDataTest, SizesPaddingAndPlaces) {
  TObjSection* code = data_.make_section_of_type(sec_code, "", secorder_default);
  TObjSection* any = data_.find_or_create_section("any", 0, {oso_Data}, true);
  // 17 bytes at alignment 16 are rounded up to 32 when the size pass is finished.
  code->write_zeros(17);
  any->write_zeros(3);
  data_.finish_size_pass();
  EXPECT_EQ(code->Size, 32u);
  EXPECT_EQ(any->Size, 3u);  // alignment 0 counts as 1

  data_.reset_sections();
  EXPECT_EQ(code->Size, 0u);
  EXPECT_EQ(code->data->byte_size(), 0u);
  // One byte is padded to 16 at the end of the write pass, and here the padding must really be in
  // the buffer as zeros, not just counted in Size.
  code->write_uint8(0xAA);
  data_.finish_write_pass();
  EXPECT_EQ(code->Size, 16u);
  std::vector<uint8_t> expected(16, 0);
  expected[0] = 0xAA;
  EXPECT_EQ(bytes_of(*code), expected);

  TObjSection* nobits = data_.find_or_create_section("nobits", 8, {oso_load}, true);
  nobits->reserve(5);
  // From position 3 the next multiple of 16 is 16, so 13 alignment bytes are needed. The 16 bytes
  // of the section then move the position to 32.
  uint32_t position = 3;
  code->place_in_file(position);
  EXPECT_EQ(code->DataPos, 16u);
  EXPECT_EQ(code->DataAlignBytes, 13);
  EXPECT_EQ(position, 32u);
  // A section without bytes takes a data position but no room in the file, so the position stays
  // at 32.
  nobits->place_in_file(position);
  EXPECT_EQ(nobits->DataPos, 32u);
  EXPECT_EQ(position, 32u);
  // In memory the section does take room: 17 is rounded up to 24 for alignment 8, and the 5
  // reserved bytes end at 29.
  EXPECT_EQ(nobits->place_in_memory(17), 29u);
  EXPECT_EQ(nobits->MemPos, 24u);

  struct talign {
    uint32_t value;
    int32_t alignment;
    uint32_t result;
  };
  for (const talign& a : std::vector<talign>{{13, 0, 13}, {13, 1, 13}, {13, 16, 16}, {16, 16, 16}}) {
    EXPECT_EQ(align_up(a.value, a.alignment), a.result);
    // Adding 2 to the 40th, a multiple of the alignments used, must shift the result by just that
    // amount. A calculation cut to 32 bits would lose it.
    EXPECT_EQ(align_up(uint64_t{a.value} + (uint64_t{1} << 40), a.alignment),
              a.result + (uint64_t{1} << 40));
  }
}

TEST_F(ObjDataTest, ReservationsWriteZerosOnlyInSparseSections) {
  TObjSection* bss = data_.make_section_of_type(sec_bss, "", secorder_default);
  bss->write_uint8(7);
  // Goes to the current section, which is bss. As a sparse section it gets five real zeros in its
  // buffer, so the 9 written next lands at offset 6.
  data_.reserve(5);
  bss->write_uint8(9);
  EXPECT_EQ(bytes_of(*bss), (std::vector<uint8_t>{7, 0, 0, 0, 0, 0, 9}));
  // Seven bytes are brought up to 8, and the buffer grows along with Size, which keeps later
  // writes valid.
  data_.align_current_section(8);
  EXPECT_EQ(bss->Size, 8u);
  EXPECT_EQ(bss->data->byte_size(), 8u);

  TObjSection* stack = data_.make_section_of_type(sec_stack, "", secorder_default);
  // Without a buffer a reservation just raises Size; no bytes are stored.
  stack->reserve(100);
  EXPECT_EQ(stack->Size, 100u);
  EXPECT_EQ(stack->data, nullptr);
}

TEST_F(ObjDataTest, GrowingPastTheLimitIsFatal) {
  struct tcase {
    TAsmSectiontype kind;
    bool reserve;
    int32_t message;
  };
  for (const tcase& c : std::vector<tcase>{{sec_code, false, msg_asmw_code_segment_too_large},
                                           {sec_data, false, msg_asmw_data_segment_too_large},
                                           {sec_stack, true, msg_asmw_data_segment_too_large}}) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    TObjSection* s = data_.make_section_of_type(c.kind, "", secorder_default);
    s->MaxSize = 4;
    bool aborted = false;
    capture_.messages.clear();
    // The abort is caught here instead of through run, which answers 0 both for success and for an
    // abort without an internal error.
    try {
      if (c.reserve)
        s->reserve(5);
      else
        s->write_uint32_le(1), s->write_uint8(1);
    } catch (const ECompilerAbort&) {
      aborted = true;
    }
    EXPECT_TRUE(aborted);
    EXPECT_EQ(capture_.messages.numbers(), std::vector<int32_t>{c.message});
    // A refused growth leaves Size as it was. The reservation of 5 is rejected whole, so the size
    // stays 0 instead of stopping at the limit.
    EXPECT_EQ(s->Size, c.reserve ? 0u : 4u);
  }
  // The limit is compared without overflow.
  TObjSection* big = data_.find_or_create_section("big", 1, {oso_load}, true);
  // In 32 bits 0xFFFFFFF0 + 0x20 would wrap to 0x10 and look far below the limit. The second
  // reservation must still be refused.
  big->reserve(0xFFFFFFF0u);
  capture_.messages.clear();
  EXPECT_THROW(big->reserve(0x20), ECompilerAbort);
  EXPECT_EQ(capture_.messages.numbers(), std::vector<int32_t>{msg_asmw_data_segment_too_large});
}

TEST_F(ObjDataTest, NumberAndTextWriters) {
  TObjSection* s = data_.find_or_create_section("d", 1, {oso_Data}, true);
  struct tcase {
    std::function<uint32_t()> write;
    std::vector<uint8_t> bytes;
  };
  // The rows write one after another to the same section, so their order matters: a row's expected
  // offset is the total length of the rows before it.
  const std::vector<tcase> cases = {
      {[&] { return s->write_int8(-2); }, {0xFE}},
      {[&] { return s->write_uint8(0x81); }, {0x81}},
      {[&] { return s->write_int16_le(-2); }, {0xFE, 0xFF}},
      {[&] { return s->write_uint16_be(0x0102); }, {0x01, 0x02}},
      {[&] { return s->write_int16_be(-2); }, {0xFF, 0xFE}},
      {[&] { return s->write_uint16_le(0x0102); }, {0x02, 0x01}},
      {[&] { return s->write_int32_le(-2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
      {[&] { return s->write_uint32_le(0x01020304); }, {4, 3, 2, 1}},
      {[&] { return s->write_int32_be(0x01020304); }, {1, 2, 3, 4}},
      {[&] { return s->write_uint32_be(0xA0B0C0D0u); }, {0xA0, 0xB0, 0xC0, 0xD0}},
      {[&] { return s->write_int64_le(-2); }, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {[&] { return s->write_uint64_le(0x0102030405060708u); }, {8, 7, 6, 5, 4, 3, 2, 1}},
      {[&] { return s->write_int64_be(-2); }, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}},
      {[&] { return s->write_uint64_be(0x0102030405060708u); }, {1, 2, 3, 4, 5, 6, 7, 8}},
      {[&] { return s->write_short_text("ab"); }, {'a', 'b'}},
      {[&] { return s->write_short_text_z("ab"); }, {'a', 'b', 0}},
  };
  std::vector<uint8_t> expected;
  for (const tcase& c : cases) {
    const uint32_t at = static_cast<uint32_t>(expected.size());
    // A writer returns the offset at which its value starts, which is the size before the write.
    EXPECT_EQ(c.write(), at);
    expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
  }
  EXPECT_EQ(bytes_of(*s), expected);
  EXPECT_EQ(s->write_short_text(std::string(300, 'x')), expected.size());
  // A short text holds at most 255 characters, so 45 of the 300 are cut off without an error.
  EXPECT_EQ(s->Size, expected.size() + 255);

  // The object data's writers go to the current section.
  TObjSection* other = data_.find_or_create_section("e", 1, {oso_Data}, true);
  // Creating the section above made it current, so this write starts at its offset 0 and the next
  // one at 2.
  EXPECT_EQ(data_.write_uint16_be(0x0102), 0u);
  EXPECT_EQ(data_.write_int32_le(-1), 2u);
  // A null pointer with length 0 must be accepted and add nothing, as the byte comparison below
  // shows.
  data_.emit_bytes_if_any(nullptr, 0);
  EXPECT_EQ(bytes_of(*other), (std::vector<uint8_t>{1, 2, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(ObjDataTest, TextForms) {
  TObjSection* code = data_.find_or_create_section("code", 16, {oso_Data}, true);
  // The fixture passed a path with directories; the name keeps just its last part.
  EXPECT_EQ(data_.Name, "unit1.o");
  EXPECT_EQ(code->full_name(), "unit1.o(code)");
  code->Size = 0;
  code->index = 3;
  code->Used = true;
  EXPECT_EQ(code->dump_text(),
            "(Name:code;index3;SecSymIdx:0;SecAlign:16;Size:0;DataPos:0;MemPos:0;"
            "DataAlignBytes:0;Used:TRUE)");

  TObjSymbol* undefined = data_.reference_symbol("EXT");
  EXPECT_EQ(undefined->dump_text(),
            "(Name:EXT;bind:AB_EXTERNAL;typ:AT_NONE;pass:0;refs:0;symidx:-1;objsection:nil;"
            "offset:0;size:0)");
  // An address above 32 bits. The four zeros put F at offset 4, so its address is 0x100000014, in
  // full 64 bits.
  code->MemPos = 0x100000010u;
  code->write_zeros(4);
  TObjSymbol* f = data_.define_symbol("F", AB_GLOBAL, AT_FUNCTION);
  EXPECT_EQ(f->address(), 0x100000014u);
  // The hex text shows the low 32 bits of the sum: 0x100000014 + 0x0B = 0x10000001F gives
  // 0x0000001F. Likewise the section's own place minus 0x10 gives zero below.
  EXPECT_EQ(f->location_hex_text(0x0B), "0x0000001F");
  EXPECT_EQ(code->location_hex_text(-0x10), "0x00000000");
  // A placed symbol's dump contains the dump of its section, where an unplaced one shows nil.
  EXPECT_NE(f->dump_text().find(";objsection:(Name:code;index3;"), std::string::npos);

  code->add_symbol_reloc(2, f, RELOC_FUNCTION_INDEX_LEB);
  code->add_raw_reloc(4, nullptr, 0x2A);
  TObjRelocation* reloc = code->Relocations->item_at(0);
  // Compares the first 67 characters, up to the name of F, because the rest is the nested dump of
  // the symbol and its section.
  EXPECT_EQ(reloc->dump_text().substr(0, 67),
            "(typ:RELOC_FUNCTION_INDEX_LEB;DataOffset:2;orgsize:0;symbol:(Name:F");
  TObjRelocation* raw = code->Relocations->item_at(1);
  // A raw relocation keeps the number it was given in ftype (0x2A is 42) and marks this in flags.
  // Its effective type is then RELOC_RAW.
  EXPECT_EQ(raw->effective_type(), RELOC_RAW);
  EXPECT_EQ(raw->ftype, 0x2A);
  EXPECT_EQ(raw->dump_text(),
            "(typ:RELOC_RAW;DataOffset:4;orgsize:0;symbol:nil;objsection:nil;group:nil;"
            "ftype:42;size:0;flags:1)");
  // Setting an ordinary type clears the flag, so the relocation stops being raw.
  raw->set_type(RELOC_ABSOLUTE);
  EXPECT_EQ(raw->effective_type(), RELOC_ABSOLUTE);
  EXPECT_EQ(raw->flags, 0);
}

TEST_F(ObjDataTest, RelocationTargetNames) {
  TObjSection* code = data_.find_or_create_section("code", 1, {oso_Data}, true);
  TObjSection* rodata = data_.find_or_create_section("rodata", 1, {oso_Data}, true);
  // rodata was created last and is still current, so the symbol is placed there. The current
  // section is switched back to code before F is defined.
  TObjSymbol* secsym = data_.define_symbol("rodata_sym", AB_LOCAL, AT_SECTION);
  data_.set_current_section(code);
  TObjSymbol* f = data_.define_symbol("F", AB_GLOBAL, AT_FUNCTION);
  code->add_symbol_reloc(0, f, RELOC_ABSOLUTE);
  code->add_symbol_reloc(0, secsym, RELOC_ABSOLUTE);
  code->add_section_reloc(0, rodata, RELOC_ABSOLUTE);
  EXPECT_EQ(code->Relocations->item_at(0)->target_name(), "F");
  // For a symbol of type AT_SECTION the target is named after the section it stands in, not after
  // the symbol's own name.
  EXPECT_EQ(code->Relocations->item_at(1)->target_name(), "rodata");
  EXPECT_EQ(code->Relocations->item_at(2)->target_name(), "rodata");
  TObjSectionGroup* group = data_.create_section_group("G");
  EXPECT_EQ(data_.Groups->lookup("G"), group);

  // Drops the buffer and the relocation list together, so item pointers taken from the list must
  // not be used afterwards.
  code->release_data();
  EXPECT_EQ(code->data, nullptr);
  EXPECT_EQ(code->Relocations, nullptr);
}

TEST_F(ObjDataTest, AssemblerSymbolsAreUnboundWhenTheObjectDataGoes) {
  // Declared outside the inner block, so the assembler symbols outlive the object data and can be
  // inspected after it is gone.
  TZEHashObjectList dictionary(true);
  auto* global = new TAsmSymbol(ctor_asmsym_create{}, &dictionary, "G", AB_GLOBAL, AT_FUNCTION);
  auto* weak = new TAsmSymbol(ctor_asmsym_create{}, &dictionary, "W", AB_WEAK_EXTERNAL, AT_DATA);
  auto* strong = new TAsmSymbol(ctor_asmsym_create{}, &dictionary, "W", AB_EXTERNAL, AT_TLS);
  {
    ttestobjdata data("u.o");
    data.find_or_create_section("code", 1, {oso_Data}, true);
    TObjSymbol* g = data.define_asm_symbol(global);
    EXPECT_EQ(global->object_symbol, g);
    EXPECT_EQ(g->bind, AB_GLOBAL);
    // Placed again in a later pass through the binding it already has.
    data.reset_sections();
    data.CurrPass = 1;
    EXPECT_EQ(data.define_asm_symbol(global), g);
    // A null symbol is passed through as null without an error.
    EXPECT_EQ(data.define_asm_symbol(nullptr), nullptr);

    TObjSymbol* w = data.reference_asm_symbol(weak);
    EXPECT_EQ(w->bind, AB_WEAK_EXTERNAL);
    // Both assembler symbols are named W, so they share one object symbol. The later strong
    // reference turns its weak binding into AB_EXTERNAL and replaces the type with AT_TLS.
    EXPECT_EQ(data.reference_asm_symbol(strong), w);
    EXPECT_EQ(w->bind, AB_EXTERNAL);
    EXPECT_EQ(w->typ, AT_TLS);
    // The entries are global, weak and strong: three assembler symbols bound to two object
    // symbols. Defining global a second time did not add another entry.
    EXPECT_EQ(data.BoundAsmSymbols->count(), 3);
  }
  // Destroying the object data has to clear these back pointers, or the assembler symbols would
  // point at freed object symbols.
  EXPECT_EQ(global->object_symbol, nullptr);
  EXPECT_EQ(weak->object_symbol, nullptr);
  EXPECT_EQ(strong->object_symbol, nullptr);
}

TEST_F(ObjDataTest, StabHeaderIsWrittenOverTheFirstEntry) {
  TObjSection* stab = data_.make_section_of_type(sec_stab, "", secorder_default);
  TObjSection* stabstr = data_.make_section_of_type(sec_stabstr, "", secorder_default);
  // The object data must know both sections before the write pass starts, because the room for the
  // header and the empty name is taken at the start of that pass.
  data_.StabSection = stab;
  data_.StabStrSection = stabstr;
  data_.start_write_pass();
  stab->write_zeros(24);
  stabstr->write_short_text_z("abc");
  data_.finish_write_pass();
  std::vector<uint8_t> bytes = bytes_of(*stab);
  // 12 bytes for the header entry plus the 24 written here. Fatal on failure, since the header is
  // copied out of this buffer next.
  ASSERT_EQ(bytes.size(), 36u);
  TObjStabEntry header;
  std::memcpy(&header, bytes.data(), sizeof header);
  EXPECT_EQ(header.strpos, 1u);
  // Counts the entries after the header: 24 bytes at 12 each make 2.
  EXPECT_EQ(header.ndesc, 2);
  EXPECT_EQ(header.nvalue, stabstr->Size);
  EXPECT_EQ(stabstr->Size, 6u);  // the empty name, "abc" and its zero, one more zero
  TObjStabEntry swapped = header;
  // Reverses the byte order field by field, each at its own width: the 32-bit 1 becomes 0x01000000
  // and the 16-bit 2 becomes 0x0200.
  swap_stab_entry(swapped);
  EXPECT_EQ(swapped.strpos, 0x01000000u);
  EXPECT_EQ(swapped.ndesc, 0x0200);
}

}  // namespace
