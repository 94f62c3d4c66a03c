// The class-table writer: the walk over a table, the class tables of
// classes and old-style objects with the tables they point to, the GUID
// data of interfaces, interface method tables and their wrappers.

#include "tables/ncgvmt.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "asmlists/aasmcnst.h"
#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "asmlists/cgbase.h"
#include "base/ccrc.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "modules/pmodules_driver.h"
#include "msgidx.h"
#include "optimize/wpobase.h"
#include "parser/psynth.h"
#include "symbols/defutil.h"
#include "symbols/symasm.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tables/ncgrtti.h"
#include "tables/ngenutil.h"

// Emits the static data behind classes, old-style objects and interfaces into the current module's
// assembler lists. The walk recurses through a symbol table and binds one writer to one object
// type at a time, with ds_vmt_written keeping that type's data from being emitted twice. A writer
// finishes the smaller blocks first, since the class table stores their labels. Interface method
// tables and wrappers meet only by name: the tables refer to names that create_interface_wrappers
// declares afterwards, so both sides build them in interface_wrapper_name. Within a writer,
// message_tree and interface_table_labels carry state from one method to the next.
const TClassOf<TVMTWriter, TVMTWriterClass> tvmtwriter_class;
// The walk creates its writers through this pointer, so pointing it at another class object
// replaces the writer. With null here, or a false flag_hook, the walk does nothing.
const TVMTWriterClass* vmt_writer_class = &tvmtwriter_class;

