// Implicit specialisation of generic routines: the type parameters of a
// generic routine are inferred from the types of a call's arguments, and
// the specialisation made from them joins the call's candidates.
//
// Inference reports nothing: a generic whose parameters cannot be inferred
// is simply not offered, and overload resolution reports what it finds.

#include <string>
#include <utility>
#include <vector>

#include "base/globals.h"
#include "base/verbose.h"
#include "nodes/htypechk.h"
#include "nodes/ncal.h"
#include "nodes/node.h"
#include "parser/pbase.h"
#include "parser/pgenutil.h"
#include "scanner/scanner.h"
#include "symbols/defutil.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symglobals.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

// Codes for report_internal_error. They mark states the inference takes to be impossible, whereas
// an ordinary failure to infer returns false and leaves the generic out.
constexpr int32_t ie_inferred_count = 2021020901;
constexpr int32_t ie_inferred_missing = 2021020902;
constexpr int32_t ie_no_placeholder = 2021020904;
constexpr int32_t ie_use_array_without_symbol = 2021020905;
constexpr int32_t ie_use_specialization_without_symbol = 2021020906;
constexpr int32_t ie_use_type_without_symbol = 2021020907;
constexpr int32_t ie_procvar_type_without_symbol = 2021020908;
constexpr int32_t ie_other_generic = 2021020909;

// The inferred type symbol per generic parameter, keyed by the qualified
// name of the parameter's type; the first inference for a name wins.
using tinferredtypes = std::vector<std::pair<std::string, tsym*>>;

// Linear search by qualified name. Null means the name has no inference yet, which the noting code
// tests before it appends, so a name is entered at most once.
tsym* find_inferred(const tinferredtypes& types, const std::string& name) {
  for (const auto& entry : types)
    if (entry.first == name) return entry.second;
  return nullptr;
}

// The table is indexed directly by the enum value, so the names must stay in tdeftyp order. The
// static_assert catches a missing or extra name but not two swapped ones.
const char* deftyp_name(tdeftyp kind) {
  static const char* const names[] = {
      "abstractdef", "arraydef", "recorddef", "pointerdef", "orddef",   "stringdef", "enumdef",
      "procdef",     "objectdef", "errordef", "filedef",    "formaldef", "setdef",   "procvardef",
      "floatdef",    "classrefdef", "forwarddef", "variantdef", "undefineddef"};
  static_assert(sizeof(names) / sizeof(names[0]) == tdeftyp_count);
  return names[kind];
}

// An array type that is not the array type of a constant string.
bool is_plain_array(const tdef* def) {
  // Null gives false, so an element type can be passed in without a check of its own.
  return def != nullptr && def->kind == arraydef &&
         !static_cast<const tarraydef*>(def)->array_options.contains(ado_IsConstString);
}

bool is_array_of_const_constructor(const tdef* def) {
  if (def == nullptr || def->kind != arraydef) return false;
  // Both options are needed: build_argument_type_list turns a constructor without
  // ado_IsArrayOfConst into a plain array, so only the array-of-const form still arrives as a
  // constructor.
  const auto& options = static_cast<const tarraydef*>(def)->array_options;
  return options.contains(ado_IsConstructor) && options.contains(ado_IsArrayOfConst);
}

bool is_dependent(const tdef* def) {
  // The cast yields null for a null type or one that is not a tstoreddef. A true result therefore
  // also tells callers that a static_cast to tstoreddef is valid.
  const auto* stored = dynamic_cast<const tstoreddef*>(def);
  return stored != nullptr && stored->has_bound_generic_parameter();
}

// Any other object_kind gives false, and such an argument goes on to the later tests in
// infer_routine_parameters.
bool is_class_or_object(const tdef* def) {
  if (def == nullptr || def->kind != objectdef) return false;
  const tobjecttyp kind = static_cast<const tobjectdef*>(def)->object_kind;
  return kind == odt_class || kind == odt_object;
}

