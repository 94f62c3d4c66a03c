// Member lookup, visibility and helpers: the visibility rule
// for private, strict private, protected and strict protected members with
// its cases for generics and specialisations, member lookup up a class
// hierarchy, lookup in type helpers (the last visible helper, or all of them
// with the multi-helper mode switch), message methods, default properties,
// formally declared classes and Objective-C category methods.

#include <string>
#include <vector>

#include "base/cutils.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "symbols/defcmp.h"
#include "symbols/defutil.h"
#include "symbols/symasm.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"
#include "symbols/symlookup.h"
#include "symbols/symppu.h"
#include "symbols/symstack.h"
#include "symbols/symvar.h"

namespace {

// ---------------------------------------------------------------------------
// Facts of definitions, symbols and the routine being compiled

tobjectoptions object_options(const tdef* def) {
  // A definition that is not a record or object type, null included, yields the empty set, so a
  // contains test on the result is simply false.
  const auto* record = dynamic_cast<const tabstractrecorddef*>(def);
  return record != nullptr ? record->object_options : tobjectoptions();
}
// The kinds whose members helpers may hide.
bool has_helper_kind(const tdef* def) {
  // lookup_member_in_class asks this at each level of the hierarchy before it consults helpers;
  // for other kinds it goes straight to the type's own table.
  return is_class_def(def) || is_com_interface_def(def) || is_corba_interface_def(def) ||
         is_dispinterface_def(def);
}
bool is_class(const tdef* def) { return is_class_def(def); }
bool is_helper(const tdef* def) { return is_helper_def(def); }
bool is_objc_class(const tdef* def) { return is_objc_class_def(def); }
bool is_objc_category(const tdef* def) { return is_objc_category_def(def); }
bool is_objc_protocol_or_java_interface(const tdef* def) {
  return is_objc_protocol_def(def) || is_java_interface_def(def);
}
tobjecttyp object_kind_or_none(const tdef* def) {
  const auto* object = dynamic_cast<const tobjectdef*>(def);
  return object != nullptr ? object->object_kind : odt_none;
}
bool same_object_kind(const tdef* a, const tdef* b) {
  // Two definitions that are not objects both map to odt_none and compare equal, so a caller that
  // needs objects must test the kind first, as full_class_definition_of_formal does.
  return object_kind_or_none(a) == object_kind_or_none(b);
}
// The type a helper (or Objective-C category) extends; nil when none.
tdef* extended_type(const tdef* helper) {
  const auto* object = dynamic_cast<const tobjectdef*>(helper);
  return object != nullptr ? object->extended_def : nullptr;
}
tdef* generic_definition(const tdef* def) {
  const auto* stored = dynamic_cast<const tstoreddef*>(def);
  return stored != nullptr ? stored->generic_def : nullptr;
}
bool has_bound_generic_parameter(const tdef* def) {
  const auto* stored = dynamic_cast<const tstoreddef*>(def);
  return stored != nullptr && stored->has_bound_generic_parameter();
}
// The interface types the type implements, in list order.
std::vector<tdef*> implemented_interfaces(const tdef* def) {
  std::vector<tdef*> result;
  // The count is taken once before the loop, and the result is a separate list that the recursive
  // interface search can walk.
  const int32_t count = implemented_interface_count(def);
  for (int32_t i = 0; i < count; ++i) result.push_back(implemented_interface_at(def, i));
  return result;
}
// The class a unique alias ("type TB = type TA") of a class copies; nil
// for anything else.
tdef* unique_alias_source(const tdef* def) {
  const auto* object = dynamic_cast<const tobjectdef*>(def);
  return object != nullptr && object->is_unique_alias() ? object->parent_def : nullptr;
}
std::string external_name(const tdef* def) { return def_external_name(def); }
std::string import_library_name(const tdef* def) { return def_import_library_name(def); }
// The name of a record or object type as declared; the type symbol's name
// when the type has none of its own.
std::string struct_real_name(const tdef* def) {
  // An empty own name is passed over in favour of the type symbol's. When both are missing the
  // result is empty, which helpers_of_type takes as the mark of an anonymous type. The def must
  // not be null.
  if (const auto* record = dynamic_cast<const tabstractrecorddef*>(def))
    if (!record->struct_real_name.empty()) return record->struct_real_name;
  return def->type_symbol != nullptr ? def->type_symbol->real_name : std::string();
}

std::vector<tdef*> overloads(const tsym* proc_sym) {
  // Returns a copy of the list of pointers, empty for null or for a symbol that is no tprocsym.
  // The routine definitions themselves are shared, not copied.
  std::vector<tdef*> result;
  if (const auto* routines = dynamic_cast<const tprocsym*>(proc_sym))
    for (int32_t i = 0; i < routines->overloads.count(); ++i)
      result.push_back(routines->overloads.item_at(i));
  return result;
}
// A generic placeholder's generic overloads (routine symbols).
std::vector<tsym*> generic_overloads(const tsym* proc_sym) {
  std::vector<tsym*> result;
  if (const auto* routines = dynamic_cast<const tprocsym*>(proc_sym))
    if (routines->generic_overloads != nullptr)
      for (int32_t i = 0; i < routines->generic_overloads->count(); ++i)
        result.push_back(routines->generic_overloads->item_at(i));
  return result;
}
tsym* routine_symbol(const tdef* routine_def) {
  const auto* routine = dynamic_cast<const tprocdef*>(routine_def);
  return routine != nullptr ? routine->proc_sym : nullptr;
}
tvisibility routine_visibility(const tdef* routine_def) {
  const auto* routine = dynamic_cast<const tprocdef*>(routine_def);
  return routine != nullptr ? routine->visibility : vis_public;
}
// With po_msgint, the message number; with po_msgstr, the message text.
bool message_number(const tdef* routine_def, int32_t& id) {
  const auto* routine = dynamic_cast<const tprocdef*>(routine_def);
  // The number is read only when po_msgint is set; without the option id stays unchanged and must
  // not be used by the caller.
  if (routine == nullptr || !routine->proc_options.contains(po_msgint)) return false;
  id = routine->message_info.number;
  return true;
}
bool message_text(const tdef* routine_def, std::string& text) {
  const auto* routine = dynamic_cast<const tprocdef*>(routine_def);
  // Needs both the option and a stored text, because the text is dereferenced below.
  if (routine == nullptr || !routine->proc_options.contains(po_msgstr) ||
      !routine->message_info.text)
    return false;
  text = *routine->message_info.text;
  return true;
}
// A property with ppo_defaultproperty.
bool is_default_property(const tsym* sym) {
  const auto* property = dynamic_cast<const tpropertysym*>(sym);
  return property != nullptr && property->property_options.contains(ppo_defaultproperty);
}

// The routine definition of the routine being compiled; nil outside
// routine bodies.
// The record or object type a routine is a method of; nil for others.
const tdef* method_struct(const tdef* routine) {
  const auto* method = dynamic_cast<const tprocdef*>(routine);
  return method != nullptr ? method->owning_struct : nullptr;
}

bool is_specialization(const tdef* def) {
  return def != nullptr && def->def_options.contains(df_specialization);
}

TSymtable* own_table(const tdef* def) {
  // Accepts null so that callers can pass the end of an ancestor or owner walk; the
  // accept_visible_member function in turn tolerates the null table.
  return def != nullptr ? def->own_symtable(gs_record) : nullptr;
}

// The record or object type that declares the type; nil when the type is
// not declared inside one.
tdef* enclosing_struct(const tdef* def) {
  if (def == nullptr || !is_struct_symtable(def->owner)) return nullptr;
  return def->owner->def_owner;
}

bool derives(const tdef* def, const tdef* other) {
  // The null test lets callers pass the result of extended_type or a missing context directly and
  // get false.
  return def != nullptr && def_derives_from(const_cast<tdef*>(def), const_cast<tdef*>(other));
}

// A formally declared class is replaced by its full declaration.
tdef* resolve_formal(tdef* def) {
  // Only a class still marked oo_is_formal is looked up. When no full declaration is found, a
  // message is emitted and the formal class itself comes back, so a non-null argument does not
  // turn into null.
  if (def != nullptr && def->kind == objectdef &&
      object_options(def).contains(oo_is_formal))
    return full_class_definition_of_formal(def, true);
  return def;
}

// The generic a specialisation stands for in the visibility rule.
tdef* generic_for_visibility(tdef* def, int32_t ie_missing, int32_t ie_not_struct) {
  // The two error numbers come from the caller, so a failure shows whether owner, context or
  // current struct lacked a proper generic.
  tdef* generic = generic_definition(def);
  if (generic == nullptr) report_internal_error(ie_missing);
  if (!is_record_or_object_def(generic)) report_internal_error(ie_not_struct);
  return generic;
}

// Looks the key up in one table and accepts the symbol when it is visible
// from the context; records the use unless told not to.
bool accept_visible_member(TSymtable* members, const THashedIDString& hashed_id, tdef* context,
                           tsymbol_search_flags flags, tsym*& sym, TSymtable*& table) {
  if (members == nullptr) return false;
  tsym* found = members->find_by_hashed_name(hashed_id);
  // A member that exists but is not visible counts as not found, which lets the caller go on to an
  // ancestor that may have a visible one of the same name.
  if (found == nullptr || !symbol_visible_from_struct(found, context)) return false;
  if (!flags.contains(ssf_no_addsymref)) record_symbol_use(found, nullptr);
  // The outputs are written on success alone. Callers that try several tables in a row clear them
  // once, after the last failure.
  sym = found;
  table = members;
  return true;
}

// The visibility rule's relations (algorithm 1, step 4).
class tvisibility_rule {
public:
  // Prepares the three types a check compares: the owner of the member, the context through which
  // it is accessed, and the struct whose code is being compiled. Specialisations are replaced by
  // their generics so that code and member meet on the same definition: for a member of
  // TList<Integer>, owner_ becomes TList<T>.
  tvisibility_rule(TSymtable* member_table, tdef* context)
      : member_table_(member_table), owner_(member_table->def_owner), context_(context) {
    // The originals must be saved before the replacements below, since strict_protected,
    // descendant_here and private_rest test the unreplaced types too.
    original_owner_ = owner_;
    original_context_ = context_;
    original_struct_ = current_struct_as_def();
    struct_ = original_struct_;
    if (is_specialization(owner_))
      owner_ = generic_for_visibility(owner_, ie_visibility_owner_generic_missing,
                                      ie_visibility_owner_generic_kind);
    if (is_specialization(context_))
      context_ = generic_for_visibility(context_, ie_visibility_context_generic_missing,
                                        ie_visibility_context_generic_kind);
    if (is_specialization(struct_))
      struct_ = generic_for_visibility(struct_, ie_visibility_struct_generic_missing,
                                       ie_visibility_struct_generic_kind);
    // Tells whether repeating a test with the original owner and context could give a different
    // answer. A replaced struct_ does not count.
    replaced_ = original_owner_ != owner_ || original_context_ != context_;

    // The table in which the owner is declared: a unit's table for an ordinary type, a struct's
    // table for a nested one.
    nonlocal_ = owner_ != nullptr ? owner_->owner : nullptr;
    // An owner with bound generic parameters may be declared inside a routine. Its local and
    // parameter tables are climbed until another kind of table is met: for a type local to a
    // routine of unit U, the routine's own owner, U's table, is reached.
    if (owner_ != nullptr && has_bound_generic_parameter(owner_))
      while (nonlocal_ != nullptr && (nonlocal_->symtable_type == localsymtable ||
                                      nonlocal_->symtable_type == parasymtable))
        nonlocal_ = nonlocal_->def_owner != nullptr ? nonlocal_->def_owner->owner : nullptr;

    routine_ = current_routine();
    // All three conditions are needed: a routine is being compiled, it depends on generic
    // parameters, and it is a method and not a free routine.
    in_bound_generic_method_ = routine_ != nullptr &&
                               has_bound_generic_parameter(routine_) &&
                               method_struct(routine_) != nullptr;
  }

