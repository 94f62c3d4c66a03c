#include "scanner/switches.h"

#include "base/cutils.h"
#include "base/globals.h"
#include "msgidx.h"
#include "symbols/predefmacros.h"

tmessagestaterecord* pending_message_states = nullptr;

void queue_message_state_change(int32_t number, tmsgstate state) {
  tmessagestaterecord* record = new tmessagestaterecord;
  record->next = pending_message_states;
  record->number = number;
  record->state = state;
  pending_message_states = record;
}

// ---------------------------------------------------------------------------
// Language modes, mode switches and the application type

tapptype application_type = app_none;

void change_application_type(tapptype new_type) {
  if (application_type == app_cui || application_type == app_com)
    undefine_predefined_macro("CONSOLE");
  application_type = new_type;
  if (new_type == app_cui || new_type == app_com) define_predefined_macro("CONSOLE");
}

namespace {

struct tlanguagemode {
  const char* name;
  tmodeswitches switches;
};

const tmodeswitches zek_mode_switches = {
    m_zek,          m_string_pchar, m_cvar_support, m_nested_comment, m_repeat_forward,
    m_initfinal,    m_hintdirective, m_property,    m_default_inline};

const tmodeswitches delphi_mode_switches = {
    m_delphi,           m_class,          m_objpas,
    m_result,           m_string_pchar,   m_tp_procvar,
    m_pointer_2_procedure, m_autoderef,   m_initfinal,
    m_default_ansistring, m_out,          m_default_para,
    m_hintdirective,    m_duplicate_names, m_property,
    m_default_inline,   m_except,         m_advanced_records,
    m_array_operators,  m_prefixed_attributes, m_underscoreisseparator,
    m_function_references, m_anonymous_functions, m_multiline_strings};

const tmodeswitches iso_mode_switches = {
    m_iso,         m_tp_procvar,           m_duplicate_names, m_nested_procvars,
    m_non_local_goto, m_isolike_unary_minus, m_isolike_io,   m_isolike_program_para,
    m_isolike_mod};

const tlanguagemode language_modes[] = {
    {"DEFAULT", zek_mode_switches},
    {"ZEK", zek_mode_switches},
    {"OBJZEK",
     {m_zek, m_objzek, m_class, m_objpas, m_result, m_string_pchar, m_cvar_support,
      m_nested_comment, m_repeat_forward, m_initfinal, m_out, m_default_para, m_hintdirective,
      m_property, m_default_inline, m_except, m_multiline_strings}},
    {"DELPHI", delphi_mode_switches},
    {"DELPHIUNICODE",
     delphi_mode_switches + tmodeswitches{m_systemcodepage, m_default_unicodestring}},
    {"TP", {m_tp7, m_tp_procvar, m_duplicate_names}},
    {"MACPAS",
     {m_mac, m_cvar_support, m_mac_procvar, m_default_inline, m_nested_procvars,
      m_non_local_goto, m_isolike_unary_minus}},
    {"ISO", iso_mode_switches},
    {"EXTENDEDPASCAL", iso_mode_switches + tmodeswitches{m_extpas}},
};

// The macro of the first language switch of the set that has one; nil for
// the default modes.
const char* mode_macro_of(const tmodeswitches& switches) {
  static const struct {
    tmodeswitch mode;
    const char* macro;
  } mode_macros[] = {{m_delphi, "ZEK_DELPHI"}, {m_tp7, "ZEK_TP"},   {m_objzek, "ZEK_OBJZEK"},
                     {m_mac, "ZEK_MACPAS"},    {m_iso, "ZEK_ISO"}, {m_extpas, "ZEK_EXTENDEDPASCAL"}};
  for (const auto& entry : mode_macros)
    if (switches.contains(entry.mode)) return entry.macro;
  return nullptr;
}

}  // namespace

bool apply_language_mode_name(const std::string& name, bool also_startup) {
  for (const tlanguagemode& mode : language_modes) {
    if (name != mode.name) continue;
    const char* old_macro = mode_macro_of(active_settings.mode_switch_set);
    active_settings.mode_switch_set = mode.switches;
    if (also_startup) startup_settings.mode_switch_set = mode.switches;
    if (old_macro) undefine_predefined_macro(old_macro);
    if (const char* new_macro = mode_macro_of(mode.switches)) define_predefined_macro(new_macro);
    return true;
  }
  return false;
}

bool apply_mode_switch_text(const std::string& text, bool also_startup) {
  std::string name = upper_string(text);
  bool on = true;
  if (!name.empty() && (name.back() == '+' || name.back() == '-')) {
    on = name.back() == '+';
    name.pop_back();
  }
  tmodeswitch found = m_none;
  for (int32_t k = m_class; k < m_count; ++k) {
    if (name == mode_switch_names[k]) {
      found = static_cast<tmodeswitch>(k);
      break;
    }
  }
  if (found == m_none) return false;
  if (on && (found == m_objectivec1 || found == m_objectivec2 || found == m_blocks))
    emit_message_1arg(msg_option_the_feature_is_not_or_not,
                      found == m_blocks ? "Blocks" : "Objective-C");
  if (also_startup) active_settings.mode_switch_set = startup_settings.mode_switch_set;
  tmodeswitches& switches = active_settings.mode_switch_set;
  if (on) {
    switches.include(found);
    if (found == m_objectivec2) switches.include(m_objectivec1);
    if (found == m_objectivec1 || found == m_objectivec2) switches.include(m_class);
  } else {
    switches.exclude(found);
    if (found == m_objectivec2) switches.exclude(m_objectivec1);
    if ((found == m_objectivec1 || found == m_objectivec2) && !switches.contains(m_objzek) &&
        !switches.contains(m_delphi))
      switches.exclude(m_class);
  }
  if (also_startup) startup_settings.mode_switch_set = switches;
  return true;
}
