/*
 * Keeps the module's record of generic placeholders and handles the parameter lists of generics:
 * reading them, attaching them to a definition, and checking the arguments of a specialisation
 * against them. Reading builds ownerless symbols, each with an undefined type or a constraint
 * definition. Attaching moves those into the definition's own table, or, for a parameter map,
 * enters the arguments under the parameter names. Freeing deletes only what no table took, so a
 * list is read, attached and then freed, in that order. The constraint check later reads the
 * constraint definitions back, relying on the exact shape the reader gave them. The current
 * module, the scope stack and the scanner are shared state throughout.
 */
#include "parser/pgenutil.h"

#include <cctype>
#include <cstdint>
#include <exception>
#include <string>

#include <memory>
#include <vector>

#include "base/csaved.h"
#include "base/cutils.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "parser/pbase.h"
#include "parser/ptype.h"
#include "scanner/scanner.h"
#include "symbols/defcmp.h"
#include "symbols/defutil.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symglobals.h"
#include "symbols/symlookup.h"
#include "symbols/symppu.h"
#include "symbols/symstack.h"
#include "symbols/symtable.h"

void register_generic_dummy(tsym* sym, std::string_view name) {
  if (sym == nullptr || !sym->sym_options.contains(sp_generic_dummy)) return;
  tmodulescoperegistries* registries = module_scope_registries(current_module);
  if (registries == nullptr) return;
  std::string key(sym->name());
  if (key.empty()) key = name;
  tgenericdummymap& map = registries->generic_dummy_map;
  tgenericdummylist* list = map.lookup(key);
  // The list is made before it is known whether anything resolves, so it can stay empty; both
  // lookups by name therefore treat an empty list like none at all.
  if (list == nullptr) list = new tgenericdummylist(&map, key);

  tsym* resolved = nullptr;
  if (sym->kind == typesym) {
    const tdef* type = static_cast<const ttypesym*>(sym)->type_def;
    const auto* stored = dynamic_cast<const tstoreddef*>(type);
    // A type symbol without a type records nothing, and neither does one whose type is already a
    // concrete definition.
    if (type != nullptr && (type->kind == undefineddef ||
                            (stored != nullptr && stored->is_open_generic()))) {
      TSymtable* table = nullptr;
      // A failed search clears the result again, so that the null check at the end skips the
      // entry.
      if (!lookup_symbol_flagged(key, resolved, table, tsymbol_search_flags{ssf_no_addsymref}))
        resolved = nullptr;
    }
  } else if (sym->kind == procsym) {
    resolved = sym;
  }
  if (resolved != nullptr) list->entries.append(new tgenericdummyentry(sym, resolved));
}

tsym* lookup_generic_dummy(std::string_view name) {
  tmodulescoperegistries* registries = module_scope_registries(current_module);
  if (registries == nullptr || name.empty()) return nullptr;
  const tgenericdummylist* list = registries->generic_dummy_map.lookup(upper_string(std::string(name)));
  if (list == nullptr || list->entries.count() == 0) return nullptr;
  // Entries are appended in the order of registration, so the last one is the newest;
  // first_generic_dummy reads the other end of the same list.
  return list->entries.item_at(list->entries.count() - 1)->resolved_sym;
}

tsym* generic_placeholder_on_stack(std::string_view key) {
  if (symtable_stack == nullptr || key.empty()) return nullptr;
  for (psymtablestackitem item = symtable_stack->top_item; item != nullptr; item = item->next) {
    tsym* found = item->symtable->find_symbol(key);
    // A match without the placeholder flag, or of another kind, does not end the walk; the search
    // goes on in the next scope outward.
    if (found != nullptr && found->sym_options.contains(sp_generic_dummy) &&
        (found->kind == typesym || found->kind == procsym))
      return found;
  }
  return nullptr;
}

tsym* first_generic_dummy(std::string_view name) {
  tmodulescoperegistries* registries = module_scope_registries(current_module);
  if (registries == nullptr || name.empty()) return nullptr;
  const tgenericdummylist* list = registries->generic_dummy_map.lookup(upper_string(std::string(name)));
  if (list == nullptr || list->entries.count() == 0) return nullptr;
  return list->entries.item_at(0)->resolved_sym;
}

// For example "TMap$2" gives "TMap" and 2, and "A$1$2" gives "A$1" and 2, as only the last "$"
// counts. "TMap$x" stays whole with 0.
void split_generic_parameter_count(const std::string& name, std::string& base, int32_t& count) {
  // Both results are set to the "no suffix" answer first, so each early return below leaves the
  // whole name and 0, even when some digits were already read.
  base = name;
  count = 0;
  const std::size_t last_dollar = name.rfind('$');
  // A name that ends in "$" must be caught here: the digit loop would not run at all, and the "$"
  // would be cut off with a count of 0.
  if (last_dollar == std::string::npos || last_dollar + 1 >= name.size()) return;
  int64_t value = 0;
  for (std::size_t i = last_dollar + 1; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (!std::isdigit(c)) return;
    value = value * 10 + (c - '0');
    // Tested after each digit, so the value is at most INT32_MAX before the next multiplication
    // and cannot overflow 64 bits. 2147483647 is accepted; 2147483648 leaves the name unsplit.
    if (value > INT32_MAX) return;
  }
  base = name.substr(0, last_dollar);
  count = static_cast<int32_t>(value);
}
// ---------------------------------------------------------------------------
// Generic parameter lists

