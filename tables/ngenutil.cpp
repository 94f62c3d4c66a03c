#include "tables/ngenutil.h"

#include <algorithm>
#include <cctype>

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "msgidx.h"
#include "nodes/nbas.h"
#include "nodes/ncal.h"
#include "nodes/ncon.h"
#include "nodes/ncnv.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/npass.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symglobals.h"
#include "symbols/symlookup.h"
#include "symbols/symdef_record.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

// The lexical level of a unit's tables, where module-level routines live.
constexpr uint8_t unit_level = 1;

tnode* one_parameter(tnode* value) {
  return tcallparanode_impl->create(ctor_node_create{}, value, nullptr);
}

tnode* as_untyped_pointer(tnode* node) {
  return ttypeconvnode_impl->create(ctor_node_create_internal{}, node, void_pointer);
}

// The reference-decrement helper of a reference-counted type; nil for a
// type that has none.
const char* decrement_helper(const tdef* type) {
  if (def_is_ansistring(type)) return "zek_ansistr_decr_ref";
  if (def_is_widestring(type)) return "zek_widestr_decr_ref";
  if (def_is_unicodestring(type)) return "zek_unicodestr_decr_ref";
  if (type->kind == objectdef &&
      (static_cast<const tobjectdef*>(type)->object_kind == odt_interfacecom ||
       static_cast<const tobjectdef*>(type)->object_kind == odt_dispinterface))
    return "zek_intf_decr_ref";
  return nullptr;
}

}  // namespace

tnodeutils tnodeutils_class;
tnodeutils* node_utilities_class = &tnodeutils_class;

tnode* tnodeutils::make_finalise_node(tnode* expression) {
  // The helper is chosen by the expression's type.
  if (expression->resultdef == nullptr) run_type_check(expression);
  tdef* type = expression->resultdef;
  if (const char* helper = decrement_helper(type))
    return tcallnode_impl->create(ctor_node_create_compiler_routine_call{}, helper,
                                  one_parameter(as_untyped_pointer(expression)));
  if (type->kind == variantdef) {
    // The helper takes the variant as its record.
    tdef* vardata = lookup_system_type("TVARDATA")->symbol_type();
    return tcallnode_impl->create(
        ctor_node_create_compiler_routine_call{}, "zek_variant_clear",
        one_parameter(ttypeconvnode_impl->create(ctor_node_create_internal{}, expression, vardata)));
  }
  // Source order: the data's address, then the type information.
  tnode* information = taddrnode_impl->create(
      ctor_node_create_internal{},
      trttinode_impl->create(ctor_node_create{}, type, initrtti, rdt_normal));
  tnode* address =
      as_untyped_pointer(taddrnode_impl->create(ctor_node_create_internal{}, expression));
  return tcallnode_impl->create(
      ctor_node_create_compiler_routine_call{}, "zek_finalize",
      tcallparanode_impl->create(ctor_node_create{}, information, one_parameter(address)));
}

// The only such information is the Objective-C image information, and the
// Objective-C modes cannot be switched on for a WebAssembly target: nothing
// to add.
void tnodeutils::insert_object_info() {}

void tnodeutils::note_assembler_symbol_use(TAsmSymbol*, tdef*) {}

// A module-level routine lives at the unit's level (a main stub one deeper),
// in the table on top of the scope stack (the module's implementation
// table); its symbol lists it.
tprocdef* tnodeutils::create_main_routine_definition(const std::string& asm_name,
                                                     tproctypeoption kind, tprocsym* sym) {
  const uint8_t level = kind == potype_mainstub ? unit_level + 1 : unit_level;
  tprocdef* def = cprocdef->create(ctor_def_create{}, level, true);
  def->proc_sym = sym;
  sym->overloads.append(def);
  def->proc_options.include(po_global);
  def->proc_options.include(po_hascallingconvention);
  def->proc_type = kind;
  def->calling_convention = pocall_stdcall;
  def->set_forward(false);
  add_main_routine_parameters(def);
  def->set_assembler_name(asm_name);
  // The entry routines are reached by their assembler name as an alias
  // too, so that the name stays when other aliases are put in front.
  if (kind != potype_mainstub && kind != potype_libmainstub)
    def->alias_names.prepend_string(asm_name);
  return def;
}

void tnodeutils::add_main_routine_parameters(tprocdef*) {}

// ---------------------------------------------------------------------------
// Static storage

void tnodeutils::allocate_static_variable(tstaticvarsym* sym) {
  // Without a module's assembler data there is nothing to reserve in.
  if (current_asm_data == nullptr) return;
  const tfileposinfo saved_position = current_source_position;
  current_source_position = sym->file_pos;
  struct trestore {
    tfileposinfo position;
    ~trestore() { current_source_position = position; }
  } restore{saved_position};

  const int64_t size = sym->storage_size();
  tdef* type = sym->var_type;
  const int32_t natural = type != nullptr ? type->natural_alignment() : 0;
  int32_t minimum = 0;
  if (type != nullptr && type->kind == recorddef) {
    const auto* table = static_cast<const trecorddef*>(type)->member_table;
    if (table != nullptr) minimum = table->min_field_alignment;
  }
  int32_t alignment;
  if (natural > 0) {
    alignment = clamp_var_alignment(natural);
    if (alignment < minimum) {
      emit_message_1arg(msg_scan_variable_has_align_directive_larger_than_warning,
                        sym->real_name);
      alignment = minimum;
    } else if (alignment < natural && target_info.alignment.var_align_max > 1) {
      emit_message_1arg(msg_scan_variable_has_align_directive_larger_than_note, sym->real_name);
    }
  } else {
    alignment = clamp_var_alignment_for_size(size);
  }

  const bool is_thread = sym->var_options.contains(vo_is_thread_var);
  TAsmList& list = current_asm_data->list(is_thread ? al_threadvars : al_globals);
  const TAsmSectiontype section = is_thread ? sec_threadvar : sec_bss;
  mark_object_file_cut(list);
  if (sym->var_options.contains(vo_has_section)) {
    begin_section(list, sec_user, sym->section_name, alignment);
  } else {
    std::string name = sym->linker_name();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    begin_section(list, section, name, alignment);
  }
  emit_static_storage_block(list, sym, size, alignment, is_thread ? AT_TLS : AT_DATA);
}

// A block in a section of the variable's own choosing holds its zero bytes:
// such a section holds data, where a block without contents cannot go.
void tnodeutils::emit_static_storage_block(TAsmList& list, tstaticvarsym* sym, int64_t size,
                                           int32_t, TAsmsymtype symbol_type) {
  const std::string name = sym->linker_name();
  const auto block_size = static_cast<int32_t>(size);
  const bool global = sym->needs_global_symbol();
  if (sym->var_options.contains(vo_has_section)) {
    tai_symbol* start =
        global ? tai_symbol::create_for_name_global_bind(name, symbol_type, block_size,
                                                         sym->var_type)
               : tai_symbol::create_for_name_private_bind(name, symbol_type, block_size,
                                                          sym->var_type);
    list.append_item(start);
    const std::string zeros(static_cast<std::size_t>(std::max<int64_t>(size, 0)), '\0');
    if (!zeros.empty())
      list.append_item(tai_string::create_from_buffer(zeros.data(), block_size, false));
    list.append_item(new tai_symbol_end(start->symbol));
    return;
  }
  if (global)
    list.append_item(
        tai_datablock::create_with_global_bind(name, block_size, sym->var_type, symbol_type));
  else
    list.append_item(
        tai_datablock::create_with_private_bind(name, block_size, sym->var_type, symbol_type));
}