namespace {

// The name a wrapper keeps in full before the rest is hashed.
constexpr std::size_t wrapper_name_kept = 50;

// A builder for a block of data that the class table points to.
std::unique_ptr<ttai_typedconstbuilder> new_block_builder() {
  // tcalo_is_lab fits the way these blocks end: finish_const_block puts them under a fresh label,
  // not under a declared symbol as the class table and the GUID data are.
  return new_builder(ttcasmlistoptions{tcalo_is_lab, tcalo_make_dead_strippable});
}

// Types the null code addresses, where no routine is at hand to supply a routine-variable type.
// Falls back to the plain pointer type while code_pointer is not set.
tdef* code_address_type() { return code_pointer != nullptr ? code_pointer : void_pointer; }

// Null for data pointers only; empty code slots use create_null_code_address with
// code_address_type instead.
void emit_nil(ttai_typedconstbuilder& builder) {
  builder.emit_item(tai_const::create_null_data_address(), void_pointer);
}

// A null label means that the block was not written. The field is still emitted, as nil, because
// leaving it out would shift the fields after it.
void emit_label_address(ttai_typedconstbuilder& builder, TAsmLabel* label) {
  if (label == nullptr)
    emit_nil(builder);
  else
    builder.emit_item(tai_const::create_symbol_address(label), void_pointer);
}

// The code address of the routine symbol of that name, typed as the
// routine's shared routine-variable type.
void emit_code_address(ttai_typedconstbuilder& builder, const std::string& name,
                       tprocdef* routine) {
  // The type comes from the routine passed in, not from the symbol named. Callers rely on this
  // when a slot is filled with a wrapper or a substitute routine but must keep the signature of
  // the method it stands for.
  builder.emit_item(tai_const::create_named_symbol_address_of_type(name, AT_FUNCTION, 0),
                    tprocvardef::get_shared(routine, pc_address_only));
}

// Whether the routine belongs to a module other than the one compiled.
bool from_other_module(const tprocdef* routine) {
  // A routine with no unit-level table above it counts as the current module's own, so no external
  // reference is declared for it.
  TSymtable* unit_table = tdef::unit_level_symtable(routine->owner);
  return unit_table != nullptr && !unit_table->belongs_to_current_module();
}

// The same test for a type, needed where a class table or GUID symbol is referred to by name.
bool def_from_other_module(const tdef* def) {
  TSymtable* unit_table = tdef::unit_level_symtable(def->owner);
  return unit_table != nullptr && !unit_table->belongs_to_current_module();
}

// The address of the "$indirect" cell of the data symbol of that name; a
// symbol of another module is noted as referenced by the current one.
TAsmSymbol* indirect_reference(const std::string& name, bool other_module) {
  TAsmSymbol* symbol = current_asm_data->reference_symbol(name, AT_DATA, true);
  // Own symbols are left out here because they are registered as defined once they are written, by
  // declare_defined_asm_symbol_of.
  if (other_module && current_module != nullptr)
    current_module->declare_referenced_asm_symbol(name, AB_EXTERNAL, AT_DATA);
  return symbol;
}

// A distinct copy of an interface stands for the interface it copies.
tobjectdef* real_interface(tobjectdef* interface) {
  // A loop, since a copy may itself be copied: with C a copy of B and B a copy of A, C yields A.
  // The walk skips such copies, so only the interface at the end of the chain has GUID symbols to
  // refer to.
  while (interface != nullptr && interface->is_unique_alias() && interface->parent_def != nullptr)
    interface = interface->parent_def;
  return interface;
}

// Shared by write_interface_ids, which defines the symbol, and write_interface_entry, which refers
// to it. Both must build the name here or the reference would not match the definition.
std::string iid_name(tobjectdef* interface) {
  return build_assembler_name("IID", interface->owner, interface->struct_name);
}

// The counterpart of iid_name for the GUID text. That text is written for COM and CORBA interfaces
// alike, while an interface entry uses the IID symbol for COM interfaces only.
std::string iidstr_name(tobjectdef* interface) {
  return build_assembler_name("IIDSTR", interface->owner, interface->struct_name);
}

// Gives null both for an unknown name and for a symbol that is not a type; system_record_field
// turns such a null into its internal error.
tdef* system_type(const char* name) {
  tsym* sym = lookup_system_type(name);
  auto* type_sym = dynamic_cast<ttypesym*>(sym);
  return type_sym != nullptr ? type_sym->type_def : nullptr;
}

// The field of that (upper-case) name of a system record; internal error
// when the record has none.
tfieldvarsym* system_record_field(tdef* record, const char* name) {
  auto* structure = dynamic_cast<tabstractrecorddef*>(record);
  tsym* sym = structure != nullptr && structure->member_table != nullptr
                  ? structure->member_table->find_symbol(name)
                  : nullptr;
  // A null type, a type that is not a record, a missing member table and a missing field have all
  // become a null symbol by now, so this one test covers them.
  if (sym == nullptr || sym->kind != fieldvarsym)
    report_internal_error(ie_vmt_system_record_field);
  return static_cast<tfieldvarsym*>(sym);
}

// The current module's implementation table on the symbol-table stack for
// as long as a class table is written.
class timplementationtableguard {
public:
  timplementationtableguard() {
    if (current_module != nullptr && current_module->local_symtable != nullptr &&
        symtable_stack != nullptr) {
      // table_ is set only on the path that pushes, so the destructor pops exactly what was pushed
      // and does nothing when a precondition failed.
      table_ = current_module->local_symtable;
      symtable_stack->push(table_);
    }
  }
  ~timplementationtableguard() {
    if (table_ != nullptr) symtable_stack->pop(table_);
  }
  // A copy would pop the same table a second time.
  timplementationtableguard(const timplementationtableguard&) = delete;
  timplementationtableguard& operator=(const timplementationtableguard&) = delete;

private:
  TSymtable* table_ = nullptr;
};

// Message keys: signed numbers, or names compared bytewise, then by length.
int compare_messages(const tprocdef* a, const tprocdef* b, bool by_name) {
  if (!by_name) {
    const int32_t x = a->message_info.number;
    const int32_t y = b->message_info.number;
    // Compared rather than subtracted: for -2147483648 and 1 the difference does not fit in 32
    // bits and could come out with the wrong sign.
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  // A missing text counts as the empty string, so two methods without a text compare equal and the
  // second is reported as a duplicate.
  const std::string empty;
  const std::string& x = a->message_info.text ? *a->message_info.text : empty;
  const std::string& y = b->message_info.text ? *b->message_info.text : empty;
  const std::size_t common = std::min(x.size(), y.size());
  const int bytes = common == 0 ? 0 : std::memcmp(x.data(), y.data(), common);
  if (bytes != 0) return bytes;
  // Reached when the common part is equal, so the shorter name comes first: "AB" against "ABC"
  // compares 2 bytes, finds no difference and gives -1.
  return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
}

// Children go before their parent, whose links are needed to reach them. The tree is not balanced,
// so the recursion can get as deep as the number of messages when they were inserted in sorted
// order.
void free_tree(tvmtmessagenode* node) {
  if (node == nullptr) return;
  free_tree(node->left);
  free_tree(node->right);
  delete node;
}

// Lists the nodes in ascending key order. The tree keeps ownership, so the pointers in the vector
// are valid only until free_message_tree runs.
void in_order(tvmtmessagenode* node, std::vector<tvmtmessagenode*>& out) {
  if (node == nullptr) return;
  in_order(node->left, out);
  out.push_back(node);
  in_order(node->right, out);
}

}  // namespace

// ---------------------------------------------------------------------------
// The walk

void write_class_tables(TSymtable* symtable, bool is_global) {
  write_class_tables_of_symtable(symtable, is_global);
}

void write_class_tables_of_symtable(TSymtable* symtable, bool is_global) {
  // A null table is accepted, which lets the recursive calls below pass on member and parameter
  // tables without testing them.
  if (symtable == nullptr || vmt_writer_class == nullptr || !vmt_writer_class->flag_hook()) return;
  // Items are fetched by index and the count is read again on each pass, because
  // create_interface_wrappers can append to this very list when the walk is over the current
  // module's table. An iterator or a saved count would not hold up.
  TZEObjectList* defs = symtable->def_list;
  // Wrappers declared on the way join the implementation table's list.
  for (int32_t i = 0; i < defs->count(); ++i) {
    auto* def = static_cast<tdef*>(defs->item_at(i));
    if (def == nullptr) continue;
    switch (def->kind) {
      case recorddef:
        // A record has no class table here, but types nested in it may need one.
        write_class_tables_of_symtable(static_cast<trecorddef*>(def)->member_table, is_global);
        break;
      case procdef: {
        auto* routine = static_cast<tprocdef*>(def);
        // Types declared inside a routine live in its local table. A table of another kind in this
        // field is not followed.
        if (routine->local_symtable != nullptr &&
            routine->local_symtable->symtable_type == localsymtable)
          write_class_tables_of_symtable(routine->local_symtable, is_global);
        write_class_tables_of_symtable(routine->para_symtable, false);
        break;
      }
      case objectdef: {
        auto* object = static_cast<tobjectdef*>(def);
        // Leaving the switch here also skips the types nested in such a definition. Unique copies
        // need no data of their own, as real_interface leads references back to the interface they
        // copy.
        if (object->def_options.contains(df_generic) ||
            object->def_options.contains(df_genconstraint) ||
            object->object_options.contains(oo_is_forward) || object->is_unique_alias())
          break;
        write_class_tables_of_symtable(object->member_table, is_global);
        // The flag covers only the data below. Wrapper creation stands outside it and guards
        // itself by looking up each name.
        if (!object->def_states.contains(ds_vmt_written)) {
          std::unique_ptr<TVMTWriter> writer(
              vmt_writer_class->create(ctor_vmt_writer_create{}, object));
          if (object->object_kind == odt_interfacecom || object->object_kind == odt_interfacecorba)
            writer->write_interface_ids(&current_asm_data->list(al_globals));
          // A C++ class keeps its class-table pointer for the layout of its
          // instances, but its table is its library's, of a form of its
          // own: the compiler makes no layout for it and writes none.
          if (object->object_options.contains(oo_has_vmt) && !is_cpp_class_def(object))
            writer->write_class_table();
          object->def_states.include(ds_vmt_written);
        }
        // Runs on each visit of a class, even when its table was written before. It uses a fresh
        // writer, which is enough because the wrapper names depend on the class and its interface
        // entries and not on anything the first writer kept.
        if (is_class_def(object)) {
          std::unique_ptr<TVMTWriter> writer(
              vmt_writer_class->create(ctor_vmt_writer_create{}, object));
          writer->create_interface_wrappers(&current_asm_data->list(al_procedures));
        }
        break;
      }
      default:
        break;
    }
  }
}

// ---------------------------------------------------------------------------
// The writer

TVMTWriter::TVMTWriter(ctor_vmt_writer_create, tobjectdef* def) : class_def(def) {}

// The message table methods free the tree themselves; this catches one still held when the writer
// goes away.
TVMTWriter::~TVMTWriter() { free_message_tree(); }

// 1 packs the fields without gaps, which is ruled out on targets that need proper alignment. The
// published method and field tables also pass this value to the RTTI writer that extends them, so
// both parts of a record follow the same packing.
int8_t TVMTWriter::table_packing() {
  return target_info.flags.contains(tf_requires_proper_alignment) ? 0 : 1;
}

TAsmLabel* TVMTWriter::finish_const_block(ttai_typedconstbuilder& builder, tdef* def,
                                          int32_t alignment) {
  // The label has to exist first, since its name also names the section. The builder's aggregates
  // must be closed before this call, and the returned label is the only handle on the block.
  TAsmLabel* label = ttai_typedconstbuilder::new_constant_data_label();
  current_asm_data->list(al_const).append_list(
      *builder.finished_list(label, def, sec_rodata, label->name(), alignment));
  return label;
}

void TVMTWriter::route_abstract_method_to_error(TAsmList*, tprocdef* routine) {
  // An inherited global method is left to the table of the class that owns it, and a method of
  // another module to that module. The synthetic_kind test makes a repeat harmless, as one
  // abstract method can fill slots in several class tables.
  if (routine->proc_options.contains(po_global) && routine->owning_struct != class_def) return;
  if (from_other_module(routine)) return;
  if (routine->synthetic_kind == tsk_call_no_parameters) return;
  // The kind together with its data describes the body to be made: a call without parameters to
  // the looked-up routine. The kind also serves as the "already done" mark tested above.
  routine->synthetic_kind = tsk_call_no_parameters;
  routine->set_synthetic_data(lookup_system_routine("ABSTRACTERROR"));
  routine->set_forward(true);
}

// --- The class table

void TVMTWriter::write_class_table() {
  // Lives until the function returns, so the helper blocks, the layout lookup and the slots are
  // all handled with the table on the stack.
  timplementationtableguard implementation_table;
  const bool is_class = is_class_def(class_def);

  TAsmLabel* name_label = nullptr;
  TAsmLabel* interface_table = nullptr;
  TAsmLabel* method_table = nullptr;
  TAsmLabel* field_table = nullptr;
  TAsmLabel* string_messages = nullptr;
  TAsmLabel* int_messages = nullptr;
  // Old-style objects get none of these blocks, and their class table leaves out the matching
  // fields altogether instead of holding nil in them. For a class, a label that stays null becomes
  // nil in the table.
  if (is_class) {
    std::unique_ptr<ttai_typedconstbuilder> name_builder = new_block_builder();
    tdef* name_def = name_builder->emit_shortstring_record(short_text(class_def->readable_name()));
    name_label = finish_const_block(*name_builder, name_def, 1);
    if (class_def->has_interfaces()) interface_table = write_interface_table();
    method_table = write_method_name_table();
    field_table = write_field_table();
    if (class_def->object_options.contains(oo_has_msgstr))
      string_messages = write_string_message_table();
    if (class_def->object_options.contains(oo_has_msgint)) int_messages = write_int_message_table();
  }

  // The record that describes this class table is expected in the class's own member table under
  // this name. It must be there before writing starts.
  tsym* layout_sym =
      class_def->member_table != nullptr ? class_def->member_table->find_symbol("VMTDEF") : nullptr;
  tdef* layout = layout_sym != nullptr ? layout_sym->symbol_type() : nullptr;
  if (layout == nullptr || layout->kind != recorddef) report_internal_error(ie_vmt_layout_not_record);

  std::unique_ptr<ttai_typedconstbuilder> builder =
      new_builder(ttcasmlistoptions{tcalo_make_dead_strippable, tcalo_data_force_indirect});
  // No field is selected by name from here on, so the emits must match the record's fields one for
  // one: sizes, parent, the class-only fields, the virtual slots and the closing null. A field
  // added to the layout needs its emit at the same place.
  builder->open_named_aggregate(layout);
  const int64_t instance_size = class_def->member_table->data_size;
  // The size is stored twice, the second time negated: an instance of 24 bytes gives 24 and -24,
  // so the two fields add up to zero.
  builder->emit_ordinal(instance_size, size_sint_def);
  builder->emit_ordinal(-instance_size, size_sint_def);
  tobjectdef* parent = class_def->parent_def;
  // A parent object without a class table gives nil, the same as no parent at all. Otherwise the
  // field holds the address of the parent's indirect cell, not of its table.
  if (parent != nullptr && parent->object_options.contains(oo_has_vmt)) {
    TAsmSymbol* parent_cell =
        indirect_reference(parent->vmt_label_name(), def_from_other_module(parent));
    builder->emit_item(tai_const::create_symbol_address(parent_cell), void_pointer);
  } else {
    emit_nil(*builder);
  }
  if (is_class) {
    emit_label_address(*builder, name_label);
    emit_label_address(*builder, int_messages);
    emit_label_address(*builder, method_table);
    emit_label_address(*builder, field_table);
    // Marks the type information as used, since the table now refers to it. The init table gets
    // the same treatment below, but only when instances need initialising; otherwise its field
    // holds nil.
    class_def->def_states.include(ds_rtti_table_used);
    builder->emit_item(
        tai_const::create_symbol_address(rtti_writer->type_info_label(class_def, fullrtti, false)),
        void_pointer);
    if (class_def->needs_instance_init()) {
      class_def->def_states.include(ds_init_table_used);
      builder->emit_item(tai_const::create_symbol_address(
                             rtti_writer->type_info_label(class_def, initrtti, false)),
                         void_pointer);
    } else {
      emit_nil(*builder);
    }
    emit_nil(*builder);  // the auto table
    emit_label_address(*builder, interface_table);
    emit_label_address(*builder, string_messages);
  }
  write_virtual_slots(*builder);
  // A null code address follows the last slot. It is written even when the class has no virtual
  // methods, and the layout must have room for it.
  builder->emit_item(tai_const::create_null_code_address(), code_address_type());
  builder->close_named_aggregate(layout);

  const std::string name = class_def->vmt_label_name();
  // Unlike the helper blocks, the table gets a global symbol, because descendants and field tables
  // in other modules refer to it by name. They go through the indirect cell, so the symbol itself
  // is declared as the non-indirect one.
  TAsmSymbol* symbol = current_asm_data->declare_symbol(name, AB_GLOBAL, AT_DATA_NOINDIRECT, layout);
  current_asm_data->list(al_globals)
      .append_list(*builder->finished_list(symbol, layout, sec_rodata, name, 4));
  // Registers the symbol as defined by this module, the counterpart of the external references
  // noted in indirect_reference.
  if (current_module != nullptr) current_module->declare_defined_asm_symbol_of(*symbol);
}

void TVMTWriter::write_virtual_slots(ttai_typedconstbuilder& builder) {
  const bool compiling_system =
      active_settings.module_switch_set.contains(cs_compilesystem);
  for (std::size_t i = 0; i < class_def->vmt_entries.size(); ++i) {
    tprocdef* routine = class_def->vmt_entries[i].routine;
    // Slot order is fixed before this point, and the writer only verifies it. A routine's
    // ext_number must equal its index, since slot offsets are computed from ext_number and a
    // mismatch would make calls reach the wrong method.
    if (routine == nullptr || !routine->proc_options.contains(po_virtualmethod))
      report_internal_error(ie_vmt_slot_not_virtual);
    if (routine->ext_number != i) report_internal_error(ie_vmt_slot_number_differs);
    // The slot's target is chosen in a fixed order: abstract methods first, then the shared empty
    // method, then a target from whole-program optimisation, and the routine's own symbol when
    // none of these applies.
    std::string name;
    if (routine->proc_options.contains(po_abstractmethod)) {
      // The abstract method's own symbol, whose body calls ABSTRACTERROR: an
      // indirect call checks the callee's signature, so one shared routine
      // cannot stand in slots of different signatures.
      route_abstract_method_to_error(&current_asm_data->list(al_procedures), routine);
      name = routine->assembler_name();
      if (from_other_module(routine) && current_module != nullptr)
        current_module->declare_referenced_asm_symbol(name, AB_EXTERNAL, AT_FUNCTION);
    } else if (active_settings.optimizer_switch_set.contains(cs_opt_remove_empty_proc) &&
               can_use_empty_method(routine)) {
      name = "ZEK_EMPTYMETHOD";
      // While the system unit itself is compiled the name is not noted as external.
      if (!compiling_system && current_module != nullptr)
        current_module->declare_referenced_asm_symbol(name, AB_EXTERNAL, AT_FUNCTION);
    } else if (wpo_manager == nullptr ||
               !wpo_manager->optimised_vmt_entry_target(class_def, routine, name)) {
      // Reached without an optimiser or when it offers no replacement. The name is assigned
      // afresh, so nothing the failed query may have left in it matters.
      name = routine->assembler_name();
      if (from_other_module(routine) && current_module != nullptr)
        current_module->declare_referenced_asm_symbol(name, AB_EXTERNAL, AT_FUNCTION);
    } else if (name == abstract_error_routine_name) {
      // A slot never called: the system unit's abstract-method error
      // routine, under its own name so that its signature is known here.
      if (auto* error = dynamic_cast<tprocdef*>(lookup_system_routine(name)); error != nullptr) {
        // If the lookup finds no routine, the name given by the optimiser stays as it is. Any
        // other replacement name is also used unchanged.
        name = error->assembler_name();
        if (from_other_module(error) && current_module != nullptr)
          current_module->declare_referenced_asm_symbol(name, AB_EXTERNAL, AT_FUNCTION);
      }
    }
    emit_code_address(builder, name, routine);
  }
}

bool TVMTWriter::can_use_empty_method(tprocdef* routine) {
  // Decides whether one shared empty routine can stand in for this one. An empty body is not
  // enough: the parameters must also arrive in registers, because the shared routine knows nothing
  // of a particular stack parameter area.
  if (!routine->has_empty_body()) return false;
  // Fills in the callee_location of each parameter, which the loop below reads.
  routine->compute_param_locations(calleeside);
  if (routine->para_list == nullptr) return true;
  for (int32_t i = 0; i < routine->para_list->count(); ++i) {
    auto* parameter = routine->para_list->item_at(i);
    // A parameter can be split over several locations, such as a wide value in two registers, so
    // the whole chain is checked. A single part outside the integer, floating-point and multimedia
    // registers rules the method out.
    for (const TCGParaLocation* part = parameter->callee_location.first_location; part != nullptr;
         part = part->next_loc)
      if (part->loc_kind != LOC_REGISTER && part->loc_kind != LOC_FPUREGISTER &&
          part->loc_kind != LOC_MMREGISTER)
        return false;
  }
  return true;
}

// --- Message tables

int32_t TVMTWriter::collect_message_methods(bool by_name) {
  // Drops what an earlier collection left, so integer and string messages can be gathered one
  // after the other with the same field. The returned count equals the number of nodes in the new
  // tree.
  free_message_tree();
  const tprocoption wanted = by_name ? po_msgstr : po_msgint;
  int32_t count = 0;
  // Only the class's own symbols are searched, so handlers inherited from a parent do not appear
  // in this table.
  TSymList* symbols = class_def->member_table->sym_list;
  for (int32_t i = 0; i < symbols->count(); ++i) {
    tsym* sym = symbols->item_at(static_cast<uint64_t>(i));
    if (sym == nullptr || sym->kind != procsym) continue;
    const tprocdeflist& overloads = static_cast<tprocsym*>(sym)->overloads;
    for (int32_t j = 0; j < overloads.count(); ++j) {
      tprocdef* routine = overloads.item_at(j);
      if (routine == nullptr || !routine->proc_options.contains(wanted)) continue;
      // Points at the link to be filled rather than at a node, so an empty tree and a new leaf are
      // handled by the same assignment. Inserting 5, 3 and 8 sets the root, then its left link,
      // then its right one.
      tvmtmessagenode** place = &message_tree;
      bool duplicate = false;
      while (*place != nullptr) {
        const int order = compare_messages(routine, (*place)->routine, by_name);
        if (order == 0) {
          duplicate = true;
          break;
        }
        place = order < 0 ? &(*place)->left : &(*place)->right;
      }
      // The method met first keeps the message. The later one is reported at its own declaration
      // and is neither inserted nor counted, so the count still matches the entries written.
      if (duplicate) {
        const std::string label = by_name ? (routine->message_info.text ? *routine->message_info.text
                                                                        : std::string())
                                          : std::to_string(routine->message_info.number);
        emit_message_at_1arg(routine->decl_position, msg_parser_duplicate_message_label, label);
        continue;
      }
      *place = new tvmtmessagenode{routine, nullptr, nullptr, nullptr};
      ++count;
    }
  }
  return count;
}

void TVMTWriter::free_message_tree() {
  free_tree(message_tree);
  message_tree = nullptr;
}

TAsmLabel* TVMTWriter::write_int_message_table() {
  const int32_t count = collect_message_methods(false);
  // Walking the tree in order gives a table sorted by message number, with signed comparison.
  std::vector<tvmtmessagenode*> nodes;
  in_order(message_tree, nodes);
  std::unique_ptr<ttai_typedconstbuilder> builder = new_block_builder();
  // The count is part of the record's name, so tables of different lengths get different type
  // names: three handlers give a name ending in 3.
  builder->open_record_on_the_fly(
      std::string(internal_type_prefix_names[itp_vmt_msgint_table_entries]) +
          std::to_string(count),
      0, 4, static_cast<int8_t>(target_info.alignment.record_align_min));
  builder->emit_ordinal(count, longint_def);
  for (tvmtmessagenode* node : nodes) {
    // Stored as unsigned although sorted as signed. With the messages -1 and 5, the entry for -1
    // comes first and holds 4294967295.
    builder->emit_ordinal(static_cast<uint32_t>(node->routine->message_info.number), ulong_def);
    emit_code_address(*builder, node->routine->assembler_name(), node->routine);
  }
  trecorddef* record = builder->close_record_on_the_fly();
  // The nodes vector is dangling from here on; only the builder's contents are still needed.
  free_message_tree();
  return finish_const_block(*builder, record, 4);
}

TAsmLabel* TVMTWriter::write_string_message_table() {
  const int32_t count = collect_message_methods(true);
  std::vector<tvmtmessagenode*> nodes;
  in_order(message_tree, nodes);
  // Runs parallel to nodes. Each name block has a type of its own, and the pointer to it in the
  // table is typed accordingly.
  std::vector<tdef*> name_defs;
  for (tvmtmessagenode* node : nodes) {
    std::unique_ptr<ttai_typedconstbuilder> name_builder = new_block_builder();
    const std::string text =
        node->routine->message_info.text ? short_text(*node->routine->message_info.text) : "";
    tdef* name_def = name_builder->emit_shortstring_record(text);
    name_defs.push_back(name_def);
    // The names are finished as separate blocks before the table is opened, because each entry
    // needs the label of its name.
    node->name_label = finish_const_block(*name_builder, name_def, 1);
  }
  tdef* entry_def = system_type("TMSGSTRTABLE");
  std::unique_ptr<ttai_typedconstbuilder> builder = new_block_builder();
  builder->open_record_on_the_fly(
      std::string(internal_type_prefix_names[itp_vmt_tstringmesssagetable]) +
          std::to_string(count),
      0, 4, static_cast<int8_t>(target_info.alignment.record_align_min));
  builder->emit_ordinal(count, longint_def);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    builder->open_named_aggregate(entry_def);
    builder->emit_item(tai_const::create_symbol_address(nodes[i]->name_label),
                       tpointerdef::get_shared(name_defs[i]));
    emit_code_address(*builder, nodes[i]->routine->assembler_name(), nodes[i]->routine);
    builder->close_named_aggregate(entry_def);
  }
  trecorddef* record = builder->close_record_on_the_fly();
  // Frees the nodes together with the name_label pointers held in them, so this must stay after
  // the loop that emits the entries.
  free_message_tree();
  return finish_const_block(*builder, record, 4);
}

