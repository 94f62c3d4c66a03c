// The long-form switch directives ({$RANGECHECKS ON}, {$INLINE+},
// {$CHECKPOINTER DEFAULT}, ...), the switch directives without effect on
// the WebAssembly targets, and install_directive_handlers with the
// registrations of every directive beyond the scanner's own.

#include "base/globals.h"
#include "base/targetreg.h"
#include "base/verbose.h"
#include "link/link.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "scanner/directives.h"
#include "scanner/scanner.h"
#include "scanner/switches.h"
#include "symbols/predefmacros.h"

// ---------------------------------------------------------------------------
// The six forms

void switch_directive_as_letter(char letter) {
  // A result other than '+' or '-' is dropped here, so handle_switch_letter sees only those two.
  // The long name ends in the same call as its letter would: RANGECHECKS with the state '+'
  // becomes handle_switch_letter('R', '+').
  const char state = active_scanner()->read_switch_state();
  if (state == '+' || state == '-') handle_switch_letter(letter, state);
}

// Unlike module_switch_directive, this does not touch active_settings itself: the change goes to
// record_pending_local_switch. Code that runs right after this call must therefore not count on
// finding the new state in the settings.
void local_switch_directive(tlocalswitch sw) {
  const char state = active_scanner()->read_switch_state();
  if (state == '+' || state == '-') record_pending_local_switch(sw, state);
}

// Differs from local_switch_directive in the reader it uses and in accepting a third state, '*'. A
// switch belongs here only if '*' has a meaning for it.
void local_switch_directive_with_default(tlocalswitch sw) {
  const char state = active_scanner()->read_switch_state_with_default();
  // The '*' is passed on as it is, not turned into '+' or '-' here. Leaving it out of this test
  // would silently drop the default form of the directive.
  if (state == '+' || state == '-' || state == '*') record_pending_local_switch(sw, state);
}

// Writes to active_settings at once, with nothing pending. directive_profile and
// directive_smartlink rely on this: they test the set straight after the call and must see the new
// state.
void module_switch_directive(tmoduleswitch sw) {
  const char state = active_scanner()->read_switch_state();
  // Both states are tested by name, so a third result leaves the set as it was. With a plain else,
  // an unreadable state would switch the option off.
  if (state == '+')
    active_settings.module_switch_set.include(sw);
  else if (state == '-')
    active_settings.module_switch_set.exclude(sw);
}

// The same letter means different things here and in switch_directive_as_letter: 'H' is HINTS on
// this path but LONGSTRINGS on the other, and 'W' is WARNINGS here but STACKFRAMES there. The two
// forms must not be swapped in the table.
void verbosity_directive_as_letter(char letter) {
  // The state goes on unchecked: the verbosity letters report a bad one.
  record_pending_verbosity_letter(letter, active_scanner()->read_switch_state());
}

// The option is a flag of the module itself, not a member of a switch set in active_settings. It
// therefore needs a current module, and without one the directive changes nothing.
void module_option_directive(tmoduleflag flag) {
  const char state = active_scanner()->read_switch_state_or_default('+');
  // This test comes after the state has been read, so the scanner has moved past the state in
  // either case, with or without a module.
  if (current_module == nullptr) return;
  // Only '-' clears the flag; every other result sets it, including the '+' given above as the
  // default. This differs from module_switch_directive, where a third result changes nothing.
  if (state == '-')
    current_module->module_flags.exclude(flag);
  else
    current_module->module_flags.include(flag);
}