namespace {

constexpr int32_t ie_constraint_base_not_class = 2012101101;
constexpr int32_t ie_interface_with_class = 2013021601;
constexpr int32_t ie_attach_kind = 201101020;
constexpr int32_t ie_attach_param_kind = 2019021602;
constexpr int32_t ie_forward_param_kind = 2020070101;

// The suffix is the number of definitions the module holds at the time of the call: with 41
// definitions the name is "$gendef41". Without a module or its list it is "$gendef0".
std::string next_constraint_name() {
  int32_t count = 0;
  if (current_module != nullptr && current_module->def_list != nullptr)
    count = current_module->def_list->count();
  return "$gendef" + std::to_string(count);
}

// The constant kind a generic constant parameter of the type gets;
// constnone for a type not allowed.
tconsttyp constant_kind_of_type(const tdef* type) {
  switch (type->kind) {
    case pointerdef: return constnil;
    case orddef:
    case enumdef: return constord;
    case stringdef: return conststring;
    case setdef: return constset;
    case floatdef: return constreal;
    default: return constnone;
  }
}

// Reads the constraint items after ":" and builds the constraint
// definition of the group.
tdef* parse_constraint_list(bool allow_constraints, const tfileposinfo& position) {
  if (!allow_constraints) emit_message(msg_parser_generic_constraint_not_allowed_here);
  tgenericconstraintflags flags;
  std::vector<tobjectdef*> interfaces;
  // The error type stands for "no base found yet". A class or the record made for a record
  // constraint replaces it, and the end of the function tests for it to see whether the items
  // yielded anything.
  tdef* found_class = error_type;
  // The constructor item starts out allowed only in Delphi mode; a record item or a first
  // constructor item withdraws it.
  bool constructor_allowed = mode_on(m_delphi);
  tscannerfile& s = scanner();
  const std::string name = next_constraint_name();
  do {
    // A word can arrive as a plain identifier with its keyword kept aside in keyword_token, so the
    // constructor test below looks at both forms.
    const ttoken word = s.token == _ID ? s.keyword_token : s.token;
    if (s.token == _CLASS) {
      // The plain class item and a named class exclude each other in either order, and a second of
      // either kind is refused too; the first one read stays in force.
      if (flags.contains(gcf_class) || found_class != error_type)
        emit_message(msg_parser_illegal_expression);
      else
        flags.include(gcf_class);
      next_token();
    } else if (s.token == _RECORD) {
      if (flags.contains(gcf_class) || flags.contains(gcf_constructor) || !interfaces.empty()) {
        emit_message(msg_parser_illegal_expression);
      } else {
        // The record constraint is represented by a new record definition with a table of its own,
        // laid out with the packing and alignment settings active here. The constraint check uses
        // only its kind.
        auto* table = new trecordsymtable(name, active_settings.record_pack_size,
                                          static_cast<int8_t>(active_settings.align_info.record_align_min));
        found_class = crecorddef->create(ctor_def_create{}, name, table);
        flags.include(gcf_record);
        constructor_allowed = false;
      }
      next_token();
    } else if (s.token == _CONSTRUCTOR || word == _CONSTRUCTOR) {
      if (!constructor_allowed || flags.contains(gcf_constructor))
        emit_message(msg_parser_illegal_expression);
      flags.include(gcf_constructor);
      constructor_allowed = false;
      next_token();
    } else {
      if (flags.contains(gcf_record)) emit_message(msg_parser_illegal_expression);
      tdef* type = nullptr;
      parse_named_type(type, tsingletypeoptions{stoAllowSpecialization});
      if (type != nullptr && type->kind == objectdef) {
        auto* object = static_cast<tobjectdef*>(type);
        if (object->object_kind == odt_class) {
          if (flags.contains(gcf_class) || found_class != error_type)
            emit_message(msg_parser_illegal_expression);
          else
            found_class = object;
        } else if (object->object_kind == odt_interfacecom ||
                   object->object_kind == odt_interfacecorba) {
          // Interfaces are only collected here, because how they are stored depends on how many
          // there are and on whether a class or flag accompanies them.
          interfaces.push_back(object);
        } else {
          emit_message_1arg(msg_type_class_or_interface_type_expected_but,
                            type->qualified_type_name());
        }
      } else if (type != nullptr && type != error_type) {
        emit_message_1arg(msg_type_class_or_interface_type_expected_but,
                          type->qualified_type_name());
      }
    }
  } while (accept_token(_COMMA));

  tdef* result = found_class;
  // Everything that implies a class ends here. "T: class" gives a new class below tobject_def; "T:
  // TFoo, IBar" gives one below TFoo that implements IBar; "T: IA, IB" gives one below tobject_def
  // that implements both.
  if (flags.contains(gcf_class) || flags.contains(gcf_constructor) || interfaces.size() > 1 ||
      (found_class != error_type && found_class->kind == objectdef)) {
    tdef* base = found_class != error_type ? found_class : tobject_def;
    if (base == nullptr || base->kind != objectdef) report_internal_error(ie_constraint_base_not_class);
    auto* parent = static_cast<tobjectdef*>(base);
    auto* object = static_cast<tobjectdef*>(
        cobjectdef->create(ctor_def_create{}, parent->object_kind, name, parent, false));
    for (tobjectdef* interface : interfaces) object->add_implemented_interface(interface, false);
    result = object;
  } else if (interfaces.size() == 1) {
    if (found_class != error_type) report_internal_error(ie_interface_with_class);
    tobjectdef* interface = interfaces.front();
    // A single interface on its own becomes a new interface whose parent is the required one.
    // verify_generic_constraints reads the requirement back through parent_def, so the two must
    // change together.
    result = cobjectdef->create(ctor_def_create{}, interface->object_kind, name, interface, false);
    // The requirement now lives in the parent, so the list is emptied to keep it out of
    // constraint_interfaces below.
    interfaces.clear();
  }
  // No item was usable. The group then gets an undefined type without constraint data, which the
  // constraint check treats as an unconstrained parameter.
  if (result == error_type) return cundefineddef->create(ctor_def_create{}, false);
  auto* stored = static_cast<tstoreddef*>(result);
  // The data and the df_genconstraint flag belong together: the check demands both of every formal
  // type that is not undefined, and freeing and attaching recognise a constraint by the flag.
  stored->constraint_data = std::make_unique<tgenericconstraintdata>();
  stored->constraint_data->constraint_flags = flags;
  for (tobjectdef* interface : interfaces) stored->constraint_data->constraint_interfaces.append(interface);
  stored->def_options.include(df_genconstraint);
  (void)position;
  return result;
}

// Gives every type parameter from `start` on a fresh undefined type of its
// own.
void give_own_undefined_types(TZEObjectList* list, int32_t start) {
  for (int32_t i = start; i < list->count(); ++i) {
    auto* sym = static_cast<tsym*>(list->item_at(i));
    // Constant parameters can sit in the same list and keep the type they were given.
    if (sym->kind != typesym) continue;
    // This replaces the shared undefined_def set while reading. Attaching moves a parameter's type
    // into the table of the generic, which is possible only when the type is the parameter's own.
    tdef* undefined = cundefineddef->create(ctor_def_create{}, false);
    undefined->type_symbol = sym;
    static_cast<ttypesym*>(sym)->type_def = undefined;
  }
}

// The table a generic definition keeps its parameters in.
TSymtable* generic_parameter_table(tdef* def) {
  switch (def->kind) {
    case arraydef: return static_cast<tarraydef*>(def)->array_symtable;
    case recorddef:
    case objectdef: return static_cast<tabstractrecorddef*>(def)->member_table;
    case procdef:
    case procvardef: return static_cast<tabstractprocdef*>(def)->para_symtable;
    default: report_internal_error(ie_attach_kind); return nullptr;
  }
}

// Runs the general conversion classification with the strict constraint option and drops the
// conversion and operator it finds; the callers look only for te_exact.
tequaltype strict_comparison(tdef* from, tdef* to) {
  tconverttype conversion{};
  tprocdef* operator_def = nullptr;
  return classify_type_conversion(from, to, nothingn, conversion, operator_def,
                                  tcompare_defs_options{cdo_strict_genconstraint_check});
}

bool same_forward_parameters(tstoreddef* def, TZEObjectList* params) {
  // A completion that brings no parameters agrees with any forward declaration; a longer or
  // shorter list fails on the count below.
  if (params->count() == 0) return true;
  if (!def->generic_params || def->generic_params->count() != params->count()) return false;
  for (int32_t i = 0; i < params->count(); ++i) {
    auto* now = static_cast<tsym*>(params->item_at(i));
    tsym* before = def->generic_params->item_at(static_cast<uint64_t>(i));
    if (before == nullptr || now->kind != before->kind) return false;
    // The upper-case forms are built only when the spelling differs, so "T" and "t" agree while
    // "T" and "U" do not. Names are compared by position, so swapped parameters fail.
    if (generic_param_list_name(params, i) != def->generic_params->name_of(static_cast<uint64_t>(i)) &&
        upper_string(generic_param_list_name(params, i)) !=
            upper_string(def->generic_params->name_of(static_cast<uint64_t>(i))))
      return false;
    if (now->kind == typesym) {
      if (strict_comparison(static_cast<ttypesym*>(now)->type_def,
                            static_cast<ttypesym*>(before)->type_def) != te_exact)
        return false;
    } else if (now->kind == constsym) {
      auto* a = static_cast<tconstsym*>(now);
      auto* b = static_cast<tconstsym*>(before);
      // Both the kind of the constant and its type must agree, so a constant whose type was never
      // settled does not match one that has a type.
      if (a->const_kind != b->const_kind) return false;
      if (strict_comparison(a->const_type, b->const_type) != te_exact)
        return false;
    } else {
      report_internal_error(ie_forward_param_kind);
    }
  }
  return true;
}

}  // namespace

