// Names and checks of Objective-C and external C++ routines and types.

#include "symbols/objcnames.h"

#include <algorithm>
#include <cctype>

#include "base/constexp.h"
#include "base/targetreg.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "symbols/defutil.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tables/objcenc.h"

namespace {

// Hands out a reference, so the fallback has to be a static object: a local or temporary empty
// string would be gone by the time the caller reads it.
const std::string& text_or_empty(const std::unique_ptr<std::string>& text) {
  static const std::string empty;
  return text ? *text : empty;
}

// The object definition whose table holds the routine symbol, or nil.
const tobjectdef* owning_object_table(const tprocdef& routine) {
  // A routine without a symbol, or whose symbol is in no table, has no owner by this test;
  // itanium_cpp_name then treats it as a plain routine and leaves out the class part.
  if (routine.proc_sym == nullptr || routine.proc_sym->owner == nullptr) return nullptr;
  const TSymtable* table = routine.proc_sym->owner;
  if (table->symtable_type != ObjectSymtable) return nullptr;
  return dynamic_cast<const tobjectdef*>(table->def_owner);
}

// The symbol's table decides first, and owning_struct is asked only when that gives no object.
// Used for Objective-C selector symbols; the C++ names use the stricter owning_object_table.
const tobjectdef* owning_object(const tprocdef& routine) {
  if (const tobjectdef* def = owning_object_table(routine)) return def;
  return dynamic_cast<const tobjectdef*>(routine.owning_struct);
}

}  // namespace

// ---------------------------------------------------------------------------
// C++ names

std::string cpp_ordinal_code(tordtype kind) {
  // There is no default case: customint, or a value outside the enumeration, leaves the switch and
  // ends in the internal error. Callers must therefore turn a customint into a concrete kind
  // first, as cpp_type_code does.
  switch (kind) {
    case uvoid: return "v";
    case u8bit: return "h";
    case u16bit: return "t";
    case u32bit: return "j";
    case u64bit: return "y";
    case s8bit: return "a";
    case s16bit: return "s";
    case s32bit: return "i";
    case s64bit: return "x";
    case pasbool1:
    case pasbool8:
    case pasbool16:
    case pasbool32:
    case pasbool64:
    case bool8bit:
    case bool16bit:
    case bool32bit:
    case bool64bit: return "b";
    case uchar: return "c";
    case uwidechar: return "w";
    case scurrency: return "x";
    case u128bit:
    case s128bit: return "";
    case customint: break;
  }
  // The function has no return after this point, so report_internal_error must not come back. The
  // same holds for the other functions here that end this way.
  report_internal_error(ie_objc_encoding_type);
}

// Several kinds share a code: both 80-bit kinds give "e", and the two 64-bit kinds s64comp and
// s64currency are written like a double. Parameter lists that differ only within such a group get
// the same mangled text.
std::string cpp_float_code(tfloattype kind) {
  switch (kind) {
    case s32real: return "f";
    case s64real: return "d";
    case s80real:
    case sc80real: return "e";
    case s64comp:
    case s64currency: return "d";
    case s128real: return "g";
    case float_type_count: break;
  }
  report_internal_error(ie_objc_encoding_type);
}

// Works through pointers by recursion, one "P" per level, until it reaches an ordinal or float
// type: a pointer to a pointer to an s32bit gives "P" + "P" + "i" = "PPi". Any other kind of type,
// and a nil type at any level, is an internal error.
std::string cpp_type_code(const tdef* def) {
  if (def != nullptr) {
    switch (def->kind) {
      case pointerdef:
        return "P" + cpp_type_code(static_cast<const tpointerdef*>(def)->pointed_def);
      case orddef: {
        const tordtype kind = static_cast<const torddef*>(def)->ord_kind;
        // A customint is known by its bounds, not by a fixed kind, so its range is first mapped to
        // an ordinary ordinal kind and that kind's code is used.
        if (kind != customint) return cpp_ordinal_code(kind);
        Tconstexprint low, high;
        ordinal_bounds(def, low, high);
        return cpp_ordinal_code(ordtype_for_range(low, high));
      }
      case floatdef:
        return cpp_float_code(static_cast<const tfloatdef*>(def)->float_kind);
      default:
        break;
    }
  }
  report_internal_error(ie_objc_encoding_type);
}

