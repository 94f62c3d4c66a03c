// End-of-scope checks: what can only be said once a routine body, a unit's
// implementation or a program is complete.  Forward declarations never
// resolved, labels never defined, symbols never used or only assigned,
// private members never used, and block types the Objective-C runtime
// cannot describe.

#include <string>

#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "symbols/defutil.h"
#include "symbols/symbase.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_record.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tables/objcenc.h"

const char* const symbol_kind_names[tsymtyp_count] = {
    "abstractsym",     // abstractsym
    "globalvar",       // staticvarsym
    "localvar",        // localvarsym
    "paravar",         // paravarsym
    "fieldvar",        // fieldvarsym
    "type",            // typesym
    "proc",            // procsym
    "unit",            // unitsym
    "const",           // constsym
    "enum",            // enumsym
    "errorsym",        // errorsym
    "system sym",      // syssym
    "label",           // labelsym
    "absolutevar",     // absolutevarsym
    "property",        // propertysym
    "macrosym",        // macrosym
    "namespace",       // namespacesym
    "undefinedsym",    // undefinedsym
    "programparasym",  // programparasym
};

namespace {

bool is_variable_symbol(tsymtyp kind) {
  return kind == staticvarsym || kind == localvarsym || kind == paravarsym ||
         kind == fieldvarsym;
}

bool is_member_table(const TSymtable* table) {
  return table->symtable_type == ObjectSymtable || table->symtable_type == recordsymtable;
}

// Tables whose symbols are checked: unit implementations and programs,
// records and objects, routine locals and parameters.
bool is_checked_table(const TSymtable* table) {
  switch (table->symtable_type) {
    case staticsymtable:
    case ObjectSymtable:
    case recordsymtable:
    case localsymtable:
    case parasymtable:
      return true;
    default:
      return false;
  }
}

// The name of a record or object type in the notes about its members.
std::string member_type_name(const TSymtable* table) {
  const tdef* type = table->def_owner;
  if (type == nullptr) return std::string();
  if (type->type_symbol != nullptr) return type->type_symbol->display_name();
  return type->display_name();
}

// The record or object type that a type symbol declares (its own type
// symbol); nil for other type symbols.
tdef* declared_struct_type(const tsym* sym) {
  if (sym->kind != typesym) return nullptr;
  tdef* type = sym->symbol_type();
  if (type == nullptr || (type->kind != recorddef && type->kind != objectdef) ||
      type->type_symbol != sym)
    return nullptr;
  return type;
}

// The first type in the definition the Objective-C runtime cannot encode;
// nil when it can encode all.
const tdef* first_objc_unencodable_type(const tdef* def) {
  // The encoder does not change the types it looks at; it takes them
  // without const as the encoding builders do.
  tdef* failing = nullptr;
  if (objc_def_is_encodable(const_cast<tdef*>(def), failing)) return nullptr;
  return failing != nullptr ? failing : def;
}

// Whether the module of the table is a unit (not a program or library).
bool table_of_unit(const TSymtable* table) {
  const tmodule* module = module_by_id(table->module_id);
  if (module == nullptr) module = current_module;
  return module != nullptr && module->is_unit;
}

void check_unused_variable(tsym* sym, const TSymtable* owner) {
  const tabstractvarsym* variable = sym->as_abstractvarsym();
  if (variable == nullptr) return;
  const tvaroptions& options = variable->var_options;
  const bool is_funcret = options.contains(vo_is_funcret);
  // Hidden parameters are the compiler's, except the function result.
  if (options.contains(vo_is_hidden_para) && !is_funcret) return;
  // Generics and abstract methods have no body that could use them.
  const tdef* routine = owner->def_owner;
  const bool routine_table =
      owner->symtable_type == localsymtable || owner->symtable_type == parasymtable;
  const tabstractprocdef* signature = nullptr;
  if (routine_table && routine != nullptr) {
    if (routine->def_options.contains(df_generic)) return;
    signature = routine->as_abstractprocdef();
    if (signature != nullptr && signature->proc_options.contains(po_abstractmethod)) return;
  }

  const tfileposinfo& pos = sym->file_pos;
  const bool is_parameter = sym->kind == paravarsym;
  const bool is_field = is_member_table(owner);

  if (sym->use_count == 0) {
    if (is_funcret) {
      // Data-flow analysis reports an unset result itself.
      const bool is_constructor =
          signature != nullptr && signature->proc_type == potype_constructor;
      const bool is_noreturn =
          signature != nullptr && signature->proc_options.contains(po_noreturn);
      // Nor is a result that no path can return.
      const bool never_returns = current_procinfo != nullptr &&
                                 current_procinfo->procdef == signature &&
                                 current_procinfo->body_never_returns;
      if ((owner->symtable_type == localsymtable && is_constructor) || is_noreturn ||
          never_returns || active_settings.optimizer_switch_set.contains(cs_opt_nodedfa))
        return;
      emit_message_at(pos, msg_sym_function_result_does_not_seem_to);
    } else if (is_parameter) {
      emit_message_at_1arg(pos, msg_sym_parameter_not_used, sym->display_name());
    } else if (is_field) {
      emit_message_at_2args(pos, msg_sym_private_field_is_never_used, member_type_name(owner),
                            sym->display_name());
    } else {
      emit_message_at_1arg(pos, msg_sym_local_variable_not_used, sym->display_name());
    }
    return;
  }

  const bool is_external = options.contains(vo_is_external);
  const bool is_public = options.contains(vo_is_public);
  const tvarstate state = variable->var_state;
  if (state == vs_initialised || state == vs_written) {
    // Assigned, never read.
    if (is_parameter) {
      const tvarspez kind = variable->var_kind;
      if ((kind == vs_value || kind == vs_const || kind == vs_final) && !is_funcret)
        emit_message_at_1arg(pos, msg_sym_value_parameter_is_assigned_but_never,
                             sym->display_name());
    } else if (is_field) {
      emit_message_at_2args(pos, msg_sym_private_field_is_assigned_but_never,
                            member_type_name(owner), sym->display_name());
    } else if (!is_external && !is_public && !is_funcret) {
      emit_message_at_1arg(pos, msg_sym_local_variable_is_assigned_but_never,
                           sym->display_name());
    }
  } else if (state == vs_read_not_warned) {
    if (!is_external && !is_public)
      emit_message_at_1arg(pos, msg_sym_variable_read_but_nowhere_assigned, sym->display_name());
  }
}

// A symbol that only stands for the generics declared under its plain
// name: each of those has its own symbol, which is checked instead.
bool is_pure_generic_placeholder(const tsym* sym) {
  if (!sym->sym_options.contains(sp_generic_dummy)) return false;
  if (sym->kind == procsym) return static_cast<const tprocsym*>(sym)->overloads.count() == 0;
  if (sym->kind == typesym) {
    // Outside Delphi mode the base name takes the generic's own type.
    const tdef* type = sym->symbol_type();
    return type == nullptr || type->kind == undefineddef ||
           (type->def_options.contains(df_generic) && type->type_symbol != sym);
  }
  return false;
}

void check_unused_other(tsym* sym, const TSymtable* owner) {
  if (sym->use_count != 0 || is_pure_generic_placeholder(sym)) return;
  const tfileposinfo& pos = sym->file_pos;

  if (is_member_table(owner)) {
    int32_t number;
    switch (sym->kind) {
      case typesym:
        number = msg_sym_private_type_never_used;
        break;
      case constsym:
        number = msg_sym_private_const_never_used;
        break;
      case propertysym:
        number = msg_sym_private_property_never_used;
        break;
      default:
        number = msg_sym_private_method_never_used;
        break;
    }
    emit_message_at_2args(pos, number, member_type_name(owner), sym->display_name());
    return;
  }

  switch (sym->kind) {
    case unitsym:
    case enumsym:
    case namespacesym:
      return;
    case typesym: {
      // The type symbols of specialisations are the compiler's.
      const tdef* type = sym->symbol_type();
      if (type != nullptr && type->def_options.contains(df_specialization) &&
          sym->real_name.find('$') != std::string::npos)
        return;
      break;
    }
    case procsym:
      // Nested routines are reported by their own bodies; a unit's
      // implementation routines may be called through its interface.
      if (owner->symtable_type == localsymtable || owner->symtable_type == parasymtable) return;
      if (owner->symtable_type == staticsymtable && table_of_unit(owner)) return;
      break;
    case absolutevarsym: {
      const tabstractvarsym* variable = sym->as_abstractvarsym();
      if (variable != nullptr && (variable->var_options.contains(vo_is_funcret) ||
                                  variable->var_options.contains(vo_is_msgsel)))
        return;
      break;
    }
    default:
      break;
  }
  emit_message_at_2args(pos, msg_sym_local_is_not_used, symbol_kind_names[sym->kind],
                        sym->display_name());
}

}  // namespace

