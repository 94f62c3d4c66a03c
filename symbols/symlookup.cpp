// Name lookup over the scope stack: the stack search and the
// type search, the lookups by unit and in the system unit, the operator
// searches, the recording of uses, the messages about types and the small
// predicates.  Member lookup and visibility are in symlookup_members.cpp,
// the macros in predefmacros.cpp.

#include "symbols/symlookup.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/cutils.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "scanner/scanner.h"
#include "symbols/symdef.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"
#include "symbols/symglobals.h"
#include "symbols/symvar.h"

// ---------------------------------------------------------------------------
// Tables

const char* const overloaded_operator_names[overloaded_operator_count] = {
    "error",             // NOTOKEN
    "plus",              // _PLUS
    "minus",             // _MINUS
    "star",              // _STAR
    "slash",             // _SLASH
    "equal",             // _EQ
    "greater",           // _GT
    "lower",             // _LT
    "greater_or_equal",  // _GTE
    "lower_or_equal",    // _LTE
    "not_equal",         // _NE
    "sym_diff",          // _SYMDIF
    "starstar",          // _STARSTAR
    "as",                // _OP_AS
    "in",                // _OP_IN
    "is",                // _OP_IS
    "or",                // _OP_OR
    "and",               // _OP_AND
    "div",               // _OP_DIV
    "mod",               // _OP_MOD
    "not",               // _OP_NOT
    "shl",               // _OP_SHL
    "shr",               // _OP_SHR
    "xor",               // _OP_XOR
    "assign",            // _ASSIGNMENT
    "explicit",          // _OP_EXPLICIT
    "enumerator",        // _OP_ENUMERATOR
    "initialize",        // _OP_INITIALIZE
    "finalize",          // _OP_FINALIZE
    "addref",            // _OP_ADDREF
    "copy",              // _OP_COPY
    "inc",               // _OP_INC
    "dec",               // _OP_DEC
};

// Indexed by the operator's enum value, so the entries must stay in the order of
// tmanagementoperator. The NOTOKEN of mop_none lies outside the range that
// record_management_operator accepts and ends there in an internal error.
const ttoken management_operator_tokens[tmanagementoperator_count] = {
    NOTOKEN,         // mop_none
    _OP_INITIALIZE,  // mop_initialize
    _OP_FINALIZE,    // mop_finalize
    _OP_ADDREF,      // mop_addref
    _OP_COPY,        // mop_copy
};

// Indexed by the option's enum value in first_routine_option_name. A name left out of the middle
// shifts all later ones and leaves a null pointer at the end, and the compiler accepts that
// silently, so change this list together with tprocoption.
const char* const routine_option_names[tprocoption_count] = {
    "po_none",
    "\"CLASS\"",
    "\"VIRTUAL\"",
    "\"ABSTRACT\"",
    "\"FINAL\"",
    "\"STATIC\"",
    "\"OVERRIDE\"",
    "method pointers",
    "\"INTERRUPT\"",
    "po_iocheck",
    "\"ASSEMBLER\"",
    "\"MESSAGE\"",  // po_msgstr
    "\"MESSAGE\"",  // po_msgint
    "\"EXPORT\"",
    "\"EXTERNAL\"",
    "\"OVERLOAD\"",
    "variable argument lists",
    "po_internconst",
    "po_addressonly",
    "\"PUBLIC\"",
    "po_hascallingconvention",
    "\"REINTRODUCE\"",
    "po_explicitparaloc",
    "\"NOSTACKFRAME\"",
    "po_has_mangledname",
    "po_has_public_name",
    "\"FORWARD\"",
    "global routines",
    "\"SYSCALL\"",  // po_syscall
    "\"SYSCALL\"",  // po_syscall_legacy
    "\"SYSCALL\"",  // po_syscall_basenone
    "\"SYSCALL\"",  // po_syscall_basefirst
    "\"SYSCALL\"",  // po_syscall_baselast
    "\"SYSCALL\"",  // po_syscall_basereg
    "\"SYSCALL\"",  // po_syscall_has_libsym
    "\"SYSCALL\"",  // po_syscall_has_importnr
    "\"INLINE\"",
    "\"COMPILERPROC\"",
    "po_has_importdll",
    "po_has_importname",
    "po_kylixlocal",
    "\"DISPID\"",
    "po_weakexternal",
    "po_objc",
    "po_enumerator_movenext",
    "po_optional",
    "po_delphi_nested_cc",
    "RTL procedures",
    "non-virtual Java methods",
    "po_ignore_for_overload_resolution",
    "po_auto_raised_visibility",
    "\"FAR\"",
    "po_hasnearfarcallmodel",
    "\"NORETURN\"",
    "po_is_function_ref",
    "C-style blocks",
    "po_is_auto_getter",
    "po_is_auto_setter",
    "po_noinline",
    "C-style array-of-const",
    "objc-related-result-type",
    "po_anonymous",
    "\"WASMFUNCREF\"",
    "\"SUSPENDING\"",
};

