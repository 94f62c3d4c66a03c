// Block literals: a routine converted to a block type becomes the address
// of a literal in the C block layout.  The literal's invoke routine, its
// descriptor and, for a plain routine, the literal itself are declarations
// the compiler makes (found again by name on a second conversion); the
// record types and the isa variables come from the unit "BLOCKRTL".

#include <memory>
#include <string>

#include "base/constexp.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/paramgr.h"
#include "modules/fmodule.h"
#include "nodes/nbas.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/nobjc.h"
#include "nodes/node.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "parser/pblocks.h"
#include "parser/pdecsub.h"
#include "parser/pgentext.h"
#include "parser/psynth.h"
#include "symbols/defutil.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

// Each code marks a broken assumption of the steps below: a routine that cannot become a block, or
// a name already held by a symbol of another kind. Since they are internal errors, a failed check
// stops the conversion instead of building on the wrong symbol.
constexpr int32_t ie_block_of_nested_routine = 2014071304;
constexpr int32_t ie_block_literal_of_unfit_routine = 2014071401;
constexpr int32_t ie_block_descriptor_not_static = 2014071402;
constexpr int32_t ie_block_isa_not_static = 2014071501;
constexpr int32_t ie_block_invoke_not_single = 2014071503;
constexpr int32_t ie_block_static_literal_not_static = 2014071506;

bool is_objc_method(const tdef* def) {
  // The cast yields nil for a nil definition and for one that is no tprocdef, such as a procedural
  // variable type, so both give false here.
  const auto* routine = dynamic_cast<const tprocdef*>(def);
  return routine != nullptr && is_objc_class_def(routine->owning_struct);
}

tdef* blockrtl_type(const char* name) {
  tsym* sym = lookup_unit_type("BLOCKRTL", name, true);
  // A nil from the lookup is passed on as nil. The cast takes for granted that a symbol found is a
  // type symbol.
  return sym != nullptr ? static_cast<ttypesym*>(sym)->type_def : nullptr;
}

// The compiler-made static variable under that key in the table on top of
// the stack: nil when there is none, internal error when the key is taken
// by anything else.
tstaticvarsym* existing_static_variable(const std::string& key, int32_t error) {
  // Only the top table is searched, not the tables below it. new_initialised_static adds to that
  // same table, so a second request under the same key finds the first variable.
  tsym* sym = symtable_stack->top()->find_symbol(key);
  if (sym == nullptr) return nullptr;
  if (sym->kind != staticvarsym) report_internal_error(error);
  return static_cast<tstaticvarsym*>(sym);
}

// A new internal static variable in the table on top of the stack, its
// value parsed from the text.
tstaticvarsym* new_initialised_static(const std::string& name, tdef* type,
                                      const std::string& initialiser) {
  auto* sym = static_cast<tstaticvarsym*>(
      cstaticvarsym->create(ctor_sym_create{}, name, vs_value, type, tvaroptions{}));
  sym->sym_options.include(sp_internal);
  // The symbol enters the table before its value is parsed, so the initialiser is read for a
  // variable that is already declared.
  symtable_stack->top()->add_symbol(sym, true);
  parse_generated_typed_constant(nullptr, initialiser, sym);
  return sym;
}

}  // namespace

// Picks the record that gives the literal its layout. A procedural variable type gets the base
// record, and is tested first because the later tests concern routines. A routine that is only a
// code address gets the static record, and one whose value holds more keeps the default, which has
// room for the whole procedural value. Parameter level 2 is still accepted, 3 is an internal
// error.
tdef* block_literal_record_type(tabstractprocdef* def) {
  const char* name = "ZEK_BLOCK_LITERAL_COMPLEX_PROCVAR";
  if (def->kind == procvardef) {
    name = "ZEK_BLOCK_LITERAL_BASE";
  } else if (def->param_level() > 2 || is_objc_method(def)) {
    report_internal_error(ie_block_of_nested_routine);
  } else if (def->is_address_only()) {
    name = "ZEK_BLOCK_LITERAL_STATIC";
  }
  return blockrtl_type(name);
}