// Builds the nested-name part of an Itanium name, each identifier preceded by its length. Class
// Foo with routine bar gives _ZN3Foo3barE; its constructor gives _ZN3FooC1E and its destructor
// _ZN3FooD1E, whatever routine_name says. The closing "E" comes before the parameter codes, which
// the caller appends.
std::string cpp_method_prefix(std::string_view class_name, tproctypeoption kind,
                              std::string_view routine_name) {
  std::string name = "_ZN" + std::to_string(class_name.size()) + std::string(class_name);
  if (kind == potype_constructor) {
    name += "C1";
  } else if (kind == potype_destructor) {
    name += "D1";
  } else {
    name += std::to_string(routine_name.size()) + std::string(routine_name);
  }
  return name + "E";
}

// Puts the parameter codes behind the routine's name in declaration order. Method bar of class
// Foo, with an s32bit value parameter and an s64real var parameter, becomes _ZN3Foo3barEiRd. The
// class part uses the external name, not the name in the source.
std::string tprocdef::itanium_cpp_name() const {
  std::string name;
  const std::string routine_name = proc_sym != nullptr ? proc_sym->real_name : std::string();
  if (const tobjectdef* owner = owning_object_table(*this)) {
    name = cpp_method_prefix(text_or_empty(owner->external_name), proc_type, routine_name);
  } else {
    name = routine_name;
  }
  // An empty parameter list is written as "v" in this scheme, so Foo's bar without parameters is
  // _ZN3Foo3barEv. The test also covers a missing list, which the loop below could not handle.
  if (max_param_count == 0 || para_list == nullptr) return name + "v";
  for (int32_t i = 0; i < para_list->count(); ++i) {
    const tparavarsym* param = para_list->item_at(i);
    // Hidden parameters have no counterpart in the C++ declaration; a code for them would give a
    // name the C++ side does not define.
    if (is_hidden(param)) continue;
    // var and out parameters are C++ references: "R" goes before the code of the type referred to,
    // so a var s32bit is "Ri".
    if (param->var_kind == vs_var || param->var_kind == vs_out) name += "R";
    name += cpp_type_code(param->var_type);
  }
  return name;
}

// ---------------------------------------------------------------------------
// Objective-C selector symbols

std::string objc_selector_symbol(std::string_view class_name, std::string_view message_text,
                                 bool is_class_method, const std::string* category_extended_name) {
  // The 6 counts the fixed characters: two quotes, the sign, two brackets and the space. Class Foo
  // with message bar gives "-[Foo bar]" in quotes, 3 + 3 + 6 = 12 characters. A category adds the
  // extended class's name and 2 parentheses. Keep this sum in step with the text built below.
  std::size_t length = class_name.size() + message_text.size() + 6;
  if (category_extended_name != nullptr) length += 2 + category_extended_name->size();
  // Only reports; the symbol is still built at its full length and returned.
  if (length > objc_max_message_symbol_length) {
    emit_message_1arg(msg_parser_objective_c_message_symbol_name_for, std::string(message_text));
  }
  // The quotes belong to the returned text, so callers must not add their own.
  std::string symbol = "\"";
  symbol += is_class_method ? "+[" : "-[";
  // In a category, the extended class comes first and the category's own name stands in
  // parentheses: category Cat on class Foo gives -[Foo(Cat) bar] inside the quotes.
  if (category_extended_name != nullptr) symbol += *category_extended_name + "(";
  symbol += class_name;
  if (category_extended_name != nullptr) symbol += ")";
  symbol += " ";
  symbol += message_text;
  symbol += "]\"";
  return symbol;
}

