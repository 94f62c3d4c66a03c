// Assembler names: build_assembler_name with its shortening by hash, the
// import names of library routines and variables, and the name texts of
// the internal types; the ansi-string type of the source code page.

#include "symbols/symasm.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "base/ccrc.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "symbols/symdef.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_record.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

const char* const internal_type_prefix_names[tinternaltypeprefix_count] = {
    "$1byte$",
    "$emptyrec",
    "$llvmstruct$",
    "$vmt_TStringMessageTable$",
    "$vmt_msgint_table_entries$",
    "$vmt_tmethod_name_table$",
    "$vmt_intern_msgint_table$",
    "$vmt_intern_tmethodnamerec$",
    "$vmt_intern_tmethodnametable$",
    "$vmt_afterconstruction_local",
    "$rttidef$",
    "$rtti_header$",
    "$rtti_outer$",
    "$rtti_case$",
    "$rtti_common_data$",
    "$rtti_prop$",
    "$rtti_ansistr$",
    "$rtti_attr_list$",
    "$rtti_attr_entry$",
    "$rtti_ord_outer$",
    "$rtti_ord_middle$",
    "$rtti_ord_inner$",
    "$rtti_ord_64bit$",
    "$rtti_normal_array$",
    "$rtti_normal_array_inner$",
    "$rtti_dyn_array$",
    "$rtti_dyn_array_inner$",
    "$rtti_dyn_pointer$",
    "$rtti_dyn_classref$",
    "$rtti_dyn_float$",
    "$rtti_proc_param$",
    "$rtti_enum_size_start_rec$",
    "$rtti_enum_size_start_rec2$",
    "$rtti_enum_min_max_rec$",
    "$rtti_enum_basetype_array_rec$",
    "$rtti_ref$",
    "$rtti_set_outer$",
    "$rtti_set_middle$",
    "$rtti_set_inner$",
    "$rtti_record$",
    "$rtti_record_inner$",
    "$init_mop_offset_entry$",
    "$threadvar_record$",
    "$objc_method_list$",
    "$objc_proto_list$",
    "$objc_cat_methods$",
    "$objc_prot_ext_methods$",
    "$objc_nf_ivars$",
    "$objc_nf_category$",
    "$objc_nf_class_ro_part$",
    "$objc_nf_meta_class$",
    "$objc_nf_class$",
    "$objc_fr_protocol_ext$",
    "$objc_fr_protocol$",
    "$objc_fr_category$",
    "$objc_fr_meta_class$",
    "$objc_fr_class$",
    "$itp_vardisp_calldesc$",
    "$extended_rtti_table$",
    "$extended_rtti_field$",
};

namespace {

// Characters of the hashed replacement of a name part: "$H" and 11.
constexpr int64_t hashed_part_length = 13;
// What is kept of an over-long name in front of its hash.
constexpr std::size_t kept_name_length = max_assembler_name_length - hashed_part_length;

bool is_routine_symtable(const TSymtable* table) {
  return table->symtable_type == localsymtable || table->symtable_type == parasymtable;
}

int64_t length_of(std::string_view text) { return static_cast<int64_t>(text.size()); }

// Appends "$H" and the 11 name characters of the text's 64-bit FNV-1a hash.
void append_hashed(std::string& out, std::string_view text) {
  const uint64_t hash =
      fnv1a64_update(fnv1a64_initial(), text.data(), static_cast<int32_t>(text.size()));
  out += "$H";
  out += hash_to_name_chars(hash);
}

// Replaces the inner part by "$H" and its hash when it is longer than
// `room`: what a 126-character name leaves beside the name that goes in
// front of it next.
void shorten_inner_part(std::string& inner, int64_t room) {
  if (length_of(inner) <= room) return;
  std::string hashed;
  hashed.reserve(hashed_part_length);
  append_hashed(hashed, inner);
  inner = std::move(hashed);
}

// The parameter part of a routine's assembler name.
std::string routine_param_suffix(const tabstractprocdef& routine, int64_t prefix_length) {
  return routine.mangled_param_suffix(static_cast<int32_t>(prefix_length));
}

// The routine that owns a local or parameter table; internal error
// 200204173 when there is none.
const tprocdef* owning_routine(const TSymtable* table) {
  const tdef* owner = table->def_owner;
  const auto* routine =
      owner != nullptr && owner->kind == procdef ? dynamic_cast<const tprocdef*>(owner) : nullptr;
  if (routine == nullptr || routine->proc_sym == nullptr)
    report_internal_error(ie_asm_name_owning_routine);
  return routine;
}

// The upper-case name of the record or object type that owns the table;
// internal error 200204174 when there is none.  A structured type whose
// name is not set (an object type made before its name is known) has it
// only as its member table's name.
const std::string& owning_struct_name(const TSymtable* table) {
  const tdef* owner = table->def_owner;
  if (owner == nullptr || (owner->kind != recorddef && owner->kind != objectdef))
    report_internal_error(ie_asm_name_owning_struct);
  const auto* structure = dynamic_cast<const tabstractrecorddef*>(owner);
  return structure != nullptr && !structure->struct_name.empty() ? structure->struct_name
                                                                 : table->name;
}

}  // namespace