// The type symbol that stands for a type without one of its own: the
// predefined string for a string type or a constant string's array type,
// else a new unnamed-type symbol that nobody owns yet.
tsym* create_placeholder_type_symbol(tdef* def) {
  tsym* result = nullptr;
  if (def->kind == arraydef &&
      static_cast<tarraydef*>(def)->array_options.contains(ado_IsConstString)) {
    // A constant string stands for the string type the current settings give it: shortstring with
    // cs_refcountedstrings off, otherwise unicodestring under m_default_unicodestring and
    // ansistring without it.
    tdef* string_def = shortstring_def;
    if (active_settings.local_switch_set.contains(cs_refcountedstrings))
      string_def = mode_on(m_default_unicodestring) ? unicodestring_def : ansistring_def;
    result = string_def != nullptr ? string_def->type_symbol : nullptr;
  } else if (def->kind == stringdef) {
    tdef* standard = static_cast<tstringdef*>(def)->standard_def_of_kind();
    result = standard != nullptr ? standard->type_symbol : nullptr;
  } else {
    // The id keeps two unnamed types of the same kind and prefix apart: an array type whose id
    // text is 1A gets a name ending in arraydef$1A.
    const std::string name = def->unit_and_enclosing_prefix(false, true) + deftyp_name(def->kind) +
                             "$" + def->id_as_hex_text();
    result = ctypesym->create(ctor_sym_create{}, name, def);
    // This flag is how type_symbol_for tells a symbol made here from a borrowed predefined one,
    // and so whether it must be recorded for freeing.
    result->sym_options.include(sp_generic_unnamed_type);
    // It names the type's owner without being entered there: an argument
    // symbol with an owner stands in a specialisation as a copy.
    result->owner = def->owner;
  }
  // Reached with null when the predefined string type chosen above is not set up or has no type
  // symbol.
  if (result == nullptr) report_internal_error(ie_no_placeholder);
  return result;
}

// The type symbol of an argument's type, a placeholder made for it added
// to `created`.
tsym* type_symbol_for(tdef* def, std::vector<tsym*>& created) {
  // An existing symbol belongs to someone else and is not recorded in `created`.
  if (def->type_symbol != nullptr) return def->type_symbol;
  tsym* sym = create_placeholder_type_symbol(def);
  // Only new symbols are recorded, because free_inferred_symbols deletes what is in the list. A
  // predefined string's symbol must not get there.
  if (sym->sym_options.contains(sp_generic_unnamed_type)) created.push_back(sym);
  return sym;
}

// One type symbol per argument in source order (the chain holds the last
// argument first).
std::vector<tsym*> build_argument_type_list(tcallparanode* params, std::vector<tsym*>& created) {
  std::vector<tsym*> types;
  for (tcallparanode* p = params; p != nullptr; p = p->next()) {
    if (p->left == nullptr || p->left->resultdef == nullptr) continue;
    tdef* def = p->left->resultdef;
    if (def->kind == arraydef) {
      auto* array = static_cast<tarraydef*>(def);
      // A constructor such as [1, 2, 3] with range 0..2 is replaced by a plain array type of 2 - 0
      // + 1 = 3 elements, which can then match an array parameter. An array-of-const constructor
      // keeps its own type so that infer_routine_parameters can recognise and skip it.
      if (array->array_options.contains(ado_IsConstructor) &&
          !array->array_options.contains(ado_IsArrayOfConst) && array->element_def != nullptr)
        def = tarraydef::get_shared_plain(array->element_def,
                                          array->high_range - array->low_range + 1);
    }
    // Inserting at the front reverses the chain: nodes c, b, a give the list a, b, c.
    // infer_routine_parameters relies on this when it pairs argument j with visible parameter j.
    types.insert(types.begin(), type_symbol_for(def, created));
  }
  return types;
}