void check_unused_symbol(tsym* sym) {
  // After an error the uses are not reliable: nothing is said.
  if (counted_errors() != 0 || sym->sym_options.contains(sp_internal)) return;
  const TSymtable* owner = sym->owner;
  if (owner == nullptr || !is_checked_table(owner)) return;
  if (is_variable_symbol(sym->kind))
    check_unused_variable(sym, owner);
  else
    check_unused_other(sym, owner);
}

// ---------------------------------------------------------------------------
// The checks of a table

void tstoredsymtable::report_unresolved_forwards() {
  for (int32_t i = 0; i < sym_list->count(); ++i) {
    tsym* sym = sym_list->item_at(static_cast<uint64_t>(i));
    if (sym == nullptr) continue;
    if (sym->kind == procsym) {
      if (auto* routines = dynamic_cast<tprocsym*>(sym)) {
        routines->check_unresolved_forwards();
        continue;
      }
    }
    if (auto* type = dynamic_cast<tabstractrecorddef*>(declared_struct_type(sym)))
      type->check_unresolved_methods();
  }
  for (int32_t i = 0; i < def_list->count(); ++i) {
    const tdef* def = def_list->item_at(i);
    if (def == nullptr || !def_is_block_type(def)) continue;
    const tdef* unencodable = first_objc_unencodable_type(def);
    if (unencodable == nullptr) continue;
    if (def->type_symbol != nullptr)
      emit_message_at_1arg(def->type_symbol->file_pos, msg_type_the_type_is_not_supported_for,
                           unencodable->qualified_type_name());
    else
      emit_message_1arg(msg_type_the_type_is_not_supported_for, def->qualified_type_name());
  }
}