  // Works from the narrowest relation outwards. Strict private asks for nesting alone, and private
  // adds the unit of the owner. With TA and TB in one unit, code of TB therefore reaches a private
  // member of TA but not a strict private one.
  bool allows(tvisibility visibility) const {
    bool result = false;
    switch (visibility) {
      case vis_public:
      case vis_published:
        result = true;
        break;
      case vis_strictprivate:
        result = nested();
        break;
      case vis_private:
        result = nested() || unit_of_owner_is_current() || private_rest();
        break;
      // Leaves out the unit test that plain protected has, so sharing a unit with the owner is not
      // enough here.
      case vis_strictprotected:
        result = strict_protected();
        break;
      case vis_protected:
        // The inheritance rule comes first; the unit, a descendant declared here and the shared
        // cases then widen it.
        result =
            strict_protected() || unit_of_owner_is_current() || descendant_here() || private_rest();
        break;
      case vis_hidden:
      case vis_none:
        // No name finds a hidden member, unless a unit file was damaged.
        report_bad_loaded_table(ie_member_visibility_none, member_table_);
    }
    // A last resort after a refusal: code inside a capturer object gets access whatever the
    // visibility was.
    if (!result && struct_ != nullptr && struct_->kind == objectdef &&
        object_options(struct_).contains(oo_is_capturer))
      result = true;
    return result;
  }

private:
  // Code outside a struct has no struct_ and fails this test. Code of a type nested in the owner
  // passes, as does the owner's own code.
  bool nested() const { return struct_ != nullptr && def_is_nested_in(struct_, owner_); }

