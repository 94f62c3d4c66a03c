// The class-table builder on types the declaration parser reads: slot
// numbers and the slot list, hidden and final slots, abstract counts, the
// routines that implement interfaces, shared interface tables with their
// pointers in the instance, and the layout record "$VMTDEF".  The System
// table holds a record TVMT of 27 symbols, as a class table's header needs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/globals.h"
#include "parser/pdecl.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"
#include "symbols/symglobals.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tables/nobj.h"
#include "tests/parser/routine_fixture.h"
#include "tests/scanner/scanner_fixture.h"
#include "tests/support/saved_global.h"

namespace {

using scanner_test::default_mode;

// The object-oriented default mode, as its MODE directive sets it.
const tmodeswitches objzek_mode =
    default_mode + tmodeswitches{m_objzek, m_class, m_objpas, m_result, m_out, m_default_para,
                                 m_except, m_multiline_strings};

class VMTBuilderTest : public parser_test::ProgramTest {
protected:
  void SetUp() override {
    ProgramTest::SetUp();
    compile_status.error_limit = 50;
    open_parser_program();
    // TVMT: the twelve header fields and fifteen slot fields.
    // It is made with System on top, so that System holds it.
    symtable_stack->pop(program->local_symtable);
    auto* table = new trecordsymtable("TVMT", 0, 1);
    auto* record = crecorddef->create(ctor_def_create{}, "TVMT", table);
    symtable_stack->push(program->local_symtable);
    system_table->add_symbol(ctypesym->create(ctor_sym_create{}, "TVMT", record), false);
    for (int32_t i = 0; i < tvmt_symbol_count; ++i)
      record->append_field("f" + std::to_string(i), i < 2 ? size_sint_def : void_pointer);
  }

  void TearDown() override {
    program->forward_type_references.release_all();
    close_program_with_system();
    free_symtable_globals();
    compile_status.error_total = 0;
    ProgramTest::TearDown();
  }

  // Reads a TYPE section (its keyword included) at the program level.
  void read_section(const std::string& source, const tmodeswitches& mode = objzek_mode) {
    start(source, mode);
    bool generic_follows = false;
    parse_type_section(generic_follows);
  }

  tobjectdef* object_named(const std::string& name) {
    tsym* sym = find(program->local_symtable, name);
    EXPECT_NE(sym, nullptr) << name;
    if (sym == nullptr || sym->kind != typesym) return nullptr;
    tdef* def = static_cast<ttypesym*>(sym)->type_def;
    EXPECT_EQ(def->kind, objectdef) << name;
    return static_cast<tobjectdef*>(def);
  }

  // The routine of that name (the first overload) declared by the type.
  tprocdef* method_of(tobjectdef* def, const std::string& name) {
    tsym* sym = find(def->member_table, name);
    EXPECT_NE(sym, nullptr) << name;
    if (sym == nullptr || sym->kind != procsym) return nullptr;
    return static_cast<tprocsym*>(sym)->overloads.item_at(0);
  }

  // "Owner.Name" of every slot, in slot order.
  std::vector<std::string> slots_of(tobjectdef* def) {
    std::vector<std::string> names;
    for (const tvmtentry& entry : def->vmt_entries)
      names.push_back(entry.routine->owning_struct->struct_real_name + "." +
                      entry.routine->proc_sym->real_name);
    return names;
  }

  std::vector<std::string> implementing_names(const TImplementedInterface& entry) {
    std::vector<std::string> names;
    if (entry.implementing_routines)
      for (tprocdef* routine : *entry.implementing_routines)
        names.push_back(routine->owning_struct->struct_real_name + "." +
                        routine->proc_sym->real_name);
    return names;
  }

  // Without warning 3100: the classes here have no constructor.
  std::vector<int32_t> numbers_at(int32_t levels) {
    std::vector<int32_t> numbers;
    for (int32_t number : messages.numbers_at_levels(levels))
      if (number != 3100) numbers.push_back(number);
    return numbers;
  }
  std::vector<int32_t> errors_and_warnings() { return numbers_at(vl_error | vl_warning); }

