// Assembler symbols and labels, a module's assembler data and its lists,
// the structural and data items, and the aggregate bookkeeping of typed
// constants.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "asmlists/aasmbase.h"
#include "asmlists/aasmcnst.h"
#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/ccrc.h"
#include "base/cutils.h"
#include "driver/systems.h"
#include "tests/support/internal_errors.h"
#include "tests/support/saved_global.h"
#include "tests/symbols/record_unit_fixture.h"

namespace {

// A module's assembler data, current while the test runs, with the LLVM
// assemblers' local-label prefix.
class AsmDataTest : public ::testing::Test {
protected:
  // The members are initialised in declaration order, so both savers have taken their globals
  // before this body overwrites them. A max_symbol_length of -1 means no limit; a test that needs
  // shortened names sets a limit of its own.
  AsmDataTest() : saved_asm(target_asm), saved_data(current_asm_data) {
    target_asm.label_prefix = ".L";
    target_asm.max_symbol_length = -1;
    target_asm.dollar_sign = '$';
    current_asm_data = data.get();
  }

  // Stays above data: the data is created from this string and goes on reading it, as the
  // global-label test shows by changing it later. The string therefore has to be built before data
  // and destroyed after it.
  std::string module_name = "PROG";
  std::unique_ptr<TAsmData> data{
      asm_data_class->create(ctor_asmdata_create{}, module_name)};
  // Declared after data so that the savers are destroyed first, while the object current_asm_data
  // was pointed at still exists.
  tsavedglobal<tasminfo> saved_asm;
  tsavedglobal<TAsmData*> saved_data;
};

// ---------------------------------------------------------------------------
// Symbols and labels

TEST_F(AsmDataTest, LabelsAreNamedByPrefixTypeAndNumber) {
  TAsmLabel* jump = nullptr;
  TAsmLabel* second_jump = nullptr;
  TAsmLabel* first_data = nullptr;
  TAsmLabel* address = nullptr;
  TAsmLabel* fixed = nullptr;
  // The order of these requests fixes the expected numbers. The fixed-prefix label draws on the
  // same counter as the plain data label: first_data has taken 1, so fixed gets 2 although its
  // name is built quite differently. The address label has a counter of its own and starts at 1.
  data->new_jump_label(jump);
  data->new_jump_label(second_jump);
  data->new_data_label(first_data);
  data->new_address_label(address);
  data->new_fixed_prefix_data_label(fixed);
  struct tcase {
    TAsmLabel* label;
    const char* name;
    int32_t number;
    TAsmsymtype typ;
  };
  // Each label type counts on its own, from 1.
  const tcase cases[] = {
      {jump, ".Lj1", 1, AT_LABEL},
      {second_jump, ".Lj2", 2, AT_LABEL},
      {first_data, ".Ld1", 1, AT_DATA},
      {address, ".La1", 1, AT_ADDR},
      {fixed, "_$$zeklocal$_ld2", 2, AT_DATA},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.label->name(), c.name);
    EXPECT_EQ(c.label->label_number, c.number);
    EXPECT_EQ(c.label->typ, c.typ);
    EXPECT_EQ(c.label->bind, AB_LOCAL);
    EXPECT_FALSE(c.label->is_placed);
    EXPECT_FALSE(c.label->is_referenced());
    // Creating a label also enters it in the module's symbol table, so a lookup by its full name
    // has to give back the same object and not a second symbol.
    EXPECT_EQ(data->find_symbol(c.name), c.label);
  }
}

TEST_F(AsmDataTest, GlobalLabelsUseTheModuleNameAndCountAsReferenced) {
  // The counter holds the next number to hand out, not the last one used: set to 10, it gives the
  // next data label the name ending in Ld10.
  data->label_counters[alt_data] = 10;
  TAsmLabel* label = nullptr;
  module_name = "X";  // the data reads the module's current name
  data->new_global_data_label(label);
  EXPECT_EQ(label->name(), "_$X$_Ld10");
  EXPECT_EQ(label->bind, AB_GLOBAL);
  EXPECT_EQ(label->typ, AT_DATA);
  EXPECT_TRUE(label->is_referenced());
  TAsmLabel* jump = nullptr;
  // The jump counter was not touched, so this label is number 1 while the data counter has moved
  // on to 11. A global jump label has the type AT_DATA, unlike the local ones, which have
  // AT_LABEL.
  data->new_global_jump_label(jump);
  EXPECT_EQ(jump->name(), "_$X$_Lj1");
  EXPECT_EQ(jump->typ, AT_DATA);
  // Without smart linking by library a smart-linking data label is local.
  TAsmLabel* smart = nullptr;
  // Global and local data labels share one counter: 10 went to the global label, so this one is
  // 11, and the .L prefix shows that it is local.
  data->new_data_label_for_smartlinking(smart);
  EXPECT_EQ(smart->name(), ".Ld11");
}