  // a derives from b, or b is an unspecialised generic class that a (or
  // its generic, or a parent ...) reaches.
  static bool related(const tdef* a, const tdef* b) {
    if (a == nullptr || b == nullptr) return false;
    if (derives(a, b)) return true;
    // The remaining walk serves unspecialised generic classes only. For other targets plain
    // derivation has already given the answer.
    if (!is_class(b) || !b->def_options.contains(df_generic) ||
        b->def_options.contains(df_specialization))
      return false;
    // Steps to the generic when a level has one, and to the ancestor otherwise. From
    // TChild<Integer> it goes to TChild<T>, then to the parent of TChild<T>, so the parents are
    // those of the generic and not of the specialisation.
    for (const tdef* level = a; level != nullptr;) {
      if (level == b) return true;
      const tdef* generic = generic_definition(level);
      level = generic != nullptr ? generic : level->ancestor_def();
    }
    return false;
  }

  static bool related_or_enclosing(const tdef* a, const tdef* b) {
    // Repeats the test for each enclosing type, so a type nested in a descendant of b is accepted
    // as the descendant itself would be.
    for (const tdef* level = a; level != nullptr; level = enclosing_struct(level))
      if (related(level, b)) return true;
    return false;
  }

  bool same_module(const TSymtable* table) const {
    if (table == nullptr) return false;
    // With a current struct its own table decides the module. As struct_ was replaced by its
    // generic, code of a specialisation counts as belonging to the module of the generic, not to
    // the module being compiled.
    if (struct_ != nullptr) {
      const TSymtable* struct_table = own_table(struct_);
      return struct_table != nullptr && struct_table->module_id == table->module_id;
    }
    return table->belongs_to_current_module();
  }

  bool unit_of_owner_is_current() const {
    // Requires a unit table, so an owner nested in another type fails here and is left to
    // private_rest.
    return is_unit_symtable(nonlocal_) && same_module(nonlocal_);
  }

  // The four cases private and protected share.
  bool private_rest() const {
    // The owner is itself nested in a type. Code of the owner, or of a struct declared in the same
    // module as the owner, may then use the member.
    if (is_struct_symtable(nonlocal_) && struct_ != nullptr) {
      const TSymtable* owner_table = own_table(owner_);
      if (struct_ == owner_ || (struct_->owner != nullptr && owner_table != nullptr &&
                                struct_->owner->module_id == owner_table->module_id))
        return true;
    }
    // Code outside a struct, such as a plain routine, has no struct table to compare, so the table
    // that declares the owner is checked against the current module.
    if (struct_ == nullptr && owner_ != nullptr && owner_->owner != nullptr &&
        owner_->owner->belongs_to_current_module())
      return true;
    if (in_bound_generic_method_ &&
        method_struct(routine_) == struct_)
      return true;
    // A specialisation may be compiled in another module than its generic. If the generic was
    // declared in module 3, the member table has id 3 and the specialisation arises in module 7,
    // the comparison is 3 with 3 and access is granted.
    if (is_specialization(original_struct_)) {
      const tdef* generic = generic_definition(original_struct_);
      if (generic != nullptr && generic->owner != nullptr &&
          generic->owner->module_id == member_table_->module_id)
        return true;
    }
    return false;
  }

  // Two relations must hold for access by inheritance: the context descends from the owner, and
  // the current struct descends from the context. With TA, TB and TC each derived from the one
  // before, code of TB reaches a member of TA through TB, but not through TC, because TB does not
  // derive from TC.
  bool strict_protected() const {
    if (nested()) return true;
    // The owner was replaced by its generic, so nested() compared with the generic. This catches a
    // struct nested in the specialisation itself.
    if (original_owner_ != owner_ && struct_ != nullptr &&
        def_is_nested_in(struct_, original_owner_))
      return true;
    if (context_ != nullptr && struct_ != nullptr && related_or_enclosing(context_, owner_) &&
        related(struct_, context_))
      return true;
    // The inheritance test again, this time with the types before replacement. Without a replaced
    // type it would repeat the test above, hence the replaced_ condition.
    if (original_context_ != nullptr && replaced_ && struct_ != nullptr &&
        related_or_enclosing(original_context_, original_owner_) &&
        related(struct_, original_context_))
      return true;
    // A helper does not derive from the type it extends, so the extended type stands in for it,
    // here when the helper is the context and below when its code is being compiled.
    if (is_helper(context_) &&
        related(extended_type(context_), owner_))
      return true;
    if (is_helper(struct_) &&
        related(extended_type(struct_), owner_))
      return true;
    return false;
  }