// --- Published methods and fields

TAsmLabel* TVMTWriter::write_method_name_table() {
  // Pairs a method with the label of its name block, which is filled in by a second pass once the
  // list is complete.
  struct tpublished {
    tprocdef* routine;
    TAsmLabel* name_label;
  };
  std::vector<tpublished> methods;
  TSymList* symbols = class_def->member_table->sym_list;
  for (int32_t i = 0; i < symbols->count(); ++i) {
    tsym* sym = symbols->item_at(static_cast<uint64_t>(i));
    if (sym == nullptr || sym->kind != procsym) continue;
    const tprocdeflist& overloads = static_cast<tprocsym*>(sym)->overloads;
    for (int32_t j = 0; j < overloads.count(); ++j) {
      tprocdef* routine = overloads.item_at(j);
      // The proc_sym test takes a routine only under the symbol it belongs to, so an overload that
      // is also listed under another symbol is not entered there.
      if (routine != nullptr && routine->visibility == vis_published && routine->proc_sym == sym)
        methods.push_back({routine, nullptr});
    }
  }
  // Without published methods the table is still written, with a count of 0, if the class asks for
  // extended method information. Null makes the class table hold nil.
  if (methods.empty() && class_def->rtti_visibilities[ro_methods].empty()) return nullptr;
  const int8_t packing = table_packing();
  for (tpublished& method : methods) {
    std::unique_ptr<ttai_typedconstbuilder> name_builder = new_block_builder();
    tdef* name_def =
        name_builder->emit_shortstring_record(short_text(method.routine->proc_sym->real_name));
    method.name_label = finish_const_block(*name_builder, name_def, 1);
  }
  std::unique_ptr<ttai_typedconstbuilder> builder = new_block_builder();
  builder->open_record_on_the_fly("", packing, 4,
                                  static_cast<int8_t>(target_info.alignment.record_align_min));
  builder->emit_ordinal(static_cast<int64_t>(methods.size()), ulong_def);
  for (const tpublished& method : methods) {
    builder->emit_item(tai_const::create_symbol_address(method.name_label), void_pointer);
    // An abstract method keeps its name entry but gets a null code address, unlike its virtual
    // slot, which refers to the method's own symbol.
    if (method.routine->proc_options.contains(po_abstractmethod))
      builder->emit_item(tai_const::create_null_code_address(), code_address_type());
    else
      emit_code_address(*builder, method.routine->assembler_name(), method.routine);
  }
  // Extended information goes into the same open record, directly behind the entries, so it must
  // be written before the record is closed. With another kind of RTTI writer the table ends after
  // the entries.
  if (auto* writer = dynamic_cast<tcgrttiwriter*>(rtti_writer))
    writer->write_method_table(*builder, class_def, packing);
  trecorddef* record = builder->close_record_on_the_fly();
  return finish_const_block(*builder, record, 4);
}

