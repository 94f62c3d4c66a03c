// Object types: class-table slot offsets, parents and what they pass on,
// implemented interfaces, the per-kind answers and entry 48 through a unit
// file.

#include "symbols/symdef_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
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
#include "symbols/defcmp.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symsym.h"
#include "symbols/symvar.h"

#include "tests/support/files.h"
#include "tests/symbols/record_unit_fixture.h"

namespace {

// The same unit, with object types.
class SymdefObjectTest : public RecordUnitTest {
protected:
  // The base fixture leaves this hook open for further set-up; here it initialises the object-type
  // unit, on which new_object and so the tests below depend.
  void init_more_units() override { init_symdef_object(); }

  // An object type of the table with a type symbol.
  tobjectdef* new_object(TSymtable* table, tobjecttyp kind, std::string_view name,
                         tobjectdef* parent = nullptr) {
    // The parent goes in at creation, and the child takes over what the parent holds at that
    // moment. Tests therefore give a parent its options, sizes and fields before they create the
    // child. The type symbol comes after the definition has joined the table, and some tests then
    // reach it through type_symbol.
    tobjectdef* def = cobjectdef->create(ctor_def_create{}, kind, name, parent, false);
    table->add_def(def);
    name_type(table, name, def);
    return def;
  }
  // Walks the definition list instead of looking up a symbol, and compares the real name with its
  // case kept. The cast skips definitions that are no object types, such as the ordinal in the
  // round-trip test. The first match wins, so if a copy carries its original's name, the one added
  // earlier is returned.
  static tobjectdef* object_named(TSymtable* table, const std::string& name) {
    for (int32_t i = 0; i < table->def_list->count(); ++i)
      if (auto* def = dynamic_cast<tobjectdef*>(table->def_list->item_at(i));
          def != nullptr && def->struct_real_name == name)
        return def;
    return nullptr;
  }
};

// ---------------------------------------------------------------------------
// Class-table slots

TEST_F(SymdefObjectTest, VmtSlotOffsetsDependOnTheKind) {
  // With 4-byte pointers a class starts its methods at 10 * 4 + 8 = 48, so index 3 lies at 48 + 3
  // * 4 = 60. An old-style object starts at 4 + 8 = 12, so index 2 gives 20, and a C++ class at
  // index 1 gives 12 + 4 = 16. COM, CORBA and dispatch interfaces have no header, so index 2 gives
  // 8. For the Objective-C kinds and helpers the expected offset is 0 whatever the index, and for
  // the Java kinds it is -1.
  struct slot_case {
    tobjecttyp kind;
    int32_t index;
    int32_t offset;
  };
  // Ten pointers and 8 bytes precede the methods of a class; one pointer
  // and 8 bytes those of an old-style object.
  const std::vector<slot_case> cases = {
      {odt_class, 0, 48},          {odt_class, 3, 60},          {odt_object, 0, 12},
      {odt_object, 2, 20},         {odt_cppclass, 1, 16},       {odt_interfacecom, 0, 0},
      {odt_interfacecorba, 2, 8},  {odt_dispinterface, 1, 4},   {odt_objcclass, 5, 0},
      {odt_objcprotocol, 1, 0},    {odt_helper, 1, 0},          {odt_javaclass, 0, -1},
      {odt_interfacejava, 4, -1},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const slot_case& c = cases[i];
    // The loop index goes into the name so that the types, which share one unit table, do not
    // clash there.
    tobjectdef* def = new_object(unit, c.kind, "T" + std::to_string(i));
    EXPECT_EQ(def->vmt_slot_offset(c.index), c.offset) << "kind " << int(c.kind) << " index "
                                                       << c.index;
  }
}

TEST_F(SymdefObjectTest, ClassTableEntriesAreCopiedOnlyIntoAnEmptyList) {
  tobjectdef* source = new_object(unit, odt_class, "TSource");
  source->vmt_entries.resize(2);
  // The second entry is marked, not the first, so the check below shows that contents are copied
  // entry by entry and not just the length.
  source->vmt_entries[1].visibility = vis_protected;
  tobjectdef* target = new_object(unit, odt_class, "TTarget");
  target->take_vmt_entries_from(*source);
  ASSERT_EQ(target->vmt_entries.size(), 2u);
  EXPECT_EQ(target->vmt_entries[1].visibility, vis_protected);
  // The target now holds two entries, so a second copy into it must end in an internal error
  // instead of replacing or extending the list.
  expect_internal_error(ie_vmt_entries_not_empty,
                        [&] { target->take_vmt_entries_from(*source); });
}

TEST_F(SymdefObjectTest, TheClassTablePointerFieldGoesAfterTheFields) {
  // The class-table pointer field gets its size from this type, which is where the 4 in the
  // alignment and size checks below comes from. It has to be set before the field is inserted.
  void_pointer = longint_type;  // a 4-byte pointer
  tobjectdef* def = new_object(unit, odt_object, "TShape");
  tfieldvarsym* flag =
      cfieldvarsym->create(ctor_sym_create{}, "Flag", vs_value, byte_type, tvaroptions());
  // The one-byte field has to be placed before the pointer field goes in. It makes the data end
  // off a 4-byte boundary, so the insertion must pad.
  def->member_table->add_symbol(flag, true);
  def->member_table->place_field(flag, vis_public);
  def->insert_vmt_pointer_field();
  ASSERT_NE(def->vmt_field, nullptr);
  EXPECT_TRUE(def->object_options.contains(oo_has_vmt));
  EXPECT_EQ(def->vmt_field->owner, def->member_table);
  EXPECT_EQ(def->vmt_field->visibility, vis_hidden);
  // The field belongs to the member table, as the owner check shows, yet a lookup by its
  // upper-case name must not find it, so source code cannot name it.
  EXPECT_EQ(def->member_table->find_symbol("_VPTR$TSHAPE"), nullptr);  // hidden
  // Taken together these two checks rule out both offset 0, where the byte field would be
  // overlapped, and offset 1, which is unaligned. The lowest offset that passes both is 4.
  EXPECT_EQ(def->vmt_field->field_offset % 4, 0);
  EXPECT_GE(def->vmt_field->field_offset, 1);
  EXPECT_EQ(def->vmt_pointer_offset(), def->vmt_field->field_offset);
  // The pointer is the last thing in the data, so the size is its offset plus its 4 bytes: 8 if it
  // sits at 4.
  EXPECT_EQ(def->member_table->data_size, def->vmt_field->field_offset + 4);
  // A type holds one such field at most. A repeated insertion is an internal error, unlike the
  // call on an interface below, which is quietly ignored.
  expect_internal_error(ie_second_vmt_field, [&] { def->insert_vmt_pointer_field(); });

  // Interfaces have no such field.
  tobjectdef* intf = new_object(unit, odt_interfacecom, "IShape");
  intf->insert_vmt_pointer_field();
  EXPECT_EQ(intf->vmt_field, nullptr);
  EXPECT_EQ(intf->vmt_pointer_offset(), 0);
}

TEST_F(SymdefObjectTest, AClassTableLabelNeedsAClassTable) {
  // The mask is opened fully so that the message raised for the missing class table reaches the
  // list checked below.
  compile_status.verbosity_mask = vl_all;
  tobjectdef* plain = new_object(unit, odt_object, "TPlain");
  // The result is dropped on purpose: the check is about the message, and no particular label is
  // promised for a type without a class table.
  plain->vmt_label_name();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "The object \"TPlain\" has no VMT");
  messages.clear();
  tobjectdef* with_table = new_object(unit, odt_class, "TWith");
  // The option alone lets the label be asked for. No pointer field is inserted here and no
  // class-table entries are added.
  with_table->object_options.include(oo_has_vmt);
  const std::string label = with_table->vmt_label_name();
  EXPECT_TRUE(messages.empty());
  // Just the upper-case type name is pinned down, so the rest of the label's form may change
  // without breaking this test.
  EXPECT_NE(label.find("TWITH"), std::string::npos) << label;
}