TEST_F(AsmDataTest, ReferenceCountsNeverFallBelowZero) {
  // A declaration does not count as a reference, so the count starts at 0. One add and one drop
  // bring it from 0 to 1 and back; a further drop raises the internal error instead of storing -1.
  TAsmSymbol* symbol = data->declare_symbol("S", AB_LOCAL, AT_DATA, nullptr);
  EXPECT_EQ(symbol->reference_count(), 0);
  EXPECT_EQ(symbol->object_index, -1);
  symbol->add_reference();
  symbol->drop_reference();
  EXPECT_FALSE(symbol->is_referenced());
  expect_internal_error(200211121, [&] { symbol->drop_reference(); });
}

TEST_F(AsmDataTest, AlternativeLabels) {
  data->label_counters[alt_jump] = 3;
  TAsmLabel* local = nullptr;
  data->new_jump_label(local);
  // Set by hand on the source label so that the check further down proves something: the
  // alternative has to start unplaced even though the label it was made from is already placed.
  local->is_placed = true;
  data->make_alternative_symbol(local);
  auto* alternative = dynamic_cast<TAsmLabel*>(local->alternative);
  ASSERT_NE(alternative, nullptr);
  EXPECT_EQ(alternative->name(), ".Lj3_1");
  EXPECT_EQ(alternative->label_number, 3);
  EXPECT_EQ(alternative->label_type, alt_jump);
  EXPECT_FALSE(alternative->is_placed);
  EXPECT_FALSE(alternative->is_referenced());
  // Asked again within the same copy: the same alternative.
  data->make_alternative_symbol(local);
  EXPECT_EQ(local->alternative, alternative);

  // The next copied block gets names of its own.
  data->clear_alternative_symbols();
  EXPECT_EQ(local->alternative, nullptr);
  EXPECT_EQ(data->alternative_symbols.count(), 0);
  data->make_alternative_symbol(local);
  ASSERT_NE(local->alternative, nullptr);
  EXPECT_EQ(local->alternative->name(), ".Lj3_2");
  EXPECT_EQ(data->find_symbol(".Lj3_1"), alternative);

  // A global label's alternative is referenced at once; a label of
  // another bind has none.
  TAsmLabel* global = nullptr;
  data->new_global_jump_label(global);
  data->make_alternative_symbol(global);
  EXPECT_TRUE(global->alternative->is_referenced());
  TAsmLabel* odd = nullptr;
  data->new_jump_label(odd);
  // new_jump_label makes local labels, so the bind is changed by hand to reach the case that is
  // neither local nor global.
  odd->bind = AB_EXTERNAL;
  expect_internal_error(2006053101, [&] { data->make_alternative_symbol(odd); });
  // A plain symbol's alternative is a plain symbol.
  TAsmSymbol* plain = data->declare_symbol("P", AB_GLOBAL, AT_FUNCTION, nullptr);
  data->make_alternative_symbol(plain);
  // A null alternative would pass this cast check as well; the type check on the next line is what
  // needs a real symbol there.
  EXPECT_EQ(dynamic_cast<TAsmLabel*>(plain->alternative), nullptr);
  EXPECT_EQ(plain->alternative->typ, AT_FUNCTION);
}

TEST_F(AsmDataTest, NamesBeyondTheAssemblersLimitAreShortenedWithTheirCrc) {
  const std::string name = "abcdefghij$lmnopqrstuvwxyzABCDEFGHIJKLMN";  // 40 characters
  ASSERT_EQ(name.size(), 40u);
  // No limit, substitute "$": the name stays, "$" included.
  EXPECT_EQ(adapt_symbol_name_to_assembler(name), name);
  // With a limit of 30, the result is the 5 characters of the marker, 8 hex digits of the CRC, the
  // first 7 characters of the name and its last 10: 5 + 8 + 7 + 10 = 30. The CRC runs over all 40
  // characters, so long names that differ only in the dropped middle part normally still get
  // different results.
  target_asm.max_symbol_length = 30;
  const std::string adapted = adapt_symbol_name_to_assembler(name);
  const std::string crc = upper_hex8(crc32_continue(0, name.data(), 40));
  EXPECT_EQ(adapted, "_$CRC" + crc + name.substr(0, 7) + name.substr(30));
  EXPECT_EQ(adapted.size(), 30u);
  // A name within the limit is left alone.
  EXPECT_EQ(adapt_symbol_name_to_assembler("short"), "short");
}

