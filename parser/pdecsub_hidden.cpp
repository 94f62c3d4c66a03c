// Hidden parameters and the result variable: the parameters a routine
// receives besides the written ones (instance, class reference, parent
// frame, result address, open-array bounds, type information, selector,
// block literal), each at a fixed position number among the written
// parameters (10, 20, 30 ...), and the local result variable of a function
// with the names through which its body reaches it.

#include <memory>
#include <string>

#include "base/drvglobals.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/paramgr.h"
#include "msgidx.h"
#include "parser/pdecsub.h"
#include "scanner/scanner.h"
#include "symbols/defutil.h"
#include "symbols/symdef_array.h"
#include "parser/pblocks.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symppu.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

// Hidden parameters are added with a leading "$" but looked up without it: "$self" is found under
// "self". The add_hidden functions use this test to leave existing parameters alone when they are
// called again.
bool has_param(const tabstractprocdef* def, const std::string& key) {
  return def->para_symtable->find_symbol(key) != nullptr;
}

tparavarsym* add_param(tabstractprocdef* def, const std::string& name, uint16_t number,
                       tvarspez kind, tdef* type, tvaroptions options) {
  tparavarsym* para = cparavarsym->create(ctor_sym_create{}, name, number, kind, type, options);
  def->para_symtable->add_symbol(para, true);
  return para;
}

// An absolute variable of the type over the one step to `target`, added to
// the local table.
void add_alias_variable(TSymtable* table, const std::string& name, tdef* type, tsym* target,
                        const tvaroptions& options, bool check_duplicate) {
  // The alias has no storage of its own. An assignment through it, for example to RESULT,
  // therefore changes the target symbol itself.
  auto path = std::make_unique<tpropaccesslist>();
  path->add_symbol_step(sl_load, target);
  auto* alias = static_cast<tabsolutevarsym*>(
      cabsolutevarsym->create(ctor_sym_create_overlaying{}, name, type, std::move(path)));
  alias->absolute_kind = tovar;
  alias->var_options = options;
  table->add_symbol(alias, check_duplicate);
}

// Sets current_token_position for the scope and restores it afterwards.
class ttokenpositionguard {
public:
  // The old position is saved in the initializer, before the body overwrites the global. The
  // destructor puts it back on early returns and exceptions too.
  explicit ttokenpositionguard(const tfileposinfo& position) : saved_(current_token_position) {
    current_token_position = position;
  }
  ~ttokenpositionguard() { current_token_position = saved_; }
  // A copy would restore the position a second time, possibly after other code has changed it, so
  // copying is disabled.
  ttokenpositionguard(const ttokenpositionguard&) = delete;
  ttokenpositionguard& operator=(const ttokenpositionguard&) = delete;

private:
  tfileposinfo saved_;
};

// A routine type has no tprocdef behind it, so the current position is kept for its hidden
// parameters.
tfileposinfo position_of(tabstractprocdef* def) {
  tprocdef* routine = as_routine(def);
  return routine != nullptr ? routine->decl_position : current_token_position;
}

bool of_objc_class_or_protocol(tabstractprocdef* def) {
  tprocdef* routine = as_routine(def);
  return routine != nullptr && routine->owning_struct != nullptr &&
         is_objc_class_or_protocol_def(routine->owning_struct);
}

bool is_external_routine(tabstractprocdef* def) {
  return def->proc_options.contains(po_external);
}

}  // namespace