TEST_F(SymdefObjectTest, TheLayoutRecordIsTheVmtdefTypeOfTheTable) {
  tobjectdef* def = new_object(unit, odt_class, "TWithLayout");
  // Asking before a "vmtdef" type stands in the member table is an internal error, not a null
  // result, so callers must ask after the layout has been made.
  expect_internal_error(ie_no_vmt_layout_record, [&] { def->vmt_layout_record(); });
  trecorddef* layout = new_record(unit, "TLayout");
  // The record itself belongs to the unit table. What the lookup depends on is the name in the
  // type's own member table.
  name_type(def->member_table, "vmtdef", layout);
  EXPECT_EQ(def->vmt_layout_record(), layout);
  tobjectdef* wrong = new_object(unit, odt_class, "TWrong");
  // Here the name is found but stands for an ordinal type. That counts the same as a missing
  // record, so the lookup must check the kind of definition as well as the name.
  name_type(wrong->member_table, "vmtdef", longint_type);
  expect_internal_error(ie_no_vmt_layout_record, [&] { wrong->vmt_layout_record(); });
}

TEST_F(SymdefObjectTest, CreationNotesForTheWholeProgramOptimiser) {
  tobjectdef* created = new_object(unit, odt_class, "TCreated");
  created->note_class_instantiation();
  // The order matters: the class is already known to be created, so the weaker note that it may be
  // created through a class reference must leave the maybe flag unset.
  created->note_created_via_class_ref();
  EXPECT_TRUE(created->created_in_module);
  EXPECT_FALSE(created->maybe_created_in_module);
  tobjectdef* maybe = new_object(unit, odt_class, "TMaybe");
  maybe->note_created_via_class_ref();
  // Being possibly created and having a class-reference value made are separate facts. Both flags
  // end up set, while the flag for a certain creation stays clear.
  maybe->note_class_ref_created();
  EXPECT_TRUE(maybe->maybe_created_in_module);
  EXPECT_TRUE(maybe->classref_created_in_module);
  EXPECT_FALSE(maybe->created_in_module);

  // The module's whole-program information hears of each class once; a
  // class declared in a routine is marked but not noted.
  created->note_class_instantiation();
  maybe->note_created_via_class_ref();
  // A table for a routine's local declarations. A class declared there gets its flag, but the
  // lists compared below must not contain it.
  auto* routine_table = keep(new tlocalsymtable(nullptr, 1));
  tobjectdef* local = new_object(routine_table, odt_class, "TLocal");
  local->note_class_instantiation();
  EXPECT_TRUE(local->created_in_module);
  // This is a reference, not a copy, so the check at the end of the test sees the class that is
  // added to the list after this point.
  const tunitwpoinfobase& info = *module->wpo_info;
  EXPECT_EQ(info.created_classes, std::vector<tobjectdef*>{created});
  EXPECT_EQ(info.maybe_created_classes, std::vector<tobjectdef*>{maybe});
  EXPECT_EQ(info.classref_instantiated_classes, std::vector<tobjectdef*>{maybe});

  // Creating a class-reference value of a class counts as its reference.
  tobjectdef* referenced = new_object(unit, odt_class, "TReferenced");
  // The class-reference type joins no table, so the unique_ptr owns it. The call goes through the
  // tdef base, which shows that the same request has its own meaning for this kind: it sets the
  // class-reference flag of the class referred to.
  std::unique_ptr<tdef> ref(cclassrefdef->create(ctor_def_create{}, referenced));
  ref->note_class_instantiation();
  EXPECT_TRUE(referenced->classref_created_in_module);
  EXPECT_EQ(info.classref_instantiated_classes.back(), referenced);
}