// ---------------------------------------------------------------------------
// Declarations and references

TEST_F(AsmDataTest, DeclaringAReferencedSymbolDefinesIt) {
  TAsmSymbol* referenced = data->reference_symbol("foo", AT_NONE);
  EXPECT_EQ(referenced->bind, AB_EXTERNAL);
  // Starts as true so that the false expected below must have been written by the call. The symbol
  // already exists at that point, but a mere reference does not make it defined.
  bool was_defined = true;
  TAsmSymbol* declared = data->declare_symbol_of_class_ex(asm_symbol_class, "foo", AB_GLOBAL,
                                                          AT_FUNCTION, nullptr, was_defined);
  EXPECT_EQ(declared, referenced);
  EXPECT_FALSE(was_defined);
  EXPECT_EQ(declared->bind, AB_GLOBAL);
  EXPECT_EQ(declared->typ, AT_FUNCTION);
}

TEST_F(AsmDataTest, RedeclaringADefinedSymbol) {
  TAsmSymbol* symbol = data->declare_symbol("d", AB_GLOBAL, AT_DATA, nullptr);
  // Here both bind and type differ from the first declaration, and that is refused. The next
  // declaration changes the bind alone: it is accepted, returns the same symbol and overwrites its
  // bind with AB_LOCAL.
  expect_internal_error(200603261,
                        [&] { data->declare_symbol("d", AB_LOCAL, AT_FUNCTION, nullptr); });
  // One of the two may differ.
  EXPECT_EQ(data->declare_symbol("d", AB_LOCAL, AT_DATA, nullptr), symbol);
  EXPECT_EQ(symbol->bind, AB_LOCAL);
  bool was_defined = false;
  // The bind matches the current AB_LOCAL, so only the type differs. The symbol keeps AT_DATA: the
  // force-indirect type of the declaration is not stored in it.
  data->declare_symbol_of_class_ex(asm_symbol_class, "d", AB_LOCAL, AT_DATA_FORCEINDIRECT,
                                   nullptr, was_defined);
  EXPECT_TRUE(was_defined);
  EXPECT_EQ(symbol->typ, AT_DATA);
  // An indirect declaration carries the suffix.
  EXPECT_EQ(data->declare_symbol("d", AB_INDIRECT, AT_DATA, nullptr)->name(), "d$indirect");
}

TEST_F(AsmDataTest, ReferencesDirectIndirectAndWeak) {
  // The indirect form is a separate symbol whose name has the suffix added, so asking for the
  // plain name afterwards makes a second symbol instead of finding this one.
  TAsmSymbol* indirect = data->reference_symbol("bar", AT_DATA, true);
  EXPECT_EQ(indirect->name(), "bar$indirect");
  EXPECT_EQ(indirect->bind, AB_EXTERNAL_INDIRECT);
  TAsmSymbol* direct = data->reference_symbol("bar", AT_DATA);
  EXPECT_NE(direct, indirect);
  EXPECT_EQ(direct->name(), "bar");

  TAsmSymbol* global = data->declare_symbol("g", AB_GLOBAL, AT_DATA, nullptr);
  // A weak reference to a symbol that is already defined returns it unchanged: neither the weak
  // bind nor the AT_FUNCTION asked for here replaces what the definition set.
  EXPECT_EQ(data->weak_reference_symbol("g", AT_FUNCTION), global);
  EXPECT_EQ(global->bind, AB_GLOBAL);
  EXPECT_EQ(global->typ, AT_DATA);
  // A weak reference becomes a plain one when referenced.
  TAsmSymbol* weak = data->weak_reference_symbol("w", AT_FUNCTION);
  EXPECT_EQ(weak->bind, AB_WEAK_EXTERNAL);
  // Only the bind is raised from weak to external. The type stays AT_FUNCTION from the first
  // reference, although AT_DATA is asked for here.
  EXPECT_EQ(data->reference_symbol("w", AT_DATA), weak);
  EXPECT_EQ(weak->bind, AB_EXTERNAL);
  EXPECT_EQ(weak->typ, AT_FUNCTION);
}