  // A context declared in a parameter table does not qualify, while one local to a routine does.
  static bool context_table_kind(const TSymtable* table) {
    return table != nullptr && (is_unit_symtable(table) || is_struct_symtable(table) ||
                                table->symtable_type == localsymtable);
  }

  // A descendant declared in this module, through which the access goes.
  bool descendant_here() const {
    // Grants protected access through a descendant declared in the same module. Given TA in
    // another unit and TAccess derived from TA here, a TA member accessed through TAccess passes
    // even from code that is not part of either class.
    if (context_ != nullptr && context_table_kind(context_->owner) &&
        same_module(context_->owner) && derives(context_, owner_))
      return true;
    if (original_context_ != nullptr && replaced_ && context_table_kind(original_context_->owner) &&
        same_module(original_context_->owner) && derives(original_context_, original_owner_))
      return true;
    return false;
  }

  // Kept beside owner_ because its module id is compared in private_rest and it is named when a
  // damaged unit is reported.
  TSymtable* member_table_;
  // The owner after replacement by its generic; original_owner_ keeps the type as it was given.
  tdef* owner_;
  tdef* original_owner_ = nullptr;
  tdef* context_;
  tdef* original_context_ = nullptr;
  // Null while code outside a record or object type is compiled; most tests here check for that
  // first.
  tdef* struct_ = nullptr;
  tdef* original_struct_ = nullptr;
  bool replaced_ = false;
  // May be null after the climb out of routine tables.
  TSymtable* nonlocal_ = nullptr;
  tdef* routine_ = nullptr;
  bool in_bound_generic_method_ = false;
};

}  // namespace

// ---------------------------------------------------------------------------
// Visibility

bool visibility_allows_access(TSymtable* member_table, tvisibility visibility, tdef* context) {
  // The rule reads the type that owns the table, so a unit or local table must not get as far as
  // its constructor.
  if (!is_struct_symtable(member_table)) report_internal_error(ie_access_check_not_struct_table);
  // The rule object is built anew for each check because it captures the current struct and
  // routine, which change as compilation proceeds.
  return tvisibility_rule(member_table, context).allows(visibility);
}

bool procdef_visible_from_struct(tdef* routine_def, tdef* context) {
  // Checks the overload's own visibility and owner table, which can differ from those of the
  // symbol that groups the overloads.
  return visibility_allows_access(routine_def->owner,
                                  routine_visibility(routine_def), context);
}

// For a routine symbol one visible overload suffices. Other symbols are judged by their own
// visibility.
bool symbol_visible_from_struct(const tsym* sym, tdef* context) {
  if (sym->kind != procsym) return visibility_allows_access(sym->owner, sym->visibility, context);
  const std::vector<tdef*> routines = overloads(sym);
  // Overloads listed under the symbol but owned by another table are passed over, so they cannot
  // make this table's symbol visible.
  for (tdef* routine : routines)
    if (routine->owner == sym->owner && procdef_visible_from_struct(routine, context)) return true;
  // The placeholder stands for generic routines kept in a separate list; in this mode it is
  // visible as soon as one of them is.
  if (mode_on(m_implicit_function_specialization) && sym->sym_options.contains(sp_generic_dummy))
    for (const tsym* generic : generic_overloads(sym))
      if (symbol_visible_from_struct(generic, context)) return true;
  // A placeholder without ordinary overloads has no routine to judge, so the visibility of the
  // symbol itself decides.
  if (sym->sym_options.contains(sp_generic_dummy) && routines.empty())
    return visibility_allows_access(sym->owner, sym->visibility, context);
  return false;
}

// A type counts as nested in itself. For TOuter.TInner.TDeep the walk compares TDeep, TInner and
// TOuter in turn.
bool def_is_nested_in(const tdef* def, const tdef* outer) {
  for (const tdef* level = def; level != nullptr;) {
    if (level == outer) return true;
    const TSymtable* owner = level->owner;
    // A type local to a routine ends the walk, so a type declared inside a method is not nested in
    // the method's class.
    if (owner == nullptr || owner->symtable_type == localsymtable ||
        owner->symtable_type == parasymtable)
      return false;
    level = owner->def_owner;
  }
  return false;
}

bool symbol_declared_within(const tsym* sym, const TSymtable* table) {
  while (sym != nullptr) {
    if (sym->owner == table) return true;
    // Only record and object tables are climbed. A unit or routine table that is not the wanted
    // one ends the search.
    if (!is_struct_symtable(sym->owner) || sym->owner->def_owner == nullptr) return false;
    // Goes on with the symbol of the enclosing type. An anonymous enclosing type has none, which
    // ends the loop with false.
    sym = sym->owner->def_owner->type_symbol;
  }
  return false;
}

bool same_outermost_generic(const tdef* a, const tdef* b) {
  if (a == nullptr || b == nullptr) return false;
  auto outermost = [](const tdef* def) {
    // Climbs as long as the next enclosing type is generic, then stops. For TGen<T>.TNode the
    // result is TGen<T>; a non-generic type around TGen<T> is not entered. Both arguments were
    // checked for null, as the loop reads def at once.
    while (def->owner != nullptr && def->owner->def_owner != nullptr &&
           def->owner->def_owner->def_options.contains(df_generic))
      def = def->owner->def_owner;
    return def;
  };
  return outermost(a) == outermost(b);
}

tdef* enclosing_generic_struct_named(const tsym* sym, tdef* def) {
  if (!is_record_or_object_def(def)) report_internal_error(ie_enclosing_generic_struct_kind);
  const std::string wanted = upper_string(sym->real_name);
  // The walk ends when is_record_or_object_def rejects the next owner, be it a routine or the null
  // of a type owned by a unit.
  for (tdef* level = def; is_record_or_object_def(level);
       level = level->owner != nullptr ? level->owner->def_owner : nullptr) {
    const TSymtable* members = own_table(level);
    const std::string name = members != nullptr ? members->name : std::string();
    const std::size_t dollar = name.find('$');
    // Compares the part before the first dollar sign. For a table named TLIST$1 the sign is at
    // position 5 and the base is TLIST. A name without the sign gives an empty base, so a
    // non-generic level does not match an ordinary name.
    const std::string base = dollar == std::string::npos ? std::string() : name.substr(0, dollar);
    if (base == wanted) return level;
  }
  return nullptr;
}