TEST_F(SymdefObjectTest, CalledClassTableSlotsAreNotedForClassesAndObjects) {
  tobjectdef* klass = new_object(unit, odt_class, "TCalled");
  // Called slots are recorded under the class-table label, and that label can be asked for without
  // a message just when this option is set.
  klass->object_options.include(oo_has_vmt);
  klass->vmt_entries.resize(3);
  klass->note_vmt_entry_use(1);
  // Slot 5 lies beyond the three entries given above and must still be recorded, so the note does
  // not depend on how many entries the list holds at the time.
  klass->note_vmt_entry_use(5);
  const tunitwpoinfobase& info = *module->wpo_info;
  const std::string label = klass->vmt_label_name();
  const tcalledvmtentries* entries = info.called_entries_of(label);
  ASSERT_NE(entries, nullptr);
  EXPECT_EQ(entries->objdef, klass);
  // Going up to slot 7 checks the gaps between the two noted slots as well as the slots after the
  // last one.
  for (int32_t slot = 0; slot < 8; ++slot)
    EXPECT_EQ(info.vmt_slot_called(label, slot), slot == 1 || slot == 5) << slot;

  tobjectdef* intf = new_object(unit, odt_interfacecom, "ICalled");
  // For an interface the note does nothing, so the module still has the single record made for the
  // class.
  intf->note_vmt_entry_use(0);
  EXPECT_EQ(info.called_vmt_entries.count(), 1);
}

// ---------------------------------------------------------------------------
// Parents

TEST_F(SymdefObjectTest, AParentPassesOnOptionsLayoutAndClassTableField) {
  tobjectdef* base = new_object(unit, odt_object, "TBase");
  // The sealed option is in the set because it must not be passed on: the derived type is expected
  // to have the other four. Sealing describes the type itself, not its descendants.
  base->object_options = {oo_has_virtual, oo_has_constructor, oo_is_sealed, oo_has_vmt,
                          oo_has_strictprivate};
  base->abstract_method_count = 2;
  base->member_table->data_size = 12;
  base->member_table->largest_field_alignment = 4;
  // The field is built and assigned by hand so that its identity can be compared. The derived type
  // must point to this very symbol, which stays in the parent's member table, and not get a second
  // pointer field.
  tfieldvarsym* vmt_field =
      cfieldvarsym->create(ctor_sym_create{}, "_vptr$TBASE", vs_value, longint_type, tvaroptions());
  base->member_table->add_symbol(vmt_field, true);
  base->vmt_field = vmt_field;

  tobjectdef* derived = new_object(unit, odt_object, "TDerived", base);
  EXPECT_EQ(derived->parent_def, base);
  EXPECT_EQ(derived->ancestor_def(), base);
  EXPECT_EQ(derived->object_options,
            tobjectoptions({oo_has_virtual, oo_has_constructor, oo_has_vmt, oo_has_strictprivate}));
  EXPECT_EQ(derived->abstract_method_count, 2);
  // The child's data starts at the parent's size, so a field placed in the child lands after the
  // 12 bytes of the parent's fields.
  EXPECT_EQ(derived->member_table->data_size, 12);
  EXPECT_EQ(derived->member_table->largest_field_alignment, 4);
  EXPECT_EQ(derived->vmt_field, vmt_field);
  EXPECT_TRUE(derived->derives_from(base));
  // The relation includes the type itself, so code that needs a true descendant has to rule out
  // equality on its own.
  EXPECT_TRUE(derived->derives_from(derived));
  EXPECT_FALSE(base->derives_from(derived));

  // A parent is attached once.
  tobjectdef* other = new_object(unit, odt_object, "TOther");
  // The second attempt is ignored without an error. Replacing the parent would leave the options
  // and sizes taken from the first one behind.
  derived->attach_parent(other);
  EXPECT_EQ(derived->parent_def, base);

  // A class always has the class-table field, even below a parent without.
  tobjectdef* root = new_object(unit, odt_class, "TRoot");
  tobjectdef* child = new_object(unit, odt_class, "TChild", root);
  EXPECT_TRUE(child->object_options.contains(oo_has_vmt));

  // Interfaces do not continue their parent's instance data.
  tobjectdef* intf_base = new_object(unit, odt_interfacecom, "IBase");
  // A size other than zero is set by hand so that a child which wrongly took it over would show 8
  // instead of 0.
  intf_base->member_table->data_size = 8;
  tobjectdef* intf = new_object(unit, odt_interfacecom, "IChild", intf_base);
  EXPECT_EQ(intf->member_table->data_size, 0);
  EXPECT_FALSE(intf->object_options.contains(oo_has_vmt));

  // A parent that is a generic parameter leaves the type not specialised.
  tobjectdef* generic_param = new_object(unit, odt_class, "T");
  // The mark sits on the type symbol and is read when the parent is attached, so it must be set
  // before the child is created.
  generic_param->type_symbol->sym_options.include(sp_generic_para);
  tobjectdef* from_param = new_object(unit, odt_class, "TFromParam", generic_param);
  EXPECT_TRUE(from_param->object_options.contains(oo_inherits_not_specialized));
}