// Adds the companion that a written parameter needs: its upper bound or, for an untyped parameter,
// its type information. The calling convention and param_number must be final before the call,
// because both the choice and the position depend on them.
void add_hidden_high_parameter(tparavarsym* para, tabstractprocdef* def) {
  const tproccalloption convention = def->calling_convention;
  tdef* type = para->var_type;
  // A value parameter passed by address would let the routine change the caller's data, so it is
  // marked for a local copy. Open arrays and arrays of const are not marked here.
  if (para->var_kind == vs_value && !def_is_open_array(type) && !def_is_array_of_const(type) &&
      parameter_manager->passes_parameter_by_reference(para->var_kind, type, convention))
    para->var_options.include(vo_has_local_copy);

  const std::string key = TSymtable::make_key(para->real_name);
  if (parameter_manager->passes_hidden_high_parameter(para->var_kind, type, convention)) {
    if (has_param(def, "high" + key)) return;
    // The bound follows its parameter directly: parameter 20 gets a bound numbered 21, which still
    // sorts before parameter 30.
    tparavarsym* high = add_param(def, "$high" + key, static_cast<uint16_t>(para->param_number + 1),
                                  vs_const, size_sint_def, tvaroptions{});
    high->var_options.include(vo_is_high_para);
    high->var_options.include(vo_is_hidden_para);
    // For a value open array whose elements need initialization or finalization, the bound is kept
    // out of registers.
    if (para->var_kind == vs_value && def_is_open_array(type) &&
        static_cast<tarraydef*>(type)->element_def != nullptr &&
        static_cast<tarraydef*>(type)->element_def->needs_init_final())
      high->register_class = vr_none;
    return;
  }
  // C-like conventions may pass no bound. Asking the same question for stdcall shows whether the
  // type would normally need one, and that is what has to be reported.
  if (cdecl_like_conventions.contains(convention) &&
      parameter_manager->passes_hidden_high_parameter(para->var_kind, type, pocall_stdcall)) {
    if (def_is_open_shortstring(type))
      emit_message_at(para->file_pos, msg_parser_cdeclared_functions_do_not_support_open);
    // External routines, routine types and Objective-C methods get no message about the missing
    // bound; the open shortstring message above applies to them as well.
    if (!is_external_routine(def) && def->kind != procvardef &&
        !of_objc_class_or_protocol(def)) {
      if (def_is_array_of_const(type))
        emit_message_at(para->file_pos, msg_parser_varargs_directive_or_in_macpas_without);
      else
        emit_message_at(para->file_pos, msg_parser_cdeclared_functions_have_no_high_parameter);
    }
  }
  // The null test matters because a missing type would equal an unset typedformal_def. The number
  // is param_number + 1 again, which cannot clash with a bound since that path has already
  // returned.
  if (type == typedformal_def && type != nullptr && !has_param(def, "typinfo" + key))
    add_param(def, "$typinfo" + key, static_cast<uint16_t>(para->param_number + 1), vs_const,
              void_pointer, tvaroptions{vo_is_typinfo_para, vo_is_hidden_para});
}

void add_hidden_result_parameter(tabstractprocdef* def) {
  if (def->proc_type == potype_constructor || def->proc_type == potype_destructor) return;
  if (def->return_def == nullptr || def_is_void(def->return_def)) return;
  // A generic gets no hidden result parameter; add_result_variable makes a local result for it
  // instead.
  if (def->def_options.contains(df_generic)) return;
  tprocdef* routine = as_routine(def);
  if (routine != nullptr && routine->impl_data != nullptr && routine->captures_converted()) return;
  if (!parameter_manager->result_via_hidden_parameter(def->return_def, def)) return;
  if (has_param(def, "result")) return;
  ttokenpositionguard at(position_of(def));
  // Results that need initialization or finalization have a position number of their own, so the
  // place of the address among the parameters depends on the return type.
  const uint16_t number = def->return_def->needs_init_final() ? pos_result_managed : pos_result;
  tparavarsym* result = add_param(def, "$result", number, vs_var, def->return_def,
                                  tvaroptions{vo_is_funcret, vo_is_hidden_para});
  // add_result_variable relies on this link: it finds the symbol here and adds only the alias
  // names.
  if (routine != nullptr) routine->result_sym = result;
}