// Notes `sym` for the parameter type `param`, unless one was noted first.
void note_inferred_type(tinferredtypes& inferred, tdef* param, tdef* argument,
                        std::vector<tsym*>& created) {
  const std::string name = param->qualified_type_name();
  // Returning before type_symbol_for avoids making a placeholder nobody would use. For F(a: T; b:
  // T) called with an integer and a byte, T stays integer, and the byte is not compared with it
  // here.
  if (find_inferred(inferred, name) != nullptr) return;
  inferred.emplace_back(name, type_symbol_for(argument, created));
}

bool parameter_type_uses_generic(tprocdef* routine, tsym* generic_param, tdef* type, int depth) {
  // The depth limit ends the recursion through nested specialisations. Array levels are walked by
  // the loop below and do not count towards it.
  if (type == nullptr || depth > 32) return false;
  // Strips every array level, so that array of array of T is judged by T.
  while (type->kind == arraydef) {
    // An array without an element type is tolerated only if it has a symbol of its own; it then
    // uses no generic parameter.
    if (type->type_symbol == nullptr && static_cast<tarraydef*>(type)->element_def == nullptr)
      report_internal_error(ie_use_array_without_symbol);
    type = static_cast<tarraydef*>(type)->element_def;
    if (type == nullptr) return false;
  }
  if (type == error_type) return false;
  // A specialisation uses the parameter if one of its type arguments does, at any nesting: for
  // TList<TList<T>> the recursion reaches T at depth 2.
  if (is_dependent(type)) {
    auto* stored = static_cast<tstoreddef*>(type);
    for (int32_t i = 0; i < stored->generic_params->count(); ++i) {
      tsym* sym = stored->generic_params->item_at(static_cast<uint64_t>(i));
      tdef* param_type = generic_argument_def(sym);
      if (param_type == nullptr) report_internal_error(ie_use_specialization_without_symbol);
      // Only type symbols are followed; a constant argument cannot mention a type parameter.
      if (sym->kind == typesym &&
          parameter_type_uses_generic(routine, generic_param, param_type, depth + 1))
        return true;
    }
    return false;
  }
  if (type->type_symbol == nullptr) {
    // These kinds may lack a symbol and then count as not using the parameter. A generic whose T
    // occurs only inside an unnamed pointer type, for instance, is not offered.
    if (type->kind == procvardef || type->kind == recorddef || type->kind == setdef ||
        type->kind == pointerdef)
      return false;
    report_internal_error(ie_use_type_without_symbol);
  }
  // The symbol must be the very one asked about, and the routine must also claim the type as its
  // own parameter.
  return type->type_symbol == generic_param && routine->is_own_generic_param_type(type);
}

bool parameter_uses_generic(tprocdef* routine, tsym* generic_param,
                            const std::vector<tparavarsym*>& params) {
  // One use in any visible parameter is enough. The result type is not looked at.
  for (tparavarsym* para : params)
    if (parameter_type_uses_generic(routine, generic_param, para->var_type, 0)) return true;
  return false;
}

// Walks both array types down to the element types to match; false when
// the argument's nesting is deeper or the parameter's element is not one
// of the routine's own generic parameter types.
bool match_array_element_types(tprocdef* routine, tdef*& param, tdef*& argument) {
  // Both types must be arrays on entry. `param` and `argument` are references and change only on
  // success.
  tdef* p = static_cast<tarraydef*>(param)->element_def;
  tdef* a = static_cast<tarraydef*>(argument)->element_def;
  // Goes down one level on both sides while both are arrays. Array of array of T against array of
  // array of integer ends at T and integer; array of T against the same argument ends at T and an
  // array, which the next test rejects.
  while (p != nullptr && a != nullptr && is_plain_array(p) && is_plain_array(a)) {
    p = static_cast<tarraydef*>(p)->element_def;
    a = static_cast<tarraydef*>(a)->element_def;
  }
  if (p == nullptr || a == nullptr || is_plain_array(a)) return false;
  // Also rejects a parameter nested deeper than the argument, since `p` is then still an array and
  // not a generic parameter type.
  if (!routine->is_own_generic_param_type(p)) return false;
  param = p;
  argument = a;
  return true;
}