bool enclosing_specialization_of_generic(tdef* def, const tdef* generic, tdef*& result) {
  if (!is_record_or_object_def(def)) report_internal_error(ie_enclosing_specialization_kind);
  // Starts at def and moves outwards, so the innermost matching specialisation is returned. The
  // result is set to null on failure.
  for (tdef* level = def; is_record_or_object_def(level);
       level = level->owner != nullptr ? level->owner->def_owner : nullptr) {
    if (generic_definition(level) == generic) {
      result = level;
      return true;
    }
  }
  result = nullptr;
  return false;
}

// ---------------------------------------------------------------------------
// Member lookup

bool lookup_member_in_class(tdef* class_def, tdef* context, std::string_view key, tsym*& sym,
                            TSymtable*& table, tsymbol_search_flags flags) {
  // Objective-C categories are searched with the class as it was passed in, so it is kept before a
  // formal class is replaced.
  tdef* original_class = class_def;
  if (class_def != nullptr) {
    class_def = resolve_formal(class_def);
    const tdef* extended = context != nullptr && (is_helper(context) ||
                                                  is_objc_category(context))
                               ? extended_type(context)
                               : nullptr;
    // The context must derive from the searched class, either itself or, for a helper or category,
    // through the type it extends. A null class skips this check and simply finds nothing;
    // lookup_member_in_helper relies on that for a class without ancestor.
    if (!(derives(context, class_def) ||
          (extended != nullptr && extended->kind == objectdef && derives(extended, class_def))))
      report_internal_error(ie_class_member_lookup_extended);
  }
  const THashedIDString hashed_id(key);

  if (class_def != nullptr && is_objc_protocol_or_java_interface(class_def)) {
    if (accept_visible_member(own_table(class_def), hashed_id, context, flags, sym, table))
      return true;
    tsymbol_search_flags interface_flags = flags;
    // The inherited interfaces are searched recursively in list order, with helper search switched
    // off for them.
    interface_flags.exclude(ssf_search_helper);
    for (tdef* interface_def : implemented_interfaces(class_def))
      if (lookup_member_in_class(interface_def, context, key, sym, table, interface_flags))
        return true;
  } else if (class_def != nullptr && is_helper(class_def)) {
    tsymbol_search_flags helper_flags = flags;
    // With ssf_has_inherited set, lookup_member_in_helper would skip the helper's own table, yet
    // here the helper is the very type to search.
    helper_flags.exclude(ssf_has_inherited);
    if (lookup_member_in_helper(class_def, context, key, sym, table, helper_flags)) return true;
  } else {
    // Each level is finished, helpers first and then its own table, before the ancestor is tried.
    // With TB derived from TA, a Foo declared in TB is found before a Foo in a helper for TA.
    for (tdef* level = class_def; level != nullptr; level = level->ancestor_def()) {
      // A helper method hides a class member of the same name.
      if (has_helper_kind(level) && flags.contains(ssf_search_helper) &&
          lookup_member_in_helpers(level, context, key, sym, table))
        return true;
      if (accept_visible_member(own_table(level), hashed_id, context, flags, sym, table))
        return true;
    }
  }

  // Category methods come last, after the class and its ancestors. That lookup sets or clears the
  // outputs itself, so its answer is returned directly.
  if (original_class != nullptr && is_objc_class(original_class))
    return lookup_objc_category_method(original_class, key, sym, table);
  sym = nullptr;
  table = nullptr;
  return false;
}

bool lookup_member_in_record(tdef* record_def, std::string_view key, tsym*& sym,
                             TSymtable*& table) {
  // A helper member hides a record field or method of the same name. The record serves as its own
  // context, and there is no ancestor to go on to.
  if (lookup_member_in_helpers(record_def, record_def, key, sym, table)) return true;
  const THashedIDString hashed_id(key);
  if (accept_visible_member(own_table(record_def), hashed_id, record_def, {}, sym, table))
    return true;
  sym = nullptr;
  table = nullptr;
  return false;
}

// Searches in a fixed order: the helper, the extended type, the parent helpers, the ancestors of
// an extended class and, with multiple helpers enabled, the other helpers of the extended type.
// The order decides which of several equal names wins.
bool lookup_member_in_helper(tdef* helper, tdef* context, std::string_view key, tsym*& sym,
                             TSymtable*& table, tsymbol_search_flags flags) {
  if (!is_helper(helper)) report_internal_error(ie_helper_lookup_not_helper);
  const THashedIDString hashed_id(key);
  // With ssf_has_inherited the helper's own members are left out, so an inherited call does not
  // find the calling method again.
  if (!flags.contains(ssf_has_inherited) &&
      accept_visible_member(own_table(helper), hashed_id, context, flags, sym, table))
    return true;
  tdef* extended = extended_type(helper);
  // The extended type is searched before the parent helpers, so its member wins over one of the
  // same name in a parent helper.
  if (is_record_or_object_def(extended) &&
      accept_visible_member(own_table(extended), hashed_id, context, flags, sym, table))
    return true;
  for (tdef* parent = helper->ancestor_def(); parent != nullptr; parent = parent->ancestor_def())
    if (accept_visible_member(own_table(parent), hashed_id, context, flags, sym, table))
      return true;
  if (is_class(extended)) {
    tsymbol_search_flags class_flags = flags;
    // Helpers of the ancestor classes take part as well. The extended class was searched above, so
    // the walk begins at its ancestor.
    class_flags.include(ssf_search_helper);
    if (lookup_member_in_class(extended->ancestor_def(), context, key, sym, table, class_flags))
      return true;
  }
  if (mode_on(m_multi_helpers)) {
    if (extended == nullptr) {
      // While the helper's own declaration is parsed its extended type
      // may still be missing.
      if (helper != current_struct_as_def()) report_internal_error(ie_helper_lookup_not_current);
    } else if (lookup_member_in_all_helpers(key, extended, context, sym, table)) {
      return true;
    }
  }
  sym = nullptr;
  table = nullptr;
  return false;
}