// The choice rests on is_address_only, the same test that selects the record type, the global flag
// and the kind of invoke routine. The four must agree: a literal in static storage carries the
// global class, one built in a temp the stack class.
tstaticvarsym* block_isa_symbol(tprocdef* routine) {
  const char* name =
      routine->is_address_only() ? "_NSCONCRETEGLOBALBLOCK" : "_NSCONCRETESTACKBLOCK";
  tsym* sym = nullptr;
  TSymtable* table = nullptr;
  if (!lookup_symbol_in_named_unit("BLOCKRTL", name, sym, table) || sym->kind != staticvarsym)
    report_internal_error(ie_block_isa_not_static);
  return static_cast<tstaticvarsym*>(sym);
}

int32_t block_flags(tprocdef* routine, tprocdef* invoke) {
  // The signature flag is unconditional because block_descriptor_symbol always writes a signature
  // into the descriptor.
  int32_t flags = block_has_signature;
  if (routine->is_address_only()) flags |= block_is_global;
  // The invoke routine is asked, not the original one, because callers of the block call the
  // invoke routine, and its cdecl convention may return a result differently. A nil return type
  // skips the question. An address-only routine whose invoke returns through a hidden parameter
  // ends up with all three flags.
  if (invoke->return_def != nullptr &&
      parameter_manager->result_via_hidden_parameter(invoke->return_def, invoke))
    flags |= block_has_struct_result;
  return flags;
}

// There is one descriptor for each invoke routine, as the name is built from its id. A descriptor
// found is returned without comparing literal_size; this holds because the invoke routine is tied
// to one routine, which always selects the same record type.
tstaticvarsym* block_descriptor_symbol(tprocdef* invoke, int64_t literal_size) {
  const std::string name = "__ZEK_BLOCK_DESCRIPTOR_SIMPLE_" + invoke->id_as_hex_text();
  if (tstaticvarsym* found = existing_static_variable(TSymtable::make_key(name),
                                                         ie_block_descriptor_not_static))
    return found;
  tdef* type = blockrtl_type("ZEK_BLOCK_DESCRIPTOR_SIMPLE");
  // The value is written as source text for a typed constant. With a literal_size of 32 it reads
  // "(reserved: 0; Block_size: 32; signature: '...');", the signature being the encoding of the
  // invoke routine.
  return new_initialised_static(name, type,
                                "(reserved: 0; Block_size: " + std::to_string(literal_size) +
                                    "; signature: '" + objc_method_type_encoding(invoke) + "');");
}

tprocdef* block_invoke_routine(tprocdef* routine, tprocvardef* block_type) {
  // The routine name only makes the symbol readable and is cut to 60 characters. The module id and
  // the routine's own id keep two routines apart whose names share those 60 characters.
  const std::string name = "__ZEK_BLOCK_INVOKE_" + routine->proc_sym->name().substr(0, 60) + "_" +
                           std::to_string(routine->owner->module_id) + "_" +
                           routine->id_as_hex_text();
  TSymtable* table = current_module->local_symtable;
  if (tsym* found = table->find_symbol(TSymtable::make_key(name))) {
    // The name must belong to a routine symbol with a single overload, since item_at(0) is
    // returned as the invoke routine without comparing parameters.
    if (found->kind != procsym || static_cast<tprocsym*>(found)->overloads.count() != 1)
      report_internal_error(ie_block_invoke_not_single);
    return static_cast<tprocsym*>(found)->overloads.item_at(0);
  }
  auto* invoke =
      static_cast<tprocdef*>(routine->copy_as_kind(procdef, pc_bareproc, std::string(), true));
  // The convention and the block option are set before the hidden self and result parameters are
  // added, so both steps see the routine in its final form.
  invoke->calling_convention = pocall_cdecl;
  invoke->proc_options.include(po_is_block);
  add_hidden_self_parameters(invoke);
  add_hidden_result_parameter(invoke);
  declare_synthetic_routine(invoke, name, table, nullptr);
  if (routine->is_address_only()) {
    invoke->synthetic_kind = tsk_callthrough;
    // The target is stored as synthetic data, and static_block_literal later reads it back to name
    // the literal.
    invoke->set_synthetic_data(routine);
  } else {
    // The type goes into the invoke routine's own local table, so the same fixed name can serve
    // every such routine without a clash.
    invoke->local_symtable->add_symbol(
        ctypesym->create(ctor_sym_create{}, "__ZEK_BLOCK_INVOKE_PV_TYPE", block_type), true);
    invoke->synthetic_kind = tsk_block_invoke_procvar;
  }
  return invoke;
}

