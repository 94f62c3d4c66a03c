// The exports clause: the routines and variables a library (or program)
// makes visible, under their own or another name, with an index, as
// resident, or as a promising export.  Each entry goes to the export
// library and, when a module-definition file is wanted, a line of it.

#include "parser/pexports.h"

#include <string>
#include <utility>
#include <vector>

#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "link/link.h"
#include "modules/fmodule.h"
#include "modules/script.h"
#include "msgidx.h"
#include "nodes/ncon.h"
#include "nodes/node.h"
#include "parser/pbase.h"
#include "parser/pexpr.h"
#include "parser/pgentext.h"
#include "parser/psynth.h"
#include "scanner/scanner.h"
#include "scanner/tokens.h"
#include "symbols/defutil.h"
#include "symbols/symcpu.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

constexpr int32_t ie_exported_object_type = 2009092601;
constexpr int32_t ie_exported_type = 2009092602;
constexpr int32_t ie_exported_symbol_kind = 2019050502;

// One entry of the clause.
struct texportentry {
  tsym* sym = nullptr;
  std::string written_name;  // the identifier as written in the clause
  std::string export_name;
  std::string internal_name;
  std::string definition_line;
  int32_t index = 0;
  texportoptions options;
};

bool module_definition_file_wanted() {
  return active_settings.global_switch_set.contains(cs_link_deffile);
}

void cut_to_255(std::string& text) {
  if (text.size() > 255) text.resize(255);
}

// The internal name of the symbol by its kind, with error 3056 for what
// cannot be exported; answers whether the options may follow.
bool find_internal_name(texportentry& entry) {
  tsym* sym = entry.sym;
  switch (sym->kind) {
    case staticvarsym:
      entry.internal_name = sym->linker_name();
      return true;
    case procsym: {
      auto* routines = static_cast<tprocsym*>(sym);
      if (routines->overloads.count() == 0) {
        emit_message(msg_parser_the_symbol_cannot_be_exported_from);
        return true;
      }
      tprocdef* def = routines->overloads.item_at(0);
      if (routines->overloads.count() > 1 || def->proc_options.contains(po_kylixlocal) ||
          (target_info.flags.contains(tf_need_export) &&
           !def->proc_options.contains(po_exports)))
        emit_message(msg_parser_the_symbol_cannot_be_exported_from);
      else
        entry.internal_name = def->assembler_name();
      return true;
    }
    case typesym:
      if (!is_objc_class_def(static_cast<ttypesym*>(sym)->type_def))
        emit_message(msg_parser_the_symbol_cannot_be_exported_from);
      return false;
    default:
      // error_sym of an identifier not found was reported already.
      if (sym->kind != errorsym) emit_message(msg_parser_the_symbol_cannot_be_exported_from);
      return true;
  }
}

// INDEX and its value: a 32-bit signed ordinal constant.
void read_export_index(texportentry& entry) {
  tnode* value = parse_checked_expression(texprflags{});
  entry.index = 0;
  if (value->nodetype == ordconstn) {
    const Tconstexprint number = static_cast<tordconstnode*>(value)->value;
    uint64_t magnitude = 0;
    const bool negative = constexpr_magnitude(number, magnitude);
    if (number.overflow || (negative ? magnitude > uint64_t{2147483648u}
                                     : magnitude > uint64_t{2147483647u}))
      emit_message_3args(msg_type_range_check_error_while_evaluating_constants_error,
                         constexpr_to_str(number), "-2147483648", "2147483647");
    else
      entry.index = static_cast<int32_t>(number.svalue());
  } else {
    emit_message(msg_type_ordinal_expression_expected);
  }
  entry.options.include(eo_index);
  delete value;
}

// NAME and its value: a string or character constant.
void read_export_name(texportentry& entry) {
  tnode* value = parse_checked_expression(texprflags{});
  if (value->nodetype == stringconstn) {
    entry.export_name = static_cast<tstringconstnode*>(value)->value_as_string();
    cut_to_255(entry.export_name);
  } else if (value->nodetype == ordconstn && def_is_char(value->resultdef)) {
    entry.export_name =
        std::string(1, static_cast<char>(static_cast<tordconstnode*>(value)->value.svalue()));
  } else {
    emit_message(msg_type_string_expression_expected);
  }
  entry.options.include(eo_name);
  delete value;
}

// A routine is exported as promising through one wrapper per position of
// the suspender: a routine that is already such a wrapper's target for that
// position is error 3008, and one the compiler makes another routine of
// (a suspending import) cannot be exported so (3056).
void check_promising_export(const texportentry& entry) {
  const bool first = entry.options.contains(eo_promising_first);
  if (!first && !entry.options.contains(eo_promising_last)) return;
  if (entry.sym->kind != procsym) return;
  auto* routines = static_cast<tprocsym*>(entry.sym);
  if (routines->overloads.count() != 1) return;
  auto* def = dynamic_cast<tcpuprocdef*>(routines->overloads.item_at(0));
  if (def == nullptr) return;
  if (def->synthetic_kind != tsk_none && def->synthetic_kind != tsk_wasm_promising) {
    emit_message(msg_parser_the_symbol_cannot_be_exported_from);
    return;
  }
  const std::string& taken =
      first ? def->promising_first_export_name : def->promising_last_export_name;
  if (!taken.empty())
    emit_message_1arg(msg_parser_duplicate_exported_function_name,
                      entry.options.contains(eo_name) ? entry.export_name : entry.written_name);
}

// The export name of a routine exported without NAME, by its convention.
std::string default_routine_export_name(const texportentry& entry, tprocdef* def) {
  switch (def->calling_convention) {
    case pocall_cdecl:
    case pocall_mwpascal:
      return target_info.c_prefix + entry.sym->real_name;
    case pocall_cppdecl:
      return target_info.c_prefix + def->itanium_cpp_name();
    default:
      return entry.written_name;
  }
}

