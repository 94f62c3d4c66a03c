// Record definitions: entry 45 through a unit file, copies sharing their
// table, compiler-made records and their fields, the names shown in
// messages, the enumerator lookups of for-in loops and the other queries of
// structured types.

#include "symbols/symdef_record.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/comphook.h"
#include "base/cstores.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef_ord.h"
#include "symbols/symsym.h"
#include "symbols/symvar.h"

#include "tests/symbols/record_unit_fixture.h"

namespace {

// Exercises record definitions against the fixture's module, unit table and temporary files. The
// entry 45 tests build a table by hand, write it, load it into a fresh table and compare the two,
// so the expected values come from the layout rules or from the original. Later tests call the
// definitions directly: creation and duplication, with the reference count of the shared field
// table, then records the compiler makes for itself, readable names and member lookups. Several
// tests replace module tables or set global state such as the symbol table stack, so the order of
// setup and restoring matters.
class SymdefRecordTest : public RecordUnitTest {};

// ---------------------------------------------------------------------------
// Entry 45

TEST_F(SymdefRecordTest, RecordsRoundTripThroughEntry45) {
  auto* written = keep(new tglobalsymtable("Written", module->unit_index));
  // The written table takes the fixture unit's place as the interface.
  module->global_symtable->release();
  // The module gets a reference of its own through share(), separate from the one keep() looks
  // after, so each side can release the table independently.
  module->global_symtable = written->share();
  tdef* longint = new_ord(written, "LongInt", s32bit, -2147483648LL, 2147483647LL);
  tdef* byte = new_ord(written, "Byte", u8bit, 0, 255);

  trecorddef* point = new_record(written, "TPoint");
  point->append_field("X", longint);
  point->append_field("Y", longint);
  // X takes bytes 0 to 3, Y 4 to 7 and Flag byte 8, so the data ends at 9. Padding to the
  // alignment of 4 brings the size to 12, which is where the padding size of 3 checked after
  // loading comes from.
  point->append_field("Flag", byte);
  point->record_table()->pad_to_alignment();
  point->record_table()->padding_alignment = 4;
  point->record_table()->note_declared_management_operator(mop_initialize);
  point->record_table()->note_declared_management_operator(mop_copy);
  point->object_options = {oo_is_sealed, oo_has_class_constructor};
  // The clause passed here is rtc_inherit, yet the loaded record is expected to hold rtc_explicit:
  // applying a directive settles the clause, and the file carries the settled value. The three
  // sets differ from one another, so swapped sets would show up.
  point->apply_rtti_directive(rtc_inherit, {trtti_visibilities({rv_public}),
                                            trtti_visibilities({rv_private, rv_published}),
                                            trtti_visibilities()});
  point->import_lib_name = std::make_unique<std::string>("my/lib");
  // The copy is added after its original, so the original stands earlier in the definition list.
  // It also gets a type symbol of its own, while its record name stays that of TPoint.
  tstoreddef* copy = point->duplicate();
  written->add_def(copy);
  name_type(written, "TPointCopy", copy);
  // A C-layout record: its table also stores the grown alignment limit.
  trecorddef* c_record = new_record(written, "TCRec", c_field_alignment);
  c_record->append_field("B", byte);
  c_record->append_field("L", longint);

  write_table("records", written);
  tglobalsymtable* read = load_table("records", "Read");

  trecorddef* loaded = record_named(read, "TPoint");
  ASSERT_NE(loaded, nullptr);
  // The definition number has to survive the round trip.
  EXPECT_EQ(loaded->def_id, point->def_id);
  EXPECT_EQ(loaded->struct_name, "TPOINT");
  ASSERT_NE(loaded->import_lib_name, nullptr);
  EXPECT_EQ(*loaded->import_lib_name, "my/lib");
  EXPECT_EQ(loaded->object_options, tobjectoptions({oo_is_sealed, oo_has_class_constructor}));
  EXPECT_EQ(loaded->rtti_clause, rtc_explicit);
  EXPECT_EQ(loaded->rtti_visibilities, point->rtti_visibilities);
  EXPECT_FALSE(loaded->has_variant_part);
  EXPECT_EQ(loaded->type_symbol, read->find_symbol("TPOINT"));
  EXPECT_EQ(loaded->owner, read);

  // The layout values and the field table.
  trecordsymtable* table = loaded->record_table();
  // Compared with the original instead of a literal where the value is chosen by the alignment
  // settings and not by this test.
  const trecordsymtable* original = point->record_table();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->symtable_type, recordsymtable);
  EXPECT_EQ(table->real_name, "TPoint");
  EXPECT_EQ(table->def_owner, loaded);
  EXPECT_EQ(table->field_alignment_limit, original->field_alignment_limit);
  EXPECT_EQ(table->largest_field_alignment, 4);
  EXPECT_EQ(table->padding_alignment, 4);
  EXPECT_EQ(table->record_alignment, 4);
  EXPECT_EQ(table->field_alignment_setting, 0);
  EXPECT_EQ(table->min_field_alignment, 1);
  EXPECT_EQ(table->data_size, 12);
  EXPECT_EQ(table->padding_size, 3);
  EXPECT_EQ(table->declared_operators, tmanagementoperators({mop_initialize, mop_copy}));
  // The size and alignment are asked of the definition as well as of its table, to show that the
  // record answers from the table it loaded.
  EXPECT_EQ(loaded->byte_size(), 12);
  EXPECT_EQ(loaded->natural_alignment(), 4);
  tdef* loaded_longint = type_named(read, "LONGINT");
  tdef* loaded_byte = type_named(read, "BYTE");
  struct field_case {
    const char* key;
    const char* name;
    int32_t offset;
    tdef* type;
  };
  // The key is the upper-case lookup name and the second name is the declared spelling. The type
  // pointers are those of the loaded table, so a field still pointing at a definition of the
  // written table fails the comparison.
  const std::vector<field_case> fields = {{"X", "X", 0, loaded_longint},
                                          {"Y", "Y", 4, loaded_longint},
                                          {"FLAG", "Flag", 8, loaded_byte}};
  ASSERT_EQ(table->sym_list->count(), 3);
  // The list is walked by index because the order of the fields is part of what must be preserved,
  // not only their presence.
  for (int32_t i = 0; i < 3; ++i) {
    const field_case& expected = fields[static_cast<std::size_t>(i)];
    auto* field = dynamic_cast<tfieldvarsym*>(table->sym_list->item_at(static_cast<uint64_t>(i)));
    ASSERT_NE(field, nullptr) << expected.name;
    EXPECT_EQ(field->name(), expected.key);
    EXPECT_EQ(field->real_name, expected.name);
    EXPECT_EQ(field->field_offset, expected.offset) << expected.name;
    EXPECT_EQ(field->var_type, expected.type) << expected.name;
    EXPECT_EQ(field->visibility, vis_hidden) << expected.name;
    EXPECT_EQ(field->owner, table);
  }