// ---------------------------------------------------------------------------
// Implemented interfaces

TEST_F(SymdefObjectTest, InterfaceListsAndGuidsDependOnTheKind) {
  struct kind_case {
    tobjecttyp kind;
    bool has_list;
    bool has_guid;
  };
  // No kind starts with both a list and a GUID. Old-style objects, helpers and C++ classes start
  // with neither, although an old-style object can get both later, as the next test shows.
  const std::vector<kind_case> cases = {
      {odt_class, true, false},         {odt_object, false, false},
      {odt_interfacecom, false, true},  {odt_interfacecorba, false, true},
      {odt_dispinterface, false, true}, {odt_objcclass, true, false},
      {odt_objcprotocol, true, false},  {odt_objccategory, true, false},
      {odt_javaclass, true, false},     {odt_interfacejava, true, false},
      {odt_helper, false, false},       {odt_cppclass, false, false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const kind_case& c = cases[i];
    tobjectdef* def = new_object(unit, c.kind, "T" + std::to_string(i));
    EXPECT_EQ(def->implemented_interfaces != nullptr, c.has_list) << int(c.kind);
    EXPECT_EQ(def->interface_guid != nullptr, c.has_guid) << int(c.kind);
    if (c.has_guid) {
      EXPECT_EQ(*def->interface_guid, tguid{});
      ASSERT_NE(def->interface_guid_text, nullptr);
      EXPECT_TRUE(def->interface_guid_text->empty());
    }
  }
}

TEST_F(SymdefObjectTest, ImplementedInterfacesAreListedAndInherited) {
  tobjectdef* unknown = new_object(unit, odt_interfacecom, "IUnknown");
  tobjectdef* stream = new_object(unit, odt_interfacecom, "IStream", unknown);
  tobjectdef* base = new_object(unit, odt_class, "TBase");
  EXPECT_FALSE(base->has_interfaces());
  EXPECT_EQ(implemented_interface_count(base), 0);

  // The returned entry is used through the rest of the test, also after another interface has been
  // added. That works because the list holds pointers to entries, so its growth does not move
  // them.
  TImplementedInterface* entry = base->add_implemented_interface(unknown, false);
  base->add_implemented_interface(stream, false);
  EXPECT_EQ(entry->interface_def, unknown);
  // An offset of -1 means that none has been assigned yet, which is the state instance_offset_of
  // tests for further down.
  EXPECT_EQ(entry->instance_offset, -1);
  EXPECT_EQ(entry->entry_kind, etStandard);
  EXPECT_EQ(implemented_interface_count(base), 2);
  EXPECT_EQ(implemented_interface_at(base, 1), stream);
  // An index one past the end gives a null pointer, not an error, so callers must check the
  // result.
  EXPECT_EQ(implemented_interface_at(base, 2), nullptr);

  tobjectdef* derived = new_object(unit, odt_class, "TDerived", base);
  // has_interfaces also looks at the ancestors, while the count covers the type's own list. A
  // derived class can therefore answer true and still count zero.
  EXPECT_TRUE(derived->has_interfaces());
  EXPECT_EQ(implemented_interface_count(derived), 0);

  // An old-style object gets a list (and a GUID) when it needs one.
  tobjectdef* old = new_object(unit, odt_object, "TOld");
  old->add_implemented_interface(unknown, true);
  ASSERT_NE(old->implemented_interfaces, nullptr);
  EXPECT_NE(old->interface_guid, nullptr);

  // Method resolution clauses.
  entry->map_method_name("QueryInterface", "MyQuery");
  EXPECT_EQ(entry->mapped_method_name("QueryInterface"), "MyQuery");
  EXPECT_EQ(entry->mapped_method_name("_AddRef"), "");

  // The offset of an interface delegated to a field is the field's.
  tfieldvarsym* field =
      cfieldvarsym->create(ctor_sym_create{}, "FImpl", vs_value, longint_type, tvaroptions());
  base->member_table->add_symbol(field, true);
  // The offset is written directly instead of placing the field, so the expected value of 8 does
  // not depend on layout rules.
  field->field_offset = 8;
  entry->implementing_field = field;
  struct offset_case {
    tinterfaceentrytype kind;
    int32_t assigned;
    int32_t expected;
  };
  // For the two field kinds an unassigned offset of -1 falls back to the field's 8, but an
  // assigned 4 wins over it. The other kinds give back the stored -1 even though the entry still
  // has an implementing field.
  const std::vector<offset_case> offsets = {
      {etFieldValue, -1, 8},  {etFieldValueClass, -1, 8}, {etFieldValue, 4, 4},
      {etStandard, -1, -1},   {etVirtualMethodResult, -1, -1},
  };
  for (const offset_case& c : offsets) {
    entry->entry_kind = c.kind;
    entry->instance_offset = c.assigned;
    EXPECT_EQ(entry->instance_offset_of(), c.expected) << int(c.kind) << " " << c.assigned;
  }
}

TEST_F(SymdefObjectTest, EntriesShareAMethodTableWhenTheirRoutinesMatch) {
  std::vector<tprocdef*> r;
  for (int i = 0; i < 3; ++i) {
    r.push_back(new tprocdef(2, false));
    unit->add_def(r.back());
  }
  // The call asks whether this entry's routines are a prefix of the other's: {r0, r1} against {r0,
  // r1, r2} shares two, while {r0, r1} against {r1, r0} fails at the first position. An entry that
  // has no list at all is not the same as one with an empty list, which matches trivially with a
  // count of 0.
  struct share_case {
    const char* label;
    bool mine_listed;
    std::vector<tprocdef*> mine;
    tinterfaceentrytype other_kind;
    std::vector<tprocdef*> theirs;
    bool expected;
    int32_t count;
  };
  const std::vector<share_case> cases = {
      {"empty list shares nothing", true, {}, etStandard, {r[0]}, true, 0},
      {"other shorter", true, {r[0], r[1]}, etStandard, {r[0]}, false, 0},
      {"prefix of the other", true, {r[0], r[1]}, etStandard, {r[0], r[1], r[2]}, true, 2},
      {"same routines, other order", true, {r[0], r[1]}, etStandard, {r[1], r[0]}, false, 0},
      {"other not standard", true, {r[0]}, etFieldValue, {r[0]}, false, 0},
      {"no routine list", false, {}, etStandard, {r[0]}, false, 0},
  };
  for (const share_case& c : cases) {
    TImplementedInterface mine(ctor_intf_create{}, nullptr);
    TImplementedInterface other(ctor_intf_create{}, nullptr);
    // This separates an empty list from a missing one. Without it the cases without routines would
    // look alike, since nothing is appended for them.
    if (c.mine_listed) mine.implementing_routines = std::make_unique<std::vector<tprocdef*>>();
    for (tprocdef* routine : c.mine) mine.append_implementing_routine(routine);
    for (tprocdef* routine : c.theirs) other.append_implementing_routine(routine);
    other.entry_kind = c.other_kind;
    // Starting from -1 shows that the call writes the count itself, including the 0 it leaves when
    // the answer is no.
    int32_t count = -1;
    EXPECT_EQ(mine.can_share_table_with(other, count), c.expected) << c.label;
    EXPECT_EQ(count, c.count) << c.label;
  }
}

// ---------------------------------------------------------------------------
// Copies and type-information directives

TEST_F(SymdefObjectTest, ACopySharesTheTableAndCopiesTheInterfaces) {
  tobjectdef* unknown = new_object(unit, odt_interfacecom, "IUnknown");
  tobjectdef* base = new_object(unit, odt_class, "TBase");
  base->object_options.include(oo_has_virtual);
  base->vmt_entries.resize(3);
  TImplementedInterface* entry = base->add_implemented_interface(unknown, false);
  entry->map_method_name("QueryInterface", "MyQuery");
  entry->instance_offset = 12;
  // The copy comes back as a general stored definition, so the cast also checks that it is still
  // an object type. It belongs to no table until it is added to the unit on purpose below.
  auto* copy = dynamic_cast<tobjectdef*>(base->duplicate());
  ASSERT_NE(copy, nullptr);
  unit->add_def(copy);
  EXPECT_TRUE(copy->def_options.contains(df_copied_def));
  EXPECT_EQ(copy->member_table, base->member_table);
  // Original and copy hold one counted reference each, so the member table must outlive whichever
  // of the two goes first.
  EXPECT_EQ(base->member_table->ref_count, 2);
  EXPECT_EQ(copy->object_kind, odt_class);
  EXPECT_EQ(copy->object_options, base->object_options);
  EXPECT_EQ(copy->vmt_entries.size(), 3u);
  ASSERT_EQ(copy->implemented_interfaces->size(), 1u);
  const TImplementedInterface& copied = *(*copy->implemented_interfaces)[0];
  // Entries are copied deeply, unlike the member table: a later change to an entry of the copy
  // must not show in the original. The interface type an entry points to is still the same
  // definition.
  EXPECT_NE(&copied, entry);
  EXPECT_EQ(copied.interface_def, unknown);
  EXPECT_EQ(copied.instance_offset, 12);
  EXPECT_EQ(copied.mapped_method_name("QueryInterface"), "MyQuery");
}

TEST_F(SymdefObjectTest, InheritedTypeInformationDirectivesUniteWithTheParents) {
  tobjectdef* base = new_object(unit, odt_class, "TBase");
  // The three sets stand for methods, fields and properties, in that order. The parent needs its
  // directive before the child applies an inheriting one, because the union is formed during that
  // call.
  base->apply_rtti_directive(rtc_explicit, {trtti_visibilities({rv_public}), trtti_visibilities(),
                                            trtti_visibilities({rv_published})});
  tobjectdef* derived = new_object(unit, odt_class, "TDerived", base);
  derived->apply_rtti_directive(rtc_inherit, {trtti_visibilities({rv_private}),
                                              trtti_visibilities({rv_protected}),
                                              trtti_visibilities()});
  EXPECT_EQ(derived->rtti_clause, rtc_inherit);
  // The union is taken per group: methods give private plus public, fields protected plus nothing,
  // properties nothing plus published.
  EXPECT_EQ(derived->rtti_visibilities[ro_methods], trtti_visibilities({rv_private, rv_public}));
  EXPECT_EQ(derived->rtti_visibilities[ro_fields], trtti_visibilities({rv_protected}));
  EXPECT_EQ(derived->rtti_visibilities[ro_properties], trtti_visibilities({rv_published}));
  // Without a directive in the parent nothing is inherited.
  tobjectdef* root = new_object(unit, odt_class, "TRoot");
  tobjectdef* leaf = new_object(unit, odt_class, "TLeaf", root);
  leaf->apply_rtti_directive(rtc_inherit, {trtti_visibilities({rv_private}), trtti_visibilities(),
                                           trtti_visibilities()});
  EXPECT_EQ(leaf->rtti_visibilities[ro_methods], trtti_visibilities({rv_private}));
}

// ---------------------------------------------------------------------------
// Per-kind answers

TEST_F(SymdefObjectTest, InitialisationSizeAndPublishingByKind) {
  tobjectdef* unknown = new_object(unit, odt_interfacecom, "IUnknown");
  // The answer for a CORBA interface depends on whether it descends from this global type, so it
  // must be set before needs_init_final is asked. ICounted counts as reference-counted because of
  // its parent, IPlain does not.
  iunknown_def = unknown;
  tobjectdef* plain_corba = new_object(unit, odt_interfacecorba, "IPlain");
  tobjectdef* counted_corba = new_object(unit, odt_interfacecorba, "ICounted", unknown);
  struct init_case {
    const char* label;
    tobjectdef* def;
    bool expected;
  };
  const std::vector<init_case> cases = {
      {"class", new_object(unit, odt_class, "TC"), false},
      {"COM interface", unknown, true},
      {"dispatch interface", new_object(unit, odt_dispinterface, "IDisp"), true},
      {"helper", new_object(unit, odt_helper, "THelp"), false},
      {"CORBA without IUnknown", plain_corba, false},
      {"CORBA below IUnknown", counted_corba, true},
      {"empty old-style object", new_object(unit, odt_object, "TO"), false},
  };
  for (const init_case& c : cases) EXPECT_EQ(c.def->needs_init_final(), c.expected) << c.label;
  tobjectdef* category = new_object(unit, odt_objccategory, "TCat");
  // A category is not a kind this question can be asked of, so it ends in an internal error
  // instead of a false that could pass as a real answer.
  expect_internal_error(ie_init_final_for_kind, [&] { category->needs_init_final(); });

  tobjectdef* old = new_object(unit, odt_object, "TSized");
  // Size and alignment are set directly to show that an old-style object takes both from its
  // member table. An interface has the size of a pointer instead, which is the 4 expected below.
  old->member_table->data_size = 10;
  old->member_table->largest_field_alignment = 2;
  EXPECT_EQ(old->byte_size(), 10);
  EXPECT_EQ(old->natural_alignment(), 2);
  EXPECT_EQ(counted_corba->byte_size(), 4);
  EXPECT_EQ(cases[0].def->can_be_published(), pp_publish);
  EXPECT_EQ(unknown->can_be_published(), pp_publish);
  EXPECT_EQ(old->can_be_published(), pp_error);
  EXPECT_FALSE(unknown->has_field_layout());
  EXPECT_TRUE(old->has_field_layout());

  // The kind comes back through the reference and the result tells whether the definition is an
  // object type. Starting from odt_none shows that it was really written.
  tobjecttyp kind = odt_none;
  EXPECT_TRUE(object_kind_of(plain_corba, kind));
  EXPECT_EQ(kind, odt_interfacecorba);
}

TEST_F(SymdefObjectTest, AnUnresolvedForwardClassIsReportedOnce) {
  tobjectdef* later = new_object(unit, odt_class, "TLater");
  later->object_options.include(oo_is_forward);
  // The first call reports the class and clears the forward option. That is what keeps the second
  // call silent.
  later->check_unresolved_methods();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "Forward class definition not resolved \"TLater\"");
  EXPECT_FALSE(later->object_options.contains(oo_is_forward));
  later->check_unresolved_methods();
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_EQ(later->display_name(), later->readable_name());
  // This type has no name or symbol, as while its declaration is still being read, so messages use
  // a fixed placeholder.
  tobjectdef unnamed;
  EXPECT_EQ(unnamed.display_name(), "<Currently Parsed Class>");
}