TAsmLabel* TVMTWriter::write_field_table() {
  std::vector<tfieldvarsym*> fields;
  std::vector<tobjectdef*> classes;
  TSymList* symbols = class_def->member_table->sym_list;
  for (int32_t i = 0; i < symbols->count(); ++i) {
    tsym* sym = symbols->item_at(static_cast<uint64_t>(i));
    // Static fields are left out because an entry records an offset within the instance.
    if (sym == nullptr || sym->kind != fieldvarsym || sym->visibility != vis_published ||
        sym->sym_options.contains(sp_static))
      continue;
    auto* field = static_cast<tfieldvarsym*>(sym);
    // The entries identify a field's type by its place in a list of classes, so a published field
    // of another type cannot be expressed and must have been rejected earlier.
    if (!is_class_def(field->var_type)) report_internal_error(ie_published_field_not_class);
    auto* field_class = static_cast<tobjectdef*>(field->var_type);
    // Each class is kept once, in order of first appearance. That order fixes the numbers stored
    // in the field entries below.
    if (std::find(classes.begin(), classes.end(), field_class) == classes.end())
      classes.push_back(field_class);
    fields.push_back(field);
  }
  if (fields.empty() && class_def->rtti_visibilities[ro_fields].empty()) return nullptr;
  const int8_t packing = table_packing();

  TAsmLabel* class_list = nullptr;
  if (!classes.empty()) {
    std::unique_ptr<ttai_typedconstbuilder> list_builder = new_block_builder();
    list_builder->open_record_on_the_fly(
        "$zek_intern_classtable_" + std::to_string(classes.size() - 1), packing, 1, 1);
    list_builder->emit_ordinal(static_cast<int64_t>(classes.size()), word_def);
    for (tobjectdef* field_class : classes) {
      TAsmSymbol* cell =
          indirect_reference(field_class->vmt_label_name(), def_from_other_module(field_class));
      list_builder->emit_item(tai_const::create_symbol_address(cell), void_pointer);
    }
    trecorddef* record = list_builder->close_record_on_the_fly();
    class_list = finish_const_block(*list_builder, record, 4);
  }

  std::unique_ptr<ttai_typedconstbuilder> builder = new_block_builder();
  builder->open_record_on_the_fly("", packing, 1, 1);
  builder->emit_ordinal(static_cast<int64_t>(fields.size()), word_def);
  // Nil when there are no published fields and the table exists only for the extended information.
  emit_label_address(*builder, class_list);
  for (tfieldvarsym* field : fields) {
    const std::string name = short_text(field->real_name);
    // An entry contains the name itself, so its size depends on the name's length, and that length
    // goes into the record's name: the field Button1 gives one ending in 7.
    builder->open_record_on_the_fly("$zek_intern_fieldinfo_" + std::to_string(name.size()),
                                    packing, 1, 1);
    builder->emit_ordinal(field->field_offset, ptr_uint_def);
    const auto found = std::find(classes.begin(), classes.end(),
                                 static_cast<tobjectdef*>(field->var_type));
    // Cannot fail while both loops use the same fields, since the first loop added the class of
    // each field it kept.
    if (found == classes.end()) report_internal_error(ie_published_field_class_missing);
    // The number counts from 1: with the classes TButton and TLabel in that order, a TLabel field
    // stores 2.
    builder->emit_ordinal(found - classes.begin() + 1, word_def);
    builder->emit_shortstring_record(name);
    builder->close_record_on_the_fly();
  }
  if (auto* writer = dynamic_cast<tcgrttiwriter*>(rtti_writer))
    writer->write_extended_field_table(*builder, class_def, packing);
  trecorddef* record = builder->close_record_on_the_fly();
  return finish_const_block(*builder, record, 4);
}

