// Code generation of symbol loads and assignments on the recording target:
// where each kind of symbol is found, method pointers, resource strings,
// the short-string forms, jumps stored as booleans, aligned and unaligned
// block copies and the hand-over of a value's temp to the variable.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/systeminfo.h"
#include "codegen/cgpass.h"
#include "codegen/nodes/ncgbas.h"
#include "codegen/nodes/ncgcon.h"
#include "codegen/nodes/ncgld.h"
#include "hlcgobj_fixture.h"
#include "nodes/nbas_temp.h"
#include "symbols/symasm.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"
#include "symbols/symsym.h"

namespace {

using lines_t = std::vector<std::string>;

// A value that is already somewhere: its code only sets its location, and
// with a note records "NOTE" (" after left" when the left side of an
// assignment was generated before it).  As an empty statement it costs
// nothing; as an indexing it counts as too costly to evaluate twice.  It
// has no children either way.
class tplacedvalue : public ttestleaf {
public:
  // `kind` serves just to set how costly the value looks. The expected location is known before
  // any code is generated, so it is announced here for decisions that are made ahead of
  // generation.
  tplacedvalue(tnodetype kind, tdef* def, const tlocation& where, std::string text = "")
      : ttestleaf(ctor_node_create{}, kind, 0), place(where), note(std::move(text)) {
    resultdef = def;
    expectloc = where.kind;
  }
  void generate_code() override {
    location = place;
    // The note is recorded in the same list as the real code, so its position shows when this
    // operand was generated relative to the other one.
    if (!note.empty())
      current_asm_data->current_list->append_item(new tai_comment(
          note + (flow_control_state.contains(fc_lefthandled) ? " after left" : "")));
  }
  tlocation place;
  std::string note;
};

// A condition that ends in jumps: its two labels and no code.
class tjumpvalue : public ttestleaf {
public:
  explicit tjumpvalue(tdef* def) : ttestleaf(ctor_node_create{}, ltn, 0) {
    resultdef = def;
    expectloc = LOC_JUMP;
  }
  // The labels are created but not placed. Placing them is the job of whoever consumes the
  // condition, and the test reads their names from the location afterwards.
  void generate_code() override {
    TAsmLabel* if_true = nullptr;
    TAsmLabel* if_false = nullptr;
    current_asm_data->new_jump_label(if_true);
    current_asm_data->new_jump_label(if_false);
    clear_location_to_jump(location, if_true, if_false);
  }
};

// Fixture for loads and assignments generated directly from hand-built nodes. Symbols get their
// place from local(), nodes come from load_of() and assign(), and code() returns what was recorded
// since it was last called.
class LoadAssignTest : public HighLevelGeneratorTest {
protected:
  void SetUp() override {
    HighLevelGeneratorTest::SetUp();
    init_ncgbas();
    init_ncgcon();
    init_ncgld();
    // The parameter test adds its symbols to the parameter table of this routine.
    routine.procdef = keep(cprocdef->create(ctor_def_create{}, 2, false));
    // Cleared because the flags steer the assignment: a left-over goto flag, for instance, would
    // stop a variable from taking over a temp.
    flow_control_state = tflowcontrol{};
    // 16 is above the natural alignments used here, so these limits change nothing unless a test
    // lowers them.
    active_settings.align_info.local_align_max = 16;
    active_settings.align_info.const_align_max = 16;
    active_settings.align_info.var_align_max = 16;
  }

  // The recorded lines and labels of the code list; the list is emptied.
  lines_t code() {
    // Items that are neither comment nor label are left out. Since the list is emptied, a bare
    // call serves to drop lines that setting up temps or a failed generation has left behind.
    lines_t result;
    TAsmList* code_list = current_asm_data->current_list.get();
    for (auto* item = code_list->first; item != nullptr; item = item->next) {
      if (auto* comment = dynamic_cast<tai_comment*>(item))
        result.push_back(comment->text);
      else if (auto* label = dynamic_cast<tai_label*>(item))
        result.push_back(label->label->name() + ":");
    }
    code_list->free_all_items();
    return result;
  }

  // The reference has no symbol and no access flags, so a test that finds either on the result
  // knows the load added it. The default alignment fits the 4-byte values most cases use.
  static tlocation memory(int32_t displacement, TCgSize size, int32_t alignment = 4) {
    tlocation where;
    clear_location_to_reference(where, LOC_REFERENCE, size, alignment, tvolatilityset{});
    where.mem_ref.displacement = displacement;
    return where;
  }
  // LOC_CREGISTER stands for a variable that lives in the register, LOC_REGISTER for a value
  // merely held there.
  static tlocation in_register(TCGLoc kind, TCgSize size, TRegister reg) {
    tlocation where;
    clear_location(where, kind, size);
    where.reg = reg;
    return where;
  }