  // The copy shares the loaded original's table again.
  trecorddef* loaded_copy = record_named(read, "TPoint");
  // The search starts from the original on purpose: if no definition carries df_copied_def,
  // loaded_copy stays equal to loaded and the assertion after the loop stops the test.
  for (int32_t i = 0; i < read->def_list->count(); ++i)
    if (auto* def = dynamic_cast<trecorddef*>(read->def_list->item_at(i));
        def != nullptr && def->def_options.contains(df_copied_def))
      loaded_copy = def;
  ASSERT_NE(loaded_copy, loaded);
  EXPECT_EQ(loaded_copy->copied_from, loaded);
  EXPECT_EQ(loaded_copy->member_table, loaded->member_table);
  // One reference belongs to the original and one to the copy. A count of 1 would mean that the
  // table is freed with whichever record goes first, leaving the other with a dangling pointer.
  EXPECT_EQ(table->ref_count, 2);
  EXPECT_EQ(loaded_copy->byte_size(), 12);

  trecorddef* loaded_c = record_named(read, "TCRec");
  ASSERT_NE(loaded_c, nullptr);
  // TPoint above has the setting 0, so this record shows that a setting other than the default is
  // stored and not just left at its initial value.
  EXPECT_EQ(loaded_c->record_table()->field_alignment_setting, c_field_alignment);
  EXPECT_EQ(loaded_c->record_table()->field_alignment_limit,
            c_record->record_table()->field_alignment_limit);
  EXPECT_EQ(loaded_c->record_table()->sym_list->count(), 2);
}