  tsavedglobal<tsettings> saved_settings{active_settings};
  tsavedglobal<tblock_type> saved_block{current_block_type};
  tsavedglobal<int32_t> saved_error_limit{compile_status.error_limit};
  tsavedglobal<tfileposinfo> saved_position{current_source_position};
};

// ---------------------------------------------------------------------------
// Slots

TEST_F(VMTBuilderTest, NewSlotsFollowTheInheritedOnesInDeclarationOrder) {
  read_section(
      "type TA = class procedure A; virtual; procedure B; virtual; procedure N; end;"
      " TB = class(TA) procedure C; virtual; procedure A; override; end; begin");
  EXPECT_EQ(errors_and_warnings(), std::vector<int32_t>{});
  tobjectdef* a = object_named("TA");
  tobjectdef* b = object_named("TB");
  EXPECT_EQ(slots_of(a), (std::vector<std::string>{"TA.A", "TA.B"}));
  EXPECT_EQ(slots_of(b), (std::vector<std::string>{"TB.A", "TA.B", "TB.C"}));
  EXPECT_EQ(method_of(a, "A")->ext_number, 0);
  EXPECT_EQ(method_of(a, "B")->ext_number, 1);
  EXPECT_EQ(method_of(a, "N")->ext_number, 0xFFFF);
  EXPECT_EQ(method_of(b, "A")->ext_number, 0);
  EXPECT_EQ(method_of(b, "C")->ext_number, 2);
}

TEST_F(VMTBuilderTest, AMethodWithoutOverrideHidesTheInheritedSlot) {
  read_section(
      "type TA = class procedure A; virtual; procedure R; virtual; end;"
      " TB = class(TA) procedure A; virtual; procedure R; reintroduce; virtual; end;"
      " TC = class(TB) procedure A; override; end; begin");
  // The warning for A only: reintroduce says the hiding is meant.
  EXPECT_EQ(errors_and_warnings(), std::vector<int32_t>{3057});
  tobjectdef* b = object_named("TB");
  EXPECT_EQ(slots_of(b), (std::vector<std::string>{"TA.A", "TA.R", "TB.A", "TB.R"}));
  EXPECT_EQ(b->vmt_entries[0].visibility, vis_hidden);
  EXPECT_EQ(b->vmt_entries[1].visibility, vis_hidden);
  EXPECT_EQ(b->vmt_entries[2].visibility, vis_public);
  // An override in a descendant takes the visible slot, not the hidden one.
  tobjectdef* c = object_named("TC");
  EXPECT_EQ(slots_of(c), (std::vector<std::string>{"TA.A", "TA.R", "TC.A", "TB.R"}));
  EXPECT_EQ(method_of(c, "A")->ext_number, 2);
}

TEST_F(VMTBuilderTest, OverloadsKeepTheirSlotsAndOverridesTakeTheirOwn) {
  read_section(
      "type TA = class procedure P(a: LongInt); overload; virtual;"
      " procedure P(a: Pointer); overload; virtual; end;"
      " TB = class(TA) procedure P(a: Pointer); override; procedure P(a, b: LongInt); overload;"
      " virtual; end; begin");
  EXPECT_EQ(errors_and_warnings(), std::vector<int32_t>{});
  tobjectdef* b = object_named("TB");
  EXPECT_EQ(slots_of(b), (std::vector<std::string>{"TA.P", "TB.P", "TB.P"}));
  const tprocdeflist& overloads = static_cast<tprocsym*>(find(b->member_table, "P"))->overloads;
  ASSERT_EQ(overloads.count(), 2);
  EXPECT_EQ(overloads.item_at(0)->ext_number, 1);
  EXPECT_EQ(overloads.item_at(1)->ext_number, 2);
}

TEST_F(VMTBuilderTest, AFinalMethodKeepsItsSlot) {
  read_section(
      "type TA = class procedure F; virtual; end;"
      " TB = class(TA) procedure F; override; final; end;"
      " TC = class(TB) procedure F; override; end; begin");
  // The override is refused, and then has nothing left to override: it
  // gets a slot of its own.
  EXPECT_EQ(messages.numbers_at_levels(vl_error), (std::vector<int32_t>{3257, 3058}));
  tobjectdef* c = object_named("TC");
  EXPECT_EQ(slots_of(c), (std::vector<std::string>{"TB.F", "TC.F"}));
}

TEST_F(VMTBuilderTest, OverridesCountDownTheAbstractMethods) {
  read_section(
      "type TA = class procedure A; virtual; abstract; procedure B; virtual; abstract; end;"
      " TB = class(TA) procedure A; override; end;"
      " TC = class(TB) procedure B; override; end; begin");
  EXPECT_EQ(errors_and_warnings(), std::vector<int32_t>{});
  EXPECT_EQ(object_named("TA")->abstract_method_count, 2);
  EXPECT_EQ(object_named("TB")->abstract_method_count, 1);
  EXPECT_EQ(object_named("TC")->abstract_method_count, 0);
}

TEST_F(VMTBuilderTest, OverrideMessages) {
  struct tcase {
    const char* source;            // "#" stands for the case's number
    std::vector<int32_t> numbers;  // errors, warnings and hints
  };
  const std::vector<tcase> cases = {
      // Nothing to override: the same-named inherited routine is listed.
      {"type TA# = class procedure A(x: LongInt); virtual; end;"
       " TB# = class(TA#) procedure A(p: Pointer); override; end; begin",
       {3058, 5039}},
      // A routine without a slot is not listed.
      {"type TA# = class procedure A; end; TB# = class(TA#) procedure A; override; end; begin",
       {3058}},
      // A different result is no override of a function.
      {"type TA# = class function A: LongInt; virtual; end;"
       " TB# = class(TA#) function A: Pointer; override; end; begin",
       {3058, 5039}},
      // Old-style objects override without the directive; a different
      // heading is an error there.
      {"type TA# = object procedure A; virtual; end;"
       " TB# = object(TA#) procedure A; virtual; end; begin",
       {}},
      {"type TA# = object procedure A; virtual; end;"
       " TB# = object(TA#) procedure A(x: LongInt); virtual; end; begin",
       {3029}},
  };
  // The types of all cases stay in the program's table: the routine
  // types the layout records share are kept per routine.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::string source = cases[i].source;
    for (std::size_t at = source.find('#'); at != std::string::npos; at = source.find('#'))
      source.replace(at, 1, std::to_string(i));
    SCOPED_TRACE(source);
    read_section(source);
    EXPECT_EQ(numbers_at(vl_error | vl_warning | vl_hint), cases[i].numbers);
  }
}

