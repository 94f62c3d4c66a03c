// Declarations the parser makes on its own: the hidden global behind a
// static field, the redirect of a routine made external after its first
// declaration, the functions that construct the custom attributes, the
// assembler symbols of a routine's alias names, the result
// statement of a package's main routine, and the frame records of nested
// routines (never made on these targets).

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "asmlists/aasmdata.h"
#include "base/ccrc.h"
#include "base/csaved.h"
#include "base/cutils.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "nodes/nbas.h"
#include "nodes/nld.h"
#include "nodes/npass.h"
#include "parser/pdecl.h"
#include "parser/pdecsub.h"
#include "parser/psub.h"
#include "parser/psynth.h"
#include "symbols/symattr.h"
#include "symbols/symdef.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symlookup.h"
#include "symbols/symppu.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

// Internal errors of the compiler-made declarations.
constexpr int32_t ie_static_field_without_owner = 2026123571;
constexpr int32_t ie_alias_symbols_without_asm_data = 2026123572;
constexpr int32_t ie_redirect_without_module = 2026123573;
constexpr int32_t ie_attribute_functions_without_base = 2019071003;
// A compiler-made nested routine with no unit or routine table on the
// symbol-table stack to put it in.
constexpr int32_t ie_internal_routine_without_table = 2026123240;
constexpr int32_t ie_attribute_functions_without_module = 2026123700;

const char redirect_prefix[] = "__ZEK_IMPL_EXTERNAL_REDIRECT_";

}  // namespace

// ---------------------------------------------------------------------------
// Static fields

tstaticvarsym* turn_field_into_static_variable(tabstractrecordsymtable* table,
                                               tfieldvarsym* field) {
  tdef* owner_def = table->def_owner;
  if (owner_def == nullptr) report_internal_error(ie_static_field_without_owner);
  field->sym_options.include(sp_static);
  // The lower-case path of the enclosing structures and the field's key:
  // the name under which a load of the field finds its storage.
  const std::string name = lower_string(nested_struct_path_name(table, "_")) + "_" + field->name();

  auto* storage = static_cast<tstaticvarsym*>(
      cstaticvarsym->create(ctor_sym_create_for_field{}, name, field));
  storage->sym_options.include(sp_internal);
  // In a generic the storage stays with the structure, which every
  // specialisation copies; otherwise it is a variable of the unit, routine
  // or program that holds the structure.
  TSymtable* home = owner_def->def_options.contains(df_generic)
                        ? static_cast<TSymtable*>(table)
                        : owner_def->enclosing_symtable(false);
  if (home == nullptr) {
    delete storage;
    report_internal_error(ie_static_field_without_owner);
  }
  home->add_symbol(storage, true);

  auto path = std::make_unique<tpropaccesslist>();
  path->add_symbol_step(sl_load, storage);
  auto* alias = static_cast<tabsolutevarsym*>(cabsolutevarsym->create(
      ctor_sym_create_overlaying{}, "$" + name, field->var_type, std::move(path)));
  alias->absolute_kind = tovar;
  table->add_symbol(alias, true);
  return storage;
}

// ---------------------------------------------------------------------------
// External redirects

std::string external_redirect_routine_name(const std::string& external_name) {
  // Lower-case letters and digits stand for themselves; every other byte
  // (upper-case letters and "_" included) is "_" and two upper-case hex
  // digits.  "_" never stands alone, so the encoding is one to one, and it
  // stays so when the identifier is compared without case.
  static const char hex_digits[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(external_name.size() * 3);
  for (const char c : external_name) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')) {
      encoded += c;
    } else {
      encoded += '_';
      encoded += hex_digits[byte >> 4];
      encoded += hex_digits[byte & 0x0F];
    }
  }
  // Identifiers are told apart by their first characters only: a longer
  // name keeps its start and ends with "_Z" (never made by the encoding
  // above) and a hash of the whole external name.
  const std::size_t room =
      static_cast<std::size_t>(max_identifier_key_length) - (sizeof(redirect_prefix) - 1);
  if (encoded.size() > room) {
    const uint64_t hash = fnv1a64_update(fnv1a64_initial(), external_name.data(),
                                         static_cast<int32_t>(external_name.size()));
    char digits[17];
    std::snprintf(digits, sizeof(digits), "%016llX", static_cast<unsigned long long>(hash));
    encoded.resize(room - 18);
    encoded += "_Z";
    encoded += digits;
  }
  return redirect_prefix + encoded;
}

void create_external_redirect_routine(tprocdef* def, const std::string& external_name) {
  if (current_module == nullptr || current_module->local_symtable == nullptr)
    report_internal_error(ie_redirect_without_module);
  // The imported routine: R's signature without hidden parameters, with
  // R's import data (the copy takes the library and import names).
  auto* target = static_cast<tprocdef*>(def->copy_as_kind(procdef, pc_bareproc, "", true));
  add_hidden_result_parameter(target);
  for (tprocoption option : {po_external, po_has_importdll, po_has_importname}) {
    if (def->proc_options.contains(option))
      target->proc_options.include(option);
    else
      target->proc_options.exclude(option);
  }

  def->import_name.reset();
  def->import_dll.reset();
  def->import_number = 0;

  target->set_assembler_name(external_name);
  declare_synthetic_routine(target, external_redirect_routine_name(external_name),
                            current_module->local_symtable, nullptr);
  target->set_forward(false);

  // R gets a body that calls the import with R's own arguments.
  def->set_synthetic_data(target);
  def->synthetic_kind = tsk_callthrough;
  def->proc_options.exclude(po_external);
  def->proc_options.exclude(po_has_importdll);
  def->proc_options.exclude(po_has_importname);
  def->set_forward(true);
}

// ---------------------------------------------------------------------------
// Attribute constructor functions