// --- Interfaces

TAsmLabel* TVMTWriter::write_interface_table() {
  const std::size_t count =
      class_def->implemented_interfaces ? class_def->implemented_interfaces->size() : 0;
  // Starts with null for each entry, which the second pass reads as "no table yet".
  interface_table_labels.assign(count, nullptr);
  // Entries that own their method table come first, because an entry may share the table of a
  // later one. If entry 0 shares with entry 2, this pass leaves label 0 null and the next one
  // copies label 2 into it.
  for (std::size_t i = 0; i < count; ++i) {
    TImplementedInterface& entry = *(*class_def->implemented_interfaces)[i];
    if (entry.shared_table_entry == nullptr || entry.shared_table_entry == &entry)
      interface_table_labels[i] = write_interface_method_table(entry);
  }
  for (std::size_t i = 0; i < count; ++i) {
    TImplementedInterface& entry = *(*class_def->implemented_interfaces)[i];
    if (interface_table_labels[i] != nullptr) continue;
    for (std::size_t k = 0; k < count; ++k)
      if ((*class_def->implemented_interfaces)[k].get() == entry.shared_table_entry)
        interface_table_labels[i] = interface_table_labels[k];
    // An owner outside the list (never made by the builder): a table of
    // this entry's own.
    if (interface_table_labels[i] == nullptr)
      interface_table_labels[i] = write_interface_method_table(entry);
  }

  std::unique_ptr<ttai_typedconstbuilder> builder = new_block_builder();
  builder->open_record_on_the_fly("", 0, 1, 1);
  // The number of entries comes first, in pointer size.
  builder->emit_ordinal(static_cast<int64_t>(count), ptr_uint_def);
  for (std::size_t i = 0; i < count; ++i)
    write_interface_entry(*builder, *(*class_def->implemented_interfaces)[i],
                          static_cast<int32_t>(i));
  trecorddef* record = builder->close_record_on_the_fly();
  return finish_const_block(*builder, record, record->natural_alignment());
}