void tstoredsymtable::report_undefined_labels() {
  for (int32_t i = 0; i < sym_list->count(); ++i) {
    const tsym* sym = sym_list->item_at(static_cast<uint64_t>(i));
    if (sym == nullptr || sym->kind != labelsym) continue;
    const auto* label = dynamic_cast<const tlabelsym*>(sym);
    if (label == nullptr) continue;
    const bool used = label->is_used;
    const bool defined = label->is_defined;
    if (defined) continue;
    // 5014 "Label not defined" (warning), 5015 when it is also used (error).
    emit_message_at_1arg(sym->file_pos, msg_sym_label_not_defined + (used ? 1 : 0),
                         sym->display_name());
  }
}

void tstoredsymtable::report_unused_symbols() {
  for (int32_t i = 0; i < sym_list->count(); ++i)
    if (tsym* sym = sym_list->item_at(static_cast<uint64_t>(i))) check_unused_symbol(sym);
}

void tstoredsymtable::report_unused_private_members() {
  for (int32_t i = 0; i < sym_list->count(); ++i) {
    const tsym* sym = sym_list->item_at(static_cast<uint64_t>(i));
    if (sym == nullptr) continue;
    const tdef* type = declared_struct_type(sym);
    if (type == nullptr) continue;
    const TSymtable* members = type->own_symtable(gs_record);
    if (members == nullptr) continue;
    // Only the type's own members; nested types are not visited.
    for (int32_t j = 0; j < members->sym_list->count(); ++j) {
      tsym* member = members->sym_list->item_at(static_cast<uint64_t>(j));
      if (member != nullptr &&
          (member->visibility == vis_strictprivate || member->visibility == vis_private))
        check_unused_symbol(member);
    }
  }
}