namespace {
// The parameter maps alive now (few: one per specialisation being made).
std::vector<tgenericparammap*>& live_param_maps() {
  static std::vector<tgenericparammap*> maps;
  return maps;
}
}  // namespace

// The list is created as not owning its symbols, and its address is registered so that
// as_param_map can tell it from a plain parameter list. The destructor must take the address out
// again, or a later list at the same address would pass for a map.
tgenericparammap::tgenericparammap() : TZEObjectList(false) { live_param_maps().push_back(this); }

tgenericparammap::~tgenericparammap() {
  auto& maps = live_param_maps();
  // Searches from the newest entry, since nested maps usually end in reverse order. The index is
  // lowered inside the condition, so the unsigned value never goes below zero in the body.
  for (std::size_t i = maps.size(); i-- > 0;)
    if (maps[i] == this) {
      maps.erase(maps.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
}

tgenericparammap* as_param_map(TZEObjectList* list) {
  if (list == nullptr) return nullptr;
  // Recognised by address alone: a list that is not registered here counts as the generic's own
  // parameter list.
  for (tgenericparammap* map : live_param_maps())
    if (map == list) return map;
  return nullptr;
}

// names and the list grow in step, so that names[i] belongs to item i. A symbol appended without
// its name would shift every later pair.
void tgenericparammap::add(const std::string& name, tsym* sym) {
  names.push_back(name);
  append(sym);
}

std::string generic_param_list_name(TZEObjectList* list, int32_t index) {
  // An index beyond the stored names falls through to the symbol's own name, as it does for a
  // plain list.
  if (auto* map = as_param_map(list))
    if (static_cast<std::size_t>(index) < map->names.size()) return map->names[index];
  auto* sym = static_cast<tsym*>(list->item_at(index));
  return sym != nullptr ? sym->real_name : std::string();
}

TZEObjectList* parse_generic_parameter_list(bool allow_constraints) {
  tsaved<tblock_type> saved_block(current_block_type, bt_type);
  auto* list = new TZEObjectList(false);
  // Makes the list and the scope stack of this moment visible for as long as the parameters are
  // read; the former value comes back on every way out, which also allows nested reads.
  tsaved<tgeneric_parameters_being_read> saved_reading(generic_parameters_being_read,
                                                       {list, symtable_stack});
  // Freed with its symbols when a read inside ends the compile; the caller
  // owns it once it is returned.
  struct tabortguard {
    TZEObjectList* list;
    // The count is taken on entry, so the destructor frees the list only when an exception thrown
    // since then is unwinding the function. A normal return leaves the count equal, even if
    // another exception was already in flight.
    const int uncaught = std::uncaught_exceptions();
    ~tabortguard() {
      if (std::uncaught_exceptions() > uncaught) free_generic_parameter_list(list);
    }
  } abort_guard{list};
  tscannerfile& s = scanner();
  bool const_allowed = true;
  bool in_const_group = false;
  int32_t const_start = 0;
  // Index of the first type parameter still waiting for its type. For "T, U: class; const N:
  // Integer" the constraint goes to items 0 and 1, this becomes 2, the constant group starts at 2,
  // and after its type this becomes 3.
  int32_t group_start = 0;
  do {
    // Once a constant group has been opened, another const is accepted only after a semicolon.
    if (const_allowed && accept_token(_CONST)) {
      const_allowed = false;
      in_const_group = true;
      const_start = list->count();
    }
    if (s.token == _ID) {
      tsym* sym = nullptr;
      if (in_const_group)
        sym = cconstsym->create(ctor_sym_create_unknown_value{}, s.raw_pattern, undefined_def);
      else {
        // Made with the error type, so that the shared undefined type does
        // not take the parameter as its type symbol.
        sym = ctypesym->create(ctor_sym_create{}, s.raw_pattern, error_type);
        static_cast<ttypesym*>(sym)->type_def = undefined_def;
      }
      sym->file_pos = current_token_position;
      sym->visibility = vis_strictprivate;
      sym->sym_options.include(sp_generic_para);
      list->append(sym);
    }
    // Consumes the name only after the symbol was made, because the spelling and position are
    // taken from the current token. When that token is no identifier, no symbol is added and the
    // error is raised here.
    expect_token(_ID);
    const tfileposinfo constraint_position = current_token_position;
    if (in_const_group && accept_token(_COLON)) {
      tdef* type = nullptr;
      parse_named_type(type, tsingletypeoptions{});
      // One type serves the whole group: "const A, B: Integer" sets both constants. For a type
      // that is not allowed the constants keep their undefined type.
      for (int32_t i = const_start; i < list->count(); ++i) {
        auto* constant = static_cast<tconstsym*>(list->item_at(i));
        const tconsttyp kind = constant_kind_of_type(type);
        if (kind == constnone) {
          if (type != error_type)
            emit_message_1arg(msg_type_type_not_allowed_for_generic_constant,
                              type->fully_qualified_type_name());
        } else {
          constant->const_kind = kind;
          constant->const_type = type;
        }
      }
      in_const_group = false;
      group_start = list->count();
    } else if (accept_token(_COLON)) {
      tdef* constraint = parse_constraint_list(allow_constraints, constraint_position);
      for (int32_t i = group_start; i < list->count(); ++i) {
        auto* sym = static_cast<tsym*>(list->item_at(i));
        if (sym->kind != typesym) continue;
        static_cast<ttypesym*>(sym)->type_def = constraint;
        // All parameters of the group share one constraint definition, but it names only the first
        // as its type symbol. free_generic_parameter_list relies on that to delete the definition
        // once.
        if (constraint->type_symbol == nullptr) constraint->type_symbol = sym;
      }
      group_start = list->count();
    } else if (s.token == _SEMICOLON) {
      // A group that ends without a constraint: in "T, U; V" both T and U get separate undefined
      // types here, while V gets its own after the loop.
      give_own_undefined_types(list, group_start);
      group_start = list->count();
    }
    if (s.token == _SEMICOLON) {
      in_const_group = false;
      const_allowed = true;
    }
  } while (accept_token(_COMMA) || accept_token(_SEMICOLON));
  // A constant group still open at the end never got its type, so the colon is demanded here.
  if (in_const_group) expect_token(_COLON);
  // Covers a last group without a constraint. After a constraint or a constant's type group_start
  // equals the count, and nothing happens.
  give_own_undefined_types(list, group_start);
  return list;
}

void free_generic_parameter_list(TZEObjectList* params) {
  if (params == nullptr) return;
  // The types first, as a constraint may be shared by a group of symbols
  // and names only the first of them.
  std::vector<tsym*> orphans;
  std::vector<tdef*> own_types;
  for (int32_t i = 0; i < params->count(); ++i) {
    auto* sym = static_cast<tsym*>(params->item_at(i));
    // A symbol with an owner was taken by a table, which frees it; only the ownerless ones are
    // collected.
    if (sym == nullptr || sym->owner != nullptr) continue;
    orphans.push_back(sym);
    if (sym->kind != typesym) continue;
    tdef* type = static_cast<ttypesym*>(sym)->type_def;
    // Each test guards a deletion: the shared undefined_def must survive, a type with an owner
    // belongs to a table, and a shared constraint is collected only through the symbol it names.
    // The kind and flag tests keep ordinary types out.
    if (type != nullptr && type != undefined_def && type->owner == nullptr &&
        type->type_symbol == sym &&
        (type->kind == undefineddef || type->def_options.contains(df_genconstraint)))
      own_types.push_back(type);
  }
  // The list must not delete the symbols itself, as they are still needed for clearing their slots
  // below.
  params->set_owns_objects(false);
  delete params;
  // A registered definition clears its module's slot itself.
  for (tdef* type : own_types) delete type;
  TZEObjectList* registered = current_module != nullptr ? current_module->sym_list.get() : nullptr;
  for (tsym* sym : orphans) {
    // The slot is cleared only if it really holds this symbol; an identifier outside the list
    // means there is none. Otherwise the module would keep a pointer to a deleted symbol.
    if (registered != nullptr && sym->sym_id >= 0 && sym->sym_id < registered->count() &&
        registered->item_at(sym->sym_id) == sym)
      registered->store_at(sym->sym_id, nullptr);
    delete sym;
  }
}

// Works in two modes told apart by as_param_map: a parameter map marks the definition as a
// specialisation and brings arguments, a plain list that is not empty marks it as a generic. A
// null list changes nothing.
void attach_generic_parameters(tdef* def, TZEObjectList* params) {
  auto* stored = static_cast<tstoreddef*>(def);
  if (params == nullptr) return;
  const bool specialization = as_param_map(params) != nullptr;
  if (specialization)
    stored->def_options.include(df_specialization);
  else if (params->count() > 0)
    stored->def_options.include(df_generic);
  TSymtable* table = generic_parameter_table(def);
  if (table == nullptr) return;
  // The definition keeps the parameters of its forward declaration. The new symbols get no owner
  // here, so freeing the list afterwards deletes them.
  if (def->kind == objectdef && stored->generic_params && stored->generic_params->count() > 0 &&
      !specialization) {
    // Completing a forward declaration: the lists must agree.
    if (!same_forward_parameters(stored, params))
      emit_message(msg_parser_forward_type_definition_does_not_match);
    return;
  }
  // A specialisation declared forward got its arguments when it was made;
  // completing it enters nothing again.
  if (specialization && stored->generic_params && stored->generic_params->count() > 0) return;
  if (params->count() > 0 && !stored->generic_params)
    stored->generic_params = std::make_unique<TZETypedHashObjectList<tsym>>(false);
  for (int32_t i = 0; i < params->count(); ++i) {
    auto* sym = static_cast<tsym*>(params->item_at(i));
    const std::string name = generic_param_list_name(params, i);
    // The symbol already belongs elsewhere, as an argument's type symbol does. With T standing for
    // Integer, a new symbol named T is entered that refers to the Integer type, and the original
    // stays in its own table.
    if (sym->owner != nullptr) {
      tsym* copy = nullptr;
      if (sym->kind == typesym) {
        copy = ctypesym->create(ctor_sym_create{}, name, static_cast<ttypesym*>(sym)->type_def);
      } else if (sym->kind == constsym) {
        // The constant of an argument only borrowed its type's owner.
        sym->owner = nullptr;
        sym->real_name = name;
        sym->sym_options.include(sp_generic_const);
        copy = sym;
      } else {
        report_internal_error(ie_attach_param_kind);
      }
      copy->visibility = vis_strictprivate;
      copy->sym_options.include(sp_generic_para);
      table->add_symbol(copy, true);
    } else {
      if (sym->kind == typesym) {
        tdef* type = static_cast<ttypesym*>(sym)->type_def;
        // The parameter's own undefined or constraint type follows it into the definition's table.
        // It is taken out of the former owner's list first, so that it never stands in two lists;
        // the shared undefined_def is left alone.
        if (type != nullptr && type != undefined_def &&
            (type->kind == undefineddef || type->def_options.contains(df_genconstraint)) &&
            type->owner != table) {
          if (type->owner != nullptr) {
            type->owner->def_list->take_out(type);
            type->owner = nullptr;
          }
          table->add_def(type);
        }
      }
      table->add_symbol(sym, true);
      sym->sym_options.include(sp_generic_para);
    }
    // Records the symbol from the list, not the copy made for the table. The order follows the
    // list, which lets the constraint check pair formal and actual by index.
    stored->generic_params->append(name, sym);
  }
}

// Acts while a specialised record or class is being declared; a generic that still has its own
// parameter list returns early, as does Delphi mode.
void declare_generic_own_name(const std::string& name, TZEObjectList* params) {
  if (mode_on(m_delphi)) return;
  if (parsing_generic && params != nullptr && params->count() > 0 &&
      as_param_map(params) == nullptr)
    return;
  if (current_specialization_def == nullptr || current_struct_def == nullptr) return;
  const tdef* generic = current_struct_def->generic_def;
  if (generic == nullptr || (generic->kind != recorddef && generic->kind != objectdef)) return;
  // Cuts at the first "$", unlike split_generic_parameter_count, so "TList$1$x" yields "TList". A
  // name that begins with "$" would leave nothing to declare.
  const std::size_t dollar = name.find('$');
  if (dollar == std::string::npos || dollar == 0) return;
  // The short name refers to the structure being specialised, so inside it the name means this
  // specialisation and not the generic.
  tsym* own = ctypesym->create(ctor_sym_create{}, name.substr(0, dollar), current_struct_def);
  own->sym_options.include(sp_internal);
  own->visibility = vis_strictprivate;
  symtable_stack->top()->add_symbol(own, true);
}

// ---------------------------------------------------------------------------
// The constraint check

namespace {

constexpr int32_t ie_check_without_params = 2012101001;
constexpr int32_t ie_check_count = 2012101002;
constexpr int32_t ie_check_positions = 2012120801;
constexpr int32_t ie_check_object_kind = 2012101003;
constexpr int32_t ie_check_formal_kind = 2012101004;
constexpr int32_t ie_check_formal_object_kind = 2012101102;
constexpr int32_t ie_check_no_constraint_data = 2013021602;

bool is_interface_kind(tobjecttyp kind) {
  return kind == odt_interfacecom || kind == odt_interfacecorba || kind == odt_dispinterface;
}

// Looks through the class and all its ancestors for this very interface definition; the parents of
// a listed interface are not searched. A null class gives false.
bool class_implements(tobjectdef* cls, tdef* interface) {
  for (tobjectdef* c = cls; c != nullptr; c = c->parent_def)
    if (c->implemented_interfaces != nullptr)
      for (auto& entry : *c->implemented_interfaces)
        if (entry->interface_def == interface) return true;
  return false;
}

}  // namespace

// Serves for both the formal and the actual side. A null symbol or one of another kind gives the
// error type, so callers can test the result instead of the symbol kind.
tdef* generic_argument_def(tsym* sym) {
  if (sym == nullptr) return error_type;
  if (sym->kind == typesym) return static_cast<ttypesym*>(sym)->type_def;
  if (sym->kind == constsym) return static_cast<tconstsym*>(sym)->const_type;
  return error_type;
}

bool ordinal_in_range_of(tdef* formal, const Tconstexprint& value) {
  if (formal->kind == orddef) {
    auto* ord = static_cast<torddef*>(formal);
    // Both bounds belong to the range: for 1..10 the value 10 passes and 11 does not. A formal
    // type that is neither ordinal nor an enumeration has no bounds to test and passes.
    return !(value < ord->low) && !(value > ord->high);
  }
  if (formal->kind == enumdef) {
    auto* enumeration = static_cast<tenumdef*>(formal);
    return !(value < constexpr_from_int64(enumeration->min_value())) &&
           !(value > constexpr_from_int64(enumeration->max_value()));
  }
  return true;
}

bool generic_constant_fits(tdef* actual, tdef* formal, tconstsym* constant) {
  if (formal == nullptr || formal->kind == undefineddef) return true;
  if (actual == nullptr) return false;
  if (def_is_ordinal(actual) && def_is_ordinal(formal)) {
    // Boolean and character parameters are decided by type before the range test, so an integer
    // constant 1 is refused for a Boolean parameter although its value would lie in range.
    if (def_is_boolean(formal)) return def_is_boolean(actual);
    if (def_is_char(formal)) return def_is_char(actual);
    // Without an ordinal constant there is no value to compare with the bounds, so the argument
    // does not fit.
    if (constant == nullptr || constant->const_kind != constord) return false;
    return ordinal_in_range_of(formal, constant->value.ord_value);
  }
  if (actual->kind == arraydef && formal->kind == stringdef) return true;
  if (def_is_integer(actual) && formal->kind == floatdef) return true;
  if (def_is_any_char(actual) && formal->kind == stringdef) return true;
  // Past this line the formal type is a set; for all others an equal kind is enough.
  if (formal->kind != setdef) return actual->kind == formal->kind;
  if (types_are_equal(actual, formal)) return true;
  // A set without an element type, such as an empty set constant, fits a set parameter of any
  // element type.
  return actual->kind == setdef && static_cast<tsetdef*>(actual)->element_def == nullptr;
}

bool verify_generic_constraints(tdef* generic, const std::vector<tsym*>& actuals,
                                const std::vector<tfileposinfo>& positions) {
  auto* stored = static_cast<tstoreddef*>(generic);
  // These three checks guard the caller's side: the generic must have parameters, and the
  // arguments and positions must match them one to one, as the loop indexes all three by i.
  if (!stored->generic_params || stored->generic_params->count() == 0)
    report_internal_error(ie_check_without_params);
  if (stored->generic_params->count() != static_cast<int32_t>(actuals.size()))
    report_internal_error(ie_check_count);
  if (actuals.size() != positions.size()) report_internal_error(ie_check_positions);
  // A failed argument only lowers this flag and the loop goes on, so one call can report several
  // bad arguments, each at its own position.
  bool result = true;
  for (std::size_t i = 0; i < actuals.size(); ++i) {
    tsym* actual_sym = actuals[i];
    tsym* formal_sym = stored->generic_params->item_at(i);
    const tfileposinfo& at = positions[i];
    tdef* actual = generic_argument_def(actual_sym);
    tdef* formal = generic_argument_def(formal_sym);
    if ((actual_sym->kind == constsym) != (formal_sym->kind == constsym)) {
      emit_message_at(at, msg_type_type_mismatch);
      result = false;
      continue;
    }
    if (formal_sym->kind == constsym) {
      if (!generic_constant_fits(actual, formal, static_cast<tconstsym*>(actual_sym))) {
        emit_message_at_2args(at, msg_type_incompatible_types_got_expected,
                              def_name_for_message(actual, formal),
                              def_name_for_message(formal, actual));
        result = false;
      }
      continue;
    }
    if (formal == nullptr || formal->kind == undefineddef) continue;
    auto* formal_stored = static_cast<tstoreddef*>(formal);
    if (!formal->def_options.contains(df_genconstraint) || !formal_stored->constraint_data) {
      // A generic loaded from a unit file whose parameter names some other
      // type: the file was damaged after it was written.
      const tmodule* owner = formal->registering_module;
      report_bad_reference_data(ie_check_no_constraint_data,
                                owner != nullptr && owner->from_unit_file);
    }
    // An argument without a usable type fails the check with no further message from here.
    if (actual == nullptr || actual == error_type) {
      result = false;
      continue;
    }
    // Classes and interfaces share the kind objectdef, so a class given for an interface
    // constraint does not stop here; the object kinds are compared further down.
    if (actual->kind != formal->kind) {
      if (formal->kind == recorddef) {
        // In Delphi mode a record constraint also admits ordinal, enumeration and floating-point
        // types and objects of the old object kind; otherwise only records pass.
        const bool delphi_ok =
            mode_on(m_delphi) &&
            (def_is_ordinal(actual) || actual->kind == enumdef || actual->kind == floatdef ||
             (actual->kind == objectdef &&
              static_cast<tobjectdef*>(actual)->object_kind == odt_object));
        if (delphi_ok) continue;
        emit_message_at(at, msg_type_record_type_expected);
      } else if (formal->kind == objectdef) {
        const tobjecttyp kind = static_cast<tobjectdef*>(formal)->object_kind;
        if (kind == odt_class)
          emit_message_at_1arg(at, msg_type_class_type_expected_but_got,
                               actual->qualified_type_name());
        else if (is_interface_kind(kind))
          emit_message_at_1arg(at, msg_type_interface_type_expected_but_got,
                               actual->qualified_type_name());
        else
          report_internal_error(ie_check_object_kind);
      } else {
        report_internal_error(ie_check_formal_kind);
      }
      result = false;
      continue;
    }
    if (formal->kind == recorddef) continue;
    auto* formal_object = static_cast<tobjectdef*>(formal);
    auto* actual_object = static_cast<tobjectdef*>(actual);
    const tgenericconstraintdata& data = *formal_stored->constraint_data;
    if (is_interface_kind(formal_object->object_kind)) {
      // The formal interface is the one parse_constraint_list made for the group, so the interface
      // the argument must satisfy is its parent.
      tobjectdef* required = formal_object->parent_def;
      if (actual_object->object_kind == odt_class) {
        if (!class_implements(actual_object, required)) {
          emit_message_at_2args(at, msg_parser_class_does_not_implement_interface,
                                actual->qualified_type_name(),
                                required != nullptr ? required->qualified_type_name() : "");
          result = false;
        }
      } else if (is_interface_kind(actual_object->object_kind)) {
        // An interface declared forward may not have its parent yet, so a COM one is accepted by
        // kind when only iunknown_def is required. A CORBA constraint without a parent demands
        // nothing more, and all else must derive from the required interface.
        const bool ok =
            (actual_object->object_options.contains(oo_is_forward) &&
             actual_object->object_kind == odt_interfacecom &&
             formal_object->object_kind == odt_interfacecom && required == iunknown_def) ||
            (formal_object->object_kind == odt_interfacecorba && required == nullptr) ||
            def_derives_from(actual, required);
        if (!ok) {
          emit_message_at_2args(at, msg_type_incompatible_types_got_expected,
                                actual->qualified_type_name(),
                                required != nullptr ? required->qualified_type_name() : "");
          result = false;
        }
      } else {
        emit_message_at_1arg(at, msg_type_class_or_interface_type_expected_but,
                             actual->qualified_type_name());
        result = false;
      }
      continue;
    }
    if (formal_object->object_kind != odt_class) report_internal_error(ie_check_formal_object_kind);
    if (actual_object->object_kind != odt_class) {
      emit_message_at_1arg(at, msg_type_class_type_expected_but_got, actual->qualified_type_name());
      result = false;
      continue;
    }
    // A class declared forward passes when the constraint asks for no more than tobject_def and no
    // interfaces. Any stricter constraint is still tested against what the forward class shows so
    // far.
    if (actual_object->object_options.contains(oo_is_forward) &&
        formal_object->parent_def == tobject_def && data.constraint_interfaces.count() == 0)
      continue;
    if (formal_object->parent_def != nullptr && !def_derives_from(actual, formal_object->parent_def)) {
      emit_message_at_2args(at, msg_type_incompatible_types_got_expected,
                            actual->qualified_type_name(),
                            formal_object->parent_def->qualified_type_name());
      result = false;
    }
    bool missing = false;
    // Runs through all required interfaces instead of stopping at the first one not found, so each
    // gets its own message.
    for (int32_t j = 0; j < data.constraint_interfaces.count(); ++j) {
      tdef* interface = data.constraint_interfaces.item_at(j);
      // An ancestor may implement it.
      if (!class_implements(actual_object, interface)) {
        emit_message_at_2args(at, msg_parser_class_does_not_implement_interface,
                              actual->qualified_type_name(), interface->qualified_type_name());
        missing = true;
      }
    }
    if (missing) result = false;
  }
  return result;
}