TEST_F(SymdefRecordTest, ACopyWritesOnlyTheReferenceOfItsOriginal) {
  trecorddef* point = new_record(unit, "TPoint");
  point->append_field("X", longint_type);
  tstoreddef* copy = point->duplicate();
  unit->add_def(copy);
  // Contents are registered and references encoded before anything is written, because the entries
  // store the encoded form of a reference and not a pointer.
  unit->register_contents();
  unit->encode_references();
  {
    // The inner block ends the life of the writing file object before the same path is opened for
    // reading.
    Tcompilerppufile file(path("entries"));
    ASSERT_TRUE(file.create_for_writing());
    point->write_to_unit_file(file);
    copy->write_to_unit_file(file);
    file.store_header();
    file.finish_and_close();
  }
  Tcompilerppufile file(path("entries"));
  ASSERT_TRUE(file.open_for_reading());
  std::vector<int32_t> entries;
  std::vector<int32_t> sizes;
  // The loop also ends on a file error, so a damaged file cannot keep it running without ever
  // delivering the end number.
  for (uint8_t number = file.next_entry(); number != entry_number_end && !file.error;
       number = file.next_entry()) {
    entries.push_back(number);
    sizes.push_back(file.entry_size());
  }
  // The original's entry, its table as sub-entries (one field), then the
  // copy's entry alone.
  EXPECT_EQ(entries, (std::vector<int32_t>{ibrecorddef, ibrecsymtableoptions, ibsymtableoptions,
                                           ibstartdefs, ibenddefs, ibstartsyms, ibfieldvarsym,
                                           ibendsyms, ibrecorddef}));
  // The copy's own part is one 4-byte reference where the original has 13
  // bytes of layout values; their common parts are alike.
  ASSERT_EQ(sizes.size(), 9u);
  // The common parts cancel out in the subtraction, which leaves 13 - 4 = 9 whatever their size
  // is.
  EXPECT_EQ(sizes[0] - sizes[8], 13 - 4);
}

TEST_F(SymdefRecordTest, RecordsOfTheSystemUnitFillTheirSlotsOnce) {
  // The table name is what counts here: the same file is later loaded once as System and once as
  // NotSystem, and only the name differs between the two loads.
  auto* system = keep(new tglobalsymtable("System", module->unit_index));
  // The fixture's unit, which holds LongInt, stays the interface.
  module->local_symtable = system->share();
  new_record(system, "TGuid")->append_field("D1", longint_type);
  new_record(system, "jmp_buf")->append_field("Regs", longint_type);
  new_record(system, "TExceptAddr")->append_field("Frame", longint_type);
  // A record with an ordinary name, to have one in the file that belongs to no slot.
  new_record(system, "TOther")->append_field("A", longint_type);
  write_table("system", system);

  tglobalsymtable* first = load_table("system", "System");
  EXPECT_EQ(tguid_def, record_named(first, "TGuid"));
  EXPECT_EQ(jmp_buf_def, record_named(first, "jmp_buf"));
  EXPECT_EQ(texceptaddr_def, record_named(first, "TExceptAddr"));
  // A slot already filled keeps its record.
  tglobalsymtable* second = load_table("system", "System");
  EXPECT_EQ(tguid_def, record_named(first, "TGuid"));
  EXPECT_NE(tguid_def, record_named(second, "TGuid"));

  // Records of other units are not remembered.
  clear_global_def_slots();
  tglobalsymtable* elsewhere = load_table("system", "NotSystem");
  EXPECT_NE(record_named(elsewhere, "TGuid"), nullptr);
  EXPECT_EQ(tguid_def, nullptr);
}

TEST_F(SymdefRecordTest, ACopyWhoseReferenceNamesNoRecordIsAnInternalError) {
  auto* written = keep(new tglobalsymtable("Written", module->unit_index));
  // The fixture's unit, which holds LongInt, stays the interface.
  module->local_symtable = written->share();
  trecorddef* point = new_record(written, "TPoint");
  tstoreddef* copy = point->duplicate();
  written->add_def(copy);
  written->register_contents();
  written->encode_references();
  auto* copy_record = static_cast<trecorddef*>(copy);
  // The reference is overwritten after encode_references(), which would otherwise put the right
  // one back. It now names LongInt, a definition that exists but is no record, so the lookup
  // succeeds and the check of its kind has to catch it.
  copy_record->copied_from_ref.encode_definition(longint_type);
  {
    Tcompilerppufile file(path("bad"));
    ASSERT_TRUE(file.create_for_writing());
    written->write_to_unit_file(file);
    file.store_header();
    file.finish_and_close();
  }
  auto* read = keep(new tglobalsymtable("Read", module->unit_index));
  Tcompilerppufile file(path("bad"));
  ASSERT_TRUE(file.open_for_reading());
  // Writing the wrong reference goes through without complaint. The error is raised while loading,
  // when the copy looks for the record whose table it should share.
  expect_internal_error(ie_copied_record_without_source,
                        [&] { read->load_from_unit_file(file); });
}

// ---------------------------------------------------------------------------
// Creation, copies and compiler-made records

