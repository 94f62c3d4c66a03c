// External routines and the names of routines: the directives that bind a
// routine to a name outside the module (EXTERNAL, WEAKEXTERNAL), the two
// convention directives with code of their own (WINAPI, SYSCALL), the
// import name of an external routine, the assembler and public names of a
// routine after its directives, and the syscall conventions with their
// lookups.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "base/cutils.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "msgidx.h"
#include "parser/pbase.h"
#include "parser/pdecsub.h"
#include "parser/pexpr.h"
#include "scanner/scanner.h"
#include "scanner/tokens.h"
#include "symbols/symasm.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace {

// Targets that link weak external symbols, targets on which WINAPI means
// stdcall, and targets on which an exported cdecl routine keeps its plain
// name: none of the WebAssembly targets is in any of them.
const tsystemset systems_weak_external{};
// The set is empty, so apply_winapi_directive gives pocall_cdecl whatever the active target is.
const tsystemset systems_winapi_stdcall{};
// With no member here, set_routine_external_names takes the prefixed form of the public name for
// exported C routines as well.
const tsystemset systems_cdecl_plain_export{};

// The routine symbol's name as written; empty without a symbol.
std::string routine_real_name(const tprocdef* routine) {
  return routine->proc_sym != nullptr ? routine->proc_sym->real_name : std::string();
}

// "Struct_" for a method, empty otherwise.
std::string struct_prefix(const tprocdef* routine) {
  return routine->owning_struct != nullptr ? routine->owning_struct->struct_real_name + "_"
                                           : std::string();
}

bool is_c_convention(tproccalloption convention) {
  return convention == pocall_cdecl || convention == pocall_sysv_abi_cdecl ||
         convention == pocall_ms_abi_cdecl;
}

// NAME and a non-empty string constant: the import name.
void read_import_name(tprocdef* routine) {
  next_token();
  // The position is taken before the constant is read, so the message about an empty name points
  // at the string and not at the token after it. The option below is set even for an empty name,
  // which keeps the fallback in apply_external_directive from putting the routine's own name in
  // its place.
  const tfileposinfo position = current_token_position;
  std::string name = parse_string_constant();
  if (name.empty()) emit_message_at(position, msg_parser_an_import_name_is_required);
  routine->import_name = std::make_unique<std::string>(std::move(name));
  routine->proc_options.include(po_has_importname);
}

}  // namespace

// ---------------------------------------------------------------------------
// Directive handlers

void apply_external_directive(tabstractprocdef* def) {
  tprocdef* routine = routine_of(def, ie_external_needs_routine);
  routine->set_forward(false);
  // A level above 2 means a routine nested in another one. The message does not end the handler,
  // so the rest of the directive is still consumed.
  if (routine->para_symtable != nullptr && routine->para_symtable->symtable_level > 2)
    emit_message(msg_parser_cannot_declare_local_procedure_as_external);
  const tscannerfile& s = *active_scanner();
  // A bare EXTERNAL sets no library, name or number. external_routine_import_name then derives the
  // name from the calling convention.
  if (s.token == _SEMICOLON) return;
  // NAME directly after EXTERNAL means that no library is given; INDEX and SUSPENDING are not read
  // in this form.
  if (at_word(_NAME)) {
    read_import_name(routine);
    return;
  }
  // The library, then NAME, INDEX and SUSPENDING, in this order only.
  std::string library = parse_string_constant();
  // Only a name without an extension gets one: with ".so" as the extension, "foo" becomes
  // "foo.so", while "foo.1" stays because ".1" counts as an extension. The prefix is likewise
  // added only where it is missing, so with "lib" the first becomes "libfoo.so" and "libm.so" is
  // left alone.
  if (!std::filesystem::path(library).has_extension()) library += target_info.shared_lib_ext;
  const std::string& prefix = target_info.shared_lib_prefix;
  if (library.compare(0, prefix.size(), prefix) != 0) library = prefix + library;
  routine->import_dll = std::make_unique<std::string>(std::move(library));
  routine->proc_options.include(po_has_importdll);
  if (at_word(_NAME)) read_import_name(routine);
  if (at_word(_INDEX)) {
    next_token();
    const Tconstexprint value = parse_integer_constant();
    uint64_t magnitude = 0;
    const bool negative = constexpr_magnitude(value, magnitude);
    // import_number has 16 bits: 65535 is taken, while 65536 or -1 is reported and leaves the
    // number as it was. An index of 0 looks the same as no index further down, so the name
    // fallback applies to it too.
    if (value.overflow || negative || magnitude > 65535)
      emit_message(msg_parser_range_check_error_while_evaluating_constants);
    else
      routine->import_number = static_cast<uint16_t>(magnitude);
  }
  if (at_word(_SUSPENDING)) {
    next_token();
    routine->proc_options.include(po_wasm_suspending);
    // SUSPENDING alone means the same as SUSPENDING FIRST; LAST replaces the kind set here.
    routine->synthetic_kind = tsk_wasm_suspending_first;
    if (at_word(_FIRST)) {
      next_token();
    } else if (at_word(_LAST)) {
      next_token();
      routine->synthetic_kind = tsk_wasm_suspending_last;
    }
  }
  // A library without NAME and without a nonzero INDEX imports under the routine's own name. With
  // INDEX 7 and no NAME, import_name stays null and the number alone identifies the import.
  if (routine->import_number == 0 && !routine->proc_options.contains(po_has_importname)) {
    routine->import_name = std::make_unique<std::string>(routine_real_name(routine));
    routine->proc_options.include(po_has_importname);
  }
}