// ---------------------------------------------------------------------------
// Interfaces

TEST_F(VMTBuilderTest, InterfaceMethodsMapToTheClassAndItsParents) {
  read_section(
      "type IA = interface procedure X; procedure Y; procedure Z; end;"
      " TBase = class procedure Z; end;"
      " TImpl = class(TBase, IA) procedure IA.Y = Other; procedure X; procedure Other; end;"
      " begin");
  EXPECT_EQ(errors_and_warnings(), std::vector<int32_t>{});
  tobjectdef* impl = object_named("TImpl");
  ASSERT_EQ(impl->implemented_interfaces->size(), 1u);
  EXPECT_EQ(implementing_names(*impl->implemented_interfaces->front()),
            (std::vector<std::string>{"TImpl.X", "TImpl.Other", "TBase.Z"}));
  // The interface's own methods get slots.
  tobjectdef* ia = object_named("IA");
  EXPECT_EQ(slots_of(ia), (std::vector<std::string>{"IA.X", "IA.Y", "IA.Z"}));
}

TEST_F(VMTBuilderTest, AnInterfaceMethodWithoutImplementationIsAnError) {
  read_section(
      "type IA = interface procedure X; function Y: LongInt; end;"
      " TImpl = class(IA) procedure X; procedure Y; end; begin");
  EXPECT_EQ(messages.numbers_at_levels(vl_error), std::vector<int32_t>{5042});
  const std::vector<std::string> texts = messages.texts_of(5042);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("\"Y:"), std::string::npos) << texts[0];
}

TEST_F(VMTBuilderTest, ADescendantInterfaceSharesItsTableWithItsAncestor) {
  read_section(
      "type IA = interface procedure X; end; IB = interface(IA) procedure Y; end;"
      " IC = interface procedure Z; end;"
      " TImpl = class(IA, IB, IC) procedure X; procedure Y; procedure Z; end; begin");
  EXPECT_EQ(errors_and_warnings(), std::vector<int32_t>{});
  tobjectdef* impl = object_named("TImpl");
  auto& entries = *impl->implemented_interfaces;
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(implementing_names(*entries[0]), (std::vector<std::string>{"TImpl.X"}));
  EXPECT_EQ(implementing_names(*entries[1]), (std::vector<std::string>{"TImpl.X", "TImpl.Y"}));
  // IA uses IB's table: two table pointers, IA's at IB's place.
  EXPECT_EQ(entries[0]->shared_table_entry, entries[1].get());
  EXPECT_EQ(entries[1]->shared_table_entry, entries[1].get());
  EXPECT_EQ(entries[2]->shared_table_entry, entries[2].get());
  EXPECT_EQ(entries[1]->instance_offset, 0);
  EXPECT_EQ(entries[0]->instance_offset, 0);
  EXPECT_EQ(entries[2]->instance_offset, 4);
  EXPECT_EQ(impl->member_table->data_size, 8);
}

