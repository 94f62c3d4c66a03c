// The default answers of symlookup_link: what the definition and symbol
// units written so far can tell (object-kind tests and options through
// the definitions' own fields, generic data of stored definitions, the routine symbols and
// definitions of symsym.h), "none" for the rest.

#include <cstdint>
#include <string>
#include <vector>

#include "base/verbose.h"
#include "modules/fmodule.h"
#include "scanner/scanner.h"
#include "symbols/symasm.h"
#include "symbols/symdef.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace {

// Has internal linkage, so code elsewhere reaches it through the symlookup_link pointer and not by
// name.
const tsymlookup_link default_link;

}  // namespace

// The pointer is writable while the object behind it is const, so another tsymlookup_link can be
// installed by assigning here. Its initial value is an address constant, which makes it non-null
// before dynamic initialisers run.
const tsymlookup_link* symlookup_link = &default_link;

// --- Record and object types

tobjectoptions tsymlookup_link::object_options(const tdef* def) const {
  return object_options_of(def);
}
// Four object kinds qualify. A record, a helper or an Objective-C class answers false even though
// it may be a structured type too.
bool tsymlookup_link::has_helper_kind(const tdef* def) const {
  return is_class_def(def) || is_com_interface_def(def) || is_corba_interface_def(def) ||
         is_dispinterface_def(def);
}
bool tsymlookup_link::is_class(const tdef* def) const { return is_class_def(def); }
bool tsymlookup_link::is_helper(const tdef* def) const { return is_helper_def(def); }
bool tsymlookup_link::is_objc_class(const tdef* def) const { return is_objc_class_def(def); }
bool tsymlookup_link::is_objc_category(const tdef* def) const { return is_objc_category_def(def); }
bool tsymlookup_link::is_objc_protocol_or_java_interface(const tdef* def) const {
  return is_objc_protocol_def(def) || is_java_interface_def(def);
}
bool tsymlookup_link::same_object_kind(const tdef* a, const tdef* b) const {
  // Presetting odt_none gives the comparison defined values when object_kind_of reports no kind.
  // The known flags must agree as well, so a definition with a kind does not equal one without.
  tobjecttyp kind_a = odt_none;
  tobjecttyp kind_b = odt_none;
  const bool known_a = object_kind_of(a, kind_a);
  const bool known_b = object_kind_of(b, kind_b);
  return known_a == known_b && kind_a == kind_b;
}
// With no extended type known here, a caller that follows a helper to the type it extends stops at
// once.
tdef* tsymlookup_link::extended_type(const tdef*) const { return nullptr; }
tdef* tsymlookup_link::generic_definition(const tdef* def) const {
  // dynamic_cast of a null pointer yields null, so a null def and a definition that is not a
  // tstoreddef both end in the null answer.
  const auto* stored = dynamic_cast<const tstoreddef*>(def);
  return stored != nullptr ? stored->generic_def : nullptr;
}
bool tsymlookup_link::has_bound_generic_parameter(const tdef* def) const {
  const auto* stored = dynamic_cast<const tstoreddef*>(def);
  return stored != nullptr && stored->has_bound_generic_parameter();
}
std::vector<tdef*> tsymlookup_link::implemented_interfaces(const tdef*) const { return {}; }
tdef* tsymlookup_link::unique_alias_source(const tdef*) const { return nullptr; }
std::string tsymlookup_link::external_name(const tdef*) const { return std::string(); }
std::string tsymlookup_link::import_library_name(const tdef*) const { return std::string(); }

bool tsymlookup_link::def_derives_from(const tdef* def, const tdef* other) const {
  // Null must be stopped before the next line, which reads def->kind.
  if (def == nullptr) report_internal_error(2013102303);
  // Ancestors are followed for object types alone, so a record compared with itself gives false.
  if (def->kind != objectdef) return false;
  // The walk starts at def itself, so an object type derives from itself. With TA as parent of TB,
  // asking for TB against TA compares TB, then TA, and succeeds; TA against TB runs out of
  // ancestors and fails.
  for (const tdef* level = def; level != nullptr; level = level->ancestor_def())
    if (level == other) return true;
  return false;
}