// Searches the helper and its parent helpers only; the extended type is not consulted. When a
// routine symbol has no visible overload, the next parent is tried.
bool lookup_member_in_helper_chain(std::string_view key, tdef* helper, tdef* context, tsym*& sym,
                                   TSymtable*& table) {
  const THashedIDString hashed_id(key);
  for (tdef* level = helper; level != nullptr; level = level->ancestor_def()) {
    TSymtable* members = own_table(level);
    tsym* found = members != nullptr ? members->find_by_hashed_name(hashed_id) : nullptr;
    if (found == nullptr) continue;
    switch (found->kind) {
      case procsym: {
        const std::vector<tdef*> routines = overloads(found);
        for (tdef* routine : routines) {
          // Each overload is judged on its own, as overloads of one name can differ in visibility.
          if (!visibility_allows_access(routine->owner, routine_visibility(routine),
                                        context))
            continue;
          // The symbol and table are taken from the visible overload and not from the symbol found
          // by name, so the two outputs agree with each other.
          sym = routine_symbol(routine);
          table = sym != nullptr ? sym->owner : nullptr;
          return true;
        }
        if (found->sym_options.contains(sp_generic_dummy) && routines.empty() &&
            visibility_allows_access(found->owner, found->visibility, context)) {
          sym = found;
          table = found->owner;
          return true;
        }
        break;  // no visible overload: the next ancestor
      }
      // These kinds are accepted as found, with no visibility test at this point.
      case typesym:
      case fieldvarsym:
      case constsym:
      case enumsym:
      case undefinedsym:
      case propertysym:
        sym = found;
        table = members;
        return true;
      default:
        report_internal_error(ie_helper_chain_kind);
    }
  }
  sym = nullptr;
  table = nullptr;
  return false;
}

// ---------------------------------------------------------------------------
// The helper registry

std::string helper_registry_key(tdef* def) {
  if (def == nullptr) report_internal_error(ie_helper_registry_without_def);
  // A record or object type is keyed by its own table, other types by the declaring table plus the
  // type's name. Helpers must be registered under the same key, or the lookup in helpers_of_type
  // misses them.
  if (is_record_or_object_def(def))
    return build_assembler_name(std::string(), own_table(def), std::string());
  return build_assembler_name(
      std::string(), def->owner,
      def->type_symbol != nullptr ? def->type_symbol->name() : std::string());
}

TZEObjectList* helpers_of_type(tdef* def) {
  if (def == nullptr || current_module == nullptr ||
      !module_has_registered_helpers(current_module))
    return nullptr;
  // The generic parameter has no helpers of its own, so the key must be built from the
  // constraining class.
  if (def->def_options.contains(df_genconstraint)) {
    // A constraint to a class type stands for that class.
    if (def->kind != objectdef) return nullptr;
    def = def->ancestor_def();
    if (def == nullptr) return nullptr;
  }
  if (is_record_or_object_def(def) && struct_real_name(def).empty()) return nullptr;
  // The key of a type that is not a struct rests on its symbol's name; without a symbol there is
  // nothing to look up.
  if (def->type_symbol == nullptr) return nullptr;
  // Types local to a routine have no helpers.
  const TSymtable* enclosing = def->owner;
  // Climbs out of enclosing types first, so a type nested in a class that is itself local to a
  // routine is recognised as local too.
  while (is_struct_symtable(enclosing))
    enclosing = enclosing->def_owner != nullptr ? enclosing->def_owner->owner : nullptr;
  if (enclosing == nullptr || enclosing->symtable_type == localsymtable) return nullptr;
  return module_registered_helpers(current_module, helper_registry_key(def));
}

namespace {

// Declared in a unit table, or with a type symbol visible from the context.
bool helper_usable(const tdef* helper, tdef* context) {
  // A helper nested in a class is subject to the visibility of its type symbol, while one declared
  // at unit level is not tested further.
  if (is_unit_symtable(helper->owner)) return true;
  return helper->type_symbol != nullptr && symbol_visible_from_struct(helper->type_symbol, context);
}

}  // namespace

bool lookup_member_in_all_helpers(std::string_view key, tdef* def, tdef* context, tsym*& sym,
                                  TSymtable*& table) {
  if (TZEObjectList* helpers = helpers_of_type(def)) {
    // Goes from the last list entry to the first, so a later helper wins. With three helpers the
    // order is 2, 1, 0, and an earlier one is reached when the later ones lack a visible member of
    // that name.
    for (int32_t i = helpers->count() - 1; i >= 0; --i) {
      auto* helper = dynamic_cast<tdef*>(helpers->item_at(i));
      if (helper == nullptr || !helper_usable(helper, context)) continue;
      if (lookup_member_in_helper_chain(key, helper, context, sym, table)) return true;
    }
  }
  sym = nullptr;
  table = nullptr;
  return false;
}

// Picks the helper without looking at its members. The choice is made by position and usability
// alone.
bool last_visible_helper_for(tdef* def, tdef* context, tdef*& helper) {
  if (TZEObjectList* helpers = helpers_of_type(def)) {
    for (int32_t i = helpers->count() - 1; i >= 0; --i) {
      auto* candidate = dynamic_cast<tdef*>(helpers->item_at(i));
      if (candidate != nullptr && helper_usable(candidate, context)) {
        helper = candidate;
        return true;
      }
    }
  }
  helper = nullptr;
  return false;
}

bool lookup_member_in_helpers(tdef* def, tdef* context, std::string_view key, tsym*& sym,
                              TSymtable*& table) {
  bool found = false;
  if (mode_on(m_multi_helpers)) {
    found = lookup_member_in_all_helpers(key, def, context, sym, table);
  } else {
    // A single helper counts in this mode. If the last usable one and its parents lack the name,
    // earlier helpers are not tried and the lookup fails.
    tdef* helper = nullptr;
    found = last_visible_helper_for(def, context, helper) &&
            lookup_member_in_helper_chain(key, helper, context, sym, table);
  }
  // A chain lookup can succeed with a routine that has no symbol. It counts as not found here,
  // since callers go on to use the symbol.
  if (found && sym != nullptr) {
    if (sym->kind == procsym) note_static_symtable_use_of(sym);
    record_symbol_use(sym, nullptr);
    return true;
  }
  sym = nullptr;
  table = nullptr;
  return false;
}