// ---------------------------------------------------------------------------
// Shared helpers

tdef* current_struct_as_def() { return current_struct_def; }
tdef* current_specialization_as_def() { return current_specialization_def; }

namespace {

constexpr std::size_t max_short_string_length = 255;

// Keeps the first 255 bytes: a text of 300 loses its last 45, and one of 255 is returned
// unchanged.
std::string cut_short(std::string s) {
  if (s.size() > max_short_string_length) s.resize(max_short_string_length);
  return s;
}

// The generic a specialisation was made from; nil when none.
const tdef* generic_of(const tdef* def) {
  // A definition that has no stored form cannot carry a generic, so it gives nil like an ordinary
  // stored definition without one.
  const tstoreddef* stored = def->as_stored_def();
  return stored != nullptr ? stored->generic_def : nullptr;
}

// The overloads of a routine symbol; empty for other symbols.
std::vector<tdef*> overloads_of(const tsym* sym) {
  // The result is a copy of the list in list order, so callers may take front() as the first
  // overload. The pointers still refer to the symbol's own definitions.
  std::vector<tdef*> result;
  if (sym->kind != procsym) return result;
  if (const auto* routines = dynamic_cast<const tprocsym*>(sym))
    for (int32_t i = 0; i < routines->overloads.count(); ++i)
      result.push_back(routines->overloads.item_at(i));
  return result;
}

// A short string type, with its maximum length.
bool shortstring_length(const tdef* def, int32_t& length) {
  // The length is written only when the answer is true; callers that read it afterwards set it to
  // 0 first.
  const auto* string_def = dynamic_cast<const tstringdef*>(def);
  if (string_def == nullptr || string_def->string_kind != st_shortstring) return false;
  length = string_def->max_length;
  return true;
}

// The table that owns the generic of a specialisation; nil when none.
const TSymtable* generic_owner_table(const tdef* def) {
  // Accepts nil, so the current specialisation can be passed without a test when none is under
  // way.
  const tdef* generic = def != nullptr ? generic_of(def) : nullptr;
  return generic != nullptr ? generic->owner : nullptr;
}

// Unit and namespace symbols are visible only from the module that uses
// the unit, or while a generic of that module is being specialised.
bool unit_symbol_acceptable(const TSymtable* table) {
  // The table is the scope in which the unit symbol was found. Outside the current module it
  // passes only if its module id equals that of the generic behind the type being specialised, or
  // behind the routine being compiled when that routine is itself a specialisation.
  if (table->belongs_to_current_module()) return true;
  if (const TSymtable* owner = generic_owner_table(current_specialization_as_def()))
    if (owner->module_id == table->module_id) return true;
  const tdef* routine = current_routine();
  if (routine != nullptr && routine->def_options.contains(df_specialization))
    if (const TSymtable* owner = generic_owner_table(routine))
      if (owner->module_id == table->module_id) return true;
  return false;
}

// The context of the visibility check for a symbol found in the table.
tdef* visibility_context_of(const TSymtable* table) {
  // Inside a with scope the visibility check runs as if from the with type itself, provided that
  // type is declared directly in a unit or struct table of the current module. A type declared in
  // a routine or in another module fails that test, and the struct being compiled remains the
  // context.
  if (table->symtable_type == withsymtable) {
    tdef* with_type = table->def_owner;
    if (is_record_or_object_def(with_type) && with_type->owner != nullptr) {
      const TSymtable* declared_in = with_type->owner;
      if ((is_unit_symtable(declared_in) || is_struct_symtable(declared_in)) &&
          declared_in->belongs_to_current_module())
        return with_type;
    }
  }
  return current_struct_as_def();
}

// Used by lookup_type_symbol alone: a symbol of one of these kinds is passed over and the search
// goes on outwards, where the general stack search would stop at it.
bool kind_never_names_a_type(tsymtyp kind) {
  return kind == paravarsym || kind == fieldvarsym || kind == procsym || kind == labelsym ||
         kind == propertysym;
}

}  // namespace