void apply_weakexternal_directive(tabstractprocdef* def) {
  if (systems_weak_external.contains(target_info.system))
    apply_external_directive(def);
  else
    emit_message(msg_parser_weak_external_symbols_are_not_supported);
}

void apply_winapi_directive(tabstractprocdef* def) {
  def->calling_convention =
      systems_winapi_stdcall.contains(target_info.system) ? pocall_stdcall : pocall_cdecl;
  def->proc_options.include(po_hascallingconvention);
}

// The convention came from the directive table.  A routine type has
// nothing more to do; a routine is no longer forward.
void apply_syscall_directive(tabstractprocdef* def) {
  // The definition may be a routine type, so the kind is tested before the cast to tprocdef.
  if (def->kind == procdef) static_cast<tprocdef*>(def)->set_forward(false);
}

// ---------------------------------------------------------------------------
// Import, assembler and public names

std::string external_routine_import_name(tprocdef* def) {
  if (!def->proc_options.contains(po_external)) report_internal_error(ie_import_name_not_external);
  std::string result;
  // An explicit name or number takes precedence over the forms derived from the convention. Parts
  // that were not given are passed on as empty strings.
  if (def->import_name != nullptr || def->import_number != 0) {
    result = make_dll_import_name(def->import_dll != nullptr ? *def->import_dll : std::string(),
                                  def->import_name != nullptr ? *def->import_name : std::string(),
                                  def->import_number, def->calling_convention);
  } else if (is_c_convention(def->calling_convention)) {
    // With "_" as the C prefix, method Bar of struct TFoo gives "_TFoo_Bar", and a plain routine
    // Bar gives "_Bar".
    result = target_info.c_prefix + struct_prefix(def) + routine_real_name(def);
  } else if (def->calling_convention == pocall_cppdecl) {
    result = target_info.c_prefix + def->itanium_cpp_name();
  } else {
    result = routine_real_name(def);
    if (active_settings.mode_switch_set.contains(m_mac)) result = target_info.c_prefix + result;
  }
  // The limit applies to the finished name, prefixes included: of 300 characters the first 255
  // remain.
  if (result.size() > 255) result.resize(255);
  return result;
}

// Gives the routine its assembler name and then its public alias, two independent steps.
// po_has_mangledname suppresses the first and po_has_public_name the second, so a repeated call
// adds no second alias. The convention must be settled before the call, since both steps choose
// the form of the name by it.
void set_routine_external_names(tprocdef* def) {
  if (!def->proc_options.contains(po_has_mangledname)) {
    // A definition that completes an earlier declaration, and is itself no longer forward, does
    // not derive an import name here. Suspending imports are left out as well; such routines can
    // still take the po_compilerproc branch below.
    if (def->proc_options.contains(po_external) &&
        !def->proc_options.contains(po_wasm_suspending) &&
        (def->is_forward() || !def->has_forward_declaration())) {
      const std::string name = external_routine_import_name(def);
      if (!name.empty()) {
        def->set_assembler_name(name);
        if (def->proc_options.contains(po_compilerproc)) def->hide_symbol();
      }
    } else if (def->proc_options.contains(po_compilerproc) && def->proc_sym != nullptr) {
      def->set_assembler_name(lower_string(def->proc_sym->name()));
    }
  }
  if ((def->proc_options.contains(po_exports) || def->proc_options.contains(po_public)) &&
      !def->proc_options.contains(po_has_public_name)) {
    if (is_c_convention(def->calling_convention)) {
      if (def->proc_options.contains(po_exports) && def->owning_struct == nullptr &&
          systems_cdecl_plain_export.contains(target_info.system))
        def->alias_names.prepend_string(routine_real_name(def));
      else
        def->alias_names.prepend_string(target_info.c_prefix + struct_prefix(def) +
                                        routine_real_name(def));
    } else if (def->calling_convention == pocall_cppdecl) {
      def->alias_names.prepend_string(target_info.c_prefix + def->itanium_cpp_name());
    }
    // The option is set for other conventions too, although they get no alias here.
    def->proc_options.include(po_has_public_name);
  }
}