// Requires both the po_msgstr option and a selector text, or it stops with an internal error.
// prepare_objc_method supplies whichever is missing before calling this.
std::string tprocdef::objc_message_symbol() const {
  if (!proc_options.contains(po_msgstr) || !message_info.text) {
    report_internal_error(ie_objc_message_without_selector);
  }
  const tobjectdef* owner = owning_object(*this);
  const std::string class_name = owner != nullptr ? text_or_empty(owner->external_name) : "";
  std::string extended_name;
  // For a category, class_name holds the category's own name and the extended class is found
  // through parent_def. The pointer passed below depends on this flag alone, so a category without
  // a parent still gets the parenthesised form, with nothing before the parenthesis.
  const bool category = owner != nullptr && owner->object_options.contains(oo_is_classhelper);
  if (category && owner->parent_def != nullptr) {
    extended_name = text_or_empty(owner->parent_def->external_name);
  }
  // The length check reports at the routine's declaration.
  const tfileposinfo saved = current_source_position;
  current_source_position = decl_position;
  std::string symbol =
      objc_selector_symbol(class_name, *message_info.text, proc_options.contains(po_classmethod),
                           category ? &extended_name : nullptr);
  // The position is global state: without restoring it, later messages would be reported at this
  // routine's declaration.
  current_source_position = saved;
  return symbol;
}

// Zero means that the selector fits. A positive result means too many colons, a negative one too
// few: "setX:y:" has 2 colons, so it gives 0 for 2 parameters, 1 for one and -1 for three.
int32_t objc_colon_balance(std::string_view message_text, int32_t matching_params) {
  return static_cast<int32_t>(std::count(message_text.begin(), message_text.end(), ':')) -
         matching_params;
}

// Collects methods of the same name under one routine symbol, "CH$" plus the name. That symbol
// lives in the table holding the class or category itself, not in its member table, so equally
// named methods of different classes in that table end up in one overload list.
void register_objc_category_helper(tprocdef& routine, const tobjectdef& owner) {
  TSymtable* table = owner.owner;
  if (table == nullptr || routine.proc_sym == nullptr) return;
  // The lookup uses name_string while a new symbol is created from real_name. Both must lead to
  // the same table entry, or the next method of that name would not find the helper.
  const std::string key = "CH$" + routine.proc_sym->name_string();
  tsym* found = table->find_symbol(key);
  tprocsym* helper = nullptr;
  if (found == nullptr) {
    helper = cprocsym->create(ctor_sym_create{}, "CH$" + routine.proc_sym->real_name);
    helper->count_reference();
    table->add_symbol(helper, false);
  } else if (found->kind == procsym) {
    helper = static_cast<tprocsym*>(found);
  } else {
    // The helper name already belongs to something that is not a routine, so there is no overload
    // list to extend.
    report_internal_error(ie_objc_category_helper_owner);
  }
  helper->overloads.append(&routine);
}