tstaticvarsym* static_block_literal(tdef* literal_type, tstaticvarsym* isa, int32_t flags,
                                    tprocdef* invoke, tstaticvarsym* descriptor) {
  // This relies on the data block_invoke_routine stores for address-only routines only, so the
  // function must not be called with an invoke routine of the other kind.
  const auto* routine = static_cast<const tprocdef*>(invoke->synthetic_data());
  const std::string name = "$block_literal_for_" + routine->proc_sym->real_name;
  // The key is the name without its leading "$" and with its case kept: for a routine Foo the
  // variable is created as "$block_literal_for_Foo" and looked up as "block_literal_for_Foo".
  if (tstaticvarsym* found =
          existing_static_variable(name.substr(1), ie_block_static_literal_not_static))
    return found;
  // The text refers to the isa variable, the invoke routine and the descriptor by name, so all
  // three must be declared and visible on the current symbol-table stack before it is parsed.
  return new_initialised_static(name, literal_type,
                                "(base: (isa        : @" + isa->real_name +
                                    "; flags     : " + std::to_string(flags) +
                                    "; reserved  : 0" + "; invoke    : @" +
                                    invoke->proc_sym->real_name + "; descriptor: @" +
                                    descriptor->real_name + "));");
}

tnode* build_block_literal_on_stack(tdef* literal_type, tstaticvarsym* isa, int32_t flags,
                                    tnode* routine_value, tprocdef* invoke,
                                    tprocvardef* block_type, tstaticvarsym* descriptor) {
  tstatementnode* last = nullptr;
  tblocknode* block = create_internal_block(last);
  // The temp is persistent because several separate statements fill it in and the last one takes
  // its address.
  auto* literal = static_cast<ttempcreatenode*>(
      ttempcreatenode_impl->create(ctor_node_create{}, literal_type,
                                   static_cast<int32_t>(literal_type->byte_size()),
                                   tt_persistent, false));
  append_statement(last, literal);
  // Every call builds a new reference to the temp, as each assignment needs a tree of its own. The
  // named field is looked up inside BASE, the part holding the common block header.
  auto field = [&](const char* name) {
    return subscript_field_by_name(
        subscript_field_by_name(ttemprefnode_impl->create(ctor_node_create{}, literal), "BASE"),
        name);
  };
  auto assign = [&](tnode* target, tnode* value) {
    append_statement(last, tassignmentnode_impl->create(ctor_node_create{}, target, value));
  };
  auto address_of = [](tstaticvarsym* sym) {
    return taddrnode_impl->create(ctor_node_create{},
                                  tloadnode_impl->create(ctor_node_create{}, sym, sym->owner));
  };
  assign(field("ISA"), address_of(isa));
  assign(field("FLAGS"), create_integer_constant(constexpr_from_int64(flags)));
  assign(field("RESERVED"), create_integer_constant(constexpr_from_int64(0)));
  assign(field("INVOKE"),
         ttypeconvnode_impl->create(
             ctor_node_create_proc_as_procvar{},
             tloadnode_impl->create(ctor_node_create_procedure_load{}, invoke->proc_sym, invoke,
                                    invoke->owner)));
  assign(field("DESCRIPTOR"), address_of(descriptor));
  // PV lies beside BASE and holds the procedural value the invoke routine works with. The field is
  // converted explicitly to block_type so that both sides of the assignment have the same type.
  // The routine node is cloned, so the caller keeps its own.
  assign(ttypeconvnode_impl->create(
             ctor_node_create_explicit{},
             subscript_field_by_name(ttemprefnode_impl->create(ctor_node_create{}, literal), "PV"),
             block_type),
         ttypeconvnode_impl->create(ctor_node_create_proc_as_procvar{}, routine_value->clone()));
  // The release stands before the statement that yields the address, because that address must be
  // the last statement and so the value of the block. The literal is still needed then, hence a
  // release to a normal temp and not a plain deletion.
  append_statement(last, ttempdeletenode_impl->create(ctor_node_create_release_to_normal{},
                                                      literal));
  append_statement(last, taddrnode_impl->create(
                             ctor_node_create{},
                             ttemprefnode_impl->create(ctor_node_create{}, literal)));
  tnode* result = block;
  // The check takes the pointer by reference and may replace the node, so the result is returned
  // and not the block.
  run_type_check(result);
  return result;
}