void TVMTWriter::write_interface_entry(ttai_typedconstbuilder& builder,
                                       TImplementedInterface& entry, int32_t index) {
  tdef* entry_def = system_type("TINTERFACEENTRY");
  // GUID names and the COM test use the interface behind any unique copy, since no GUID data is
  // written for the copy itself.
  tobjectdef* interface = real_interface(entry.interface_def);
  const bool other_unit = def_from_other_module(interface);
  const bool com = interface->object_kind == odt_interfacecom;
  builder.open_named_aggregate(entry_def);

  // Fields are chosen by name here, unlike in the class table. IOFFSET and IOFFSETASCODEPTR are
  // alternatives, and the entry kind decides which of them is written.
  builder.select_next_field(system_record_field(entry_def, "IIDREF"));
  // A CORBA interface gets nil here and is identified by its GUID text alone, which is referred to
  // further down for both kinds.
  if (com)
    builder.emit_item(tai_const::create_symbol_address(indirect_reference(iid_name(interface), other_unit)),
                      tpointerdef::get_shared(tguid_def));
  else
    emit_nil(builder);

  builder.select_next_field(system_record_field(entry_def, "VTABLE"));
  emit_label_address(builder, interface_table_labels[static_cast<std::size_t>(index)]);

  // A sharing entry takes its kind and getter from the owner of the method table, while the GUID
  // references and a plain field offset remain its own.
  const TImplementedInterface& used =
      entry.shared_table_entry != nullptr ? *entry.shared_table_entry : entry;
  // Found only when the interface is delegated to a property whose read access is a routine. It
  // stays null otherwise, and the getter cases below then write 0 or a null code address.
  tprocdef* getter = nullptr;
  if (auto* property = dynamic_cast<tpropertysym*>(used.getter_sym)) {
    tpropaccesslist* read = nullptr;
    if (property->find_access_list(palt_read, read) && read != nullptr)
      getter = dynamic_cast<tprocdef*>(read->routine_def);
  }
  // The kind determines what the field holds: for a virtual getter the offset of its slot in the
  // class table, so that an override in a descendant takes effect; for a static getter its code
  // address; otherwise the offset of the interface in the instance.
  switch (used.entry_kind) {
    case etVirtualMethodResult:
    case etVirtualMethodClass:
      builder.select_next_field(system_record_field(entry_def, "IOFFSET"));
      builder.emit_ordinal(
          getter != nullptr ? class_def->vmt_slot_offset(getter->ext_number) : 0, ptr_uint_def);
      break;
    case etStaticMethodResult:
    case etStaticMethodClass:
      builder.select_next_field(system_record_field(entry_def, "IOFFSETASCODEPTR"));
      if (getter != nullptr)
        emit_code_address(builder, getter->assembler_name(), getter);
      else
        builder.emit_item(tai_const::create_null_code_address(), code_address_type());
      break;
    default:
      builder.select_next_field(system_record_field(entry_def, "IOFFSET"));
      builder.emit_ordinal(static_cast<uint32_t>(entry.instance_offset_of()), ptr_uint_def);
      break;
  }

  builder.select_next_field(system_record_field(entry_def, "IIDSTRREF"));
  // The pointer's array type has one element more than the text for the length byte: a
  // 38-character GUID text gives 39. short_text is applied here as in write_interface_ids, so the
  // length agrees with the string written there.
  const std::string text = interface->interface_guid_text ? *interface->interface_guid_text : "";
  builder.emit_item(
      tai_const::create_symbol_address(indirect_reference(iidstr_name(interface), other_unit)),
      tpointerdef::get_shared(
          tarraydef::get_shared_plain(ansichar_def, static_cast<int32_t>(short_text(text).size()) + 1)));

  tfieldvarsym* kind_field = system_record_field(entry_def, "ITYPE");
  builder.select_next_field(kind_field);
  // Emitted with the type that the system record declares for the field, so its size follows that
  // declaration.
  builder.emit_ordinal(used.entry_kind, kind_field->var_type);
  builder.close_named_aggregate(entry_def);
}