std::string build_assembler_name(std::string_view type_prefix, TSymtable* table,
                                 std::string_view suffix) {
  if (table == nullptr) report_internal_error(ie_asm_name_without_table);
  // The enclosing routines and types, outermost first, kept short enough
  // that one more name fits in front of it.
  std::string inner;
  for (;;) {
    while (is_routine_symtable(table)) {
      const tprocdef* routine = owning_routine(table);
      const std::string& routine_name = routine->proc_sym->name();
      std::string part = routine_name;
      part += routine_param_suffix(*routine, length_of(routine_name));
      if (inner.empty()) {
        inner = std::move(part);
      } else {
        shorten_inner_part(inner, max_assembler_name_length - length_of(part));
        part += '_';
        inner.insert(0, part);
      }
      table = routine->owner;
      if (table == nullptr) report_internal_error(ie_asm_name_not_in_unit);
    }
    while (is_struct_symtable(table)) {
      const std::string& struct_name = owning_struct_name(table);
      shorten_inner_part(inner, max_assembler_name_length - 2 - length_of(struct_name));
      inner.insert(0, "_$_");
      inner.insert(0, struct_name);
      table = table->def_owner->owner;
      if (table == nullptr) report_internal_error(ie_asm_name_not_in_unit);
    }
    // A type declared inside a routine: the routine's name follows.
    if (!is_routine_symtable(table)) break;
    inner.insert(0, 1, '$');
  }
  if (!is_unit_symtable(table)) report_internal_error(ie_asm_name_not_in_unit);

  std::string result;
  result.reserve(type_prefix.size() + table->name.size() + inner.size() + suffix.size() + 12);
  if (!type_prefix.empty()) {
    result += type_prefix;
    result += "_$";
  }
  if (main_module != nullptr && !main_module->is_unit &&
      main_module->local_symtable == table)
    result += "P$";
  result += table->name;
  if (!inner.empty()) {
    result += "$_$";
    result += inner;
  }
  if (!suffix.empty()) {
    result += "_$$_";
    result += suffix;
  }
  if (result.size() > static_cast<std::size_t>(max_assembler_name_length)) {
    std::string shortened;
    shortened.reserve(max_assembler_name_length);
    shortened.assign(result, 0, kept_name_length);
    append_hashed(shortened, result);
    return shortened;
  }
  return result;
}

std::string make_dll_import_name(std::string_view, std::string_view import_name,
                                 uint16_t import_index, tproccalloption calling_convention) {
  if (import_name.empty()) return "_index_" + std::to_string(import_index);
  std::string result;
  if (calling_convention == pocall_cdecl || calling_convention == pocall_cppdecl)
    result = target_info.c_prefix;
  result += import_name;
  return result;
}

// ---------------------------------------------------------------------------
// The ansi-string type of the source code page

namespace {

bool code_page_is_explicit() {
  const tmoduleswitches& switches = active_settings.module_switch_set;
  return switches.contains(cs_explicit_codepage) || switches.contains(cs_system_codepage);
}

// While it lives, the current scope stack is one that holds only the
// table; the previous stack comes back afterwards, also when the compile
// is aborted meanwhile.
class tsolescope {
public:
  explicit tsolescope(TSymtable* table) : saved_(symtable_stack), table_(table) {
    if (table_ != nullptr) stack_.push(table_);
    symtable_stack = &stack_;
  }
  ~tsolescope() {
    if (table_ != nullptr && stack_.top_item != nullptr && stack_.top_item->symtable == table_)
      stack_.pop(table_);
    symtable_stack = saved_;
  }
  tsolescope(const tsolescope&) = delete;
  tsolescope& operator=(const tsolescope&) = delete;

private:
  TSymtablestack stack_;
  TSymtablestack* saved_;
  TSymtable* table_;
};

}  // namespace

uint16_t explicit_source_code_page() {
  return code_page_is_explicit() ? active_settings.source_text_code_page : 0;
}

tstringdef* ansistring_def_for_code_page() {
  // The standard type table holds the string definition of AnsiString.
  if (!code_page_is_explicit()) return static_cast<tstringdef*>(ansistring_def);
  if (current_module == nullptr) report_internal_error(ie_code_page_string_without_module);
  if (auto* cached = static_cast<tstringdef*>(current_module->code_page_ansistring_def))
    return cached;
  TSymtable* table = current_module->in_interface
                         ? current_module->global_symtable
                         : current_module->local_symtable;
  tstringdef* def = nullptr;
  {
    const tsolescope scope(table);
    def = cstringdef->create(ctor_def_create_ansi_string_type{},
                             active_settings.source_text_code_page, true);
  }
  current_module->code_page_ansistring_def = def;
  return def;
}