TEST_F(SymdefRecordTest, CreationTakesTheNamesAndTheModulesNamespace) {
  // The dots of the namespace become slashes in the import library name: Org.Example.Units gives
  // Org/Example/Units.
  module->default_namespace = std::make_unique<std::string>("Org.Example.Units");
  trecorddef* def = new_record(unit, "TMixedCase");
  EXPECT_EQ(def->struct_name, "TMIXEDCASE");
  EXPECT_EQ(def->struct_real_name, "TMixedCase");
  ASSERT_NE(def->import_lib_name, nullptr);
  EXPECT_EQ(*def->import_lib_name, "Org/Example/Units");
  EXPECT_TRUE(def->object_options.empty());
  EXPECT_EQ(def->member_table->def_owner, def);
  EXPECT_EQ(def->own_symtable(gs_record), def->member_table);
  EXPECT_EQ(def->own_symtable(gs_local), nullptr);
  EXPECT_TRUE(def->has_field_layout());

  // set_name() changes the declared name only. The upper-case struct_name keeps the value from
  // creation, so the two no longer match after a rename.
  def->set_name("TRenamed");
  EXPECT_EQ(def->struct_real_name, "TRenamed");
  EXPECT_EQ(def->struct_name, "TMIXEDCASE");

  module->default_namespace.reset();
  EXPECT_EQ(new_record(unit, "TPlain")->import_lib_name, nullptr);
  // A shared table keeps its owner.
  trecorddef* sharing = crecorddef->create(
      ctor_def_create{}, "TSharing", static_cast<trecordsymtable*>(def->member_table->share()));
  unit->add_def(sharing);
  EXPECT_EQ(def->member_table->def_owner, def);
}

TEST_F(SymdefRecordTest, DuplicateSharesTheTableAndCopiesTheRest) {
  trecorddef* point = new_record(unit, "TPoint");
  point->append_field("X", longint_type);
  point->has_variant_part = true;
  point->import_lib_name = std::make_unique<std::string>("lib");
  point->typed_const_init_code = value_node(7);
  // Set after TPoint was created, so a copy that took its library name from the module again would
  // get "Other" instead of the "lib" of its original.
  module->default_namespace = std::make_unique<std::string>("Other");

  // The copy is added to no table, so the test owns it and can decide below when it is destroyed.
  auto copy = std::unique_ptr<trecorddef>(static_cast<trecorddef*>(point->duplicate()));
  EXPECT_EQ(copy->struct_real_name, "TPoint");
  EXPECT_TRUE(copy->def_options.contains(df_copied_def));
  EXPECT_TRUE(copy->has_variant_part);
  EXPECT_EQ(copy->member_table, point->member_table);
  EXPECT_EQ(point->member_table->ref_count, 2);
  EXPECT_EQ(point->member_table->def_owner, point);
  ASSERT_NE(copy->import_lib_name, nullptr);
  EXPECT_EQ(*copy->import_lib_name, "lib");
  ASSERT_NE(copy->typed_const_init_code, nullptr);
  // The node must be a clone with the same value. With a shared node, both records would free the
  // same one.
  EXPECT_NE(copy->typed_const_init_code, point->typed_const_init_code);
  EXPECT_EQ(node_value(copy->typed_const_init_code), 7);
  EXPECT_EQ(copy->byte_size(), 4);
  // A copy reports nothing about methods never implemented.
  tprocsym* sym = cprocsym->create(ctor_sym_create{}, "Run");
  point->member_table->add_symbol(sym, false);
  // A routine without an implementation is added to the shared table, so the copy can see it too.
  // It must still stay silent, otherwise the same missing method would be reported once for the
  // original and again for each copy.
  auto* routine = new tprocdef;
  point->member_table->add_def(routine);
  routine->proc_sym = sym;
  sym->overloads.append(routine);
  copy->check_unresolved_methods();
  EXPECT_EQ(compile_status.error_total, 0);

  // The original goes first (its table frees it): the shared table
  // survives with the copy, without a dangling owner.
  unit->remove_def(point);
  EXPECT_EQ(copy->member_table->ref_count, 1);
  EXPECT_EQ(copy->member_table->def_owner, nullptr);
  copy.reset();
  // One node came from the original and one from its clone, so two in all have been freed, each
  // exactly once.
  EXPECT_EQ(freed_value_nodes, 2);
}