// ---------------------------------------------------------------------------
// Entry 48

TEST_F(SymdefObjectTest, ObjectTypesRoundTripThroughEntry48) {
  auto* written = keep(new tglobalsymtable("Written", module->unit_index));
  // The written table takes the fixture unit's place as the interface.
  module->global_symtable->release();
  // share() gives the module a counted reference of its own, to replace the one to the fixture's
  // table that was just released.
  module->global_symtable = written->share();
  // The field below gets an ordinal that belongs to the written table, so its type can be found
  // again when the file is read back.
  tdef* longint = new_ord(written, "LongInt", s32bit, -2147483648LL, 2147483647LL);

  tobjectdef* unknown = new_object(written, odt_interfacecom, "IUnknown");
  *unknown->interface_guid = tguid{0x00000000, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  *unknown->interface_guid_text = "{00000000-0000-0000-C000-000000000046}";
  tobjectdef* base = new_object(written, odt_class, "TBase");
  base->abstract_method_count = 1;
  base->external_name = std::make_unique<std::string>("ExtBase");
  base->object_options.include(oo_has_virtual);
  tobjectdef* derived = new_object(written, odt_class, "TDerived", base);
  derived->vmt_entries.resize(2);
  derived->vmt_entries[0].visibility = vis_public;
  derived->vmt_entries[1].visibility = vis_strictprivate;
  tfieldvarsym* field =
      cfieldvarsym->create(ctor_sym_create{}, "FImpl", vs_value, longint, tvaroptions());
  derived->member_table->add_symbol(field, true);
  derived->member_table->place_field(field, vis_private);
  TImplementedInterface* entry = derived->add_implemented_interface(unknown, false);
  // The offset is left unassigned on purpose, so the writer has to work it out from the
  // implementing field, which was placed above.
  entry->entry_kind = etFieldValue;
  entry->implementing_field = field;
  entry->getter_sym = field;
  tobjectdef* old = new_object(written, odt_object, "TOld");
  tobjectdef* helper = new_object(written, odt_helper, "THelper");
  helper->helper_kind = ht_class;
  helper->extended_def = base;
  // Made after TBase has its external name, so the copy carries that name too, as the last check
  // of this test expects.
  tstoreddef* copy = base->duplicate();
  written->add_def(copy);
  name_type(written, "TBaseCopy", copy);

  write_table("objects", written);
  tglobalsymtable* read = load_table("objects", "Read");
  EXPECT_TRUE(internal_errors.empty());

  tobjectdef* loaded_unknown = object_named(read, "IUnknown");
  tobjectdef* loaded_base = object_named(read, "TBase");
  tobjectdef* loaded_derived = object_named(read, "TDerived");
  tobjectdef* loaded_old = object_named(read, "TOld");
  tobjectdef* loaded_helper = object_named(read, "THelper");
  // Checked together before the first use, since the checks below go through these pointers
  // directly.
  ASSERT_TRUE(loaded_unknown && loaded_base && loaded_derived && loaded_old && loaded_helper);

  EXPECT_EQ(loaded_unknown->object_kind, odt_interfacecom);
  ASSERT_NE(loaded_unknown->interface_guid, nullptr);
  EXPECT_EQ(*loaded_unknown->interface_guid, *unknown->interface_guid);
  EXPECT_EQ(*loaded_unknown->interface_guid_text, *unknown->interface_guid_text);
  EXPECT_EQ(loaded_unknown->implemented_interfaces, nullptr);

  EXPECT_EQ(loaded_base->object_kind, odt_class);
  EXPECT_EQ(loaded_base->abstract_method_count, 1);
  ASSERT_NE(loaded_base->external_name, nullptr);
  EXPECT_EQ(*loaded_base->external_name, "ExtBase");
  EXPECT_EQ(loaded_base->parent_def, nullptr);
  ASSERT_NE(loaded_base->implemented_interfaces, nullptr);
  EXPECT_TRUE(loaded_base->implemented_interfaces->empty());
  EXPECT_EQ(loaded_base->interface_guid, nullptr);

  EXPECT_EQ(loaded_derived->parent_def, loaded_base);
  EXPECT_EQ(loaded_derived->object_options, derived->object_options);
  EXPECT_EQ(loaded_derived->member_table->data_size, derived->member_table->data_size);
  EXPECT_EQ(loaded_derived->member_table->largest_field_alignment,
            derived->member_table->largest_field_alignment);
  // The link from the member table back to its type has to be set up again while loading.
  EXPECT_EQ(loaded_derived->member_table->def_owner, loaded_derived);
  ASSERT_EQ(loaded_derived->vmt_entries.size(), 2u);
  EXPECT_EQ(loaded_derived->vmt_entries[1].visibility, vis_strictprivate);
  ASSERT_NE(loaded_derived->implemented_interfaces, nullptr);
  ASSERT_EQ(loaded_derived->implemented_interfaces->size(), 1u);
  const TImplementedInterface& loaded_entry = *(*loaded_derived->implemented_interfaces)[0];
  // References must lead to the newly loaded definitions. The written ones are still alive, so a
  // pointer left to one of them would not show up as a crash, just as a failed comparison here.
  EXPECT_EQ(loaded_entry.interface_def, loaded_unknown);
  EXPECT_EQ(loaded_entry.entry_kind, etFieldValue);
  // The field's offset was stored in place of the unassigned one.
  EXPECT_EQ(loaded_entry.instance_offset, field->field_offset);
  tsym* loaded_field = loaded_derived->member_table->find_symbol("FIMPL");
  ASSERT_NE(loaded_field, nullptr);
  EXPECT_EQ(loaded_entry.getter_sym, loaded_field);
  EXPECT_EQ(implemented_interface_at(loaded_derived, 0), loaded_unknown);

  // An old-style object has no interface block; a helper keeps what it
  // extends.
  EXPECT_EQ(loaded_old->object_kind, odt_object);
  EXPECT_EQ(loaded_old->implemented_interfaces, nullptr);
  EXPECT_EQ(loaded_helper->helper_kind, ht_class);
  EXPECT_EQ(loaded_helper->extended_def, loaded_base);
  EXPECT_EQ(old->vmt_slot_offset(0), loaded_old->vmt_slot_offset(0));

  // The copy wrote no table and shares its original's again.
  tobjectdef* loaded_copy = nullptr;
  // A copy is recognised by its option, not by name, since its original may come first under the
  // same name. The written table has a single copy, so running on to the end of the list does no
  // harm.
  for (int32_t i = 0; i < read->def_list->count(); ++i)
    if (auto* def = dynamic_cast<tobjectdef*>(read->def_list->item_at(i));
        def != nullptr && def->def_options.contains(df_copied_def))
      loaded_copy = def;
  ASSERT_NE(loaded_copy, nullptr);
  EXPECT_EQ(loaded_copy->copied_from, loaded_base);
  EXPECT_EQ(loaded_copy->member_table, loaded_base->member_table);
  EXPECT_EQ(loaded_base->member_table->ref_count, 2);
  ASSERT_NE(loaded_copy->external_name, nullptr);
  EXPECT_EQ(*loaded_copy->external_name, "ExtBase");
}

TEST_F(SymdefObjectTest, AStoredClassTableCountBeyondItsEntryIsDamage) {
  auto* written = keep(new tglobalsymtable("Written", module->unit_index));
  // The written table takes the fixture unit's place as the interface.
  module->global_symtable->release();
  module->global_symtable = written->share();
  tobjectdef* klass = new_object(written, odt_class, "TKlass");
  // The abstract-method count is written just before the class-table count
  // and marks its place in the file.
  klass->abstract_method_count = 0x5A5A5A5A;
  // Three entries make the stored count 3, which completes the eight-byte pattern searched for
  // below: four bytes of 5A, then 03 00 00 00 with the low byte first.
  klass->vmt_entries.resize(3);
  write_table("objects", written);
  const std::string bytes = read_file(path("objects"));
  // The explicit length of 8 is needed because the pattern contains zero bytes, at the first of
  // which a plain C string would end.
  const std::size_t at = bytes.find(std::string("\x5A\x5A\x5A\x5A\x03\x00\x00\x00", 8));
  ASSERT_NE(at, std::string::npos);
  // More entries than the rest of the entry holds, up to a count whose
  // entries would take 32 GB; and a negative one.
  for (const int32_t count : {64, 0x10000000, 0x7FFFFFFF, -1}) {
    SCOPED_TRACE(count);
    std::string damaged = bytes;
    // The four marker bytes are skipped and just the count behind them is overwritten. Each round
    // starts from a fresh copy of the intact bytes, so damage does not add up.
    std::memcpy(damaged.data() + at + 4, &count, sizeof count);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is opened for reading.
    std::ofstream(path("damaged"), std::ios::binary) << damaged;
    auto* table = keep(new tglobalsymtable("Read", module->unit_index));
    Tcompilerppufile file(path("damaged"));
    ASSERT_TRUE(file.open_for_reading());
    table->load_from_unit_file(file);
    EXPECT_TRUE(file.error);
    // Whether the damaged type still ends up in the table is left open. If it does, it must not
    // hold a partly filled class table.
    if (tobjectdef* loaded = object_named(table, "TKlass")) {
      EXPECT_TRUE(loaded->vmt_entries.empty());
    }
  }
}

TEST_F(SymdefObjectTest, TypesOfTheSystemUnitFillTheStandardTypeTable) {
  auto* written = keep(new tglobalsymtable("Written", module->unit_index));
  // The written table takes the fixture unit's place as the interface.
  module->global_symtable->release();
  module->global_symtable = written->share();
  new_object(written, odt_class, "TObject");
  new_object(written, odt_interfacecom, "IUnknown");
  tobjectdef* base = new_object(written, odt_class, "TBase");
  // The name fits the standard type, but it has a parent, so even the system unit must not fill
  // idispatch_def from it.
  new_object(written, odt_interfacecom, "IDispatch", base);  // not parentless
  new_object(written, odt_javaclass, "JLString");
  new_object(written, odt_objcclass, "Protocol");
  write_table("system", written);

  // The name given to the load decides whether this is the system unit, not the file name. The
  // same file read as "Other" fills in just the Objective-C protocol type.
  load_table("system", "Other");
  EXPECT_EQ(tobject_def, nullptr);
  EXPECT_EQ(iunknown_def, nullptr);
  ASSERT_NE(objc_protocol_def, nullptr);  // in any unit
  // Cleared so that the last check proves the second load set it, to its own definition and not to
  // the one from the first load.
  objc_protocol_def = nullptr;

  tglobalsymtable* system = load_table("system", "System");
  EXPECT_EQ(tobject_def, object_named(system, "TObject"));
  EXPECT_EQ(iunknown_def, object_named(system, "IUnknown"));
  EXPECT_EQ(idispatch_def, nullptr);
  EXPECT_EQ(java_jlstring_def, object_named(system, "JLString"));
  EXPECT_EQ(objc_protocol_def, object_named(system, "Protocol"));
}

}  // namespace