void note_static_symtable_use_of(const tsym* sym) {
  // Only the direct owner counts. A member of a class has the class's table as its owner, so it
  // does not set the flag here.
  if (current_routine() != nullptr && sym->owner != nullptr &&
      sym->owner->symtable_type == staticsymtable)
    current_procinfo->flags.include(pi_uses_static_symtable);
}

// ---------------------------------------------------------------------------
// Stack search

bool lookup_symbol(std::string_view key, tsym*& sym, TSymtable*& table) {
  if (!key.empty() && key[0] == '\x01')
    return lookup_symbol_with_flags(key.substr(1), sym, table, {ssf_unit_or_namespace_only},
                                    sp_none);
  return lookup_symbol_with_flags(key, sym, table, {}, sp_none);
}

bool lookup_symbol_flagged(std::string_view key, tsym*& sym, TSymtable*& table,
                           tsymbol_search_flags flags) {
  return lookup_symbol_with_flags(key, sym, table, flags, sp_none);
}

bool lookup_symbol_having_option(std::string_view key, tsym*& sym, TSymtable*& table,
                                 tsymoption option) {
  return lookup_symbol_with_flags(key, sym, table, {ssf_search_option}, option);
}

// Walks from the innermost scope outwards and returns the first symbol that passes every test. A
// rejected symbol leads to the next scope instead of ending the search, so an invisible member
// does not hide an outer symbol of the same name. The key is hashed once for all tables and must
// already be in the form the tables store.
bool lookup_symbol_with_flags(std::string_view key, tsym*& sym, TSymtable*& table,
                              tsymbol_search_flags flags, tsymoption option) {
  const THashedIDString hashed_id(key);
  for (psymtablestackitem item = symtable_stack != nullptr ? symtable_stack->top_item : nullptr;
       item != nullptr; item = item->next) {
    TSymtable* current = item->symtable;
    table = current;
    if (!flags.contains(ssf_unit_or_namespace_only) && current->symtable_type == ObjectSymtable) {
      // This exit leaves the outputs as they stand: sym is untouched and table already points at
      // the object's table. Only the Boolean result tells the caller that nothing was found.
      if (flags.contains(ssf_search_option)) return false;
      // The helper flag is added to a copy, for this one class search. The caller's other flags
      // travel along, among them ssf_no_addsymref, and the class serves as its own visibility
      // context.
      tsymbol_search_flags member_flags = flags;
      member_flags.include(ssf_search_helper);
      if (lookup_member_in_class(current->def_owner, current->def_owner, key, sym, table,
                                 member_flags))
        return true;
      // The class search replaces the plain search of this table, so after a miss the walk moves
      // straight to the next scope.
      continue;
    }
    // A with scope over an undefined type has no known members to offer, so it must not take part
    // in the search.
    if (current->symtable_type == withsymtable && current->def_owner != nullptr &&
        current->def_owner->kind == undefineddef)
      continue;
    tsym* found = current->find_by_hashed_name(hashed_id);
    if (found == nullptr) continue;
    const bool unit_like = found->kind == unitsym || found->kind == namespacesym;
    if (flags.contains(ssf_unit_or_namespace_only) && !unit_like) continue;
    if (unit_like && !unit_symbol_acceptable(current)) continue;
    if (flags.contains(ssf_search_option) && !found->sym_options.contains(option)) continue;
    // The test looks at the symbol's owner and not at the searched table, because a with scope is
    // no struct table itself yet can deliver a member owned by one.
    if (is_struct_symtable(found->owner) &&
        !symbol_visible_from_struct(found, visibility_context_of(current)))
      continue;
    // Both notes come after all the tests, so a rejected candidate leaves no trace. The mark for
    // implementation symbols is set even when ssf_no_addsymref suppresses the recording.
    note_static_symtable_use_of(found);
    if (!flags.contains(ssf_no_addsymref)) record_symbol_use(found, nullptr);
    sym = found;
    return true;
  }
  sym = nullptr;
  table = nullptr;
  return false;
}