TEST_F(AsmDataTest, ConstantPoolsAreMadeOnceEach) {
  THashSet* strings = data->constant_pool(sp_conststr);
  EXPECT_EQ(data->constant_pool(sp_conststr), strings);
  EXPECT_NE(dynamic_cast<TTagHashSet*>(data->constant_pool(sp_ansistr)), nullptr);
  EXPECT_EQ(dynamic_cast<TTagHashSet*>(strings), nullptr);
  // The pool frees its keys but not the objects entered under them, so whatever is stored as an
  // object needs another owner.
  EXPECT_TRUE(strings->owns_keys());
  EXPECT_FALSE(strings->owns_objects());
}

// The module-level call-frame information fills the al_dwarf_frame list;
// the base object writes nothing into it.
TEST_F(AsmDataTest, TheBaseCallFrameInformationWritesNothing) {
  ASSERT_NE(data->cfi, nullptr);
  data->cfi->emit_frame_information(data->list(al_dwarf_frame));
  EXPECT_TRUE(data->list(al_dwarf_frame).is_empty());
}

// ---------------------------------------------------------------------------
// Lists

TEST_F(AsmDataTest, MovingAndCopyingListsKeepsTheSectionCounts) {
  // A list made here has 2 + extra_items items, since begin_section appends the section and its
  // alignment, and a section count of 1. The totals below rest on this: 2 items in A and 3 in B
  // make 5 after the append.
  auto one_section_list = [](int32_t extra_items) {
    auto list = std::make_unique<TAsmList>();
    begin_section(*list, sec_data, "d", 4);
    for (int32_t i = 0; i < extra_items; ++i) list->append_item(tai_const::create_int8(1));
    return list;
  };
  // Appending: A gets 2, B is left empty with 0.
  auto a = one_section_list(0);
  auto b = one_section_list(1);
  ASSERT_EQ(b->count, 3);
  a->append_list(*b);
  EXPECT_EQ(a->section_count, 2);
  EXPECT_EQ(b->section_count, 0);
  EXPECT_TRUE(b->is_empty());
  EXPECT_EQ(a->count, 5);

  // Copies leave the source's count.
  auto c = one_section_list(1);
  // C is copied in twice, once at each end, so A goes from 2 sections to 4 while C keeps its own
  // 1.
  a->append_list_copy(*c);
  a->prepend_list_copy(*c);
  EXPECT_EQ(a->section_count, 4);
  EXPECT_EQ(c->section_count, 1);

  // The other moving operations.
  auto d = one_section_list(0);
  // Three more lists of one section each are moved in at different places: 4 + 3 = 7. Their own
  // counts drop to 0, because a moved section must not be counted in two lists.
  a->prepend_list(*d);
  auto e = one_section_list(0);
  a->insert_list_before(a->last, *e);
  auto f = one_section_list(0);
  a->insert_list_after(a->first, *f);
  EXPECT_EQ(a->section_count, 7);
  EXPECT_EQ(d->section_count + e->section_count + f->section_count, 0);

  // Taken before forget_items, since the list drops its items without deleting them and afterwards
  // gives no way to reach them.
  TLinkedListItem* forgotten = a->first;
  a->forget_items();
  EXPECT_EQ(a->section_count, 0);
  // The forgotten items are still linked to each other: free them.
  while (forgotten != nullptr) {
    // The link has to be read before the delete, because it lives inside the item being freed.
    TLinkedListItem* next = forgotten->next;
    delete forgotten;
    forgotten = next;
  }
}