// ---------------------------------------------------------------------------
// Message methods

namespace {

// For the class and each ancestor, the first routine definition of the
// class's own definition list that the predicate accepts.
template <class Pred>
bool lookup_message_method(tdef* class_def, Pred accepts, tdef*& routine_def, tsym*& sym,
                           TSymtable*& table) {
  // The definition list of a formal class would not be the full one, so the full declaration is
  // fetched before the walk.
  class_def = resolve_formal(class_def);
  for (tdef* level = class_def; level != nullptr; level = level->ancestor_def()) {
    TSymtable* members = own_table(level);
    if (members == nullptr) continue;
    // A match in the class itself ends the search before its ancestors are seen, so a descendant's
    // handler wins over an inherited one. Within one class the first in the list wins.
    for (int32_t i = 0; i < members->def_list->count(); ++i) {
      tdef* def = members->def_list->item_at(i);
      // The kind is tested before the predicate is called, so predicates see routine definitions
      // only.
      if (def == nullptr || def->kind != procdef || !accepts(def)) continue;
      routine_def = def;
      sym = routine_symbol(def);
      table = members;
      if (sym != nullptr) record_symbol_use(sym, nullptr);
      return true;
    }
  }
  routine_def = nullptr;
  sym = nullptr;
  table = nullptr;
  return false;
}

}  // namespace

bool lookup_message_method_by_number(tdef* class_def, int32_t id, tdef*& routine_def, tsym*& sym,
                                     TSymtable*& table) {
  return lookup_message_method(
      class_def,
      [id](const tdef* def) {
        int32_t number = 0;
        // The comparison depends on message_number succeeding. Otherwise the preset 0 would make a
        // search for id 0 match routines without a message number.
        return message_number(def, number) && number == id;
      },
      routine_def, sym, table);
}

bool lookup_message_method_by_text(tdef* class_def, std::string_view text, tsym*& sym,
                                   TSymtable*& table) {
  // Needed by the shared search but not handed on; callers of this variant receive the symbol and
  // its table.
  tdef* routine_def = nullptr;
  return lookup_message_method(
      class_def,
      [text](const tdef* def) {
        std::string message;
        // The texts must agree exactly, including upper and lower case.
        return message_text(def, message) && message == text;
      },
      routine_def, sym, table);
}

// ---------------------------------------------------------------------------
// Members for the compiler's own use

tsym* lookup_struct_member(tdef* struct_def, std::string_view key) {
  struct_def = resolve_formal(struct_def);
  tsym* sym = nullptr;
  TSymtable* table = nullptr;
  // Helpers come first, then the type with its ancestors, then Objective-C categories. The middle
  // step applies no visibility test, so private members are found as well.
  if (lookup_member_in_helpers(struct_def, struct_def, key, sym, table)) return sym;
  if (tsym* member = lookup_struct_member_without_helpers(struct_def, key)) return member;
  if (is_objc_class(struct_def) &&
      lookup_objc_category_method(struct_def, key, sym, table))
    return sym;
  return nullptr;
}

tsym* lookup_struct_member_without_helpers(tdef* struct_def, std::string_view key) {
  const THashedIDString hashed_id(key);
  // Records are searched at one level; only object types continue to an ancestor. The nearest
  // level that has the name wins.
  for (tdef* level = struct_def; level != nullptr;
       level = level->kind == objectdef ? level->ancestor_def() : nullptr) {
    if (const TSymtable* members = own_table(level))
      if (tsym* sym = members->find_by_hashed_name(hashed_id)) return sym;
  }
  return nullptr;
}

