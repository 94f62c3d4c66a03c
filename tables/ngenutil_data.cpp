// The initialisation and finalisation of the managed data of routines and
// units: the statements a body gets at its start and at its end for the
// variables whose types need them.

#include "base/globals.h"
#include "codegen/procinfo.h"
#include "modules/fmodule.h"
#include "nodes/nbas.h"
#include "nodes/ncal.h"
#include "nodes/ncon.h"
#include "nodes/ncnv.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"
#include "symbols/symlookup.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tables/ngenutil.h"

namespace {

// These types are held as one pointer whose empty value is nil. make_initialise_node relies on
// that: for them it stores nil directly instead of calling a run-time routine. Among object kinds
// only COM and dispatch interfaces qualify, so an old-style object or a class gives false.
bool is_reference_counted(const tdef* type) {
  if (def_is_ansistring(type) || def_is_widestring(type) || def_is_unicodestring(type) ||
      def_is_dynamic_array(type))
    return true;
  if (type->kind != objectdef) return false;
  const auto kind = static_cast<const tobjectdef*>(type)->object_kind;
  return kind == odt_interfacecom || kind == odt_dispinterface;
}

// Both selection functions use this to keep interface variables whose use_count is zero, since the
// count alone does not settle whether another unit uses them. A symbol without an owner table
// counts as not being in the interface.
bool in_interface_table(const tsym* sym) {
  return sym->owner != nullptr && sym->owner->symtable_type == globalsymtable;
}

// A local whose uses go through the field of its routine's capturer: the
// capturer holds, initialises and finalises the value.
bool is_captured_local(const tsym* sym) {
  // The cast is valid for a local variable only, so both callers test the symbol's kind before
  // they ask.
  return static_cast<const tabstractnormalvarsym*>(sym)->is_captured();
}

// Whether the symbol's initialisation belongs to the routine or unit start.
bool symbol_needs_initialisation(const tsym* sym) {
  const bool is_local = sym->kind == localvarsym;
  if (!is_local && sym->kind != staticvarsym) return false;
  const auto* var = static_cast<const tabstractvarsym*>(sym);
  const tdef* type = var->var_type;
  if (type == nullptr) return false;
  if (is_local && is_captured_local(sym)) return false;
  // A static variable starts as zero bytes, which is the initial value of
  // every managed type but a record's or an object's with an Initialize
  // operator; a static array of those needs its initialisation too.
  const bool initialised_array = type->kind == arraydef && def_runs_initialize_operator(type);
  // For static variables only records, old-style objects and arrays that run an Initialize
  // operator pass this point. A unit-level AnsiString stops here and gets no statement, while a
  // local AnsiString goes on, because a local's storage does not start as zero bytes.
  if (!is_local && type->kind != recorddef && !initialised_array &&
      !(type->kind == objectdef &&
        static_cast<const tobjectdef*>(type)->object_kind == odt_object))
    return false;
  // Three things count as a reference: a real use, being the function result, which the caller
  // receives even if the body never names it, and being an interface record or array with an
  // Initialize operator. Such a record with use_count 0 therefore passes in the interface but
  // fails in the implementation part.
  const bool referenced =
      var->use_count > 0 || (is_local && var->var_options.contains(vo_is_funcret)) ||
      (in_interface_table(sym) && (type->kind == recorddef || type->kind == arraydef) &&
       def_runs_initialize_operator(type));
  if (!referenced) return false;
  if (var->var_options.contains(vo_is_typed_const) || var->var_options.contains(vo_is_external))
    return false;
  // Both conditions have to hold: a default variable that is not a constant still gets its
  // initialisation.
  if (var->var_options.contains(vo_is_default_var) && var->var_kind == vs_const) return false;
  // The ISO case adds file variables whose type needs no initialisation by itself. It takes effect
  // for locals only, as a static file variable has already been turned away by the test on its
  // type's kind.
  return type->needs_init_final() ||
         (active_settings.mode_switch_set.contains(m_iso) && type->kind == filedef);
}

// Every local accepted here is also accepted by symbol_needs_initialisation, so no local is
// finalised without having been initialised. The reverse does not hold: a function result is
// initialised but left out here, because its value has to outlive the body. Keep the two functions
// in step when changing either.
bool local_needs_finalisation(const tsym* sym) {
  if (sym->kind != localvarsym || is_captured_local(sym)) return false;
  const auto* var = static_cast<const tabstractvarsym*>(sym);
  if (var->use_count <= 0 || var->var_type == nullptr) return false;
  const tvaroptions& options = var->var_options;
  if (options.contains(vo_is_typed_const) || options.contains(vo_is_external) ||
      options.contains(vo_is_funcret))
    return false;
  if (options.contains(vo_is_default_var) && var->var_kind == vs_const) return false;
  return var->var_type->needs_init_final();
}

// Unlike the initialisation test, this one has no filter on the kind of type. A unit-level
// AnsiString starts as nil without a statement, but may hold a reference at the end and so has to
// be finalised.
bool global_needs_finalisation(const tsym* sym) {
  if (sym->kind != staticvarsym) return false;
  const auto* var = static_cast<const tabstractvarsym*>(sym);
  if (var->var_type == nullptr) return false;
  if (var->use_count <= 0 && !in_interface_table(sym)) return false;
  const tvaroptions& options = var->var_options;
  // A constant is finalised only when vo_force_finalize is set; append_finalisation looks at the
  // same option to mark the load.
  if (var->var_kind == vs_const && !options.contains(vo_force_finalize)) return false;
  if (options.contains(vo_is_funcret) || options.contains(vo_is_external)) return false;
  return var->var_type->needs_init_final();
}

tnode* make_variable_load(tsym* sym) {
  tnode* load = tloadnode_impl->create(ctor_node_create{}, sym, sym->owner);
  load->flags.include(nf_load_procvar);
  return load;
}

void append_initialisation(tsym* sym, tstatementnode*& last_statement) {
  append_statement(last_statement,
                   node_utilities_class->make_initialise_node(make_variable_load(sym), false));
}

void append_finalisation(tsym* sym, tstatementnode*& last_statement) {
  // The flag is set only when a finalisation is really appended, so a routine without managed
  // locals is not marked from here. It records that the finalisation has to run when the body is
  // left by an exception too.
  if (current_procinfo != nullptr) current_procinfo->flags.include(pi_needs_implicit_finally);
  tnode* load = make_variable_load(sym);
  // Finalising changes the variable, and this option is what lets a constant get this far, so the
  // load is marked to ignore constness.
  if (sym->kind == staticvarsym &&
      static_cast<const tabstractvarsym*>(sym)->var_options.contains(vo_force_finalize))
    static_cast<tloadnode*>(load)->loadnodeflags.include(loadnf_isinternal_ignoreconst);
  append_statement(last_statement, node_utilities_class->make_finalise_node(load));
}

void initialise_table(TSymtable* table, tstatementnode*& last_statement) {
  if (table == nullptr) return;
  for (int32_t i = 0; i < table->sym_list->count(); ++i) {
    tsym* sym = table->sym_list->item_at(static_cast<uint64_t>(i));
    if (sym != nullptr && symbol_needs_initialisation(sym))
      append_initialisation(sym, last_statement);
  }
}

// Locals are finalised in table order, the same order as their initialisation and not the reverse.
void finalise_locals(TSymtable* table, tstatementnode*& last_statement) {
  if (table == nullptr) return;
  for (int32_t i = 0; i < table->sym_list->count(); ++i) {
    tsym* sym = table->sym_list->item_at(static_cast<uint64_t>(i));
    if (sym != nullptr && local_needs_finalisation(sym)) append_finalisation(sym, last_statement);
  }
}

// A unit's variables, and the static variables of its routines (those of
// nested routines too, through their local tables).
void finalise_globals(TSymtable* table, tstatementnode*& last_statement) {
  if (table == nullptr) return;
  for (int32_t i = 0; i < table->sym_list->count(); ++i) {
    tsym* sym = table->sym_list->item_at(static_cast<uint64_t>(i));
    if (sym == nullptr) continue;
    if (global_needs_finalisation(sym)) {
      append_finalisation(sym, last_statement);
    } else if (sym->kind == procsym) {
      // Overloads share one symbol, so the owner's definitions are searched for every routine that
      // belongs to it, and each one's local table is visited.
      TSymtable* owner = sym->owner;
      for (int32_t d = 0; owner != nullptr && d < owner->def_list->count(); ++d) {
        tdef* def = owner->def_list->item_at(d);
        if (def == nullptr || def->kind != procdef) continue;
        auto* routine = static_cast<tprocdef*>(def);
        TSymtable* locals = routine->local_symtable;
        // Matching the symbol makes each routine come up under its own name only; otherwise its
        // static variables would be finalised once for every routine symbol in the table. A
        // routine whose local table is the unit's static table is skipped, since descending would
        // walk the unit's own variables again and could recurse without end.
        if (routine->proc_sym == sym && locals != nullptr &&
            locals->symtable_type != staticsymtable)
          finalise_globals(locals, last_statement);
      }
    }
  }
}

}  // namespace