TEST_F(AsmDataTest, BeginSectionAppendsTheSectionAndItsAlignment) {
  struct tcase {
    int32_t asked;
    uint8_t aligned;
  };
  // An alignment of 3 is recorded as 1, while the powers of two 16 and 64 are kept. The section
  // comes first and its alignment item directly after it.
  for (const tcase c : {tcase{16, 16}, tcase{3, 1}, tcase{64, 64}}) {
    TAsmList list;
    tai_section* section = begin_section(list, sec_rodata, "r", c.asked);
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(list.first, section);
    EXPECT_EQ(list.section_count, 1);
    auto* align = dynamic_cast<tai_align_abstract*>(list.last);
    ASSERT_NE(align, nullptr);
    EXPECT_EQ(align->kind, ait_align);
    EXPECT_EQ(align->alignment, c.aligned);
  }
  TAsmList code;
  // The section type is plain data, so the executable flag and the missing write flag come from
  // the call and not from the type.
  tai_section* executable = begin_executable_section(code, sec_data, "c", 4);
  EXPECT_EQ(executable->contents, SPB_PROGBITS);
  EXPECT_TRUE(executable->flags.contains(SF_X));
  EXPECT_FALSE(executable->flags.contains(SF_W));
  // Without smart linking by library there are no cut points.
  mark_object_file_cut(code);
  EXPECT_EQ(code.count, 2);
}

TEST_F(AsmDataTest, SectionContents) {
  // The first two sections have the same type, sec_user, so it is the name .noinit that makes the
  // first one NOBITS. The third is NOBITS because of its type; its name plays no part.
  std::unique_ptr<tai_section> noinit(new tai_section(sec_user, ".noinit", 1, secorder_default));
  std::unique_ptr<tai_section> other(new tai_section(sec_user, ".mine", 1, secorder_default));
  std::unique_ptr<tai_section> bss(new tai_section(sec_bss, "b", 1, secorder_default));
  EXPECT_EQ(noinit->contents, SPB_NOBITS);
  EXPECT_NE(other->contents, SPB_NOBITS);
  EXPECT_EQ(bss->contents, SPB_NOBITS);
}

TEST_F(AsmDataTest, LineInfoPositions) {
  TAsmList list;
  EXPECT_FALSE(list.last_line_info_position().has_value());
  // An item takes its position from this global when it is constructed, so the line has to be set
  // before the item is made.
  tsavedglobal<tfileposinfo> saved(current_source_position);
  current_source_position.line = 7;
  list.append_item(new tai_force_line());
  current_source_position.line = 9;
  list.append_item(new tai_string("x"));
  // Directives carry a position but are passed over.
  current_source_position.line = 11;
  list.append_item(new tai_directive(asd_cpu, "WASM32"));
  list.append_item(tai_const::create_int8(0));
  ASSERT_TRUE(list.last_line_info_position().has_value());
  EXPECT_EQ(list.last_line_info_position()->line, 9);
  EXPECT_EQ(list.first_line_info_position()->line, 7);
}

// ---------------------------------------------------------------------------
// Items

TEST_F(AsmDataTest, SymbolDefinitionsSetTheBind) {
  TAsmSymbol* none = data->declare_symbol("n", AB_NONE, AT_DATA, nullptr);
  // Defining a symbol that has no bind yet gives it the local one. The plain create refuses a
  // symbol already declared global, which needs the variant that names its bind.
  std::unique_ptr<tai_symbol> local(tai_symbol::create(none, 4));
  EXPECT_EQ(none->bind, AB_LOCAL);
  EXPECT_FALSE(local->is_global);
  TAsmSymbol* global = data->declare_symbol("g", AB_GLOBAL, AT_DATA, nullptr);
  // The delete in lambdas like this one frees the item if the call returns instead of raising, so
  // a failed expectation does not leak as well.
  expect_internal_error(2013081601, [&] { delete tai_symbol::create(global, 4); });
  TAsmSymbol* hidden = data->declare_symbol("h", AB_PRIVATE_EXTERN, AT_DATA, nullptr);
  // A private external symbol counts as global for the item but keeps its narrower bind; it is not
  // overwritten with AB_GLOBAL.
  std::unique_ptr<tai_symbol> kept(tai_symbol::create_with_global_bind(hidden, 4));
  EXPECT_EQ(hidden->bind, AB_PRIVATE_EXTERN);
  EXPECT_TRUE(kept->is_global);
  expect_internal_error(2021092801, [&] { delete tai_symbol::create_with_weak_bind(global, 4); });
  std::unique_ptr<tai_symbol> valued(
      tai_symbol::create_for_name_with_value("v", AT_DATA, 0, 0x100000005LL, nullptr));
  EXPECT_EQ(valued->value, 5);
  EXPECT_TRUE(valued->has_value);
  EXPECT_EQ(valued->symbol->bind, AB_GLOBAL);
  std::unique_ptr<tai_symbol_end> end(tai_symbol_end::create_for_name("v"));
  EXPECT_EQ(end->symbol, valued->symbol);
  expect_internal_error(2013080301, [&] { delete tai_symbol_end::create_for_name("none"); });
}