// Handles one kind of definition after another, each ending in a return: Objective-C methods,
// method pointer types, blocks and then ordinary methods. The order matters, as the later steps
// assume that the earlier kinds are gone.
void add_hidden_self_parameters(tabstractprocdef* def) {
  tprocdef* routine = as_routine(def);
  // Objective-C methods: the selector and the receiver.
  if (of_objc_class_or_protocol(def) && def->para_symtable->symtable_level == 2) {
    if (has_param(def, "_cmd") && has_param(def, "self")) return;
    tparavarsym* cmd = add_param(def, "$_cmd", pos_objc_cmd, vs_value, objc_sel_def,
                                 tvaroptions{vo_is_msgsel, vo_is_hidden_para});
    if (routine->local_symtable != nullptr)
      add_alias_variable(routine->local_symtable, "_CMD", objc_sel_def, cmd,
                         tvaroptions{vo_is_msgsel}, true);
    // A class method receives a general Objective-C id, an instance method the type of its own
    // class.
    tdef* self_type =
        def->proc_options.contains(po_classmethod) ? objc_id_def : routine->owning_struct;
    add_param(def, "$self", pos_objc_self, vs_value, self_type,
              tvaroptions{vo_is_self, vo_is_hidden_para});
    return;
  }
  // A method pointer type ("of object").
  if (def->kind == procvardef && def->is_method_pointer()) {
    // A method pointer can hold methods of unrelated types, so its Self is an untyped pointer.
    if (!has_param(def, "self"))
      add_param(def, "$self", pos_self, vs_value, void_pointer,
                tvaroptions{vo_is_self, vo_is_hidden_para});
    return;
  }
  if (def->proc_options.contains(po_is_block)) {
    if (has_param(def, "_block_literal")) return;
    tdef* literal = block_literal_record_type(def);
    if (literal == nullptr) return;
    tdef* literal_pointer = tpointerdef::get_shared(literal);
    // The literal is flagged as the parent frame, since it is through this pointer that a block
    // reaches its surroundings.
    tparavarsym* block_literal = add_param(def, "$_block_literal", pos_block_literal, vs_value,
                                           literal_pointer,
                                           tvaroptions{vo_is_parentfp, vo_is_hidden_para});
    // The body of a block routine reaches its literal under this name.
    if (routine != nullptr && routine->local_symtable != nullptr)
      add_alias_variable(routine->local_symtable, "ZEK_BLOCK_SELF", literal_pointer,
                         block_literal, tvaroptions{vo_is_parentfp}, true);
    return;
  }
  if (routine == nullptr) return;
  tabstractrecorddef* astruct = routine->owning_struct;
  const bool method = astruct != nullptr && def->para_symtable->symtable_level == 2;
  const bool anonymous_method =
      def->proc_options.contains(po_methodpointer) && def->proc_options.contains(po_anonymous);
  if (!(method || anonymous_method) || astruct == nullptr) return;
  // Static methods, operators and class constructors and destructors have
  // no Self; a class method that is not static gets the class reference.
  const bool class_method = def->proc_options.contains(po_classmethod) &&
                            !def->proc_options.contains(po_staticmethod);
  if (def->is_class_level() && !class_method) return;

  ttokenpositionguard at(routine->decl_position);
  const bool struct_is_object = astruct->kind == objectdef;
  const auto* object = struct_is_object ? static_cast<tobjectdef*>(astruct) : nullptr;
  // Constructors and destructors also receive a class reference. Exceptions are external C++
  // classes, records, and helpers for a type that is not an objectdef, such as a helper for an
  // integer.
  if ((def->proc_type == potype_constructor || def->proc_type == potype_destructor) &&
      !has_param(def, "vmt") &&
      !(is_cpp_class_def(astruct) && astruct->object_options.contains(oo_is_external)) &&
      !is_record_def(astruct) &&
      !(object != nullptr && object->object_kind == odt_helper && object->extended_def != nullptr &&
        object->extended_def->kind != objectdef)) {
    tdef* vmt_type = cclassrefdef->create(ctor_def_create{}, astruct);
    add_param(def, "$vmt", pos_vmt, vs_value, vmt_type,
              tvaroptions{vo_is_vmt, vo_is_hidden_para});
  }

  // In a helper or category, Self has the extended type and not the helper's own. The class
  // reference added above still refers to astruct.
  tdef* instance = astruct;
  if (object != nullptr && object->object_kind == odt_helper && object->extended_def != nullptr)
    instance = object->extended_def;
  else if (object != nullptr && is_objc_category_def(object) && object->extended_def != nullptr)
    instance = object->extended_def;
  tvarspez kind = vs_value;
  tdef* self_type = instance;
  if (def->proc_options.contains(po_classmethod) || def->proc_options.contains(po_staticmethod)) {
    self_type = cclassrefdef->create(ctor_def_create{}, instance);
  } else if (instance->kind != objectdef || is_object_def(instance)) {
    kind = vs_var;
  }
  if (tsym* existing = def->para_symtable->find_symbol("self")) {
    if (existing->kind == paravarsym &&
        static_cast<tparavarsym*>(existing)->var_type == self_type)
      return;
  }
  add_param(def, "$self", pos_self, kind, self_type, tvaroptions{vo_is_self, vo_is_hidden_para});
}

// The address of a by-reference parameter may be kept in an address register, unless the routine
// has to process the parameter on entry.
void mark_reference_parameter_regable(tparavarsym* para, tabstractprocdef* def) {
  if (parameter_manager->passes_parameter_by_reference(para->var_kind, para->var_type,
                                                      def->calling_convention) &&
      !para->needs_callee_handling())
    para->register_class = vr_addr;
}

void add_hidden_parentfp_parameter(tabstractprocdef* def) {
  // Levels up to 2 are global routines and methods, which have no enclosing frame to receive.
  if (def->para_symtable->symtable_level <= 2 || has_param(def, "parentfp")) return;
  ttokenpositionguard at(position_of(def));
  const uint16_t number = active_settings.mode_switch_set.contains(m_nested_procvars)
                              ? pos_parentfp_last
                              : pos_parentfp;
  add_param(def, "$parentfp", number, vs_value, parentfp_void_pointer,
            tvaroptions{vo_is_parentfp, vo_is_hidden_para});
}