  // A local variable of the type at the place, owned by the scope.
  tlocalvarsym* local(tdef* def, const tlocation& where, tvarspez kind = vs_value) {
    // The counter keeps names distinct within a test, as its symbols go into the same scope.
    auto* sym = new tlocalvarsym(ctor_sym_create{}, "v" + std::to_string(++variables), kind, def,
                                 tvaroptions{});
    scope->add_symbol(sym, false);
    // The place is set by hand because no storage allocation runs in these tests.
    sym->local_location = where;
    return sym;
  }
  tnode* load_of(tsym* sym, tdef* def, TSymtable* table = nullptr) {
    tnode* load = tloadnode_impl->create(ctor_node_create{}, sym, table);
    load->resultdef = def;
    return load;
  }
  // target := value, generated; the node is given back.
  std::unique_ptr<tnode> assign(tnode* target, tnode* value) {
    // The returned node keeps its operands alive. Callers that look at an operand's location
    // afterwards must hold on to it; the others may drop it, since the recorded lines stay in the
    // code list.
    std::unique_ptr<tnode> node(tassignmentnode_impl->create(ctor_node_create{}, target, value));
    generate_node_code(node.get());
    return node;
  }

  // Packing 0 lays the fields out naturally and 1 packs them to bytes. Fields have no names
  // because the tests need only the record's size and alignment.
  trecorddef* record_of(const std::vector<tdef*>& fields, int8_t packing = 0) {
    auto* record =
        keep(crecorddef->create(ctor_def_create{}, "R", new trecordsymtable("R", packing, 1)));
    for (tdef* field : fields) record->append_field("", field);
    return record;
  }