TEST_F(AsmDataTest, LabelItemsPlaceTheirLabelAndRegisterNotesNeedInstructions) {
  TAsmLabel* label = nullptr;
  data->new_jump_label(label);
  std::unique_ptr<tai_label> placed(new tai_label(label));
  EXPECT_TRUE(label->is_placed);
  // A register note may go without an instruction, so null is accepted. An item that is passed has
  // to be an instruction, and the marker below is not one; allocation and release report that
  // under separate numbers.
  std::unique_ptr<tai_regalloc> release(tai_regalloc::create_release(TRegister(5), nullptr));
  EXPECT_EQ(release->action, ra_dealloc);
  tai_marker marker(mark_Position);
  expect_internal_error(200411011,
                        [&] { delete tai_regalloc::create_allocation(TRegister(5), &marker); });
  expect_internal_error(200411012, [&] { delete tai_regalloc::create_release(TRegister(5), &marker); });
}

// Every copy owns the names and texts it frees (checked by the sanitizer
// runs): freeing the source leaves the copy intact.
TEST_F(AsmDataTest, CopiesOwnTheirNamesAndTexts) {
  std::vector<std::unique_ptr<tai>> sources;
  sources.emplace_back(new tai_section(sec_user, "section.name", 1, secorder_default));
  sources.emplace_back(new tai_directive(asd_cpu, "directive.name"));
  sources.emplace_back(new tai_symbolpair(spk_set, "pair.symbol", "pair.value"));
  sources.emplace_back(tai_stab::create_from_string(stab_stabs, "stab.text"));
  sources.emplace_back(new tai_function_name("function.name"));
  sources.emplace_back(new tai_comment("comment.text"));
  // The last argument asks for a terminating zero, which is why the copy is expected to hold four
  // bytes for a buffer of three.
  sources.emplace_back(tai_string::create_from_buffer("abc", 3, true));
  for (std::unique_ptr<tai>& source : sources) {
    std::unique_ptr<tai> copy(static_cast<tai*>(source->make_copy()));
    // Read before the source is freed, because the switch below runs after that and goes by the
    // kind to choose the cast.
    const taitype kind = source->kind;
    source.reset();
    SCOPED_TRACE(static_cast<int>(kind));
    EXPECT_EQ(copy->kind, kind);
    switch (kind) {
      case ait_section:
        EXPECT_EQ(static_cast<tai_section*>(copy.get())->name, "section.name");
        break;
      case ait_directive:
        EXPECT_EQ(static_cast<tai_directive*>(copy.get())->name, "directive.name");
        break;
      case ait_symbolpair:
        EXPECT_EQ(static_cast<tai_symbolpair*>(copy.get())->value_name, "pair.value");
        break;
      case ait_stab: EXPECT_EQ(static_cast<tai_stab*>(copy.get())->text, "stab.text"); break;
      case ait_function_name:
        EXPECT_EQ(static_cast<tai_function_name*>(copy.get())->name, "function.name");
        break;
      case ait_comment:
        EXPECT_EQ(static_cast<tai_comment*>(copy.get())->text, "comment.text");
        break;
      case ait_string:
        EXPECT_EQ(static_cast<tai_string*>(copy.get())->bytes,
                  (std::vector<uint8_t>{'a', 'b', 'c', 0}));
        break;
      // A kind added to the sources without a case of its own fails here instead of passing
      // unchecked.
      default: ADD_FAILURE();
    }
  }
}

TEST_F(AsmDataTest, PaddingBuffersAreFilledToTheLastByte) {
  std::unique_ptr<tai_align_abstract> align(tai_align_abstract::create_zero_fill(16));
  // The fill byte differs from the zeros in the buffer, so a byte the call leaves out shows up. 64
  // is the largest fill that is accepted and is exactly the size of this buffer; 65 has to raise
  // before it writes past the end.
  align->fill_byte = 0x90;
  align->fill_size = 64;
  uint8_t buffer[64] = {};
  align->fill_padding_buffer(buffer);
  for (uint8_t byte : buffer) EXPECT_EQ(byte, 0x90);
  align->fill_size = 65;
  expect_internal_error(200404293, [&] { align->fill_padding_buffer(buffer); });
  // The accepted boundaries of the constructors.
  const tai_align_abstract plain(ctor_align_create{}, 64);
  // The constructor with a fill byte does not take 64 as the plain one does: the alignment becomes
  // 1, while the fill byte stays in use.
  const tai_align_abstract filled(ctor_align_create_with_fill{}, 64, 0x90);
  const tai_align_abstract limited(ctor_align_create_limited{}, 16, 4);
  EXPECT_EQ(plain.alignment, 64);
  EXPECT_EQ(filled.alignment, 1);
  EXPECT_TRUE(filled.use_fill_byte);
  EXPECT_EQ(limited.max_bytes, 4);
  EXPECT_FALSE(limited.use_fill_byte);
}