void synthesize_attribute_constructor_calls(TZEObjectList* pending) {
  // After an error no routine is compiled, and a declaration dropped on
  // the way may have taken its attributes with it.
  if (pending == nullptr || pending->count() == 0 || counted_errors() != 0) return;
  // The base type was looked up when the first attribute was read.
  tdef* base = tcustomattribute_def;
  if (base == nullptr) report_internal_error(ie_attribute_functions_without_base);
  if (current_module == nullptr || current_module->local_symtable == nullptr)
    report_internal_error(ie_attribute_functions_without_module);
  TSymtable* table = current_module->local_symtable;

  for (int32_t i = 0; i < pending->count(); ++i) {
    auto* attribute = static_cast<trtti_attribute*>(pending->item_at(i));
    const std::string name = "$rttiattrconstr$" + std::to_string(i + 1);
    tprocsym* sym = cprocsym->create(ctor_sym_create{}, name);
    sym->register_with_module();
    sym->add_references(1);
    table->add_symbol(sym, true);

    tprocdef* def = cprocdef->create(ctor_def_create{}, 2, true);
    def->proc_sym = sym;
    sym->overloads.append(def);
    def->proc_type = potype_function;
    def->calling_convention = pocall_stdcall;
    def->proc_options.include(po_hascallingconvention);
    def->return_def = base;
    add_hidden_result_parameter(def);
    def->rebuild_param_list();
    def->set_forward(false);
    def->alias_names.prepend_string(def->assembler_name());
    check_and_complete_routine_heading(def, thccflags{hcc_check, hcc_insert_hidden_paras});

    // The body: Result := <a copy of the constructor call>.  A loaded
    // attribute has no call (it is never stored); such an entry only
    // comes from a unit read back, whose functions were made with it.
    std::unique_ptr<tcgprocinfo> info(cprocinfo->create(ctor_procinfo_create{}, nullptr));
    info->procdef = def;
    info->flags.include(pi_do_call);
    info->entry_position = current_source_position;
    add_result_variable(def);
    if (attribute->constructor_call != nullptr && def->result_sym != nullptr) {
      tstatementnode* last = nullptr;
      tblocknode* block = create_internal_block(last);
      append_statement(last, tassignmentnode_impl->create(
                                 ctor_node_create{},
                                 tloadnode_impl->create(ctor_node_create{}, def->result_sym,
                                                        def->local_symtable),
                                 attribute->constructor_call->copy_tree()));
      info->code = block;
      {
        tsaved<tprocinfo*> saved_info(current_procinfo);
        current_procinfo = info.get();
        info->push_routine_scopes();
        struct tpop_guard {
          tcgprocinfo* info;
          ~tpop_guard() noexcept {
            run_cleanup([this] { info->pop_routine_scopes(); });
          }
        } pop_guard{info.get()};
        run_type_check(info->code);
      }
      info->compile_routine_body();
    }
    info->free_code();
    attribute->constructor_routine = def;
  }
}

// ---------------------------------------------------------------------------
// Alias names, package result, frame records

void define_routine_alias_symbols(tprocdef* def) {
  if (def->alias_names.first == nullptr) return;
  if (current_asm_data == nullptr) report_internal_error(ie_alias_symbols_without_asm_data);
  const bool global = def->needs_global_symbol();
  for (auto* item = def->alias_names.first; item != nullptr; item = item->next)
    current_asm_data->declare_routine_symbol(def, static_cast<TCmdStrListItem*>(item)->str,
                                             global);
}

tnode* main_result_zero_statement(tprocdef*) {
  return tnothingnode_impl->create(ctor_node_create{});
}

void alias_locals_into_frame_record(tprocdef*) {}
void finish_frame_record_layout(tprocdef*) {}

// ---------------------------------------------------------------------------
// Compiler-made nested routines

tprocdef* create_internal_nested_routine(const std::string& name_prefix, tdef* owner,
                                         tproctypeoption routine_kind, tdef* result_type) {
  TSymtable* table = nullptr;
  for (psymtablestackitem item = symtable_stack != nullptr ? symtable_stack->top_item : nullptr;
       item != nullptr; item = item->next) {
    const TSymtabletype type = item->symtable->symtable_type;
    if (type == globalsymtable || type == staticsymtable || type == localsymtable) {
      table = item->symtable;
      break;
    }
  }
  if (table == nullptr) report_internal_error(ie_internal_routine_without_table);
  tprocdef* def = nullptr;
  {
    // The definition is made outside every scope and entered into the
    // table found.
    tsaved<TSymtablestack*> saved_stack(symtable_stack, nullptr);
    const int32_t level = std::max<int32_t>(table->symtable_level, 2) + 1;
    def = cprocdef->create(ctor_def_create{}, static_cast<uint8_t>(level), true);
  }
  def->return_def = result_type;
  if (table->symtable_type == localsymtable && table->def_owner != nullptr) {
    for (tdefoption option : {df_generic, df_specialization})
      if (table->def_owner->def_options.contains(option)) def->def_options.include(option);
  }
  table->add_def(def);

  def->owning_struct = static_cast<tabstractrecorddef*>(owner);
  def->proc_options.exclude(po_delphi_nested_cc);
  def->proc_type = routine_kind;
  def->calling_convention = pocall_stdcall;
  def->proc_options.include(po_hascallingconvention);
  check_and_complete_routine_heading(def, thccflags{hcc_check, hcc_insert_hidden_paras});

  tprocsym* sym = cprocsym->create(ctor_sym_create{}, name_prefix + def->id_as_hex_text());
  table->add_symbol(sym, true);
  def->proc_sym = sym;
  sym->overloads.append(def);
  match_previous_declaration(def);
  def->set_forward(false);
  def->alias_names.prepend_string(def->assembler_name());
  return def;
}