// Accepts only a node whose type is a routine that is neither nested nor an Objective-C method.
// The node passed in is only cloned, so it stays with the caller, and the returned tree has
// already been type-checked.
tnode* build_block_literal(tnode* routine_load) {
  tdef* type = routine_load != nullptr ? routine_load->resultdef : nullptr;
  if (type == nullptr || type->kind != procdef || routine_is_nested(type) || is_objc_method(type))
    report_internal_error(ie_block_literal_of_unfit_routine);
  auto* routine = static_cast<tprocdef*>(type);

  // The pieces are declared where the module's own declarations end, with
  // nothing of the scope they are asked for in.
  std::unique_ptr<TSymtablestack> stack(symtable_stack->copy_up_to(current_module->local_symtable));
  TSymtablestack* outer_stack = symtable_stack;
  // The global now points to a copy owned by this call. It must be set back on every way out, or
  // it would point to a freed stack.
  symtable_stack = stack.get();
  tgeneratedcodecontext context;
  tnode* result = nullptr;
  try {
    open_generated_code_context("block literal creation", context);
    std::unique_ptr<tnode> procvar(ttypeconvnode_impl->create(ctor_node_create_proc_as_procvar{},
                                                              routine_load->clone()));
    // Ownership is given up during the check, since the check may put another node in place of
    // this one; whatever comes back is owned again.
    tnode* checked = procvar.release();
    run_type_check(checked);
    procvar.reset(checked);
    auto* block_type = static_cast<tprocvardef*>(checked->resultdef);

    tdef* literal_type = block_literal_record_type(routine);
    // The order matters: the descriptor needs the invoke routine for its name and signature and
    // the record type for its size, and the flags depend on how the invoke routine returns its
    // result.
    tprocdef* invoke = block_invoke_routine(routine, block_type);
    tstaticvarsym* descriptor = block_descriptor_symbol(invoke, literal_type->byte_size());
    tstaticvarsym* isa = block_isa_symbol(routine);
    const int32_t flags = block_flags(routine, invoke);
    if (routine->is_address_only()) {
      tstaticvarsym* literal = static_block_literal(literal_type, isa, flags, invoke, descriptor);
      // The literal is complete at compile time, so the expression is just the address of a static
      // variable, and each conversion of the same routine yields the same address.
      result = taddrnode_impl->create(
          ctor_node_create{}, tloadnode_impl->create(ctor_node_create{}, literal, literal->owner));
      run_type_check(result);
    } else {
      result = build_block_literal_on_stack(literal_type, isa, flags, routine_load, invoke,
                                            block_type, descriptor);
    }
    close_generated_code_context(context);
  } catch (...) {
    // The context is closed while the module-level stack is still in place, in the reverse order
    // of the setup, as on the normal path. The exception then goes on to the caller with the
    // global restored.
    close_generated_code_context(context);
    symtable_stack = outer_stack;
    throw;
  }
  symtable_stack = outer_stack;
  return result;
}