TEST_F(AsmDataTest, ConstantSizesAndValues) {
  struct tcase {
    tai_const* item;
    int32_t size;
    int64_t value;
  };
  // LEB128 stores 7 bits to a byte. Unsigned 127 fits in one byte and 128 needs two; signed values
  // have -64 to 63 in one byte, so 64 needs a second one to keep its sign bit clear. The 16-bit
  // value is passed unsigned and stays 65535, the 32-bit one stays -1, and the 2-byte character
  // keeps the low half of 0x12345.
  const tcase cases[] = {
      {tai_const::create_unsigned_leb128(127), 1, 127},
      {tai_const::create_unsigned_leb128(128), 2, 128},
      {tai_const::create_signed_leb128(-64), 1, -64},
      {tai_const::create_signed_leb128(64), 2, 64},
      {tai_const::create_int16(static_cast<uint16_t>(-1)), 2, 65535},
      {tai_const::create_int32(-1), 4, -1},
      {tai_const::create_int64(-2), 8, -2},
      {tai_const::create_character(2, 0x12345), 2, 0x2345},
      {tai_const::create_null_data_address(), 4, 0},
      {tai_const::create_unaligned_int16(7), 2, 7},
  };
  for (const tcase& c : cases) {
    std::unique_ptr<tai_const> item(c.item);
    EXPECT_EQ(item->byte_size(), c.size);
    EXPECT_EQ(item->value, c.value);
  }
  // The LEB128 size is cached once asked.
  std::unique_ptr<tai_const> cached(tai_const::create_unsigned_leb128(300));
  EXPECT_EQ(cached->byte_size(), 2);
  // 300 takes two bytes and 1 would take one, but the size found first is kept. A LEB128 value
  // therefore has to be final before its size is asked for.
  cached->value = 1;
  EXPECT_EQ(cached->byte_size(), 2);
  std::unique_ptr<tai_const> wide(tai_const::create_128bit(1));
  expect_internal_error(200603253, [&] { wide->byte_size(); });
  std::unique_ptr<tai_const> fixed(tai_const::create_int8(1));
  expect_internal_error(2019030301, [&] { fixed->compute_leb128_size(); });
  expect_internal_error(2010030701, [&] { delete tai_const::create_character(4, 1); });
}

TEST_F(AsmDataTest, SymbolConstantsHoldReferences) {
  TAsmSymbol* symbol = data->declare_symbol("t", AB_GLOBAL, AT_DATA, nullptr);
  // The constant counts as one reference to its symbol and a copy as another. Freeing the first
  // constant does not take its reference back, so the count stays at 2.
  std::unique_ptr<tai_const> plus(tai_const::create_symbol_address_plus(symbol, -4));
  EXPECT_EQ(plus->symbol_offset, -4);
  EXPECT_EQ(plus->value, -4);
  EXPECT_EQ(plus->const_kind, aitconst_32bit);
  EXPECT_EQ(symbol->reference_count(), 1);
  std::unique_ptr<tai_const> copy(static_cast<tai_const*>(plus->make_copy()));
  EXPECT_EQ(symbol->reference_count(), 2);
  plus.reset();
  EXPECT_EQ(symbol->reference_count(), 2);
  // A LEB128 constant with a symbol is sized for any address.
  std::unique_ptr<tai_const> leb(tai_const::create_symbol_of_kind(aitconst_uleb128bit, symbol));
  // Asked twice because the size is cached by the first call: the second has to return the same 6
  // and not a size worked out from the stored value.
  EXPECT_EQ(leb->byte_size(), 6);
  EXPECT_EQ(leb->byte_size(), 6);
  // Named differences reference the end symbol without counting it.
  std::unique_ptr<tai_const> difference(tai_const::create_named_symbol_difference("t", "u"));
  EXPECT_EQ(difference->symbol, symbol);
  ASSERT_NE(difference->end_symbol, nullptr);
  EXPECT_EQ(difference->end_symbol->reference_count(), 0);
}