TEST_F(SymdefRecordTest, CompilerMadeRecords) {
  auto* implementation = keep(new tstaticsymtable("MyUnit", module->unit_index));
  module->local_symtable = implementation->share();
  auto* scope = keep(new tlocalsymtable(nullptr, 2));
  TSymtablestack stack;
  // A local scope lies on top of the stack to show that the record does not land there. Creation
  // has to leave both the stack pointer and its top as they were.
  stack.push(scope);
  symtable_stack = &stack;

  // Without a name: "$InternalRec" and the list index, no type symbol.
  trecorddef* anonymous = crecorddef->create(ctor_def_create_compiler_record{}, "", 0, 1);
  EXPECT_EQ(symtable_stack, &stack);
  EXPECT_EQ(stack.top(), scope);
  EXPECT_EQ(scope->def_list->count(), 0);
  EXPECT_EQ(anonymous->owner, implementation);
  // The number in the name is the position in the module's definition list, as eight upper-case
  // hexadecimal digits. Position 26, for example, gives $InternalRec0000001A. The test reads the
  // position back because it depends on what the fixture has already defined.
  const int32_t index = module->def_list->position_of(anonymous);
  ASSERT_GE(index, 0);
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(index));
  EXPECT_EQ(anonymous->struct_real_name, std::string("$InternalRec") + hex);
  EXPECT_EQ(anonymous->struct_name, std::string("$INTERNALREC") + hex);
  EXPECT_EQ(anonymous->member_table->real_name, anonymous->struct_real_name);
  EXPECT_EQ(anonymous->type_symbol, nullptr);
  EXPECT_EQ(implementation->sym_list->count(), 0);
  EXPECT_TRUE(anonymous->def_options.contains(df_internal));
  // Both table states are set from the start, so the record counts as one whose RTTI and init
  // tables are already written.
  EXPECT_EQ(anonymous->def_states, tdefstates({ds_rtti_table_written, ds_init_table_written}));
  EXPECT_EQ(anonymous->display_name(), "<record type>");

  // With a name: an internal type symbol in the given table.
  trecorddef* named = crecorddef->create(ctor_def_create_compiler_record_in{}, "$rtti_inner$4",
                                         1, 1, static_cast<TSymtable*>(unit));
  EXPECT_EQ(named->owner, unit);
  tsym* type_sym = unit->find_symbol(TSymtable::make_key("$rtti_inner$4"));
  ASSERT_NE(type_sym, nullptr);
  EXPECT_EQ(named->type_symbol, type_sym);
  EXPECT_TRUE(type_sym->sym_options.contains(sp_internal));
  EXPECT_EQ(type_sym->use_count, 1);
  EXPECT_EQ(named->record_table()->field_alignment_setting, 1);
  EXPECT_EQ(symtable_stack, &stack);

  // Fields: "$f" + the number of symbols so far, laid out at the end.
  tfieldvarsym* first = anonymous->append_field("", longint_type);
  tdef* types[] = {byte_type, longint_type};
  anonymous->append_fields(types);
  // A named field counts as a symbol too, so an unnamed field added after it would be called $f4
  // and not $f3.
  tfieldvarsym* count = anonymous->append_field("Count", byte_type);
  EXPECT_EQ(first->real_name, "$f0");
  EXPECT_EQ(first->visibility, vis_hidden);
  EXPECT_EQ(first->var_kind, vs_value);
  struct field_case {
    const char* name;
    int32_t offset;
  };
  // The longint ends at 4 and the byte at 5. The next longint moves up to 8 and ends at 12, where
  // Count follows. The size is then 13 and not 16, since nothing has padded the end of the record.
  const std::vector<field_case> expected = {{"$f0", 0}, {"$f1", 4}, {"$f2", 8}, {"Count", 12}};
  ASSERT_EQ(anonymous->member_table->sym_list->count(), 4);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    auto* field = static_cast<tfieldvarsym*>(
        anonymous->member_table->sym_list->item_at(static_cast<uint64_t>(i)));
    EXPECT_EQ(field->real_name, expected[i].name);
    EXPECT_EQ(field->field_offset, expected[i].offset) << expected[i].name;
  }
  EXPECT_EQ(count->owner, anonymous->member_table);
  EXPECT_EQ(anonymous->byte_size(), 13);
  EXPECT_EQ(anonymous->natural_alignment(), 4);

  // A packed record places the same fields without gaps.
  trecorddef* packed = crecorddef->create(ctor_def_create_compiler_record{}, "", 1, 1);
  packed->append_fields(types);
  EXPECT_EQ(packed->byte_size(), 5);
  // The global pointer refers to a stack that lives in this function, so it is cleared before that
  // stack is gone.
  symtable_stack = nullptr;
}

TEST_F(SymdefRecordTest, CompilerMadeRecordsFallBackToTheInterfaceTable) {
  // No implementation table is set here, so the record goes into the interface table, together
  // with the type symbol for its name.
  trecorddef* def = crecorddef->create(ctor_def_create_compiler_record{}, "TInternal", 0, 1);
  EXPECT_EQ(def->owner, unit);
  EXPECT_NE(unit->find_symbol("TINTERNAL"), nullptr);

  // The module's reference is given up before the pointer is cleared. With neither table left,
  // there is no place for the record and creation must fail.
  module->global_symtable->release();
  module->global_symtable = nullptr;
  expect_internal_error(ie_compiler_record_without_table, [&] {
    crecorddef->create(ctor_def_create_compiler_record{}, "TLost", 0, 1);
  });
}

// ---------------------------------------------------------------------------
// Names