tsym* default_property_of(tdef* struct_def) {
  auto first_default_in = [](const tdef* def) -> tsym* {
    const TSymtable* members = own_table(def);
    if (members == nullptr) return nullptr;
    // Takes the first default property in declaration list order, so further ones in the same type
    // are not seen.
    for (int32_t i = 0; i < members->sym_list->count(); ++i) {
      tsym* sym = members->sym_list->item_at(static_cast<uint64_t>(i));
      if (sym != nullptr && sym->kind == propertysym && is_default_property(sym))
        return sym;
    }
    return nullptr;
  };
  tdef* helper = nullptr;
  // A default property of the last usable helper, or of its parent helpers, wins over the type's
  // own. The context is null because no particular access is being checked.
  if (last_visible_helper_for(struct_def, nullptr, helper))
    for (const tdef* level = helper; level != nullptr; level = level->ancestor_def())
      if (tsym* property = first_default_in(level)) return property;
  for (const tdef* level = struct_def; level != nullptr;
       level = level->kind == objectdef ? level->ancestor_def() : nullptr)
    if (tsym* property = first_default_in(level)) return property;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Formal classes

namespace {

std::string qualified_external_name(const tdef* def, bool with_library) {
  std::string name;
  // With a library named lib and an external name Foo the result is lib.Foo; without a library, or
  // when with_library is false, it is Foo.
  if (with_library) {
    const std::string library = import_library_name(def);
    if (!library.empty()) name = library + ".";
  }
  return name + external_name(def);
}

}  // namespace

tdef* full_class_definition_of_formal(tdef* class_def, bool report) {
  while (tdef* source = unique_alias_source(class_def)) class_def = source;
  if (!object_options(class_def).contains(oo_is_formal)) return class_def;
  if (class_def->type_symbol != nullptr) {
    const THashedIDString hashed_id(class_def->type_symbol->name());
    // Walks the symbol table stack from the top, so the innermost scope that declares a fitting
    // class wins.
    for (psymtablestackitem item = symtable_stack != nullptr ? symtable_stack->top_item : nullptr;
         item != nullptr; item = item->next) {
      TSymtable* current = item->symtable;
      // Names in record and parameter tables are members and parameters, not candidates for the
      // full class.
      if (current->symtable_type == recordsymtable || current->symtable_type == parasymtable)
        continue;
      tsym* found = current->find_by_hashed_name(hashed_id);
      if (found == nullptr || found->kind != typesym) continue;
      tdef* full = found->symbol_type();
      // The candidate must be an object type of the same kind; a record or interface that happens
      // to share the name is passed over.
      if (full == nullptr || full->kind != objectdef ||
          !same_object_kind(full, class_def))
        continue;
      const tobjectoptions full_options = object_options(full);
      // Another formal declaration does not help, so the search continues further down the stack.
      if (full_options.contains(oo_is_formal)) continue;
      // The names are compared only once the class is no longer a mere forward declaration. A
      // forward class is still accepted as the result.
      if (!full_options.contains(oo_is_forward)) {
        // If either side names a library, both names are built with it. Foo against lib.Foo is
        // then reported as different, where the bare names would have agreed.
        const bool with_library = !import_library_name(full).empty() ||
                                  !import_library_name(class_def).empty();
        const std::string formal_name = qualified_external_name(class_def, with_library);
        const std::string full_name = qualified_external_name(full, with_library);
        // A mismatch is reported at both declarations, whatever the report argument says, and the
        // class is still returned so that compilation can go on.
        if (formal_name != full_name) {
          emit_message_at_2args(class_def->type_symbol->file_pos,
                                msg_sym_invalid_external_name_for_formal_class, formal_name,
                                struct_real_name(class_def));
          emit_message_at_1arg(found->file_pos,
                               msg_sym_complete_class_definition_with_external_name, full_name);
        }
      }
      note_static_symtable_use_of(found);
      record_symbol_use(found, nullptr);
      return full;
    }
  }
  // The flag governs this message alone. The formal class is returned either way, so callers must
  // look at oo_is_formal to tell whether the search succeeded.
  if (report)
    emit_message_1arg(msg_sym_no_full_definition_of_the_formally,
                      struct_real_name(class_def));
  return class_def;
}

tdef* full_definition_of_formal(tdef* def, bool report) {
  // Passes null and non-object types through unchanged, so it can be applied to a definition of
  // unknown kind.
  if (def == nullptr || def->kind != objectdef) return def;
  return full_class_definition_of_formal(def, report);
}

// ---------------------------------------------------------------------------
// Objective-C categories

namespace {

// The routine symbol under the category key in one stack table, checked
// as the categories' registration requires.
tsym* category_routine_in(TSymtable* current, const THashedIDString& hashed_id,
                          int32_t ie_wrong_kind) {
  tsym* found = current->find_by_hashed_name(hashed_id);
  if (found == nullptr) return nullptr;
  // The prefixed key is reserved for category methods registered at unit level. A symbol of
  // another kind, or one in another kind of table, means the tables are inconsistent.
  if (!is_unit_symtable(current) || !is_unit_symtable(found->owner) || found->kind != procsym)
    report_internal_error(ie_wrong_kind);
  return found;
}

}  // namespace

bool lookup_objc_category_method(tdef* class_def, std::string_view key, tsym*& sym,
                                 TSymtable*& table) {
  // The prefix keeps these entries apart from ordinary symbols of the same name in the unit
  // tables.
  const THashedIDString hashed_id(std::string(objc_category_method_prefix) + std::string(key));
  tsym* best = nullptr;
  const tdef* best_class = nullptr;
  for (psymtablestackitem item = symtable_stack != nullptr ? symtable_stack->top_item : nullptr;
       item != nullptr; item = item->next) {
    tsym* found = category_routine_in(item->symtable, hashed_id, ie_objc_category_method_kind);
    if (found == nullptr) continue;
    for (tdef* routine : overloads(found)) {
      const tdef* category = routine->owner != nullptr ? routine->owner->def_owner : nullptr;
      if (!is_objc_category(category)) continue;
      const tdef* extended = extended_type(category);
      // A category applies when the searched class is, or derives from, the class it extends.
      if (extended == nullptr || !derives(class_def, extended)) continue;
      // The category of the class nearest to K wins.
      if (best != nullptr && !derives(extended, best_class)) continue;
      best = routine_symbol(routine);
      best_class = extended;
      // No category can be nearer than one for the class itself, so the rest of the stack need not
      // be searched.
      if (extended == class_def) {
        sym = best;
        table = best != nullptr ? best->owner : nullptr;
        if (best != nullptr) {
          note_static_symtable_use_of(best);
          record_symbol_use(best, nullptr);
        }
        return best != nullptr;
      }
    }
  }
  // The whole stack has been searched without an exact match, so the nearest ancestor's category
  // is taken. The use is recorded only now, so candidates replaced on the way are not marked as
  // used.
  if (best != nullptr) {
    sym = best;
    table = best->owner;
    note_static_symtable_use_of(best);
    record_symbol_use(best, nullptr);
    return true;
  }
  sym = nullptr;
  table = nullptr;
  return false;
}

// Looks for a method without knowing the class, so it takes the first overload in the topmost
// table that has one and makes no test of category or visibility.
bool lookup_objc_method_anywhere(std::string_view key, tsym*& sym, TSymtable*& table) {
  const THashedIDString hashed_id(std::string(objc_category_method_prefix) + std::string(key));
  for (psymtablestackitem item = symtable_stack != nullptr ? symtable_stack->top_item : nullptr;
       item != nullptr; item = item->next) {
    tsym* found = category_routine_in(item->symtable, hashed_id, ie_objc_method_anywhere_kind);
    if (found == nullptr) continue;
    const std::vector<tdef*> routines = overloads(found);
    if (routines.empty()) continue;
    sym = routine_symbol(routines.front());
    // A routine without a symbol is no result. The search moves on to the next table, and the
    // outputs are cleared at the end if none fits.
    if (sym == nullptr) continue;
    table = sym->owner;
    record_symbol_use(sym, nullptr);
    return true;
  }
  sym = nullptr;
  table = nullptr;
  return false;
}