// Follows the same walk as lookup_symbol_with_flags but searches the ancestor chain itself,
// through plain table lookups, and takes the current struct as the visibility context everywhere,
// also inside with scopes.
bool lookup_type_symbol(std::string_view key, tsym*& sym, TSymtable*& table) {
  const THashedIDString hashed_id(key);
  // The struct whose table and ancestors' tables were searched last.  The
  // scopes of a class come with those of its ancestors below them: each
  // ancestor's search would only repeat part of the one before, with the
  // same outcome, so it is left out.
  const tdef* searched_struct = nullptr;
  for (psymtablestackitem item = symtable_stack != nullptr ? symtable_stack->top_item : nullptr;
       item != nullptr; item = item->next) {
    TSymtable* current = item->symtable;
    if (current->symtable_type == ObjectSymtable) {
      bool searched = false;
      // Example: C descends from B and B from A, and their tables lie on the stack in that order.
      // After C was searched, B is met on C's chain and skipped, then A on B's chain. An enclosing
      // class that is no ancestor is not on the chain and gets a search of its own.
      for (const tdef* level = searched_struct; level != nullptr && !searched;
           level = level->ancestor_def())
        searched = level == current->def_owner;
      // Set for a skipped struct as well: its chain is the tail of the one already searched, so
      // the next comparison still holds.
      searched_struct = current->def_owner;
      if (searched) continue;
      for (tdef* level = current->def_owner; level != nullptr; level = level->ancestor_def()) {
        TSymtable* members = level->own_symtable(gs_record);
        if (members == nullptr) continue;
        tsym* found = members->find_by_hashed_name(hashed_id);
        // A field, routine or invisible type of this name does not end the walk; a usable type of
        // the same name in an ancestor is still found.
        if (found != nullptr && !kind_never_names_a_type(found->kind) &&
            symbol_visible_from_struct(found, current_struct_as_def())) {
          record_symbol_use(found, nullptr);
          sym = found;
          // The table returned is that of the ancestor which holds the symbol, not the one that
          // lay on the scope stack.
          table = members;
          return true;
        }
      }
      continue;
    }
    tsym* found = current->find_by_hashed_name(hashed_id);
    if (found == nullptr) continue;
    if (found->kind == unitsym || found->kind == namespacesym) {
      // Narrower than unit_symbol_acceptable: only the type being specialised opens another
      // module's unit symbols here, not a specialised routine being compiled.
      const TSymtable* generic_owner = generic_owner_table(current_specialization_as_def());
      if (!current->belongs_to_current_module() &&
          !(generic_owner != nullptr && generic_owner->module_id == current->module_id))
        continue;
    }
    if (kind_never_names_a_type(found->kind)) continue;
    if (is_struct_symtable(found->owner) &&
        !symbol_visible_from_struct(found, current_struct_as_def()))
      continue;
    note_static_symtable_use_of(found);
    record_symbol_use(found, nullptr);
    sym = found;
    table = current;
    return true;
  }
  sym = nullptr;
  table = nullptr;
  return false;
}

// ---------------------------------------------------------------------------
// Lookups by unit

bool lookup_symbol_in_unit(tmodule* module, std::string_view key, tsym*& sym, TSymtable*& table) {
  if (module == nullptr) return false;
  // The order matters: an interface symbol wins over one of the same name in the implementation.
  // For any other module the second slot is nil, so its implementation symbols stay out of reach.
  TSymtable* candidates[2] = {
      module->global_symtable,
      module == current_module ? module->local_symtable : nullptr};
  for (TSymtable* candidate : candidates) {
    if (candidate == nullptr) continue;
    if (tsym* found = candidate->find_symbol(key)) {
      record_symbol_use(found, nullptr);
      sym = found;
      table = candidate;
      return true;
    }
  }
  sym = nullptr;
  table = nullptr;
  return false;
}

bool lookup_symbol_in_named_unit(std::string_view unit_name, std::string_view key, tsym*& sym,
                                 TSymtable*& table) {
  for (psymtablestackitem item = symtable_stack != nullptr ? symtable_stack->top_item : nullptr;
       item != nullptr; item = item->next) {
    TSymtable* current = item->symtable;
    if (current->symtable_type != globalsymtable || current->name != unit_name) continue;
    if (tsym* found = current->find_symbol(key)) {
      sym = found;
      table = current;
      return true;
    }
    // The first interface table of that name decides. When it lacks the key, tables further down
    // the stack are not tried, and only the current module's implementation table remains.
    break;
  }
  if (current_module != nullptr) {
    TSymtable* implementation = current_module->local_symtable;
    if (implementation != nullptr && implementation->name == unit_name) {
      if (tsym* found = implementation->find_symbol(key)) {
        sym = found;
        table = implementation;
        return true;
      }
    }
  }
  sym = nullptr;
  table = nullptr;
  return false;
}

tsym* lookup_current_unit_type(std::string_view name) {
  tsym* sym = nullptr;
  TSymtable* table = nullptr;
  // The name is turned into a key here, so callers may pass it as written. lookup_unit_type hands
  // its names on unchanged and needs them in key form already.
  if (!lookup_symbol_in_unit(current_module, TSymtable::make_key(name), sym, table)) return nullptr;
  if (sym->kind != typesym) report_internal_error(ie_current_unit_type_kind);
  return sym;
}