// The order matters: the selector is made sure of first, because the colon check and
// objc_message_symbol both need it. Errors in the source are reported and work goes on, so one bad
// method does not stop the rest from being prepared.
void prepare_objc_method(tprocdef& routine, const tobjectdef& owner) {
  if (!routine.proc_options.contains(po_msgstr)) {
    emit_message_at(routine.decl_position,
                    msg_parser_objective_c_messages_require_their_objective);
    routine.proc_options.include(po_msgstr);
    routine.message_info.text = std::make_unique<std::string>("MissingDeclaration");
  }
  // The option can be set while the text is absent. It gets the same placeholder, without a
  // message, so that objc_message_symbol does not end in an internal error.
  if (!routine.message_info.text) {
    routine.message_info.text = std::make_unique<std::string>("MissingDeclaration");
  }
  // A name already assigned is kept, and the colon check is skipped along with it, so preparing a
  // method again does not repeat the mismatch message.
  if (routine.assembler_name_cache.empty()) {
    int32_t matching = 0;
    if (routine.para_list != nullptr) {
      for (int32_t i = 0; i < routine.para_list->count(); ++i) {
        const tparavarsym* param = routine.para_list->item_at(i);
        // A selector has no colon for hidden parameters or for an array of const. With the
        // selector "log:", one value parameter and an array of const, matching is 1 and the
        // balance 0.
        if (!is_hidden(param) && !def_is_array_of_const(param->var_type)) ++matching;
      }
    }
    if (objc_colon_balance(*routine.message_info.text, matching) != 0) {
      emit_message_at(routine.decl_position,
                      msg_sym_mismatch_between_number_of_declared_parameters);
    }
    routine.set_assembler_name(routine.objc_message_symbol());
  }
  // Variable arguments are accepted only in external classes. A po_varargs routine gets one
  // message; otherwise there is one for each array of const parameter.
  if (!owner.object_options.contains(oo_is_external)) {
    if (routine.proc_options.contains(po_varargs)) {
      emit_message_at(routine.decl_position, msg_parser_varargs_directive_or_in_macpas_without);
    } else if (routine.para_list != nullptr) {
      for (int32_t i = 0; i < routine.para_list->count(); ++i) {
        if (def_is_array_of_const(routine.para_list->item_at(i)->var_type)) {
          emit_message_at(routine.decl_position,
                          msg_parser_varargs_directive_or_in_macpas_without);
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Labels of the Objective-C type-information tables

namespace {

std::string lower_cased(std::string_view text) {
  std::string result(text);
  // tolower is undefined for negative values other than EOF, and plain char may be signed, hence
  // the detour through unsigned char.
  for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

// Returns the text that goes directly before the external name. Only two protocol labels contain
// the assembler's label prefix, in lower case: with prefix "L" the objcclassrtti label of a
// protocol starts "l_OBJC_PROTOCOL_$_". Combinations of kind and type that have no table are
// internal errors.
std::string non_fragile_prefix(bool protocol, bool category, trttitype rtti_kind,
                               std::string_view asm_label_prefix) {
  // Kinds a category does not have; the class and protocol-list labels
  // are the only ones it owns.
  const auto not_for_category = [&] {
    if (category) report_internal_error(ie_objc_prefix_for_category);
  };
  switch (rtti_kind) {
    case objcmetartti:
      not_for_category();
      if (protocol) return lower_cased(asm_label_prefix) + "_OBJC_LABEL_PROTOCOL_$_";
      return "_OBJC_METACLASS_$_";
    case objcmetarortti:
      not_for_category();
      if (protocol) report_internal_error(ie_objc_prefix_for_protocol);
      return "__OBJC_METACLASS_RO_$_";
    case objcclassrtti:
      if (protocol) return lower_cased(asm_label_prefix) + "_OBJC_PROTOCOL_$_";
      return category ? "_OBJC_$_CATEGORY_" : "_OBJC_CLASS_$_";
    case objcclassrortti:
      not_for_category();
      if (protocol) report_internal_error(ie_objc_prefix_for_protocol);
      return "__OBJC_CLASS_RO_$_";
    case objcprotocollist:
      if (protocol) return "__OBJC_$_PROTOCOL_REFS_";
      return category ? "__OBJC_CATEGORY_PROTOCOLS_$_" : "__OBJC_CLASS_PROTOCOLS_$_";
    // The method type list and the two optional method lists further down exist for protocols
    // alone; asking for one on a class is an internal error.
    case objcprotocolmethodstypelist:
      not_for_category();
      if (!protocol) report_internal_error(ie_objc_prefix_for_class);
      return "__OBJC_$_PROTOCOL_METHOD_TYPES_";
    case objcinstancemethods:
      not_for_category();
      return protocol ? "__OBJC_$_PROTOCOL_INSTANCE_METHODS_" : "__OBJC_$_INSTANCE_METHODS_";
    case objcclassmethods:
      not_for_category();
      return protocol ? "__OBJC_$_PROTOCOL_CLASS_METHODS_" : "__OBJC_$_CLASS_METHODS_";
    case objcprotinstancemethodsopt:
      not_for_category();
      if (!protocol) report_internal_error(ie_objc_prefix_for_class);
      return "__OBJC_$_PROTOCOL_INSTANCE_METHODS_OPT_";
    case objcprotclassmethodsopt:
      not_for_category();
      if (!protocol) report_internal_error(ie_objc_prefix_for_class);
      return "__OBJC_$_PROTOCOL_CLASS_METHODS_OPT_";
    default:
      break;
  }
  report_internal_error(protocol ? ie_objc_prefix_for_protocol : ie_objc_prefix_for_class);
}

// The counterpart for the fragile ABI; the caller puts the label prefix in front unchanged.
// Protocols are settled first and ignore the category flag. Method lists have the same suffix for
// a class and a category, so only the external name tells those labels apart.
std::string fragile_suffix(bool protocol, bool category, trttitype rtti_kind) {
  if (protocol) {
    switch (rtti_kind) {
      case objcclassrtti: return "_OBJC_PROTOCOL_";
      case objcprotocollist: return "_OBJC_PROTOCOL_REFS_";
      case objcinstancemethods: return "_OBJC_PROTOCOL_INSTANCE_METHODS_";
      case objcclassmethods: return "_OBJC_PROTOCOL_CLASS_METHODS_";
      case objcprotinstancemethodsopt: return "_OBJC_PROTOCOL_INSTANCE_METHODS_OPT_";
      case objcprotclassmethodsopt: return "_OBJC_PROTOCOL_CLASS_METHODS_OPT_";
      default: report_internal_error(ie_objc_protocol_suffix_kind);
    }
  }
  switch (rtti_kind) {
    case objcmetartti:
      if (category) report_internal_error(ie_objc_suffix_for_category);
      return "_OBJC_METACLASS_";
    case objcclassrtti: return category ? "_OBJC_CATEGORY_" : "_OBJC_CLASS_";
    case objcprotocollist: return category ? "_OBJC_CATEGORY_PROTOCOLS_" : "_OBJC_CLASS_PROTOCOLS_";
    case objcinstancemethods: return "_OBJC_INSTANCE_METHODS_";
    case objcclassmethods: return "_OBJC_CLASS_METHODS_";
    default: report_internal_error(ie_objc_suffix_kind);
  }
}

}  // namespace

// For class Foo and objcclassrtti, the non-fragile ABI gives _OBJC_CLASS_$_Foo; the fragile one
// gives L_OBJC_CLASS_Foo when the label prefix is "L".
std::string objc_type_info_label(tobjecttyp kind, bool is_category, trttitype rtti_kind,
                                 bool non_fragile_abi, std::string_view asm_label_prefix,
                                 std::string_view external_name) {
  const bool protocol = kind == odt_objcprotocol;
  // Only the chosen function runs, which matters because each stops on kinds it does not know: the
  // read-only class data kinds, for example, exist only in the non-fragile form.
  std::string prefix = non_fragile_abi
                           ? non_fragile_prefix(protocol, is_category, rtti_kind, asm_label_prefix)
                           : std::string(asm_label_prefix) +
                                 fragile_suffix(protocol, is_category, rtti_kind);
  return prefix + std::string(external_name);
}

// Any system not listed gets the fragile labels, so a new target with the non-fragile ABI has to
// be added here.
bool target_uses_objc_non_fragile_abi() {
  switch (target_info.system) {
    case system_x86_64_darwin:
    case system_x86_64_iphonesim:
    case system_aarch64_darwin:
    case system_aarch64_ios:
    case system_aarch64_iphonesim:
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// Operations of object types

namespace {

// Calls `action` for every routine definition of the type's own table.
template <class Action>
void for_each_routine(const tobjectdef& def, Action action) {
  if (def.member_table == nullptr) return;
  TZEObjectList* defs = def.member_table->def_list;
  // Entries that are not routines are passed over by the cast. The count is read on every round,
  // so definitions appended by the action are visited too.
  for (int32_t i = 0; i < defs->count(); ++i)
    if (auto* routine = dynamic_cast<tprocdef*>(defs->item_at(i))) action(*routine);
}

// Error 4092 at `position` when the type cannot be encoded, naming the
// part of it that cannot.
bool check_objc_encodable(tdef* type, const tfileposinfo& position) {
  // A missing type counts as encodable. When the check names no failing part, the message below
  // falls back to the whole type.
  if (type == nullptr) return true;
  tdef* failing = nullptr;
  if (objc_def_is_encodable(type, failing)) return true;
  emit_message_at_1arg(position, msg_type_the_type_is_not_supported_for,
                       (failing != nullptr ? failing : type)->qualified_type_name());
  return false;
}

}  // namespace

// The assembler name must be set before it is read back, since the import or scanner entry is
// registered under it. Names are assigned even without a current module; only the registration is
// left out then.
void tobjectdef::set_cpp_method_names() {
  const bool imported = object_options.contains(oo_is_external) && import_lib_name != nullptr;
  for_each_routine(*this, [&](tprocdef& routine) {
    routine.set_assembler_name(target_info.c_prefix + routine.itanium_cpp_name());
    if (current_module == nullptr) return;
    const std::string& name = routine.assembler_name();
    if (imported) {
      current_module->add_import(*import_lib_name, name, name, 0, false, false);
    } else if (target_info.flags.contains(tf_has_dllscanner)) {
      // Entries are keyed by the mangled name, so a later routine with an equal name takes the
      // place of the earlier one.
      current_module->library_scanner_names[name] = &routine;
    }
  });
}

void tobjectdef::prepare_objc_methods() {
  for_each_routine(*this, [&](tprocdef& routine) {
    register_objc_category_helper(routine, *this);
    prepare_objc_method(routine, *this);
  });
  // The fields of an external class describe data defined elsewhere. Its private ones are given a
  // reference here, so they do not count as unreferenced when this program never touches them.
  if (!object_options.contains(oo_is_external) || member_table == nullptr) return;
  TSymList* symbols = member_table->sym_list;
  for (int32_t i = 0; i < symbols->count(); ++i) {
    tsym* sym = symbols->item_at(i);
    if (sym->kind == fieldvarsym &&
        (sym->visibility == vis_private || sym->visibility == vis_strictprivate))
      sym->count_reference();
  }
}

// Checks the type's own fields, parameters and return types, not those of its ancestors. Results
// are combined with &=, which does not short-circuit, so one pass reports every unsupported type
// instead of stopping at the first.
bool tobjectdef::check_objc_compatible_types() {
  bool accepted = true;
  if (member_table != nullptr) {
    TSymList* symbols = member_table->sym_list;
    for (int32_t i = 0; i < symbols->count(); ++i) {
      tsym* sym = symbols->item_at(i);
      if (sym->kind == fieldvarsym)
        accepted &= check_objc_encodable(static_cast<tfieldvarsym*>(sym)->var_type, sym->file_pos);
    }
  }
  for_each_routine(*this, [&](tprocdef& routine) {
    if (routine.para_list != nullptr) {
      for (int32_t i = 0; i < routine.para_list->count(); ++i) {
        tparavarsym* param = routine.para_list->item_at(i);
        // Skips the same parameters as the colon count in prepare_objc_method.
        if (is_hidden(param) || def_is_array_of_const(param->var_type)) continue;
        accepted &= check_objc_encodable(param->var_type, param->file_pos);
      }
    }
    if (routine.return_def != nullptr)
      accepted &= check_objc_encodable(routine.return_def, routine.decl_position);
  });
  return accepted;
}

// A unique alias has no labels of its own and answers with its parent's. Types other than
// Objective-C classes and protocols use the inherited label.
std::string tobjectdef::type_info_label(trttitype rtti_kind) {
  if (is_unique_alias() && parent_def != nullptr) return parent_def->type_info_label(rtti_kind);
  if (object_kind != odt_objcclass && object_kind != odt_objcprotocol)
    return tstoreddef::type_info_label(rtti_kind);
  // For initialisation data, an Objective-C reference is treated like an untyped pointer and
  // shares that type's label.
  if (rtti_kind == initrtti) return void_pointer->type_info_label(rtti_kind);
  return objc_type_info_label(object_kind, object_options.contains(oo_is_classhelper), rtti_kind,
                              target_uses_objc_non_fragile_abi(), target_asm.label_prefix,
                              text_or_empty(external_name));
}

// Repeats only the helper registration of prepare_objc_methods; selectors and assembler names are
// left alone. Registration silently skips a routine without a symbol, so those links must be in
// place before the loop runs.
void tobjectdef::resolve_implementation_references() {
  tabstractrecorddef::resolve_implementation_references();
  if (object_kind == odt_objcclass || object_kind == odt_objcprotocol ||
      is_objc_category_def(this))
    for_each_routine(*this, [&](tprocdef& routine) { register_objc_category_helper(routine, *this); });
}