TEST_F(VMTBuilderTest, EqualTablesGoToTheFirstAndPointersFollowTheFields) {
  read_section(
      "type IA = interface procedure X; end; IB = interface procedure X; end;"
      " TImpl = class(IA, IB) F: Byte; procedure X; end; begin");
  EXPECT_EQ(errors_and_warnings(), std::vector<int32_t>{});
  tobjectdef* impl = object_named("TImpl");
  auto& entries = *impl->implemented_interfaces;
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]->shared_table_entry, entries[0].get());
  EXPECT_EQ(entries[1]->shared_table_entry, entries[0].get());
  // After the byte field, aligned to a pointer.
  EXPECT_EQ(entries[0]->instance_offset, 4);
  EXPECT_EQ(entries[1]->instance_offset, 4);
  EXPECT_EQ(impl->member_table->data_size, 8);
}

// ---------------------------------------------------------------------------
// The layout record

TEST_F(VMTBuilderTest, LayoutRecordsOfTheKinds) {
  read_section(
      "type TA = class procedure A; virtual; procedure B; virtual; end;"
      " TObj = object procedure A; virtual; end;"
      " IA = interface procedure X; procedure Y; end; begin");
  EXPECT_EQ(errors_and_warnings(), std::vector<int32_t>{});

  // A class: the header of TVMT, a slot per routine, the end mark; each
  // slot where the class table's slot offsets say.
  tobjectdef* a = object_named("TA");
  auto* layout = static_cast<trecorddef*>(a->vmt_layout_record());
  TSymList* fields = layout->member_table->sym_list;
  ASSERT_EQ(fields->count(), 12 + 2 + 1);
  for (int32_t slot = 0; slot < 2; ++slot) {
    auto* field = static_cast<tfieldvarsym*>(fields->item_at(static_cast<uint64_t>(12 + slot)));
    EXPECT_EQ(field->field_offset, a->vmt_slot_offset(slot));
    EXPECT_EQ(field->var_type->kind, procvardef);
  }
  EXPECT_EQ(fields->item_at(0)->real_name, "$f0");

  // An old-style object: its three named header fields.
  auto* object_layout = static_cast<trecorddef*>(object_named("TObj")->vmt_layout_record());
  TSymList* object_fields = object_layout->member_table->sym_list;
  ASSERT_EQ(object_fields->count(), 3 + 1 + 1);
  EXPECT_EQ(object_fields->item_at(0)->real_name, "vInstanceSize");
  EXPECT_EQ(object_fields->item_at(1)->real_name, "vInstanceSize2");
  EXPECT_EQ(object_fields->item_at(2)->real_name, "vParent");
  EXPECT_EQ(static_cast<tfieldvarsym*>(object_fields->item_at(3))->field_offset,
            object_named("TObj")->vmt_slot_offset(0));

  // An interface: no header.
  auto* interface_layout = static_cast<trecorddef*>(object_named("IA")->vmt_layout_record());
  EXPECT_EQ(interface_layout->member_table->sym_list->count(), 2 + 1);
}

TEST_F(VMTBuilderTest, AGenericClassGetsSlotsButNoLayoutRecord) {
  read_section("type generic TG<T> = class procedure A(x: T); virtual; end; begin");
  EXPECT_EQ(errors_and_warnings(), std::vector<int32_t>{});
  tsym* sym = find(program->local_symtable, "TG");
  ASSERT_NE(sym, nullptr);
  auto* generic = static_cast<tobjectdef*>(static_cast<ttypesym*>(sym)->type_def);
  EXPECT_EQ(generic->vmt_entries.size(), 1u);
  EXPECT_EQ(generic->member_table->find_symbol("VMTDEF"), nullptr);
}

TEST_F(VMTBuilderTest, ATVMTOfAnotherSizeStopsTheCompile) {
  auto* record = static_cast<trecorddef*>(
      static_cast<ttypesym*>(find(system_table, "TVMT"))->type_def);
  record->append_field("extra", void_pointer);
  EXPECT_EQ(fatal_of([&] { read_section("type TA = class end; begin"); }),
            "Internal type \"TVMT\" does not look as expected. Check if you use the correct run "
            "time library.");
}

}  // namespace