namespace {

// ---------------------------------------------------------------------------
// Switch directives with a further effect

void directive_checkpointer() {
  // The state is read here and not through local_switch_directive_with_default, because that
  // function does not return it and the message below depends on it.
  const char state = active_scanner()->read_switch_state_with_default();
  if (state != '+' && state != '-' && state != '*') return;
  record_pending_local_switch(cs_checkpointer, state);
  // The message comes on top of the recording above and only for '+'. The states '-' and '*' are
  // recorded without one.
  if (state == '+')
    emit_message_1arg(msg_scan_directive_is_not_supported_on_this, "CHECKPOINTER+");
}

void directive_pic() {
  // The target is tested before any state is read. On a target with this flag cs_create_pic keeps
  // its value, whichever state the directive names, and the message is the same for '+' and '-'.
  if (target_info.flags.contains(tf_no_pic_supported)) {
    emit_message(msg_scan_pic_directive_or_switch_ignored);
    return;
  }
  module_switch_directive(cs_create_pic);
}

// Keeps the ZEK_PROFILE macro in step with cs_profile, so that source text can test for it.
void directive_profile() {
  module_switch_directive(cs_profile);
  // The set is asked, not the state that was read. If the state was neither '+' nor '-', the set
  // is unchanged and the macro is simply brought in line with it again: with cs_profile already
  // included, ZEK_PROFILE stays defined.
  if (active_settings.module_switch_set.contains(cs_profile))
    define_predefined_macro("ZEK_PROFILE");
  else
    undefine_predefined_macro("ZEK_PROFILE");
}

// Works in two steps whose order matters: first smart linking is taken back if the debug format
// rules it out, then the linker is chosen from what is left. In the reverse order the linker could
// be replaced for a switch that is withdrawn a moment later.
void directive_smartlink() {
  module_switch_directive(cs_create_smart);
  // These are references, not copies: the include and exclude calls below change active_settings
  // itself.
  tmoduleswitches& module_switches = active_settings.module_switch_set;
  tglobalswitches& global_switches = active_settings.global_switch_set;
  // No target of this compiler allows DWARF together with smart linking.
  if ((target_dbg.id == dbg_dwarf2 || target_dbg.id == dbg_dwarf3) &&
      module_switches.contains(cs_create_smart) &&
      !target_asm.flags.contains(af_outputbinary)) {
    emit_message(msg_option_dwarf_debug_information_cannot_be_used_note_11046);
    // Undoes what the directive has just included. With '+', dbg_dwarf2 and an assembler without
    // af_outputbinary, the switch goes in above and out again here, so the test below can then
    // succeed only through cs_link_smart.
    module_switches.exclude(cs_create_smart);
  }
  // The global switch alone is enough, so even a SMARTLINK directive with '-' can get here when
  // cs_link_smart is set. The last condition keeps the linker from being rebuilt by a later
  // SMARTLINK while cs_link_extern is still set.
  if ((global_switches.contains(cs_link_smart) || module_switches.contains(cs_create_smart)) &&
      target_asm.flags.contains(af_needar) && !target_asm.flags.contains(af_smartlink_sections) &&
      !global_switches.contains(cs_link_extern)) {
    // The linker object is made anew, as the external linker now.
    free_linker_instance();
    emit_message(msg_option_smart_linking_requires_external_linker);
    // The switch must be in the set before make_linker_instance runs, since the new object is to
    // be the external linker.
    global_switches.include(cs_link_extern);
    make_linker_instance();
  }
}

// YD reads no state: the Y letter with "+", which is unsupported.
void directive_yd() { handle_switch_letter('Y', '+'); }

// The name as read, upper-cased: the scanner's pattern after read_id.
std::string directive_name() { return active_scanner()->pattern; }

// Reads no state; whatever follows the name has no influence. The name in the message tells apart
// the directives that share this handler, FARCALLS and F.
void ignored_switch_directive() {
  emit_message_1arg(msg_scan_ignored_compiler_switch, directive_name());
}

// Differs from ignored_switch_directive only in the message: the switch is reported as illegal
// instead of ignored.
void illegal_switch_directive() {
  emit_message_1arg(msg_scan_illegal_compiler_switch, directive_name());
}

void ignored_for_target_directive() {
  emit_message_1arg(msg_scan_directive_is_ignored_for_the_current, directive_name());
}

}  // namespace

// ---------------------------------------------------------------------------
// The registrations

#define LETTER(c) [] { switch_directive_as_letter(c); }
// The argument is written into the body of a lambda without captures, so each use yields a handler
// of its own that takes no arguments, as the plain functions in the table do.
#define LOCAL(sw) [] { local_switch_directive(sw); }
// CHECKPOINTER also accepts '*' but has its own function, because it has a message to give as
// well.
#define LOCAL_DEFAULT(sw) [] { local_switch_directive_with_default(sw); }
#define MODULE(sw) [] { module_switch_directive(sw); }
#define VERBOSITY(c) [] { verbosity_directive_as_letter(c); }
#define MODULE_FLAG(f) [] { module_option_directive(f); }