tsym* lookup_unit_type(std::string_view unit_name, std::string_view type_name, bool report) {
  tsym* sym = nullptr;
  TSymtable* table = nullptr;
  if (lookup_symbol_in_named_unit(unit_name, type_name, sym, table) && sym->kind == typesym)
    return sym;
  if (report)
    emit_message_2args(msg_cg_cannot_find_type_in_unit_check, std::string(type_name),
                       std::string(unit_name));
  return nullptr;
}

// ---------------------------------------------------------------------------
// The system unit

void require_system_unit() {
  // The functions below use system_unit_symtable without a test of their own right after this
  // call; they depend on the fatal message not returning.
  if (system_unit_symtable == nullptr) emit_message(msg_sym_system_unit_not_loaded);
}

tsym* lookup_system_type_if_present(std::string_view key) {
  require_system_unit();
  tsym* sym = system_unit_symtable->find_symbol(key);
  if (sym != nullptr && sym->kind != typesym) {
    emit_message_1arg(msg_cg_cannot_find_system_type_check_if, std::string(key));
    return nullptr;
  }
  return sym;
}

tsym* lookup_system_type(std::string_view key) {
  tsym* sym = lookup_system_type_if_present(key);
  // This covers the absent name; a symbol of the wrong kind has already been reported inside the
  // call above with the same message.
  if (sym == nullptr) emit_message_1arg(msg_cg_cannot_find_system_type_check_if, std::string(key));
  return sym;
}

tdef* lookup_system_routine(std::string_view name) {
  require_system_unit();
  tsym* sym = system_unit_symtable->find_symbol(name);
  if (sym == nullptr && active_settings.module_switch_set.contains(cs_compilesystem))
    sym = system_unit_symtable->find_symbol(upper_string(std::string(name)));
  std::vector<tdef*> routines;
  if (sym != nullptr && sym->kind == procsym) routines = overloads_of(sym);
  if (routines.empty()) {
    // A routine symbol without overloads is as good as none.
    emit_message_1arg(msg_cg_unknown_compilerproc_check_if_you_use, std::string(name));
    return nullptr;
  }
  return routines.front();
}

void list_system_routine_overloads(std::string_view name) {
  require_system_unit();
  tsym* sym = system_unit_symtable->find_symbol(name);
  if (sym == nullptr || sym->kind != procsym) report_internal_error(ie_system_routine_kind);
  // The argument names the declaration to leave out; nil leaves out none, so all overloads are
  // listed.
  static_cast<tprocsym*>(sym)->list_declarations_except(nullptr);
}

// Builds one line per overload from the shown name, the parameter list, an optional result type
// and a semicolon. With the name Foo and the result type Boolean, the line is Foo, the parameters,
// then ":Boolean;". The routine's own name in the system unit does not appear.
void list_system_routine_forms(std::string_view name, std::string_view shown,
                               const tfileposinfo& position) {
  require_system_unit();
  tsym* sym = system_unit_symtable->find_symbol(name);
  if (sym == nullptr || sym->kind != procsym) return;
  tprocnameoptions options;
  options.include(pno_writtennames);
  for (const tdef* def : overloads_of(sym)) {
    const auto* routine = static_cast<const tprocdef*>(def);
    std::string text(shown);
    text += routine->param_list_text(options);
    // A routine without a result has either no return definition or void_def; both are shown as a
    // procedure, with no colon and type.
    if (routine->return_def != nullptr && routine->return_def != void_def) {
      const tdef* result = routine->return_def;
      const tsym* type_sym = result->type_symbol;
      text += ':';
      // The name as written in the source is preferred. An empty name or one with a "$" is not
      // something a user could have written, so the definition's display name is used instead.
      text += type_sym != nullptr && !type_sym->real_name.empty() &&
                      type_sym->real_name.find('$') == std::string::npos
                  ? type_sym->real_name
                  : result->display_name();
    }
    text += ';';
    emit_message_at_1arg(position, msg_sym_found_declaration_error, text);
  }
}

// ---------------------------------------------------------------------------
// Operators