TEST_F(SymdefRecordTest, DisplayAndReadableNames) {
  trecorddef* outer = new_record(unit, "TOuter");
  EXPECT_EQ(outer->display_name(), "<record type TOuter>");
  EXPECT_EQ(outer->readable_name(), "TOuter");
  // The nesting comes from the table the record is added to: the member table of TOuter leads back
  // to its owner, whose name becomes the prefix.
  trecorddef* inner = new_record(outer->member_table, "TInner");
  EXPECT_EQ(inner->readable_name(), "TOuter.TInner");
  EXPECT_EQ(inner->display_name(), "<record type TOuter.TInner>");
  // Created without a table to add it to, so the test has to own it.
  auto anonymous =
      std::unique_ptr<trecorddef>(crecorddef->create(ctor_def_create{}, "", nullptr));
  EXPECT_EQ(anonymous->display_name(), "<record type>");

  // An open generic shows its parameters as written.
  trecorddef* generic = new_record(unit, "TPair$2");
  generic->def_options.include(df_generic);
  generic->generic_params = std::make_unique<TZETypedHashObjectList<tsym>>(false);
  for (const char* name : {"K", "V"})
    generic->generic_params->append(name, name_type(generic->member_table, name, nullptr));
  EXPECT_EQ(generic->readable_name(), "TPair<K,V>");
  // The name is computed once.
  generic->struct_real_name = "TChanged$1";
  EXPECT_EQ(generic->readable_name(), "TPair<K,V>");
}

TEST_F(SymdefRecordTest, ReadableNamesOfSpecialisations) {
  // A parameter is shown with the name of its module in front. The second module makes the
  // prefixes differ, System for one parameter and MyUnit for the other.
  tmodule* system_module = new tmodule(nullptr, "System", "", true);
  auto* system = keep(new tglobalsymtable("System", system_module->unit_index));
  tdef* integer = new_ord(system, "Integer", s16bit, -32768, 32767);
  tsym* integer_sym = integer->type_symbol;
  trecorddef* point = new_record(unit, "TPoint");

  // Builds a specialisation directly, without going through a generic. The list keys T0, T1 and so
  // on only need to be distinct, as the readable name uses the parameter symbols and not the keys.
  auto specialise = [&](const std::string& name, const std::vector<tsym*>& params) {
    trecorddef* def = new_record(unit, name);
    def->def_options.include(df_specialization);
    def->generic_params = std::make_unique<TZETypedHashObjectList<tsym>>(false);
    for (std::size_t i = 0; i < params.size(); ++i)
      def->generic_params->append("T" + std::to_string(i), params[i]);
    return def;
  };

  EXPECT_EQ(specialise("TPair$2$crc1234", {integer_sym, point->type_symbol})->readable_name(),
            "TPair<System.Integer,MyUnit.TPoint>");

  // Parameters that do not fit end the list with ",...".
  std::vector<tsym*> many(30, point->type_symbol);
  const std::string cut = specialise("TMany$30$crc1", many)->readable_name();
  EXPECT_LE(cut.size(), 255u);
  EXPECT_EQ(cut.substr(0, 20), "TMany<MyUnit.TPoint,");
  EXPECT_EQ(cut.substr(cut.size() - 5), ",...>");
  // A first parameter that does not fit leaves "...".
  trecorddef* long_named = new_record(unit, std::string(250, 'L'));
  EXPECT_EQ(specialise("TOne$1$crc2", {long_named->type_symbol})->readable_name(), "TOne<...>");

  // A name without "$" and a parameter of no module are internal errors.
  trecorddef* bad = specialise("TBad", {integer_sym});
  expect_internal_error(2014121201, [&] { bad->readable_name(); });
  // No module has the unit index 60000, so the owner of the parameter cannot be found when its
  // prefix is needed.
  auto* orphan_table = keep(new tglobalsymtable("Nowhere", 60000));
  ttypesym* orphan = name_type(orphan_table, "TOrphan", integer);
  trecorddef* lost = specialise("TLost$1$crc3", {orphan});
  expect_internal_error(2014121202, [&] { lost->readable_name(); });
  delete system_module;
  // The fixture's module becomes the current one again, now that the second module is deleted.
  current_module = module;
}

// ---------------------------------------------------------------------------
// Enumerators and other queries

class SymdefRecordEnumeratorTest : public SymdefRecordTest {
protected:
  void SetUp() override {
    // The base setup has to come first, since the records are added to the unit it creates.
    SymdefRecordTest::SetUp();
    list = new_record(unit, "TList");
    enumerator = new_record(unit, "TEnumerator");
  }