void export_entry(const texportentry& entry) {
  tsym* sym = entry.sym;
  switch (sym->kind) {
    case procsym: {
      auto* routines = static_cast<tprocsym*>(sym);
      tprocdef* def = routines->overloads.item_at(0);
      if (!entry.options.contains(eo_index) && !entry.options.contains(eo_name) &&
          def->alias_names.count > 1) {
        export_all_procdefs_of_symbol(routines, entry.options);
        return;
      }
      const std::string name = entry.options.contains(eo_name)
                                   ? entry.export_name
                                   : default_routine_export_name(entry, def);
      export_routine_under_name(sym, name, entry.index, entry.options);
      return;
    }
    case staticvarsym: {
      std::string name = entry.export_name;
      if (!entry.options.contains(eo_name))
        name = static_cast<tstaticvarsym*>(sym)->var_options.contains(vo_has_mangledname)
                   ? sym->linker_name()
                   : entry.written_name;
      export_variable_under_name(sym, name, entry.index, entry.options);
      return;
    }
    case typesym: {
      tdef* def = static_cast<ttypesym*>(sym)->type_def;
      if (is_objc_class_def(def)) {
        // No Objective-C class can be declared on these targets, so no
        // class symbols are ever exported.
        return;
      }
      report_internal_error(def->kind == objectdef ? ie_exported_object_type : ie_exported_type);
    }
    default:
      report_internal_error(ie_exported_symbol_kind);
  }
}

// A routine of another module exported as promising: its table is not
// walked for synthetic routines in this module, so its wrapper is made here.
using tforeignpromising = std::vector<std::pair<tprocdef*, bool>>;

void note_foreign_promising(const texportentry& entry, tforeignpromising& foreign) {
  if (entry.sym->kind != procsym) return;
  const bool first = entry.options.contains(eo_promising_first);
  if (!first && !entry.options.contains(eo_promising_last)) return;
  tprocdef* def = static_cast<tprocsym*>(entry.sym)->overloads.item_at(0);
  if (def->owner == nullptr || def->owner->belongs_to_current_module()) return;
  foreign.emplace_back(def, !first);
}

// Closes the context when the wrappers are made, also by a fatal message.
class tforeigncontextguard {
public:
  tforeigncontextguard() { open_generated_code_context("synthetic_impl", context_); }
  ~tforeigncontextguard() noexcept {
    run_cleanup([this] { close_generated_code_context(context_); });
  }
  tforeigncontextguard(const tforeigncontextguard&) = delete;
  tforeigncontextguard& operator=(const tforeigncontextguard&) = delete;

private:
  tgeneratedcodecontext context_;
};

void make_foreign_promising_wrappers(const tforeignpromising& foreign) {
  if (foreign.empty() || counted_errors() != 0) return;
  tforeigncontextguard context;
  for (const auto& [def, last] : foreign) export_wasm_promising_wrapper(def, last);
}

// The guards of the routines exported by a library in the branchful
// exception mode.
void make_exception_guards() {
  if (!exports_need_exception_guard() || counted_errors() != 0) return;
  tforeigncontextguard context;
  make_export_guards();
}

}  // namespace

void parse_exports_clause() {
  tforeignpromising foreign;
  current_module->module_flags.include(mf_has_exports);
  expect_token(_EXPORTS);
  for (;;) {
    texportentry entry;
    if (active_scanner()->token != _ID) expect_token(_ID);
    tsym* sym = nullptr;
    TSymtable* table = nullptr;
    std::string written;
    parse_symbol_reference_named(sym, table, written);
    entry.sym = sym;
    entry.written_name = written;

    const bool takes_options = find_internal_name(entry);
    if (takes_options) {
      if (!entry.internal_name.empty()) {
        if (entry.internal_name.front() == '_') entry.internal_name.erase(0, 1);
        if (entry.internal_name.size() < 2)
          emit_message(msg_parser_procedure_name_too_short_to_be);
        entry.definition_line = sym->real_name + "=" + entry.internal_name;
      }
      if (accept_token(_INDEX)) {
        read_export_index(entry);
        entry.definition_line = sym->real_name + "=" + entry.internal_name;
      }
      if (accept_token(_NAME)) {
        read_export_name(entry);
        entry.definition_line = entry.export_name + "=" + entry.internal_name;
      }
      if (accept_token(_RESIDENT)) {
        entry.options.include(eo_resident);
        entry.definition_line = sym->real_name + "=" + entry.internal_name;
      }
      if (accept_token(_PROMISING)) {
        if (accept_token(_LAST)) {
          entry.options.include(eo_promising_last);
        } else {
          accept_token(_FIRST);
          entry.options.include(eo_promising_first);
        }
      }
      check_promising_export(entry);
      cut_to_255(entry.definition_line);
      if (!entry.definition_line.empty() && module_definition_file_wanted() &&
          module_definition_file != nullptr)
        module_definition_file->queue_export_entry(entry.definition_line);
    }
    if (counted_errors() == 0) {
      export_entry(entry);
      note_foreign_promising(entry, foreign);
    }
    if (!accept_token(_COMMA)) break;
  }
  // The wrappers are read while the ";" is current: the token after it may
  // be a string constant, over which no compiler-made text can be read.
  require_token_ahead(_SEMICOLON);
  make_foreign_promising_wrappers(foreign);
  make_exception_guards();
  expect_token(_SEMICOLON);
  if (module_definition_file != nullptr && !module_definition_file->has_no_entries())
    module_definition_file->write_definition_file();
}