tnode* tnodeutils::make_initialise_node(tnode* expression, bool) {
  // The form of the initialisation depends on the type, which is known only after the type check.
  if (expression->resultdef == nullptr) run_type_check(expression);
  tdef* type = expression->resultdef;
  if (is_reference_counted(type))
    return tassignmentnode_impl->create(ctor_node_create{}, as_untyped_pointer(expression),
                                        tnilnode_impl->create(ctor_node_create{}));
  if (type->kind == variantdef) {
    tdef* vardata = lookup_system_type("TVARDATA")->symbol_type();
    return tcallnode_impl->create(
        ctor_node_create_compiler_routine_call{}, "zek_variant_init",
        call_argument(ttypeconvnode_impl->create(ctor_node_create_internal{}, expression, vardata),
                      nullptr));
  }
  // Source order: the data's address, then the type information.
  tnode* address =
      as_untyped_pointer(taddrnode_impl->create(ctor_node_create_internal{}, expression));
  // The argument list is built from the back: the outermost call_argument holds the last argument
  // in source order, here the type information.
  return tcallnode_impl->create(
      ctor_node_create_compiler_routine_call{}, "zek_initialize",
      call_argument(init_type_information_address(type), call_argument(address, nullptr)));
}

void tnodeutils::initialise_data_of_routine(tprocdef* routine, tstatementnode*& last_statement) {
  switch (routine->proc_type) {
    case potype_proginit:
      return;
    case potype_unitinit:
      // Class constructors come last because their code may use the unit's variables, which must
      // be initialised by then.
      if (current_module != nullptr) {
        initialise_table(current_module->global_symtable, last_statement);
        initialise_table(current_module->local_symtable, last_statement);
        // The types are found by their own options: a record's class
        // constructor does not mark the module.
        node_utilities_class->append_class_init_final_calls(
            current_module, potype_class_constructor, last_statement);
      }
      return;
    case potype_unitfinalize:
      return;
    default:
      initialise_table(routine->local_symtable, last_statement);
  }
}

void tnodeutils::finalise_data_of_routine(tprocdef* routine, tstatementnode*& last_statement) {
  switch (routine->proc_type) {
    case potype_proginit:
    case potype_unitinit:
    case potype_exceptfilter:
      return;
    case potype_unitfinalize:
      if (current_module != nullptr) {
        // This mirrors the unit start: class destructors run first, while the unit's variables
        // still hold their values, and only then are those variables finalised.
        node_utilities_class->append_class_init_final_calls(
            current_module, potype_class_destructor, last_statement);
        finalise_globals(current_module->global_symtable, last_statement);
        finalise_globals(current_module->local_symtable, last_statement);
      }
      return;
    default:
      finalise_locals(routine->local_symtable, last_statement);
  }
}