// Each row holds a name, the mode it is registered for and its handler. Several names may share a
// handler: OVERFLOWCHECKS and OV both end at the letter Q, but OV is registered for directive_mac
// only. One-letter rows are not the switch letters of the LETTER rows: D is the description
// directive, while DEBUGINFO is the letter D.
const tdirectiveregistration directive_registrations[] = {
    // The switch stack.
    {"PUSH", directive_all, directive_push},
    {"PUSHOPT", directive_all, directive_push},
    {"POP", directive_all, directive_pop},
    {"POPOPT", directive_all, directive_pop},

    // Long-form switches.
    {"ASSERTIONS", directive_all, LETTER('C')},
    {"BITPACKING", directive_all, LOCAL(cs_bitpacking)},
    {"BOOLEVAL", directive_all, LETTER('B')},
    {"CHECKCASECOVERAGE", directive_all, LOCAL(cs_check_all_case_coverage)},
    {"CHECKFPUEXCEPTIONS", directive_all, LOCAL(cs_check_fpu_exceptions)},
    {"CHECKLOWADDRLOADS", directive_all, LOCAL_DEFAULT(cs_check_low_addr_load)},
    {"CHECKPOINTER", directive_all, directive_checkpointer},
    {"COPERATORS", directive_all, MODULE(cs_support_c_operators)},
    {"DEBUGINFO", directive_all, LETTER('D')},
    {"DEFINITIONINFO", directive_all, LETTER('Y')},
    {"DENYPACKAGEUNIT", directive_all, MODULE_FLAG(mf_package_deny)},
    {"EXCESSPRECISION", directive_all, LOCAL(cs_excessprecision)},
    {"EXTENDEDSYNTAX", directive_all, LETTER('X')},
    {"FLOATINGPOINTEMULATION", directive_all, LETTER('E')},
    {"GOTO", directive_all, MODULE(cs_support_goto)},
    {"HINTS", directive_all, VERBOSITY('H')},
    {"IEEEERRORS", directive_all, LOCAL(cs_ieee_errors)},
    {"IMPLICITEXCEPTIONS", directive_all, MODULE(cs_implicit_exceptions)},
    {"IMPORTEDDATA", directive_all, LETTER('G')},
    {"INLINE", directive_all, LOCAL(cs_do_inline)},
    {"IOCHECKS", directive_all, LETTER('I')},
    {"LEGACYIFEND", directive_all, LOCAL(cs_legacyifend)},
    {"LOCALSYMBOLS", directive_all, LETTER('L')},
    {"LONGSTRINGS", directive_all, LETTER('H')},
    {"MACRO", directive_all, MODULE(cs_support_macro)},
    {"MMX", directive_all, LOCAL(cs_mmx)},
    {"NOTES", directive_all, VERBOSITY('N')},
    {"OBJECTCHECKS", directive_all, LOCAL(cs_check_object)},
    {"OPENSTRINGS", directive_all, LETTER('P')},
    {"OVERFLOWCHECKS", directive_all, LETTER('Q')},
    {"OV", directive_mac, LETTER('Q')},
    {"PIC", directive_all, directive_pic},
    {"POINTERMATH", directive_all, LOCAL(cs_pointermath)},
    {"PROFILE", directive_all, directive_profile},
    {"RANGECHECKS", directive_all, LETTER('R')},
    {"REFERENCEINFO", directive_all, LETTER('Y')},
    {"SAFEFPUEXCEPTIONS", directive_all, LOCAL(cs_fpu_fwait)},
    {"SATURATION", directive_all, LOCAL(cs_mmx_saturation)},
    {"SCOPEDENUMS", directive_all, LOCAL(cs_scopedenums)},
    {"SMARTLINK", directive_all, directive_smartlink},
    {"STACKCHECKING", directive_all, LETTER('S')},
    {"STACKFRAMES", directive_all, LETTER('W')},
    {"TYPEDADDRESS", directive_all, LETTER('T')},
    {"TYPEINFO", directive_all, LETTER('M')},
    {"VARPROPSETTER", directive_all, LOCAL(cs_varpropsetter)},
    {"VARSTRINGCHECKS", directive_all, LETTER('V')},
    {"WARNINGS", directive_all, VERBOSITY('W')},
    {"WEAKPACKAGEUNIT", directive_all, MODULE_FLAG(mf_package_weak)},
    {"WRITEABLECONST", directive_all, LETTER('J')},
    {"ZEROBASEDSTRINGS", directive_all, LOCAL(cs_zerobasedstrings)},
    {"YD", directive_all, directive_yd},

    // Switches without effect on these targets.
    {"FARCALLS", directive_all, ignored_switch_directive},
    {"F", directive_all, ignored_switch_directive},
    {"HUGECODE", directive_all, ignored_switch_directive},
    {"VARPARACOPYOUTCHECK", directive_all, illegal_switch_directive},
    {"HUGEPOINTERARITHMETICNORMALIZATION", directive_all, ignored_for_target_directive},
    {"HUGEPOINTERCOMPARISONNORMALIZATION", directive_all, ignored_for_target_directive},
    {"HUGEPOINTERNORMALIZATION", directive_all, ignored_for_target_directive},

    // Packing, alignment, code generation, language settings, messages.
    {"A1", directive_all, directive_a1},
    {"A2", directive_all, directive_a2},
    {"A4", directive_all, directive_a4},
    {"A8", directive_all, directive_a8},
    {"ALIGN", directive_all, directive_align},
    {"ASMCPU", directive_all, directive_asmcpu},
    {"ASMMODE", directive_all, directive_asmmode},
    {"CALLING", directive_all, directive_calling},
    {"CODEALIGN", directive_all, directive_codealign},
    {"CODEPAGE", directive_all, directive_codepage},
    {"FPUTYPE", directive_all, directive_fputype},
    {"INTERFACES", directive_all, directive_interfaces},
    {"MAXFPUREGISTERS", directive_all, directive_maxfpuregisters},
    {"MINENUMSIZE", directive_all, directive_packenum},
    {"MINFPCONSTPREC", directive_all, directive_minfpconstprec},
    {"MODE", directive_all, directive_mode},
    {"MODESWITCH", directive_all, directive_modeswitch},
    {"MULTILINESTRINGLINEENDING", directive_all, directive_multilinestringlineending},
    {"MULTILINESTRINGTRIMLEFT", directive_all, directive_multilinestringtrimleft},
    {"NAMESPACE", directive_all, directive_namespace},
    {"NAMESPACES", directive_all, directive_namespaces},
    {"OPTIMIZATION", directive_all, directive_optimization},
    {"PACKENUM", directive_all, directive_packenum},
    {"PACKRECORDS", directive_all, directive_packrecords},
    {"PACKSET", directive_all, directive_packset},
    {"RTTI", directive_all, directive_rtti},
    {"SYSCALL", directive_all, directive_syscall},
    {"TARGETSWITCH", directive_all, directive_targetswitch},
    {"TEXTBLOCK", directive_all, directive_textblock},
    {"WARN", directive_all, directive_warn},
    {"Z1", directive_all, directive_z1},
    {"Z2", directive_all, directive_z2},
    {"Z4", directive_all, directive_z4},

    // Messages, search paths, linking and the executable.
    {"APPTYPE", directive_all, directive_apptype},
    {"COPYRIGHT", directive_all, directive_copyright},
    {"D", directive_all, directive_description},
    {"DESCRIPTION", directive_all, directive_description},
    {"ENDREGION", directive_all, directive_without_effect},
    {"ERROR", directive_all, directive_error},
    {"ERRORC", directive_mac, directive_error},
    {"EXTERNALSYM", directive_all, directive_without_effect},
    {"FATAL", directive_all, directive_fatal},
    {"FRAMEWORKPATH", directive_all, directive_frameworkpath},
    {"HINT", directive_all, directive_hint},
    {"HPPEMIT", directive_all, directive_without_effect},
    {"IMAGEBASE", directive_all, directive_imagebase},
    {"INCLUDEPATH", directive_all, directive_includepath},
    {"INFO", directive_all, directive_info},
    {"L", directive_all, directive_link},
    {"LIBEXPORT", directive_mac, directive_without_effect},
    {"LIBRARYPATH", directive_all, directive_librarypath},
    {"LINK", directive_all, directive_link},
    {"LINKFRAMEWORK", directive_all, directive_linkframework},
    {"LINKLIB", directive_all, directive_linklib},
    {"M", directive_all, directive_memory},
    {"MAXSTACKSIZE", directive_all, directive_maxstacksize},
    {"MEMORY", directive_all, directive_memory},
    {"MESSAGE", directive_all, directive_message},
    {"MINSTACKSIZE", directive_all, directive_minstacksize},
    {"NODEFINE", directive_all, directive_without_effect},
    {"NOTE", directive_all, directive_note},
    {"OBJECTPATH", directive_all, directive_objectpath},
    {"PASCALMAINNAME", directive_all, directive_pascalmainname},
    {"R", directive_all, directive_resource},
    {"REGION", directive_all, directive_without_effect},
    {"RESOURCE", directive_all, directive_resource},
    {"SCREENNAME", directive_all, directive_screenname},
    {"SETPEFLAGS", directive_all, directive_setpeflags},
    {"SETPEOPTFLAGS", directive_all, directive_setpeoptflags},
    {"SETPEOSVERSION", directive_all, directive_setpeosversion},
    {"SETPESUBSYSVERSION", directive_all, directive_setpesubsysversion},
    {"SETPEUSERVERSION", directive_all, directive_setpeuserversion},
    {"STOP", directive_all, directive_fatal},
    {"STRINGCHECKS", directive_all, directive_without_effect},
    {"THREADNAME", directive_all, directive_threadname},
    {"UNITPATH", directive_all, directive_unitpath},
    {"VERSION", directive_all, directive_version},
    {"WAIT", directive_all, directive_wait},
    {"WARNING", directive_all, directive_warning},
};

#undef LETTER
#undef LOCAL
#undef LOCAL_DEFAULT
#undef MODULE
#undef VERBOSITY
#undef MODULE_FLAG

// Computed from the array, so adding or removing a row needs no change here. It has to stand where
// the array's full size is known, after the initialiser.
const int32_t directive_registration_count =
    static_cast<int32_t>(sizeof directive_registrations / sizeof directive_registrations[0]);

// Only registers; no directive is carried out here. The handlers in this file ask for
// active_scanner() when they run, so the rows are not tied to one scanner.
void install_directive_handlers() {
  for (const tdirectiveregistration& r : directive_registrations)
    add_directive(r.name, r.mode, r.handler);
}