std::string tsymlookup_link::readable_name(const tdef* def) const {
  return def->readable_type_name();
}

std::string tsymlookup_link::struct_real_name(const tdef* def) const {
  // The declared name kept in the type's own table wins; an empty one falls through to the type
  // symbol. A type with neither gives an empty string. The def itself must not be null.
  if (const TSymtable* members = def->own_symtable(gs_record))
    if (!members->real_name.empty()) return members->real_name;
  return def->type_symbol != nullptr ? def->type_symbol->real_name : std::string();
}

std::string tsymlookup_link::build_assembler_name(const std::string& type_prefix, TSymtable* table,
                                                  const std::string& suffix) const {
  // The leading :: selects the free function. Without it the name would resolve to this member,
  // which would call itself without end.
  return ::build_assembler_name(type_prefix, table, suffix);
}

// --- Routine definitions and symbols

std::vector<tdef*> tsymlookup_link::overloads(const tsym* proc_sym) const {
  // A null symbol or one that is not a tprocsym gives an empty list, so callers can loop over the
  // result without a kind test.
  std::vector<tdef*> result;
  if (const auto* routines = dynamic_cast<const tprocsym*>(proc_sym))
    for (int32_t i = 0; i < routines->overloads.count(); ++i)
      result.push_back(routines->overloads.item_at(i));
  return result;
}
std::vector<tsym*> tsymlookup_link::generic_overloads(const tsym* proc_sym) const {
  std::vector<tsym*> result;
  // Unlike overloads, generic_overloads is held by pointer and may be absent, hence the extra null
  // test before counting.
  if (const auto* routines = dynamic_cast<const tprocsym*>(proc_sym))
    if (routines->generic_overloads != nullptr)
      for (int32_t i = 0; i < routines->generic_overloads->count(); ++i)
        result.push_back(routines->generic_overloads->item_at(i));
  return result;
}
tsym* tsymlookup_link::routine_symbol(const tdef* routine_def) const {
  const auto* routine = dynamic_cast<const tprocdef*>(routine_def);
  return routine != nullptr ? routine->proc_sym : nullptr;
}
tvisibility tsymlookup_link::routine_visibility(const tdef* routine_def) const {
  const auto* routine = dynamic_cast<const tprocdef*>(routine_def);
  // Anything but a tprocdef counts as public, so a visibility test based on this answer does not
  // reject it.
  return routine != nullptr ? routine->visibility : vis_public;
}
// False tells the caller that the reference parameter was left untouched and holds no message
// number.
bool tsymlookup_link::message_number(const tdef*, int32_t&) const { return false; }
bool tsymlookup_link::message_text(const tdef*, std::string&) const { return false; }
bool tsymlookup_link::is_operator_routine(const tdef* routine_def) const {
  // The cast goes to tabstractprocdef, whereas routine_symbol and routine_visibility ask for a
  // tprocdef.
  const auto* routine = dynamic_cast<const tabstractprocdef*>(routine_def);
  return routine != nullptr && routine->proc_type == potype_operator;
}
tdef* tsymlookup_link::result_type(const tdef* routine_def) const {
  const auto* routine = dynamic_cast<const tabstractprocdef*>(routine_def);
  return routine != nullptr ? routine->return_def : nullptr;
}
tdef* tsymlookup_link::best_conversion_operator(tsym* proc_sym, tdef* source, tdef* destination,
                                                tequaltype& grade, bool is_explicit) const {
  // Set before the cast, so a caller that reads the grade after a null result for a non-routine
  // symbol sees te_incompatible and not its old value.
  grade = te_incompatible;
  const auto* routines = dynamic_cast<const tprocsym*>(proc_sym);
  return routines != nullptr
             ? routines->best_conversion_operator(source, destination, grade, is_explicit)
             : nullptr;
}
tdef* tsymlookup_link::best_enumerator_operator(tsym* proc_sym, tdef* source, tdef* destination,
                                                tequaltype& grade) const {
  // Same order as in best_conversion_operator: the grade has a defined value even when no operator
  // search takes place.
  grade = te_incompatible;
  const auto* routines = dynamic_cast<const tprocsym*>(proc_sym);
  return routines != nullptr ? routines->best_enumerator_operator(source, destination, grade)
                             : nullptr;
}
void tsymlookup_link::list_overloads(tsym* proc_sym) const {
  if (const auto* routines = dynamic_cast<const tprocsym*>(proc_sym))
    routines->list_declarations_except(nullptr);
}