// The argument type, or for a class the first of it and its ancestors,
// that is a specialisation of the parameter's generic.
tdef* find_matching_specialization(tdef* argument, tdef* param) {
  // The cast needs a dependent parameter type, which the caller checks with is_dependent first.
  tdef* generic = static_cast<tstoreddef*>(param)->generic_def;
  if (generic == nullptr) return nullptr;
  if (argument->kind == objectdef) {
    // Walks from the class itself upwards, so the nearest match wins. A class derived from
    // TList<Integer> and passed for TList<T> yields its parent TList<Integer>, from which T can be
    // read.
    for (tobjectdef* c = static_cast<tobjectdef*>(argument); c != nullptr; c = c->parent_def)
      if (c->generic_def == generic && c->generic_params) return c;
    return nullptr;
  }
  auto* stored = dynamic_cast<tstoreddef*>(argument);
  if (stored != nullptr && stored->generic_def == generic && stored->generic_params) return stored;
  return nullptr;
}

void match_specialization_arguments(tinferredtypes& inferred, tdef* param, tdef* found) {
  auto* p = static_cast<tstoreddef*>(param);
  auto* f = static_cast<tstoreddef*>(found);
  if (p->generic_def != f->generic_def) report_internal_error(ie_other_generic);
  // Pairs the arguments by position: TMap<K, V> against TMap<string, integer> gives K the symbol
  // of string and V that of integer.
  const int32_t count = std::min(p->generic_params->count(), f->generic_params->count());
  for (int32_t i = 0; i < count; ++i) {
    tsym* p_sym = p->generic_params->item_at(static_cast<uint64_t>(i));
    tsym* f_sym = f->generic_params->item_at(static_cast<uint64_t>(i));
    // A constant ends the pairing, so type parameters after it must be inferred from other
    // arguments or the count check in infer_routine_parameters fails.
    if (p_sym->kind == constsym || f_sym->kind == constsym) break;
    tdef* p_type = generic_argument_def(p_sym);
    if (p_type == nullptr) continue;
    const std::string name = p_type->qualified_type_name();
    // The symbol is taken from the found specialisation as it stands, so no placeholder is made
    // and nothing needs freeing.
    if (find_inferred(inferred, name) == nullptr) inferred.emplace_back(name, f_sym);
  }
}

tdef* result_or_nil(tabstractprocdef* def) {
  // A missing result and a void one both become null, so callers need a single test to tell a
  // procedure from a function.
  return def->return_def != nullptr && !def_is_void(def->return_def) ? def->return_def : nullptr;
}

// The parameters of a routine or routine type without the hidden ones.
std::vector<tparavarsym*> visible_parameters(tabstractprocdef* def) {
  std::vector<tparavarsym*> result;
  if (def->para_list == nullptr) return result;
  // Keeps declaration order, because the lists built here are matched by index against each other
  // and against the call's arguments.
  for (int32_t i = 0; i < def->para_list->count(); ++i) {
    tparavarsym* para = def->para_list->item_at(i);
    if (!para->var_options.contains(vo_is_hidden_para)) result.push_back(para);
  }
  return result;
}