TAsmLabel* TVMTWriter::write_interface_method_table(TImplementedInterface& entry) {
  std::unique_ptr<ttai_typedconstbuilder> builder = new_block_builder();
  builder->open_record_on_the_fly("", 0, 1, 1);
  const std::vector<tprocdef*>* routines = entry.implementing_routines.get();
  // An interface without routines still gets a block with a single nil, so there is a label for
  // VTABLE to point to.
  if (routines == nullptr || routines->empty()) {
    emit_nil(*builder);
  } else {
    for (std::size_t j = 0; j < routines->size(); ++j) {
      tprocdef* routine = (*routines)[j];
      // Each slot names the wrapper, not the routine itself, but carries the routine's type. The
      // index j goes into the name and must match the one used by create_interface_wrappers.
      emit_code_address(
          *builder,
          interface_wrapper_name(class_def, entry, static_cast<int32_t>(j), routine), routine);
    }
  }
  trecorddef* record = builder->close_record_on_the_fly();
  return finish_const_block(*builder, record, 4);
}

std::string TVMTWriter::interface_wrapper_name(tobjectdef* klass,
                                               const TImplementedInterface& entry, int32_t index,
                                               tprocdef* routine) {
  // The result must depend on nothing but the arguments, as the table and the wrapper are made by
  // separate writers and meet only through this name.
  tobjectdef* interface = real_interface(entry.interface_def);
  std::string text = klass->struct_name + "_$_" +
                     build_assembler_name("", interface->owner, "") + "_$$_" +
                     interface->struct_name + "_$_" + std::to_string(index) + "_$_" +
                     routine->assembler_name();
  // A text of 60 characters keeps its first 50 and has the last 10 hashed. In long names the slot
  // index and routine name tend to fall in the hashed tail, so it is the hash that keeps wrappers
  // of one class and interface apart.
  if (text.size() > wrapper_name_kept) {
    const uint64_t hash =
        fnv1a64_update(fnv1a64_initial(), text.data() + wrapper_name_kept,
                       static_cast<int32_t>(text.size() - wrapper_name_kept));
    text = text.substr(0, wrapper_name_kept) + "$H" + hash_to_name_chars(hash);
  }
  return build_assembler_name("WRPR", klass->owner, text);
}