// --- Other definitions and symbols

bool tsymlookup_link::is_shortstring(const tdef* def, int32_t& length) const {
  const auto* string_def = dynamic_cast<const tstringdef*>(def);
  // The length is written on success alone; after false the caller's variable keeps what it held.
  if (string_def == nullptr || string_def->string_kind != st_shortstring) return false;
  length = string_def->max_length;
  return true;
}
bool tsymlookup_link::is_typed_pointer(const tdef* def) const {
  // The untyped pointer is recognised by identity with void_pointer, not by what a pointer
  // definition points to.
  return def != nullptr && def->kind == pointerdef && def != void_pointer;
}
tdef* tsymlookup_link::untyped_pointer_type() const { return void_pointer; }
bool tsymlookup_link::is_default_property(const tsym*) const { return false; }
tconstsymvalue tsymlookup_link::constant_value(const tsym*) const { return {}; }
// Makes a new symbol on each call, so one erroneous name does not share its symbol with another.
tsym* tsymlookup_link::create_error_symbol() const { return new terrorsym(); }
tdef* tsymlookup_link::create_error_type(tsym* error_sym) const {
  // Goes through the cerrordef class reference when one is set, so that the registered class is
  // created; otherwise a plain tdef of kind errordef serves.
  tdef* def = cerrordef != nullptr ? static_cast<tdef*>(cerrordef->create(ctor_def_create{}))
                                   : new tdef(errordef);
  // Links the type to its symbol. The opposite link, from symbol to type, is not made here.
  def->type_symbol = error_sym;
  return def;
}

// --- The routine being compiled

tdef* tsymlookup_link::current_routine() const { return nullptr; }
// Has nothing to note, in keeping with current_routine, which reports no routine.
void tsymlookup_link::note_static_symtable_use() const {}

// --- Modules

TSymtable* tsymlookup_link::local_macro_symtable(const tmodule* module) const {
  return module != nullptr ? module->local_macro_symtable : nullptr;
}
// A module whose maps were never grown counts nothing.
int32_t tsymlookup_link::unit_map_size(const tmodule* module) const {
  // A null module and a size of 0 both give -1, while a size of 5 comes back as 5.
  return module != nullptr && module->unit_map_size > 0 ? module->unit_map_size : -1;
}
void tsymlookup_link::count_unit_use(tmodule* module, int32_t unit_module_id) const {
  // Neither the module nor the index is checked here: the module must exist and the id must lie
  // within its grown unit map, whose size unit_map_size reports.
  ++module->unit_map[static_cast<std::size_t>(unit_module_id)].refs;
}
void tsymlookup_link::add_imported_symbol(tmodule* module, tsym* sym) const {
  module->addimportedsym(sym, true);
}
// Agrees with registered_helpers, which returns null: a change to one of the two answers calls for
// the other.
bool tsymlookup_link::has_registered_helpers(const tmodule*) const { return false; }
TZEObjectList* tsymlookup_link::registered_helpers(const tmodule*, std::string_view) const {
  return nullptr;
}

// --- The scanner

bool tsymlookup_link::evaluating_conditional_expression(const tscannerfile* scanner) const {
  // Without a scanner no conditional expression can be under evaluation, so null answers false.
  return scanner != nullptr && scanner->in_preproc_expression;
}