tdef* lookup_conversion_operator(ttoken token, tdef* source, tdef* destination) {
  const THashedIDString hashed_id(overloaded_operator_names[token]);
  int32_t destination_length = 0;
  // Towards a short string of a given length, an operator to string[255]
  // is used when there is one; several to other lengths make none usable.
  const bool check_short_string = token != _OP_EXPLICIT &&
                                  shortstring_length(destination, destination_length) &&
                                  destination_length != 255;
  int32_t short_string_count = 0;
  // Starting at te_incompatible and replacing only on a strictly better grade has two effects: a
  // candidate that does not fit is never taken, and between equal grades the one from the
  // innermost scope stays.
  tequaltype best_grade = te_incompatible;
  tdef* best = nullptr;
  for (psymtablestackitem item = symtable_stack != nullptr ? symtable_stack->top_item : nullptr;
       item != nullptr; item = item->next) {
    tsym* sym = item->symtable->find_by_hashed_name(hashed_id);
    if (sym == nullptr) continue;
    if (sym->kind != procsym) report_internal_error(ie_conversion_operator_kind);
    tequaltype grade = te_incompatible;
    tdef* candidate = static_cast<tprocsym*>(sym)->best_conversion_operator(
        source, destination, grade, token == _OP_EXPLICIT);
    int32_t result_length = 0;
    const bool short_result =
        candidate != nullptr &&
        shortstring_length(static_cast<tabstractprocdef*>(candidate)->return_def, result_length);
    // An operator to string[255] becomes the choice whatever grade was reached before, and no
    // outer scope is asked any more.
    if (check_short_string && short_result && result_length == 255) {
      best = candidate;
      break;
    }
    // Counts scopes whose best candidate yields a short string of another length. For a
    // destination string[20], one scope offering string[30] and another offering string[40] bring
    // the count to 2, and the result is nil. With only the first the count is 1 and that operator
    // can be used.
    if (check_short_string && short_result) ++short_string_count;
    if (grade > best_grade) {
      best_grade = grade;
      best = candidate;
      // An exact grade normally ends the search. A short string result must not end it, because an
      // outer scope may still hold an operator to string[255] or a second one that makes the
      // choice ambiguous.
      if (best_grade == te_exact && !(check_short_string && short_result)) break;
    }
  }
  if (check_short_string && short_string_count > 1) return nullptr;
  return best;
}

namespace {

// Pushes the own table of a record or object type on the scope stack for
// the lifetime of the guard.
class tpushed_type_table {
public:
  // Does nothing when there is no scope stack, when the type is nil or no record or object, or
  // when it has no table. Callers can therefore create the guard for any type.
  explicit tpushed_type_table(tdef* def)
      : table_(symtable_stack != nullptr && is_record_or_object_def(def)
                   ? def->own_symtable(gs_record)
                   : nullptr) {
    if (table_ != nullptr) symtable_stack->push(table_);
  }
  ~tpushed_type_table() noexcept {
    if (table_ != nullptr) run_cleanup([this] { symtable_stack->pop(table_); });
  }
  // A copy would pop the same table a second time.
  tpushed_type_table(const tpushed_type_table&) = delete;
  tpushed_type_table& operator=(const tpushed_type_table&) = delete;

private:
  // Nil when nothing was pushed, which is how the destructor knows to leave the stack alone. The
  // table is not owned.
  TSymtable* table_;
};

}  // namespace

tdef* lookup_assignment_operator(tdef* source, tdef* destination, bool is_explicit) {
  // Operators declared inside the two types are found too; the tables are
  // popped again destination first.
  const tpushed_type_table source_table(source);
  // Being pushed last, the destination's table lies on top and is searched first, so on equal
  // grades its operator wins over one declared in the source type.
  const tpushed_type_table destination_table(destination);
  auto search = [&](tdef* target) -> tdef* {
    tdef* found = nullptr;
    if (is_explicit) found = lookup_conversion_operator(_OP_EXPLICIT, source, target);
    if (found == nullptr) found = lookup_conversion_operator(_ASSIGNMENT, source, target);
    return found;
  };
  tdef* result = search(destination);
  // A destination that is void_pointer already would only repeat the search just made. The retry
  // runs through the same lambda and so tries the explicit operator first again when is_explicit
  // is set.
  if (result == nullptr && destination != nullptr && destination->kind == pointerdef &&
      destination != void_pointer && void_pointer != nullptr)
    result = search(void_pointer);
  return result;
}