// A routine-variable argument for a routine-type parameter that is a
// specialisation still depending on the routine's generic parameters.
bool match_procedure_variable(tinferredtypes& inferred, tdef* param, tdef* argument) {
  auto* p = static_cast<tprocvardef*>(param);
  auto* a = static_cast<tprocvardef*>(argument);
  // The parameter type must itself be a specialisation of a generic with type parameters only;
  // otherwise the match fails and the caller tries its remaining tests.
  auto* generic = dynamic_cast<tstoreddef*>(p->generic_def);
  if (generic == nullptr || !generic->generic_params) return false;
  for (int32_t i = 0; i < generic->generic_params->count(); ++i)
    if (generic->generic_param_is_constant(i)) return false;
  const std::vector<tparavarsym*> p_params = visible_parameters(p);
  const std::vector<tparavarsym*> a_params = visible_parameters(a);
  if (p_params.size() != a_params.size()) return false;
  // A function does not match a procedure. Past this test both results are present or both are
  // null, which the result comparison further down depends on.
  if ((result_or_nil(p) == nullptr) != (result_or_nil(a) == nullptr)) return false;

  // Inferences are collected here and moved to `inferred` only at the end, so a mismatch in a
  // later parameter leaves nothing half noted.
  tinferredtypes noted;
  auto note = [&](tdef* p_type, tdef* a_type, tdef* generic_type) {
    if (a_type->type_symbol == nullptr) report_internal_error(ie_procvar_type_without_symbol);
    // The generic's own parameter at that position names what P's
    // parameter stands for.
    tdef* key_type = p_type;
    // Finds the key by position. With a generic TFunc<A, B> taking A and a parameter type TFunc<T,
    // S>, a parameter declared as A is found at index 0, and argument 0 of the specialisation is
    // T, so the inference is stored under T. Without such a match the key stays `p_type`.
    if (generic_type != nullptr && generic_type->type_symbol != nullptr) {
      for (int32_t i = 0; i < generic->generic_params->count(); ++i) {
        if (generic->generic_params->item_at(static_cast<uint64_t>(i)) ==
            generic_type->type_symbol) {
          tsym* own = p->generic_params ? p->generic_params->item_at(static_cast<uint64_t>(i))
                                        : nullptr;
          if (own != nullptr && generic_argument_def(own) != nullptr)
            key_type = generic_argument_def(own);
          break;
        }
      }
    }
    const std::string name = key_type->qualified_type_name();
    // Both lists are checked, so inferences from earlier arguments win over this one, and within
    // this argument the first position wins.
    if (find_inferred(inferred, name) == nullptr && find_inferred(noted, name) == nullptr)
      noted.emplace_back(name, a_type->type_symbol);
  };

  // If the generic is not a routine type, `g_params` stays empty, `note` receives null for the
  // generic's type and the key is `p_type`.
  auto* generic_procvar = generic->kind == procvardef ? static_cast<tprocvardef*>(generic) : nullptr;
  const std::vector<tparavarsym*> g_params =
      generic_procvar != nullptr ? visible_parameters(generic_procvar) : std::vector<tparavarsym*>{};
  for (std::size_t i = 0; i < p_params.size(); ++i) {
    tdef* p_type = p_params[i]->var_type;
    tdef* a_type = a_params[i]->var_type;
    // Parameter types only have to be compatible, while the result type below must be at least
    // te_equal.
    if (type_compatibility(a_type, p_type, nothingn) == te_incompatible) return false;
    // Types not flagged as generic parameters take part in the compatibility test but yield no
    // inference.
    if (p_type->type_symbol != nullptr && p_type->type_symbol->sym_options.contains(sp_generic_para))
      note(p_type, a_type, i < g_params.size() ? g_params[i]->var_type : nullptr);
  }
  if (tdef* p_result = result_or_nil(p)) {
    tdef* a_result = result_or_nil(a);
    if (type_compatibility(a_result, p_result, nothingn) < te_equal) return false;
    if (p_result->type_symbol != nullptr &&
        p_result->type_symbol->sym_options.contains(sp_generic_para))
      note(p_result, a_result, generic_procvar != nullptr ? result_or_nil(generic_procvar) : nullptr);
  }
  for (auto& entry : noted) inferred.push_back(std::move(entry));
  return true;
}