// ---------------------------------------------------------------------------
// Syscall conventions

tprocoption default_syscall_setting = po_none;

namespace {

// Both lookups return the first matching row, so a token may stand in one row only. Options may
// repeat: _SYSV and _BASENONE both lead to po_syscall_basenone.
const std::array<tsyscallinfo, 10> syscall_infos = {{
    {NOTOKEN, po_syscall,
     {system_m68k_Atari, system_m68k_PalmOS, system_arm_palmos, system_m68k_human68k}},
    {_LEGACY, po_syscall_legacy, {system_m68k_Amiga, system_powerpc_MorphOS}},
    {_SYSV, po_syscall_basenone, {system_powerpc_MorphOS}},
    {_SYSVBASE, po_syscall_baselast, {system_powerpc_MorphOS}},
    {_BASESYSV, po_syscall_basefirst, {system_powerpc_MorphOS, system_powerpc_Amiga}},
    {_R12BASE, po_syscall_basereg, {system_powerpc_MorphOS}},
    {_BASENONE, po_syscall_basenone, {system_powerpc_MorphOS}},
    {_BASEFIRST, po_syscall_basefirst, {system_powerpc_MorphOS, system_powerpc_Amiga}},
    {_BASELAST, po_syscall_baselast,
     {system_powerpc_MorphOS, system_i386_aros, system_x86_64_aros, system_arm_aros}},
    {_BASEREG, po_syscall_basereg, {system_powerpc_MorphOS, system_i386_aros, system_x86_64_aros}},
}};

// Each pair here also occurs in syscall_infos, so a target's default is among the conventions
// listed for it. Keep the two tables in step when adding a target.
const std::array<std::pair<tsystem, tprocoption>, 10> default_syscall_conventions = {{
    {system_arm_palmos, po_syscall},
    {system_m68k_PalmOS, po_syscall},
    {system_m68k_Atari, po_syscall},
    {system_m68k_human68k, po_syscall},
    {system_m68k_Amiga, po_syscall_legacy},
    {system_powerpc_MorphOS, po_syscall_legacy},
    {system_powerpc_Amiga, po_syscall_basefirst},
    {system_arm_aros, po_syscall_baselast},
    {system_i386_aros, po_syscall_baselast},
    {system_x86_64_aros, po_syscall_basereg},
}};

// The range test relies on the syscall options being consecutive in tprocoption, with po_none
// outside them as the mark of an unset default.
bool is_syscall_option(tprocoption option) {
  return option >= po_syscall && option <= po_syscall_basereg;
}

}  // namespace

// The row's systems are not compared with the active target; a caller that cares must test them
// itself.
const tsyscallinfo* find_syscall_info(ttoken token) {
  for (const tsyscallinfo& info : syscall_infos)
    if (info.token == token) return &info;
  return nullptr;
}

const tsyscallinfo* find_syscall_info_by_name(const std::string& name) {
  for (const tsyscallinfo& info : syscall_infos) {
    if (token_table[info.token].text == name) return &info;
  }
  return nullptr;
}

void set_default_syscall_convention(tprocoption option) {
  if (!is_syscall_option(option)) report_internal_error(ie_syscall_option_unknown);
  default_syscall_setting = option;
}

tprocoption default_syscall_convention() {
  // The setting holds an explicit choice as well as the result of the first table lookup, so later
  // calls return here without searching. A target with no row ends in the internal error.
  if (is_syscall_option(default_syscall_setting)) return default_syscall_setting;
  for (const auto& [system, option] : default_syscall_conventions)
    if (system == target_info.system) {
      default_syscall_setting = option;
      return option;
    }
  report_internal_error(ie_syscall_option_of_convention);
}