void TVMTWriter::create_interface_wrappers(TAsmList*) {
  if (!class_def->implemented_interfaces || current_module == nullptr) return;
  // Wrappers are declared in the implementation table, or in the interface table of a module that
  // has none.
  TSymtable* table = current_module->local_symtable != nullptr ? current_module->local_symtable
                                                               : current_module->global_symtable;
  if (table == nullptr) return;
  for (const auto& owned : *class_def->implemented_interfaces) {
    TImplementedInterface& entry = *owned;
    // A sharing entry points to its owner's method table, whose wrappers are made when the owner's
    // entry is reached.
    if (entry.shared_table_entry != nullptr && entry.shared_table_entry != &entry) continue;
    if (!entry.implementing_routines || entry.implementing_routines->empty()) continue;
    for (std::size_t j = 0; j < entry.implementing_routines->size(); ++j) {
      tprocdef* routine = (*entry.implementing_routines)[j];
      const std::string name =
          interface_wrapper_name(class_def, entry, static_cast<int32_t>(j), routine);
      // Tables written twice keep their first wrappers.
      if (table->find_symbol(TSymtable::make_key(name)) != nullptr) continue;
      // The wrapper counts as a use of the virtual slot, noted on the class that declares the
      // routine. Helper types are excluded.
      if (routine->proc_options.contains(po_virtualmethod) && routine->owning_struct != nullptr &&
          !is_helper_def(routine->owning_struct))
        if (auto* owner = dynamic_cast<tobjectdef*>(routine->owning_struct))
          owner->note_vmt_entry_use(routine->ext_number);
      // A caller enters the wrapper with an interface pointer, and the offset leads from there
      // back to the instance: with an offset of 16, the instance starts 16 bytes before it. The
      // record is handed to create_vmt_entry_wrapper and not deleted here.
      auto* data = new tinterfacewrapperdata{routine, entry.instance_offset_of()};
      tprocdef* wrapper = create_vmt_entry_wrapper(routine, name, name, table, class_def,
                                                   tsk_interface_wrapper, data);
      wrapper->impl_options.include(pio_thunk);
    }
  }
}

void TVMTWriter::write_interface_ids(TAsmList* list) {
  if (list == nullptr) return;
  const ttcasmlistoptions options{tcalo_make_dead_strippable, tcalo_data_force_indirect};
  // An interface without a GUID gets only the text below. That one is written in any case, as
  // interface entries refer to it without a test.
  if (class_def->interface_guid) {
    std::unique_ptr<ttai_typedconstbuilder> builder = new_builder(options);
    builder->emit_guid_record(*class_def->interface_guid);
    const std::string name = iid_name(class_def);
    // The non-indirect symbol is declared here because interface entries reach the data through
    // the indirect cell, which the builder's tcalo_data_force_indirect option goes with.
    TAsmSymbol* symbol = current_asm_data->declare_symbol(name, AB_GLOBAL, AT_DATA_NOINDIRECT, tguid_def);
    list->append_list(*builder->finished_list(symbol, tguid_def, sec_rodata, name, 4));
    if (current_module != nullptr) current_module->declare_defined_asm_symbol_of(*symbol);
  }
  // A second builder, since each one is finished into a single list under a single symbol.
  std::unique_ptr<ttai_typedconstbuilder> builder = new_builder(options);
  // A missing text becomes an empty string, so the symbol exists even then.
  const std::string text = class_def->interface_guid_text ? *class_def->interface_guid_text : "";
  tdef* text_def = builder->emit_shortstring_record(short_text(text));
  const std::string name = iidstr_name(class_def);
  TAsmSymbol* symbol = current_asm_data->declare_symbol(name, AB_GLOBAL, AT_DATA_NOINDIRECT, text_def);
  list->append_list(*builder->finished_list(symbol, text_def, sec_rodata, name, 4));
  if (current_module != nullptr) current_module->declare_defined_asm_symbol_of(*symbol);
}