  // Returns the existing routine symbol of that name or adds one, so repeated calls with the same
  // name collect overloads under one symbol.
  tprocsym* procsym(trecorddef* def, std::string_view name) {
    tsym* found = def->member_table->find_symbol(TSymtable::make_key(name));
    if (auto* sym = dynamic_cast<tprocsym*>(found)) return sym;
    tprocsym* sym = cprocsym->create(ctor_sym_create{}, name);
    def->member_table->add_symbol(sym, false);
    return sym;
  }
  // A routine of the type with the kind, result, visibility and parameters.
  tprocdef* routine(trecorddef* def, std::string_view name, tproctypeoption kind, tdef* result,
                    tvisibility visibility, std::vector<tvaroptions> params = {}) {
    tprocsym* sym = procsym(def, name);
    auto* routine = new tprocdef(2, false);
    def->member_table->add_def(routine);
    routine->proc_sym = sym;
    routine->proc_type = kind;
    routine->return_def = result;
    routine->visibility = visibility;
    // The parameters go into the routine's table; the list and the counts
    // are made from it.
    uint16_t number = 0;
    // Each element is the option set of one parameter, and numbering starts at 1: two elements
    // give p1 and p2. An empty set stands for an ordinary visible parameter, not for a missing
    // one.
    for (const tvaroptions& options : params)
      routine->para_symtable->add_symbol(
          cparavarsym->create(ctor_sym_create{}, "p" + std::to_string(++number), number, vs_value,
                              longint_type, options),
          false);
    // Must follow the loop, because a list made earlier would lack the parameters and the routine
    // would look as if it took none.
    routine->rebuild_param_list();
    // Overloads keep the order in which they are added, which decides the result when several
    // would fit.
    sym->overloads.append(routine);
    return routine;
  }
  tpropertysym* property(trecorddef* def, std::string_view name, tvisibility visibility,
                         bool readable) {
    tpropertysym* sym = cpropertysym->create(ctor_sym_create{}, name);
    sym->visibility = visibility;
    // One step in the read access list is enough to make the property readable. Without it the
    // list stays empty.
    if (readable) sym->access_list(palt_read).add_symbol_step(sl_load, nullptr);
    def->member_table->add_symbol(sym, false);
    return sym;
  }

  trecorddef* list = nullptr;
  trecorddef* enumerator = nullptr;
  std::vector<std::unique_ptr<tparavarsym>> parameters;
};

TEST_F(SymdefRecordEnumeratorTest, GetEnumeratorIsAPublicFunctionReturningAStructuredType) {
  EXPECT_EQ(list->find_enumerator_getter(), nullptr);
  // Each of these four fails on one point: no function, a result that is not a structured type,
  // and then private and protected visibility.
  routine(list, "GetEnumerator", potype_procedure, nullptr, vis_public);
  routine(list, "GetEnumerator", potype_function, longint_type, vis_public);
  routine(list, "GetEnumerator", potype_function, enumerator, vis_private);
  routine(list, "GetEnumerator", potype_function, enumerator, vis_protected);
  EXPECT_EQ(list->find_enumerator_getter(), nullptr);
  tprocdef* wanted = routine(list, "GetEnumerator", potype_function, enumerator, vis_public);
  // A second candidate after the wanted one, to check that the earlier overload is kept.
  routine(list, "GetEnumerator", potype_function, enumerator, vis_published);
  EXPECT_EQ(list->find_enumerator_getter(), wanted);
  // Another kind of symbol of that name gives nothing.
  trecorddef* other = new_record(unit, "TOther");
  property(other, "GetEnumerator", vis_public, true);
  EXPECT_EQ(other->find_enumerator_getter(), nullptr);
}

TEST_F(SymdefRecordEnumeratorTest, MoveNextIsMarkedOrAPublicBooleanFunctionWithoutArguments) {
  tvaroptions hidden;
  hidden.include(vo_is_hidden_para);
  // Again one fault for each routine: a result that is not boolean, private visibility, and a
  // visible parameter.
  routine(enumerator, "MoveNext", potype_function, longint_type, vis_public);
  routine(enumerator, "MoveNext", potype_function, boolean_type, vis_private);
  routine(enumerator, "MoveNext", potype_function, boolean_type, vis_public, {tvaroptions()});
  EXPECT_EQ(enumerator->find_enumerator_move_next(), nullptr);
  tprocdef* by_name =
      routine(enumerator, "MoveNext", potype_function, boolean_type, vis_public, {hidden});
  EXPECT_EQ(enumerator->find_enumerator_move_next(), by_name);
  // A routine marked as the MoveNext method wins, whatever its name.
  tprocdef* marked = routine(enumerator, "Advance", potype_function, boolean_type, vis_private);
  marked->proc_options.include(po_enumerator_movenext);
  EXPECT_EQ(enumerator->find_enumerator_move_next(), marked);
}