// Grades candidates across the scopes as lookup_conversion_operator does, without the short string
// rule: the best grade wins, the innermost scope wins a tie, and an exact match ends the search.
tdef* lookup_enumerator_operator(tdef* source, tdef* destination) {
  const THashedIDString hashed_id(overloaded_operator_names[_OP_ENUMERATOR]);
  tequaltype best_grade = te_incompatible;
  tdef* best = nullptr;
  for (psymtablestackitem item = symtable_stack != nullptr ? symtable_stack->top_item : nullptr;
       item != nullptr; item = item->next) {
    tsym* sym = item->symtable->find_by_hashed_name(hashed_id);
    if (sym == nullptr) continue;
    if (sym->kind != procsym) report_internal_error(ie_enumerator_operator_kind);
    tequaltype grade = te_incompatible;
    tdef* candidate =
        static_cast<tprocsym*>(sym)->best_enumerator_operator(source, destination, grade);
    if (grade > best_grade) {
      best_grade = grade;
      best = candidate;
      if (best_grade == te_exact) break;
    }
  }
  return best;
}

tdef* record_management_operator(tmanagementoperator op, tdef* record_def) {
  const ttoken token = management_operator_tokens[op];
  // The range test relies on the management tokens standing next to each other in the token table,
  // from _OP_INITIALIZE to _OP_COPY.
  if (token < _OP_INITIALIZE || token > _OP_COPY)
    report_internal_error(ie_management_operator_token);
  if (record_def == nullptr || record_def->kind != recorddef)
    report_internal_error(ie_management_operator_record);
  TSymtable* members = record_def->own_symtable(gs_record);
  // Only the record's own table is asked, never the scope stack, so an operator of an enclosing
  // scope cannot be taken for the record's own.
  tsym* sym = members != nullptr ? members->find_symbol(overloaded_operator_names[token]) : nullptr;
  if (sym == nullptr) return nullptr;
  if (sym->kind != procsym) report_internal_error(ie_management_operator_kind);
  // The symbol alone is not proof enough: an overload counts only when it is marked as an
  // operator, and the first such one is returned.
  for (tdef* routine : overloads_of(sym))
    if (static_cast<tabstractprocdef*>(routine)->proc_type == potype_operator) return routine;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Use recording

void record_symbol_use(tsym* sym, tdef* def) {
  tscannerfile* scanner = active_scanner();
  if (scanner == nullptr) report_internal_error(ie_symbol_use_without_scanner);
  // Leaves before anything is counted, so names inside a conditional expression do not make a
  // symbol or its unit look used.
  if (scanner->in_preproc_expression) return;
  sym->count_reference();

  // Climbs from the symbol to the table of the unit that holds it. For a method of a class nested
  // in another interface class the steps are inner class, outer class, interface table; an
  // enumeration element first leaves its enumeration's table. A local symbol stops at its
  // routine's table, which is no interface table and takes the branch below.
  TSymtable* unit_table = sym->owner;
  while (unit_table != nullptr &&
         (is_struct_symtable(unit_table) || unit_table->symtable_type == enumsymtable))
    unit_table = unit_table->def_owner != nullptr ? unit_table->def_owner->owner : nullptr;
  if (unit_table == nullptr || unit_table->symtable_type != globalsymtable) {
    // A routine body that refers to a static variable or a routine of an
    // implementation or a routine notes it: should the body be kept for
    // inlining, they get global symbols.  Interface symbols have them.
    if (current_procinfo != nullptr) {
      if (sym->kind == staticvarsym) current_procinfo->note_referenced_static_variable(sym);
      if (def != nullptr && def->kind == procdef) current_procinfo->note_referenced_def(def);
    }
    return;
  }
  if (current_module == nullptr) return;

  // A module whose maps were never grown counts nothing.
  const int32_t unit_map_size = current_module->unit_map_size;
  if (unit_map_size > 0) {
    // The module id indexes unit_map directly, so this check is what keeps the increment inside
    // the map.
    if (unit_table->module_id >= unit_map_size) report_internal_error(ie_symbol_use_module_id);
    ++current_module->unit_map[static_cast<std::size_t>(unit_table->module_id)].refs;
  }
  // The owner may be a specialisation table, which is an interface table
  // too: the module ids decide.
  const TSymtable* own_interface = current_module->global_symtable;
  const TSymtable* own_implementation = current_module->local_symtable;
  // Example: with current module id 3, a symbol from module 7 raises the count of unit 7 and is
  // imported; a symbol with module id 3 raises only the count. Either own table may be missing,
  // and then the other one decides.
  if ((own_interface != nullptr && own_interface->module_id != unit_table->module_id) ||
      (own_implementation != nullptr && own_implementation->module_id != unit_table->module_id))
    current_module->addimportedsym(sym, true);
}

void record_symbol_use_plain(tsym* sym) { record_symbol_use(sym, nullptr); }

// ---------------------------------------------------------------------------
// Messages about types

namespace {

std::string plain_type_name(tdef* def) {
  if (is_record_or_object_def(def))
    if (const auto* record = dynamic_cast<const tabstractrecorddef*>(def))
      return record->readable_name();
  return def->qualified_type_name();
}

}  // namespace

std::string def_name_for_message(tdef* def, tdef* other) {
  std::string name = plain_type_name(def);
  // Names are compared without regard to case, as Pascal does. If both types read TFoo and this
  // one is declared directly in UnitA, the result is UnitA.TFoo. A type nested in a struct or
  // local to a routine is not qualified here.
  if (other != nullptr && is_unit_symtable(def->owner) &&
      upper_string(name) == upper_string(plain_type_name(other)))
    name = def->owner->real_name + "." + name;
  return cut_short(std::move(name));
}

void complain_type_mismatch(tdef* got, tdef* expected) {
  // An error type is the result of an earlier failure, so a mismatch message about it would only
  // be a consequence of that one.
  if (got->kind == errordef || expected->kind == errordef) return;
  emit_message_guarded_2args(msg_type_incompatible_types_got_expected,
                             def_name_for_message(got, expected),
                             def_name_for_message(expected, got));
}

// For the table of TInner nested in TOuter and the separator ".", the first round gives TInner and
// the second TOuter.TInner; the unit's table ends the loop. Cutting happens at the end of the
// finished text, so an overlong path loses its innermost part.
std::string nested_struct_path_name(TSymtable* table, std::string_view separator) {
  std::string result;
  bool first = true;
  while (is_struct_symtable(table)) {
    // Walking outwards: each name goes in front.
    result = first ? table->name : table->name + std::string(separator) + result;
    first = false;
    table = table->def_owner != nullptr ? table->def_owner->owner : nullptr;
  }
  return cut_short(std::move(result));
}

std::string first_routine_option_name(const tprocoptions& options) {
  // Ascending order makes the result independent of how the set was built: a set with the virtual
  // and override options gives "VIRTUAL", whose index 2 comes before 6.
  for (int i = 0; i < tprocoption_count; ++i)
    if (options.contains(static_cast<tprocoption>(i))) return routine_option_names[i];
  // No return statement follows, so this call must not come back.
  report_internal_error(ie_routine_option_name_missing);
}

// ---------------------------------------------------------------------------
// Small predicates

bool is_function_result_symbol(const tsym* sym) {
  if (sym->kind != localvarsym && sym->kind != paravarsym && sym->kind != absolutevarsym)
    return false;
  const auto* variable = dynamic_cast<const tabstractvarsym*>(sym);
  return variable != nullptr && variable->var_options.contains(vo_is_funcret);
}

bool is_instance_field(const tsym* sym) {
  return sym->kind == fieldvarsym && !sym->sym_options.contains(sp_static);
}

bool constant_values_equal(const tsym* a, const tsym* b, bool bitwise_reals) {
  const auto* ca = dynamic_cast<const tconstsym*>(a);
  const auto* cb = dynamic_cast<const tconstsym*>(b);
  // Constants of different kinds are never equal, even when their values agree: an ordinal 1 and a
  // real 1.0 give false.
  if (ca == nullptr || cb == nullptr || ca->const_kind != cb->const_kind) return false;
  switch (ca->const_kind) {
    case constord:
      return constexpr_equal(ca->value.ord_value, cb->value.ord_value);
    case constreal: {
      const double ra = ca->real_value();
      const double rb = cb->real_value();
      // The two comparisons differ at the edges. 0.0 and -0.0 are equal by value but not bitwise;
      // a NaN is unequal to itself by value but equal bitwise when the patterns match.
      if (bitwise_reals) return std::memcmp(&ra, &rb, sizeof ra) == 0;
      return ra == rb;
    }
    case constset:
      return ca->set_value() == cb->set_value();
    case constpointer:
      return ca->value.pointer_value == cb->value.pointer_value;
    case constnil:
      return true;
    case constwstring:
      // A missing wide string makes the answer false, even when it is missing on both sides.
      return ca->wide_value() != nullptr && cb->wide_value() != nullptr &&
             widestring_compare(ca->wide_value(), cb->wide_value()) == 0;
    case conststring:
    case constresourcestring:
      return ca->text_value() == cb->text_value();
    // These kinds are not compared at all, so even a constant held against itself gives false.
    case constnone:
    case constguid:
    case constwresourcestring:
      return false;
  }
  return false;
}

tprocdef* system_routine(std::string_view name) {
  // Nil passes through the cast unchanged. The cast itself is unchecked and relies on the
  // overloads of a routine symbol being tprocdef objects.
  return static_cast<tprocdef*>(lookup_system_routine(name));
}