bool infer_routine_parameters(const std::vector<tsym*>& arguments, tprocdef* routine,
                              std::vector<tsym*>& created, tinferredtypes& inferred) {
  // True means that exactly as many names were inferred as the routine has type parameters. On
  // false `inferred` may hold nothing, but `created` may hold placeholders that the caller has to
  // free.
  if (!routine->generic_params) return false;
  const int32_t generic_count = routine->generic_params->count();
  for (int32_t i = 0; i < generic_count; ++i)
    if (routine->generic_param_is_constant(i)) return false;

  const std::vector<tparavarsym*> params = visible_parameters(routine);
  // Parameters with a default may be left out: F(a: T; b: integer = 0) has one required parameter
  // of two, so calls with one or two arguments pass.
  std::size_t required = 0;
  for (tparavarsym* para : params)
    if (para->default_value == nullptr) ++required;
  if (arguments.size() < required || arguments.size() > params.size()) return false;

  // Refuses, before any placeholder is made, a routine with a type parameter that no visible
  // parameter mentions, such as one used only in the result.
  for (int32_t i = 0; i < generic_count; ++i)
    if (!parameter_uses_generic(routine, routine->generic_params->item_at(static_cast<uint64_t>(i)),
                                params))
      return false;

  // The tests run from special to general and the first that applies settles the argument. An
  // argument that yields nothing is no failure in itself; the count after the loop decides.
  for (std::size_t j = 0; j < arguments.size(); ++j) {
    tdef* a = generic_argument_def(arguments[j]);
    tdef* p = params[j]->var_type;
    if (a == nullptr || p == nullptr) continue;
    // Text passed to an array of T gives T the text's character type. The argument is finished
    // here even if no character type is found.
    if (def_is_text_like(a) && is_plain_array(p) &&
        routine->is_own_generic_param_type(static_cast<tarraydef*>(p)->element_def)) {
      if (tdef* char_type = char_type_of_text_like(a))
        note_inferred_type(inferred, static_cast<tarraydef*>(p)->element_def, char_type, created);
      continue;
    }
    // The elements of an array-of-const constructor need not share a type, so T is left to the
    // other arguments.
    if (is_plain_array(p) && is_array_of_const_constructor(a)) continue;
    if (is_plain_array(p) && is_plain_array(a)) {
      tdef* p_element = p;
      tdef* a_element = a;
      if (match_array_element_types(routine, p_element, a_element))
        note_inferred_type(inferred, p_element, a_element, created);
      continue;
    }
    // If the routine types do not match, control falls through to the tests below rather than
    // rejecting the candidate.
    if (p->kind == procvardef && a->kind == procvardef && is_dependent(p) &&
        match_procedure_variable(inferred, p, a))
      continue;
    // Covers a type parameter that is itself represented by a class or object type. The argument's
    // own type is taken, not an ancestor.
    if (is_class_or_object(p) && is_class_or_object(a) && routine->is_own_generic_param_type(p)) {
      note_inferred_type(inferred, p, a, created);
      continue;
    }
    if (is_dependent(p)) {
      if (tdef* found = find_matching_specialization(a, p)) {
        match_specialization_arguments(inferred, p, found);
        continue;
      }
    }
    // A bare type parameter takes the whole type of the argument.
    if (p->kind == undefineddef) note_inferred_type(inferred, p, a, created);
  }
  // Names are unique in the list, so its size is the number of parameters inferred: two type
  // parameters with only one inferred fail here.
  if (static_cast<int32_t>(inferred.size()) == generic_count) return true;
  inferred.clear();
  return false;
}

// The context of the inferred arguments in the generic's parameter order;
// its unique text does not begin with "$", so that it names another
// specialisation than the explicit one with the same arguments.
tspecializationcontext* create_inferred_context(tprocdef* routine, const tinferredtypes& inferred) {
  const int32_t count = routine->generic_params->count();
  if (count != static_cast<int32_t>(inferred.size())) report_internal_error(ie_inferred_count);
  // The caller owns the context and deletes it once the specialisation has been attempted.
  auto* context = new tspecializationcontext;
  // `inferred` is in the order the arguments supplied the types, so each is looked up by name: for
  // F<K, V>(v: V; k: K) it holds V then K, while the context must list K then V.
  for (int32_t i = 0; i < count; ++i) {
    tsym* param = routine->generic_params->item_at(static_cast<uint64_t>(i));
    tdef* param_type = generic_argument_def(param);
    tsym* sym = param_type != nullptr ? find_inferred(inferred, param_type->qualified_type_name())
                                      : nullptr;
    if (sym == nullptr) {
      // Freed before the error is reported, since the caller never receives the pointer.
      delete context;
      report_internal_error(ie_inferred_missing);
    }
    context->argument_syms.push_back(sym);
    context->argument_positions.push_back(current_source_position);
    append_specialization_name_part(generic_argument_def(sym), i == 0, "",
                                    context->readable_arguments, context->unique_arguments);
  }
  context->generic_name = routine->proc_sym != nullptr ? routine->proc_sym->real_name : "";
  return context;
}

}  // namespace