  int32_t variables = 0;
  // These take the variables before SetUp installs the code generating classes. The list has to
  // cover each class variable the init_ calls replace, or a later test would work with classes
  // left over from this one.
  tsavedglobal<const tloadnodeclass*> saved_load{tloadnode_impl};
  tsavedglobal<const tassignmentnodeclass*> saved_assignment{tassignmentnode_impl};
  tsavedglobal<const ttempcreatenodeclass*> saved_create{ttempcreatenode_impl};
  tsavedglobal<const ttemprefnodeclass*> saved_ref{ttemprefnode_impl};
  tsavedglobal<const ttempdeletenodeclass*> saved_delete{ttempdeletenode_impl};
  tsavedglobal<const tstatementnodeclass*> saved_statement{tstatementnode_impl};
  tsavedglobal<const tblocknodeclass*> saved_block{tblocknode_impl};
  tsavedglobal<const tnothingnodeclass*> saved_nothing{tnothingnode_impl};
  tsavedglobal<const tasmnodeclass*> saved_asm{tasmnode_impl};
  tsavedglobal<const tfinalizetempsnodeclass*> saved_finalize{tfinalizetempsnode_impl};
  tsavedglobal<const tordconstnodeclass*> saved_ord{tordconstnode_impl};
  tsavedglobal<const tstringconstnodeclass*> saved_string{tstringconstnode_impl};
  tsavedglobal<const trealconstnodeclass*> saved_real{trealconstnode_impl};
  tsavedglobal<const tpointerconstnodeclass*> saved_pointer{tpointerconstnode_impl};
  tsavedglobal<const tsetconstnodeclass*> saved_set{tsetconstnode_impl};
  tsavedglobal<const tnilnodeclass*> saved_nil{tnilnode_impl};
  tsavedglobal<const tguidconstnodeclass*> saved_guid{tguidconstnode_impl};
  tsavedglobal<tflowcontrol> saved_flow{flow_control_state};
  // Not touched by SetUp, but the resource string and short-string tests assign these two globals
  // themselves.
  tsavedglobal<tdef*> saved_ansistring{ansistring_def};
  tsavedglobal<tdef*> saved_char_pointer{char_pointer};
};

// ---------------------------------------------------------------------------
// Loads

TEST_F(LoadAssignTest, AVariableIsFoundWhereItLivesAndConstantsAreReadOnly) {
  const TRegister reg = ireg(5);
  // Being a const changes the kind of a memory location only: it becomes LOC_CREFERENCE, while a
  // register variable stays LOC_CREGISTER.
  struct tcase {
    const char* name;
    tvarspez kind;
    tlocation where;
    TCGLoc expected;
  } cases[] = {
      {"plain local", vs_value, memory(16, OS_32), LOC_REFERENCE},
      {"const in memory", vs_const, memory(16, OS_32), LOC_CREFERENCE},
      {"register variable", vs_value, in_register(LOC_CREGISTER, OS_32, reg), LOC_CREGISTER},
      {"const register variable", vs_const, in_register(LOC_CREGISTER, OS_32, reg),
       LOC_CREGISTER},
  };
  for (const tcase& c : cases) {
    std::unique_ptr<tnode> load(load_of(local(longint_def, c.where, c.kind), longint_def));
    generate_node_code(load.get());
    EXPECT_EQ(load->location.kind, c.expected) << c.name;
    if (c.where.kind == LOC_REFERENCE)
      EXPECT_EQ(load->location.mem_ref.displacement, 16) << c.name;
    else
      EXPECT_EQ(load->location.reg, reg) << c.name;
    // Loading a local variable yields its location and emits nothing; the code that moves the
    // value belongs to whoever uses the load.
    EXPECT_TRUE(code().empty()) << c.name;
  }
}

TEST_F(LoadAssignTest, AGlobalVariableNotPlacedIsItsAssemblerSymbol) {
  for (tvarspez kind : {vs_value, vs_const}) {
    // No local_location is set on this symbol, which leaves the assembler name as the one way to
    // address it.
    auto* global = new tstaticvarsym(ctor_sym_create_with_assembler_name{}, "g", "U_G", kind,
                                     longint_def);
    scope->add_symbol(global, false);
    std::unique_ptr<tnode> load(load_of(global, longint_def));
    generate_node_code(load.get());
    EXPECT_EQ(load->location.kind, kind == vs_const ? LOC_CREFERENCE : LOC_REFERENCE);
    ASSERT_NE(load->location.mem_ref.target_symbol, nullptr);
    EXPECT_EQ(load->location.mem_ref.target_symbol->name(), "U_G");
    EXPECT_EQ(load->location.mem_ref.base_register, NR_NO);
    // With no placed location to copy from, the size comes from the type, hence the signed OS_S32.
    EXPECT_EQ(load->location.value_size, OS_S32);
  }
}

TEST_F(LoadAssignTest, AValueParameterPassedByReferenceIsReadThroughItsPointer) {
  // Records above 8 bytes are passed by reference on the recording target.
  trecorddef* natural = record_of({longint_def, longint_def, longint_def});
  trecorddef* packed = record_of({longint_def, longint_def, longint_def}, 1);
  // The alignment is that of the record, capped by var_align_max: 4 for the LongInt fields, 2 when
  // the limit is 2, and 1 for the packed layout whatever the limit.
  struct tcase {
    const char* name;
    tdef* def;
    int32_t var_align_max;
    int32_t alignment;
  } cases[] = {
      {"natural record", natural, 16, 4},
      {"alignment limited by the settings", natural, 2, 2},
      {"packed record", packed, 16, 1},
  };
  TSymtable* parameters = routine.procdef->para_symtable;
  uint16_t number = 0;
  for (const tcase& c : cases) {
    active_settings.align_info.var_align_max = c.var_align_max;
    // The parameters pile up in one table over the cases, so each gets its own number and name.
    auto* parameter = cparavarsym->create(ctor_sym_create{}, "p" + std::to_string(++number),
                                          number, vs_value, c.def, tvaroptions{});
    parameters->add_symbol(parameter, false);
    // This is where the pointer lies, not the record: one 32-bit word at 8. The load has to fetch
    // it and use the register as the base of the reference.
    parameter->local_location = memory(8, OS_32);
    std::unique_ptr<tnode> load(load_of(parameter, c.def, parameters));
    generate_node_code(load.get());
    const lines_t lines = code();
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_EQ(lines[0].rfind("load OS_32 OS_32 [8] -> ", 0), 0u) << lines[0];
    const treference& reference = load->location.mem_ref;
    EXPECT_EQ(load->location.kind, LOC_REFERENCE) << c.name;
    // The last word of the line is the register the pointer was loaded into; the resulting
    // reference must be based on that very register.
    EXPECT_EQ(lines[0].substr(lines[0].rfind(' ') + 1),
              trecordingcg::text(reference.base_register))
        << c.name;
    EXPECT_EQ(reference.displacement, 0) << c.name;
    EXPECT_EQ(reference.align_bytes, c.alignment) << c.name;
  }
}

TEST_F(LoadAssignTest, AnAbsoluteVariableIsAVolatileReferenceAtItsAddress) {
  auto* variable = cabsolutevarsym->create(ctor_sym_create{}, "port", longint_def);
  scope->add_symbol(variable, false);
  variable->absolute_kind = toaddr;
  // With neither symbol nor base register, the displacement alone is the address.
  variable->absolute_address = 0x400;
  std::unique_ptr<tnode> load(load_of(variable, longint_def));
  generate_node_code(load.get());
  EXPECT_EQ(load->location.kind, LOC_REFERENCE);
  EXPECT_EQ(load->location.mem_ref.displacement, 0x400);
  EXPECT_EQ(load->location.mem_ref.target_symbol, nullptr);
  EXPECT_EQ(load->location.mem_ref.base_register, NR_NO);
  // An access to a fixed address may have effects outside the program, so neither reads nor writes
  // may be dropped or merged.
  EXPECT_TRUE(load->location.mem_ref.access_flags.contains(vol_read));
  EXPECT_TRUE(load->location.mem_ref.access_flags.contains(vol_write));

  // The same node is generated again after the symbol has changed, so the decision is taken anew
  // from the symbol. A variable laid over another one is refused.
  variable->absolute_kind = tovar;
  expect_internal_error(ie_load_absolute_at_variable, [&] { generate_node_code(load.get()); });
}

TEST_F(LoadAssignTest, ALabelIsItsAssemblerLabel) {
  auto* label = clabelsym->create(ctor_sym_create{}, "done");
  scope->add_symbol(label, false);
  // Fills in the symbol's label, which has to exist before the load can refer to it.
  asm_data->new_jump_label(label->asm_label);
  std::unique_ptr<tnode> load(load_of(label, void_pointer));
  generate_node_code(load.get());
  // Compares the label object itself, not its name: jumps and loads must share one label.
  EXPECT_EQ(load->location.mem_ref.target_symbol, label->asm_label);
}

TEST_F(LoadAssignTest, AResourceStringReadsTheCurrentValueOfItsTableEntry) {
  ansistring_def =
      keep(cstringdef->create(ctor_def_create_ansi_string_type{}, 0, false));
  // The layout of a table entry comes from this record. It is put in scope under its name before
  // the load is generated, and the order of the fields decides the displacement expected below.
  auto* entry = keep(crecorddef->create(ctor_def_create{}, "TResourceStringRecord",
                                        new trecordsymtable("TResourceStringRecord", 0, 1)));
  entry->append_field("Name", ansistring_def);
  entry->append_field("CurrentValue", ansistring_def);
  entry->append_field("DefaultValue", ansistring_def);
  entry->append_field("HashValue", ulong_def);
  scope->add_symbol(new ttypesym(ctor_sym_create{}, "TResourceStringRecord", entry), false);
  auto* text = cconstsym->create(ctor_sym_create_text{}, "greeting", constresourcestring,
                                 "hello", ansistring_def);
  scope->add_symbol(text, false);

  std::unique_ptr<tnode> load(load_of(text, ansistring_def));
  generate_node_code(load.get());
  // The program may read the entry through the constant but not assign to it. The displacement of
  // 4 further down is the size of the Name pointer in front of CurrentValue.
  EXPECT_EQ(load->location.kind, LOC_CREFERENCE);
  ASSERT_NE(load->location.mem_ref.target_symbol, nullptr);
  EXPECT_EQ(load->location.mem_ref.target_symbol->name(),
            build_assembler_name("RESSTR", scope, text->name()));
  // CurrentValue is the second field.
  EXPECT_EQ(load->location.mem_ref.displacement, 4);

  // Of the constants, a resource string is the kind with a table entry in memory; an ordinal has
  // no place to load from, so the load is refused.
  auto* number = cconstsym->create(ctor_sym_create_ordinal{}, "n", constord,
                                   constexpr_from_int64(1), longint_def);
  scope->add_symbol(number, false);
  std::unique_ptr<tnode> other(load_of(number, longint_def));
  expect_internal_error(ie_load_constant_not_resourcestring,
                        [&] { generate_node_code(other.get()); });
}

TEST_F(LoadAssignTest, AMethodPointerHoldsTheCodeLowAndSelfHigh) {
  trecorddef* record = record_of({longint_def});
  tprocdef* method = keep(cprocdef->create(ctor_def_create{}, 2, false));
  method->set_assembler_name("R_M");
  auto* routine_symbol = new tprocsym(ctor_sym_create{}, "m");
  scope->add_symbol(routine_symbol, false);
  routine_symbol->overloads.append(method);
  auto* pointer_type = keep(cprocvardef->create(ctor_def_create{}, 2, false));
  // This option turns the type into a pair of code and instance. Without it a procedural value
  // would be a plain address.
  pointer_type->proc_options.include(po_methodpointer);

  auto* load = static_cast<tloadnode*>(tloadnode_impl->create(
      ctor_node_create_procedure_load{}, routine_symbol, method, nullptr));
  // Owns the node, while `load` stays usable for the calls that need the load node's own type.
  std::unique_ptr<tnode> owner(load);
  load->resultdef = pointer_type;
  // The instance the method is bound to. Its address becomes the Self half of the pair.
  load->set_base_expression(new tplacedvalue(nothingn, record, memory(8, OS_32)));
  generate_node_code(load);
  const lines_t lines = code();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(load->location.kind, LOC_CREGISTER);
  // Two 32-bit halves make one 64-bit value: `reg` is the low half with the code address,
  // `reg_high` the high half with Self.
  EXPECT_EQ(load->location.value_size, OS_64);
  // Self: the address of the record; code: the routine's address.
  EXPECT_EQ(lines[0], "address [8] -> " + trecordingcg::text(load->location.reg_high));
  EXPECT_EQ(lines[1], "address [R_M+0] -> " + trecordingcg::text(load->location.reg));

  // A virtual method is read from the class table, unless the load names
  // the inherited method; a record has no class table.
  method->proc_options.include(po_virtualmethod);
  load->loadnodeflags.include(loadnf_inherited);
  generate_node_code(load);
  // The list also holds the line for Self, which is recorded first, so the code address is looked
  // for at the end.
  EXPECT_EQ(code().back(), "address [R_M+0] -> " + trecordingcg::text(load->location.reg));
  load->loadnodeflags.exclude(loadnf_inherited);
  expect_internal_error(ie_load_virtual_method_base_type, [&] { generate_node_code(load); });
  // Drops the lines recorded before the error, so that the check for empty code at the end of the
  // test is not disturbed by them.
  code();
  // The method is made non-virtual again, as the plain load below uses the same definition.
  method->proc_options.exclude(po_virtualmethod);

  // The routine's plain address when there is no instance.
  std::unique_ptr<tnode> plain(tloadnode_impl->create(ctor_node_create_procedure_load{},
                                                      routine_symbol, method, nullptr));
  plain->resultdef = pointer_type;
  generate_node_code(plain.get());
  // Without an instance there is no pair to build, so the location is the routine's symbol itself
  // and no register is needed.
  EXPECT_EQ(plain->location.kind, LOC_REFERENCE);
  ASSERT_NE(plain->location.mem_ref.target_symbol, nullptr);
  EXPECT_EQ(plain->location.mem_ref.target_symbol->name(), "R_M");
  EXPECT_TRUE(code().empty());
}

TEST_F(LoadAssignTest, AThreadVariableInASectionIsItsThreadLocalSymbol) {
  tvaroptions options;
  options.include(vo_is_thread_var);
  auto* variable = new tstaticvarsym(ctor_sym_create_with_assembler_name{}, "t", "U_T", vs_value,
                                     longint_def);
  variable->var_options = options;
  scope->add_symbol(variable, false);

  // Where the target keeps thread variables in a section.
  tsavedglobal<tsysteminfo> saved_target{target_info};
  // The flag is changed in the global target description, which is why a copy of it was taken on
  // the line above.
  target_info.flags.include(tf_section_threadvars);
  std::unique_ptr<tnode> in_section(load_of(variable, longint_def));
  generate_node_code(in_section.get());
  ASSERT_NE(in_section->location.mem_ref.target_symbol, nullptr);
  EXPECT_EQ(in_section->location.mem_ref.target_symbol->name(), "U_T");
  // The symbol type marks the name as thread-local; an ordinary data symbol would address one copy
  // shared by the threads.
  EXPECT_EQ(in_section->location.mem_ref.target_symbol->typ, AT_TLS);
  EXPECT_TRUE(code().empty());

  // A placed one keeps its own location.
  variable->local_location = memory(24, OS_32);
  // Generated again from the same node: once the symbol has a place of its own, that place wins
  // over the thread-local symbol, even with the section flag still set.
  generate_node_code(in_section.get());
  EXPECT_EQ(in_section->location.mem_ref.target_symbol, nullptr);
  EXPECT_EQ(in_section->location.mem_ref.displacement, 24);
}

TEST_F(LoadAssignTest, SymbolsWithoutALoadAndRoutinesNotChosenAreInternalErrors) {
  auto* type = new ttypesym(ctor_sym_create{}, "t", longint_def);
  scope->add_symbol(type, false);
  std::unique_ptr<tnode> type_load(load_of(type, longint_def));
  expect_internal_error(ie_load_symbol_kind, [&] { generate_node_code(type_load.get()); });

  // No overload is attached and none is passed to the load, so there is no routine whose address
  // could be taken.
  auto* routine_symbol = new tprocsym(ctor_sym_create{}, "q");
  scope->add_symbol(routine_symbol, false);
  std::unique_ptr<tnode> routine_load(load_of(routine_symbol, void_pointer));
  expect_internal_error(ie_load_routine_not_chosen,
                        [&] { generate_node_code(routine_load.get()); });

  // Only a variable in a temp can move to another temp.
  auto* load = static_cast<tcgloadnode*>(
      load_of(local(longint_def, in_register(LOC_CREGISTER, OS_32, ireg(5))), longint_def));
  std::unique_ptr<tnode> owner(load);
  generate_node_code(load);
  expect_internal_error(ie_load_relocate_not_in_memory,
                        [&] { load->change_reference_location(at(0)); });
  // The place at 64 was never reserved with the temp manager. It is in memory, so it passes the
  // first check, and is then refused because it is not a temp.
  auto* in_memory =
      static_cast<tcgloadnode*>(load_of(local(longint_def, memory(64, OS_32)), longint_def));
  std::unique_ptr<tnode> memory_owner(in_memory);
  generate_node_code(in_memory);
  expect_internal_error(ie_load_relocate_not_temp,
                        [&] { in_memory->change_reference_location(at(0)); });
}

// ---------------------------------------------------------------------------
// Assignments

TEST_F(LoadAssignTest, ShortStringTargetsGetTheirOwnStores) {
  // The target has OS_NO because a short string fits no single operand size, and alignment 1
  // because it is made of bytes.
  tlocalvarsym* target = local(shortstring_def, memory(0, OS_NO, 1));
  // s := 'x': length and character in one 16-bit word.
  {
    tnode* value = constant('x', ansichar_def);
    value->resultdef = ansichar_def;
    assign(load_of(target, shortstring_def), value);
    // 'x' is 120, so the word is 120 * 256 + 1 = 30721. Stored with the low byte first, this puts
    // the length 1 at [0] and the character at [1] in one store.
    EXPECT_EQ(code(), (lines_t{"store OS_16 " + std::to_string(('x' << 8) | 1) + " -> [0]"}));
  }
  // s := '': the length byte 0.
  {
    // The string constant node is typed through this global, so it gets a definition before the
    // node is made.
    char_pointer = keep(cpointerdef->create(ctor_def_create{}, ansichar_def));
    tnode* value = tstringconstnode_impl->create(ctor_node_create{}, std::string());
    value->resultdef = shortstring_def;
    assign(load_of(target, shortstring_def), value);
    const lines_t lines = code();
    // The constant on the right may record lines of its own, so only the last line is held to a
    // fixed text.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "store OS_8 0 -> [0]");
  }
  // s := c: the length byte 1, then the character after it.
  {
    tlocalvarsym* character = local(ansichar_def, memory(8, OS_8));
    assign(load_of(target, shortstring_def), load_of(character, ansichar_def));
    const lines_t lines = code();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "store OS_8 1 -> [0]");
    EXPECT_EQ(lines[1].rfind("load OS_8 OS_8 [8] -> ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("store OS_8 OS_8 ", 0), 0u) << lines[2];
    // The six characters compared are the arrow and the address, which leaves the register in the
    // line open.
    EXPECT_EQ(lines[2].substr(lines[2].size() - 6), "-> [1]") << lines[2];
  }
  // s := c with c in a register.
  {
    tlocalvarsym* character = local(ansichar_def, in_register(LOC_CREGISTER, OS_8, ireg(6)));
    assign(load_of(target, shortstring_def), load_of(character, ansichar_def));
    const lines_t lines = code();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "store OS_8 1 -> [0]");
    // The character is copied out of the variable's register before it is stored, so the register
    // of the variable itself is left alone.
    EXPECT_EQ(lines[1].rfind("move OS_8 OS_8 " + trecordingcg::text(ireg(6)), 0), 0u)
        << lines[1];
    EXPECT_EQ(lines[2].substr(lines[2].size() - 6), "-> [1]") << lines[2];
  }
}

TEST_F(LoadAssignTest, ShortStringValuesThatAreNoCharOrNotStoredAreInternalErrors) {
  tlocalvarsym* target = local(shortstring_def, memory(0, OS_NO, 1));
  // A block that yields a short string must have stored it itself.
  tnode* block = tblocknode_impl->create(ctor_node_create{}, nullptr);
  block->resultdef = shortstring_def;
  std::unique_ptr<tnode> call(tassignmentnode_impl->create(
      ctor_node_create{}, load_of(target, shortstring_def), block));
  expect_internal_error(ie_assign_shortstring_not_done_in_right,
                        [&] { generate_node_code(call.get()); });
  // The same node is generated again, now flagged as already stored. The list was not emptied in
  // between, so the check below also shows that the refused attempt recorded nothing.
  static_cast<tassignmentnode*>(call.get())->assignmentnodeflags.include(anf_assign_done_in_right);
  generate_node_code(call.get());
  EXPECT_TRUE(code().empty());

  // A LongInt is neither a string nor a character, so none of the short-string forms applies.
  std::unique_ptr<tnode> number(tassignmentnode_impl->create(
      ctor_node_create{}, load_of(target, shortstring_def),
      new tplacedvalue(nothingn, longint_def, memory(32, OS_32))));
  expect_internal_error(ie_assign_shortstring_value_not_char,
                        [&] { generate_node_code(number.get()); });
}

TEST_F(LoadAssignTest, AConditionInJumpsStoresTrueAndFalseThroughTwoLabels) {
  // An 8-bit boolean of this kind has all bits set for true, hence the stored value -1 in the
  // table; the Pascal boolean stores 1.
  tdef* bytebool =
      keep(corddef->create(ctor_def_create{}, bool8bit, constexpr_from_int64(0),
                           constexpr_from_int64(255), false));
  struct tcase {
    tdef* def;
    int64_t true_value;
  } cases[] = {{boolean_def, 1}, {bytebool, -1}};
  for (const tcase& c : cases) {
    // The labels come into being during generation, so their names are read from this pointer
    // afterwards. It stays valid because `node` is kept.
    auto* condition = new tjumpvalue(c.def);
    std::unique_ptr<tnode> node =
        assign(load_of(local(c.def, memory(4, OS_8)), c.def), condition);
    const lines_t lines = code();
    // The expected shape is true label, store, jump to the end, false label, store of 0, end
    // label. Without the jump, the true path would run on into the store of 0.
    ASSERT_EQ(lines.size(), 6u);
    const std::string if_true = condition->location.jump_if_true->name();
    const std::string if_false = condition->location.jump_if_false->name();
    EXPECT_EQ(lines[0], if_true + ":");
    EXPECT_EQ(lines[1], "store OS_8 " + std::to_string(c.true_value) + " -> [4]");
    EXPECT_EQ(lines[2].rfind("jump ", 0), 0u);
    // Skips the five characters of "jump " to get the name of the end label, which must be a third
    // label besides the two of the condition.
    const std::string done = lines[2].substr(5);
    EXPECT_EQ(lines[3], if_false + ":");
    EXPECT_EQ(lines[4], "store OS_8 0 -> [4]");
    EXPECT_EQ(lines[5], done + ":");
    EXPECT_NE(done, if_true);
    EXPECT_NE(done, if_false);
  }
}

TEST_F(LoadAssignTest, BlocksAreCopiedAlignedOnlyWhereBothSidesAreAligned) {
  trecorddef* wide = record_of({int64_def, int64_def});
  trecorddef* packed = record_of({int64_def, int64_def}, 1);
  // The record needs 8-byte alignment. A target at 4 misses it through its displacement (4 mod 8
  // is not 0), one aligned to 4 misses it through its known alignment, and an alignment of 0 means
  // nothing is known and is taken as good enough.
  struct tcase {
    const char* name;
    tdef* def;
    int32_t target_displacement;
    int32_t target_alignment;
    bool aligned;
  } cases[] = {
      {"aligned record", wide, 0, 8, true},
      {"unknown alignment counts as aligned", wide, 0, 0, true},
      {"target at an odd displacement", wide, 4, 8, false},
      {"target known aligned to less", wide, 0, 4, false},
      {"packed record", packed, 0, 1, false},
  };
  for (const tcase& c : cases) {
    tlocalvarsym* target =
        local(c.def, memory(c.target_displacement, OS_NO, c.target_alignment));
    // For the wide record the source at 16 is fully aligned, so in those cases the target alone
    // decides which copy is used.
    const int32_t source_alignment = c.def == packed ? 1 : 8;
    assign(load_of(target, c.def),
           new tplacedvalue(nothingn, c.def, memory(16, OS_NO, source_alignment)));
    const lines_t lines = code();
    ASSERT_EQ(lines.size(), 1u) << c.name;
    const std::string copy = "block 16 [16] -> [" + std::to_string(c.target_displacement) + "]";
    // Both copies move 16 bytes between the same places; the unaligned one differs by its prefix,
    // so a wrong choice cannot match.
    EXPECT_EQ(lines[0].rfind(c.aligned ? copy : "unaligned " + copy, 0), 0u)
        << c.name << ": " << lines[0];
  }
}

TEST_F(LoadAssignTest, TheCostlierValueIsEvaluatedBeforeTheTarget) {
  // The node kind sets the apparent cost. When the target goes first, the value's note says "after
  // left" because fc_lefthandled is set by then; when the value goes first, its note is plain.
  struct tcase {
    const char* name;
    tnodetype value_kind;
    lines_t order;
  } cases[] = {
      {"cheap value", nothingn, {"target", "value after left"}},
      {"costly value", vecn, {"value", "target"}},
  };
  for (const tcase& c : cases) {
    assign(new tplacedvalue(nothingn, longint_def, memory(0, OS_32), "target"),
           new tplacedvalue(c.value_kind, longint_def, memory(8, OS_32), "value"));
    const lines_t lines = code();
    ASSERT_GE(lines.size(), 2u) << c.name;
    // The lines after the first two are the move itself, which does not matter here.
    EXPECT_EQ(lines_t(lines.begin(), lines.begin() + 2), c.order) << c.name;
    // The flag must be down again after the assignment, or code generated next would believe its
    // own left side had been handled.
    EXPECT_FALSE(flow_control_state.contains(fc_lefthandled)) << c.name;
  }
}

TEST_F(LoadAssignTest, ARealOfAnotherSizeIsConvertedRatherThanCopied) {
  tlocalvarsym* target = local(s32real_def, memory(0, OS_F32));
  assign(load_of(target, s32real_def),
         new tplacedvalue(nothingn, s64real_def, memory(8, OS_F64)));
  const lines_t lines = code();
  // The value is loaded in its own 64-bit format and narrowed by the store. A plain copy of the
  // bytes would put 8 bytes of another format into a 4-byte variable.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("fload OS_F64 OS_F64 [8] -> ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("fstore OS_F64 OS_F32 ", 0), 0u) << lines[1];
}

TEST_F(LoadAssignTest, ValuesInRegistersAndConstantsAreStoredIntoTheTarget) {
  tlocalvarsym* target = local(longint_def, memory(12, OS_32));
  tnode* seven = constant(7, longint_def);
  seven->resultdef = longint_def;
  assign(load_of(target, longint_def), seven);
  // The size in the line is signed although the variable was placed with OS_32: it follows the
  // LongInt type, not the location.
  EXPECT_EQ(code(), (lines_t{"store OS_S32 7 -> [12]"}));

  const TRegister value = ireg(6);
  assign(load_of(target, longint_def),
         new tplacedvalue(nothingn, longint_def, in_register(LOC_REGISTER, OS_32, value)));
  EXPECT_EQ(code(), (lines_t{"store OS_S32 OS_S32 " + trecordingcg::text(value) + " -> [12]"}));

  // Memory into a register variable, which gets a fresh register for its
  // new value.
  tlocalvarsym* in_reg = local(longint_def, in_register(LOC_CREGISTER, OS_32, ireg(7)));
  // The node is kept because the register to compare with is known only from the location of its
  // left operand after generation.
  std::unique_ptr<tnode> node = assign(
      load_of(in_reg, longint_def), new tplacedvalue(nothingn, longint_def, memory(20, OS_32)));
  const tlocation& target_place = static_cast<tbinarynode*>(node.get())->left->location;
  EXPECT_EQ(target_place.kind, LOC_CREGISTER);
  // A single load goes straight into the variable's register, with no other register in between.
  EXPECT_EQ(code(),
            (lines_t{"load OS_S32 OS_S32 [20] -> " + trecordingcg::text(target_place.reg)}));
}

TEST_F(LoadAssignTest, ValueLocationsTheMoveDoesNotTakeAreInternalErrors) {
  tlocalvarsym* target = local(longint_def, memory(12, OS_32));
  tlocation flags;
  // LOC_FLAGS means the value exists only as processor flags. The assignment has no move for that
  // and must stop, not store something undefined.
  clear_location(flags, LOC_FLAGS, OS_32);
  std::unique_ptr<tnode> node(tassignmentnode_impl->create(
      ctor_node_create{}, load_of(target, longint_def), new tplacedvalue(nothingn, longint_def, flags)));
  expect_internal_error(ie_assign_value_location, [&] { generate_node_code(node.get()); });
}

TEST_F(LoadAssignTest, UnderLevel2AVariableTakesOverTheTempOfItsValue) {
  active_settings.optimizer_switch_set.include(cs_opt_level2);
  tdef* managed = keep(cstringdef->create(ctor_def_create_ansi_string_type{}, 0, false));
  // The first row is the one that allows the hand-over; each further row changes a single
  // condition that forbids it.
  struct tcase {
    const char* name;
    tdef* def;
    bool address_taken;
    bool in_goto_code;
    bool hands_over;
  } cases[] = {
      {"local of the same size", longint_def, false, false, true},
      {"managed type", managed, false, false, false},
      {"address taken", longint_def, true, false, false},
      {"routine with goto labels", longint_def, false, true, false},
  };
  TAsmList* code_list = current_asm_data->current_list.get();
  for (const tcase& c : cases) {
    // Reset in each pass, because the goto case sets a flag and the assignments change the state
    // too.
    flow_control_state = tflowcontrol{};
    if (c.in_goto_code) flow_control_state.include(fc_gotolabel);
    tlocation variable_place = memory(0, OS_32);
    // reserve_temp overwrites the placeholder at 0. The variable's temp is persistent and the
    // value's is normal, so the kind tells later which of the two roles a temp has.
    temps.reserve_temp(code_list, c.def, 4, tt_persistent, variable_place.mem_ref);
    tlocation value_place = memory(0, OS_32);
    temps.reserve_temp(code_list, c.def, 4, tt_normal, value_place.mem_ref);
    tlocalvarsym* variable = local(c.def, variable_place);
    if (c.address_taken) variable->set_address_taken(true);
    // Reserving temps may record lines; they are dropped so that what follows belongs to the
    // assignment.
    code();

    assign(load_of(variable, c.def), new tplacedvalue(nothingn, c.def, value_place));
    const lines_t lines = code();
    if (c.hands_over) {
      // Taking over the temp replaces the copy completely: no line is recorded, and the symbol
      // points to where the value already is.
      EXPECT_TRUE(lines.empty()) << c.name;
      EXPECT_TRUE(references_equal(variable->local_location.mem_ref, value_place.mem_ref))
          << c.name;
      // The variable's new temp lives on as its own; the old one is free.
      EXPECT_EQ(temps.kind_of_temp(value_place.mem_ref), tt_persistent) << c.name;
      EXPECT_FALSE(temps.is_exact_temp_reference(variable_place.mem_ref)) << c.name;
      // Cleans up for the next case: the temp is made normal again and given back, so it is not
      // still reserved when the next pass asks for its own.
      temps.change_temp_kind(code_list, value_place.mem_ref, tt_normal);
      temps.give_back_temp(code_list, value_place.mem_ref);
    } else {
      EXPECT_FALSE(lines.empty()) << c.name;
      // The value was copied, so the variable must still be where it was placed; moving it would
      // break an address taken earlier or a jump back into code that uses the old place.
      EXPECT_TRUE(references_equal(variable->local_location.mem_ref, variable_place.mem_ref))
          << c.name;
      temps.change_temp_kind(code_list, variable_place.mem_ref, tt_normal);
      temps.give_back_temp(code_list, variable_place.mem_ref);
    }
    code();
  }
}

TEST_F(LoadAssignTest, ATempThatTakesOverTheValuesTempKeepsItUntilItIsDeleted) {
  active_settings.optimizer_switch_set.include(cs_opt_level2);
  auto* create = static_cast<ttempcreatenode*>(
      ttempcreatenode_impl->create(ctor_node_create{}, longint_def, 4, tt_normal, false));
  std::unique_ptr<tnode> create_owner(create);
  std::unique_ptr<tnode> deletion(ttempdeletenode_impl->create(ctor_node_create{}, create));
  // Has to come before the reference is generated, as it gives the temp the place that the
  // reference reads from tempinfo.
  generate_node_code(create);
  tlocation value_place = memory(0, OS_32);
  temps.reserve_temp(current_asm_data->current_list.get(), longint_def, 4, tt_normal,
                     value_place.mem_ref);
  code();

  tnode* target = ttemprefnode_impl->create(ctor_node_create{}, create);
  target->resultdef = longint_def;
  // The assignment node is freed at once. The new place has to be recorded in the tempinfo that
  // the create node holds, which outlives it.
  assign(target, new tplacedvalue(nothingn, longint_def, value_place));
  EXPECT_TRUE(code().empty());
  EXPECT_TRUE(references_equal(create->tempinfo->location.mem_ref, value_place.mem_ref));
  // The assignment does not give the temp back: it is the temp node's now.
  EXPECT_TRUE(temps.is_exact_temp_reference(value_place.mem_ref));
  // 0 means no internal error. The deletion must release the temp taken over; releasing the one
  // given up during the hand-over would free it twice.
  EXPECT_EQ(internal_error_of([&] { generate_node_code(deletion.get()); }), 0);
  EXPECT_FALSE(temps.is_exact_temp_reference(value_place.mem_ref));
  code();
}

}  // namespace