void check_c_array_parameters(tabstractprocdef* def) {
  bool after_array_of_const = false;
  const tfileposinfo* array_of_const_position = nullptr;
  TSymList* symbols = def->para_symtable->sym_list;
  for (int32_t i = 0; i < symbols->count(); ++i) {
    tsym* sym = symbols->item_at(static_cast<uint64_t>(i));
    if (sym->kind != paravarsym) continue;
    auto* para = static_cast<tparavarsym*>(sym);
    // The bound belonging to the array of const may follow it, but another parameter may not. In
    // (fmt; args: array of const; n: integer) the error appears when n is reached and is placed at
    // args. Clearing the flag keeps further parameters from repeating it.
    if (after_array_of_const && !para->var_options.contains(vo_is_high_para)) {
      emit_message_at(*array_of_const_position, msg_parser_c_array_of_const_must_be);
      after_array_of_const = false;
    }
    tdef* type = para->var_type;
    if (type == nullptr || type->kind != arraydef) continue;
    if (def_is_array_of_const(type)) {
      after_array_of_const = true;
      array_of_const_position = &para->file_pos;
    } else if (!def_is_variant_array(type) && para->var_kind != vs_var) {
      emit_message_at(para->file_pos, msg_parser_c_arrays_are_passed_by_reference);
    }
  }
}

void complete_struct_method_headings(tabstractrecorddef* astruct) {
  const tfileposinfo saved = current_source_position;
  try {
    TDefList* defs = astruct->member_table->def_list;
    // The count is read anew on each pass, so definitions added to the list while a heading is
    // completed are visited too.
    for (int32_t i = 0; i < defs->count(); ++i) {
      tdef* def = defs->item_at(i);
      if (def->kind != procdef) continue;
      auto* routine = static_cast<tprocdef*>(def);
      // Messages from completing a heading should point at that method, so the position moves with
      // the loop and is restored on both exits.
      current_source_position = routine->decl_position;
      check_and_complete_routine_heading(routine,
                                         thccflags{hcc_declaration, hcc_insert_hidden_paras});
    }
  } catch (...) {
    current_source_position = saved;
    throw;
  }
  current_source_position = saved;
}

void add_result_variable(tprocdef* def) {
  if (def->proc_type == potype_constructor || def->proc_type == potype_destructor) return;
  if (def->return_def == nullptr || def_is_void(def->return_def)) return;
  if (def->proc_options.contains(po_assembler) &&
      !parameter_manager->assembler_routine_needs_result_variable(def->return_def, def))
    return;
  ttokenpositionguard at(def->decl_position);
  TSymtable* locals = def->local_symtable;
  // This condition mirrors add_hidden_result_parameter: a result not returned through an address,
  // and that of a generic, lives in a local variable. Otherwise result_sym must already have been
  // set there, or no names are added below.
  if (def->def_options.contains(df_generic) ||
      !parameter_manager->result_via_hidden_parameter(def->return_def, def)) {
    tsym* result = clocalvarsym->create(ctor_sym_create{}, "$result", vs_value, def->return_def,
                                        tvaroptions{vo_is_funcret});
    locals->add_symbol(result, false);
    def->result_sym = result;
  }
  if (def->result_sym == nullptr) return;
  const std::string* result_name = def->impl_data != nullptr ? def->result_name() : nullptr;
  const bool named_result = result_name != nullptr && !result_name->empty();
  // In its body a function Foo assigns its result through its own name. Operators and anonymous
  // functions have no such name, so they get this alias only when the heading names the result.
  if ((def->proc_type != potype_operator && !def->proc_options.contains(po_anonymous)) ||
      named_result) {
    std::string name;
    if (named_result)
      name = *result_name;
    else if (def->proc_sym != nullptr)
      name = TSymtable::make_key(def->proc_sym->real_name);
    if (name.empty()) name = "$_result";
    add_alias_variable(locals, name, def->return_def, def->result_sym,
                       tvaroptions{vo_is_funcret}, true);
  }
  // RESULT comes in addition to the function's name and refers to the same symbol, so both names
  // can be mixed in one body.
  if (active_settings.mode_switch_set.contains(m_result))
    add_alias_variable(locals, "RESULT", def->return_def, def->result_sym,
                       tvaroptions{vo_is_funcret, vo_is_result}, true);
}