TEST_F(SymdefRecordEnumeratorTest, CurrentIsMarkedOrAPublicReadableProperty) {
  property(enumerator, "Current", vis_protected, true);
  EXPECT_EQ(enumerator->find_enumerator_current(), nullptr);
  trecorddef* write_only = new_record(unit, "TWriteOnly");
  property(write_only, "Current", vis_public, false);
  EXPECT_EQ(write_only->find_enumerator_current(), nullptr);
  trecorddef* readable = new_record(unit, "TReadable");
  tpropertysym* current = property(readable, "Current", vis_public, true);
  EXPECT_EQ(readable->find_enumerator_current(), current);
  // The marked property is private and has no read access, so it would fail the search by name on
  // every point and is still preferred to the fitting Current.
  tpropertysym* marked = property(readable, "Element", vis_private, false);
  marked->property_options.include(ppo_enumerator_current);
  EXPECT_EQ(readable->find_enumerator_current(), marked);
}

TEST_F(SymdefRecordEnumeratorTest, MethodsOfAKindAndUnresolvedMethods) {
  routine(list, "Run", potype_procedure, nullptr, vis_public);
  tprocdef* constructor = routine(list, "Create", potype_constructor, nullptr, vis_public);
  routine(list, "Init", potype_constructor, nullptr, vis_public);
  // Two constructors exist, and the one added first is returned.
  EXPECT_EQ(list->find_method_of_kind(potype_constructor), constructor);
  EXPECT_EQ(list->find_method_of_kind(potype_destructor), nullptr);

  // All three are still forward: error 5005 for each.
  compile_status.error_total = 0;
  list->check_unresolved_methods();
  EXPECT_EQ(compile_status.error_total, 3);
  compile_status.error_total = 0;
  tprocdef* again = routine(enumerator, "Later", potype_procedure, nullptr, vis_public);
  enumerator->check_unresolved_methods();
  EXPECT_EQ(compile_status.error_total, 1);
  // Reporting a routine also ends its forward state, so a later check does not count it as
  // unresolved again.
  EXPECT_FALSE(again->is_forward());
  compile_status.error_total = 0;
}

TEST_F(SymdefRecordTest, FloatFieldsBitPackingAndInitialisation) {
  tfloatdef* real = cfloatdef->create(ctor_def_create{}, s64real, false);
  unit->add_def(real);
  trecorddef* plain = new_record(unit, "TPlain");
  plain->append_field("A", longint_type);
  EXPECT_FALSE(plain->contains_float_field());
  trecorddef* with_static = new_record(unit, "TStatic");
  // A static field takes no room in the record itself, so its float type must not count.
  with_static->append_field("S", real)->sym_options.include(sp_static);
  EXPECT_FALSE(with_static->contains_float_field());
  trecorddef* direct = new_record(unit, "TDirect");
  direct->append_field("A", longint_type);
  direct->append_field("R", real);
  EXPECT_TRUE(direct->contains_float_field());
  trecorddef* nested = new_record(unit, "TNested");
  // The search goes into fields that are records themselves: TNested has no float of its own and
  // answers true only through Inner.
  nested->append_field("Inner", direct);
  EXPECT_TRUE(nested->contains_float_field());

  EXPECT_FALSE(plain->is_bit_packed());
  EXPECT_TRUE(new_record(unit, "TBits", bit_field_alignment)->is_bit_packed());

  EXPECT_FALSE(plain->needs_init_final());
  // The record holds nothing but a LongInt, so the declared finalize operator alone turns the
  // answer from false to true.
  plain->record_table()->note_declared_management_operator(mop_finalize);
  EXPECT_TRUE(plain->needs_init_final());
  EXPECT_FALSE(plain->has_separate_init_info(false));
}

TEST_F(SymdefRecordTest, DirectivesOptionsAndDeclaredNames) {
  trecorddef* def = new_record(unit, "TRec");
  const trtti_visibility_sets sets = {trtti_visibilities({rv_public}), trtti_visibilities(),
                                      trtti_visibilities({rv_published})};
  for (trtti_clause clause : {rtc_none, rtc_inherit, rtc_explicit}) {
    // The clause is reset in each round. Otherwise the rtc_explicit left by the round before would
    // hide a directive that did nothing.
    def->rtti_clause = rtc_none;
    def->apply_rtti_directive(clause, sets);
    EXPECT_EQ(def->rtti_clause, rtc_explicit);
    EXPECT_EQ(def->rtti_visibilities, sets);
  }

  def->object_options.include(oo_has_class_destructor);
  EXPECT_EQ(object_options_of(def), def->object_options);
  // Only the declared name changes here, while the upper-case one keeps its value. The prefix
  // expected below therefore shows which of the two is used.
  def->set_name("TShown");
  // A type nested in the record names it by its declared name.
  trecorddef* inner = new_record(def->member_table, "TInner");
  EXPECT_EQ(inner->enclosing_types_prefix(), "TShown.");
}

}  // namespace