TEST_F(AsmDataTest, RealConstantsStringsAndDataBlocks) {
  const uint8_t extended[10] = {};
  // The value itself takes 10 bytes and the stored size is what the caller asked for, 16, so the
  // two sizes have to be kept apart when the item is written out.
  std::unique_ptr<tai_realconst> wide(tai_realconst::create_extended(16, extended));
  EXPECT_EQ(wide->value_size(), 10);
  EXPECT_EQ(wide->stored_size, 16);
  std::unique_ptr<tai_realconst> single(tai_realconst::create_single(1.5f));
  float back = 0;
  std::memcpy(&back, single->real_value, sizeof back);
  EXPECT_EQ(back, 1.5f);
  std::unique_ptr<tai_string> empty(tai_string::create_from_buffer(nullptr, 0, false));
  EXPECT_EQ(empty->length(), 0);
  // A block of size 0 is not kept as such: it is given 8 bytes.
  std::unique_ptr<tai_datablock> block(
      tai_datablock::create_with_global_bind("blk", 0, nullptr, AT_DATA));
  EXPECT_EQ(block->size, 8);
  EXPECT_TRUE(block->is_global);
  EXPECT_EQ(block->symbol->bind, AB_GLOBAL);
}

// ---------------------------------------------------------------------------
// Typed-constant items

TEST(TypedConstItemTest, ValuesMergeIntoOneString) {
  // A byte, a string and a byte are added in turn and end up as a single string item of the bytes
  // 65, 66, 67, 0. Once the aggregate has become a string, a 16-bit constant can no longer be
  // merged and raises an internal error.
  tai_aggregatetypedconst aggregate(tck_array, nullptr);
  aggregate.add_value(new tai_simpletypedconst(nullptr, tai_const::create_int8(65)));
  aggregate.add_value(new tai_simpletypedconst(nullptr, new tai_string("BC")));
  aggregate.add_value(new tai_simpletypedconst(nullptr, tai_const::create_int8(0)));
  ASSERT_EQ(aggregate.value_count(), 1);
  EXPECT_TRUE(aggregate.is_string);
  auto enumerator = aggregate.get_enumerator();
  ASSERT_TRUE(enumerator.move_next());
  auto* value = static_cast<tai_simpletypedconst*>(enumerator.current());
  EXPECT_EQ(static_cast<tai_string*>(value->value)->bytes,
            (std::vector<uint8_t>{65, 66, 67, 0}));
  EXPECT_FALSE(enumerator.move_next());
  expect_internal_error(2014070101, [&] {
    aggregate.add_value(new tai_simpletypedconst(nullptr, tai_const::create_int16(1)));
  });
  tai_abstracttypedconst item(tck_simple, nullptr);
  item.set_def_once(nullptr);
  std::unique_ptr<tai_aggregatetypedconst> copy(
      static_cast<tai_aggregatetypedconst*>(aggregate.make_copy()));
  EXPECT_EQ(copy->value_count(), 1);
}

class AggregateInformationTest : public RecordUnitTest {};

TEST_F(AggregateInformationTest, FieldsArePaddedAndTheLastFieldEndsTheRecord) {
  // A lies at 0 and B, aligned to 4, at 4, so the record has 8 bytes. Going to A needs no padding;
  // A ends at 1, so going to B needs 4 - 1 = 3 bytes. After B the current field ends at 8, the
  // size of the record.
  trecorddef* record = new_record(unit, "TPair");
  record->append_field("A", byte_type);
  record->append_field("B", longint_type);
  record->record_table()->pad_to_alignment();
  taggregateinformation info(ctor_aggregate_create{}, record, tck_record);
  EXPECT_EQ(info.end_of_current_field(), 0);
  EXPECT_EQ(info.advance_to_next_field(byte_type), 0);
  EXPECT_EQ(info.advance_to_next_field(longint_type), 3);
  EXPECT_EQ(info.end_of_current_field(), 8);
  // A value after the last field has nowhere to go.
  expect_internal_error(2026131102, [&] { info.advance_to_next_field(byte_type); });
  // A name for a record that is not built on the fly.
  expect_internal_error(2015071503, [&] { info.set_next_field_name("X"); });
}

}  // namespace