void free_inferred_symbols(std::vector<tsym*>& symbols) {
  for (tsym* sym : symbols) {
    // A placeholder a specialisation took as its own parameter stays there.
    if (sym->owner != nullptr && sym->owner->find_symbol(sym->name()) == sym) continue;
    // Clears the type's link to the symbol about to be deleted. Otherwise type_symbol_for would
    // find it and hand out a dangling pointer for the next call that uses the type.
    if (auto* type_sym = dynamic_cast<ttypesym*>(sym))
      if (type_sym->type_def != nullptr && type_sym->type_def->type_symbol == sym)
        type_sym->type_def->type_symbol = nullptr;
    sym->owner = nullptr;
    delete sym;
  }
  // Emptying the list makes a second call harmless; symbols kept by their table are dropped from
  // the list without being deleted.
  symbols.clear();
}

bool infer_generic_routine_specialization(tprocsym* sym, tcallparanode* params,
                                          std::vector<tprocdef*>& collected,
                                          tspecializationcontext*& spez_context,
                                          tcallcandidates& candidates, bool& has_overload) {
  (void)spez_context;
  // Set before the early return, so the caller gets a defined value even when there are no generic
  // overloads.
  has_overload = false;
  if (sym == nullptr || sym->generic_overloads == nullptr) return false;
  bool added = false;
  // Placeholders for the arguments are shared by all candidates and must outlive the loop, so they
  // are kept apart from each candidate's own `created` list.
  std::vector<tsym*> argument_placeholders;
  const std::vector<tsym*> arguments = build_argument_type_list(params, argument_placeholders);
  for (int32_t i = 0; i < sym->generic_overloads->count(); ++i) {
    tprocsym* generic_sym = sym->generic_overloads->item_at(i);
    for (int32_t k = 0; k < generic_sym->overloads.count(); ++k) {
      tprocdef* routine = generic_sym->overloads.item_at(k);
      if (!routine->def_options.contains(df_generic)) continue;
      std::vector<tsym*> created;
      tinferredtypes inferred;
      if (!infer_routine_parameters(arguments, routine, created, inferred)) {
        // Frees only what this candidate made; the argument symbols are still needed for the next
        // one.
        free_inferred_symbols(created);
        continue;
      }
      tspecializationcontext* context = create_inferred_context(routine, inferred);
      // specialize_generic_routine replaces the pointer it is given. A pointer still equal to the
      // generic means that no specialisation came out, and is treated as failure.
      tprocdef* specialization = routine;
      if (!specialize_generic_routine(specialization, context) || specialization == routine) {
        delete context;
        free_inferred_symbols(created);
        continue;
      }
      // The placeholders made for this candidate stay with the call until
      // it is bound: they join the chosen routine's parameter table.
      for (tsym* made : created) candidates.inferred_symbols.push_back(made);
      collected.push_back(specialization);
      delete context;
      if (specialization->proc_options.contains(po_overload)) has_overload = true;
      // The first generic that succeeds supplies the symbol, and only if the candidates have none
      // yet.
      if (candidates.procsym == nullptr) candidates.procsym = generic_sym;
      added = true;
    }
  }
  // One success is enough to hand over all argument placeholders, since specialisations may refer
  // to them. With none, nothing refers to them and they are freed here.
  if (added) {
    for (tsym* made : argument_placeholders) candidates.inferred_symbols.push_back(made);
  } else {
    free_inferred_symbols(argument_placeholders);
  }
  return added;
}
