/*
 * Writes the module's assembler lists as text for the GNU assembler: a .file line, each non-empty
 * list between two comment lines, then a .weak line for each weak external symbol. write_asm_file
 * sets this order and calls the prologue, list and epilogue methods around it. Before any list is
 * written it collects the symbols defined in debug sections, because symbol_text looks them up to
 * choose a symbol's spelling. Section lines are put together from directive_section_name and
 * section_directive_tail, which share is_smartlink_section so that a name suffix and its
 * attributes go together.
 */
#include "objects/aggas.h"

#include <filesystem>

#include "base/cfileutl.h"
#include "base/charset.h"
#include "base/drvglobals.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/targetreg.h"
#include "base/verbose.h"
#include "modules/fmodule.h"

// write_asm_file sets this back to 0, so the count runs within one text file.
int32_t symbol_end_label_count = 0;

namespace {

// The rows the two section tables share.
constexpr std::array<std::string_view, sec_note + 1> make_section_names(bool pic) {
  // A type without a row below keeps an empty name. sec_user is one: directive_section_name takes
  // its name from the caller. sec_stub is another: emit_section_directive refuses it.
  std::array<std::string_view, sec_note + 1> names{};
  names[sec_code] = ".text";
  // These three rows are the only ones that depend on pic. Without it, sec_rodata still goes to
  // ".data" and only sec_rodata_norel to ".rodata"; with it, all three share ".data.rel".
  names[sec_data] = pic ? ".data.rel" : ".data";
  names[sec_rodata] = pic ? ".data.rel" : ".data";
  names[sec_rodata_norel] = pic ? ".data.rel" : ".rodata";
  names[sec_bss] = ".bss";
  names[sec_threadvar] = ".threadvar";
  names[sec_pdata] = ".pdata";
  // Names with a comma are in the Mach-O form, segment first and then section.
  names[sec_data_nonlazy] = "__DATA,__nl_symbol_ptr";
  names[sec_data_lazy] = "__DATA,__la_symbol_ptr";
  names[sec_init_func] = "__DATA,__mod_init_func";
  names[sec_term_func] = "__DATA,__mod_term_func";
  names[sec_stab] = ".stab";
  names[sec_stabstr] = ".stabstr";
  names[sec_idata2] = ".idata$2";
  names[sec_idata4] = ".idata$4";
  names[sec_idata5] = ".idata$5";
  names[sec_idata6] = ".idata$6";
  names[sec_idata7] = ".idata$7";
  names[sec_edata] = ".edata";
  names[sec_eh_frame] = ".eh_frame";
  names[sec_debug_frame] = ".debug_frame";
  names[sec_debug_info] = ".debug_info";
  names[sec_debug_line] = ".debug_line";
  names[sec_debug_abbrev] = ".debug_abbrev";
  names[sec_debug_aranges] = ".debug_aranges";
  names[sec_debug_ranges] = ".debug_ranges";
  names[sec_debug_loc] = ".debug_loc";
  names[sec_debug_loclists] = ".debug_loclists";
  names[sec_zek] = ".zek";
  names[sec_toc] = ".toc";
  names[sec_init] = ".init";
  names[sec_fini] = ".fini";
  names[sec_objc_class] = ".objc_class";
  names[sec_objc_meta_class] = ".objc_meta_class";
  names[sec_objc_cat_cls_meth] = ".objc_cat_cls_meth";
  names[sec_objc_cat_inst_meth] = ".objc_cat_inst_meth";
  names[sec_objc_protocol] = ".objc_protocol";
  names[sec_objc_string_object] = ".objc_string_object";
  names[sec_objc_cls_meth] = ".objc_cls_meth";
  names[sec_objc_inst_meth] = ".objc_inst_meth";
  names[sec_objc_cls_refs] = ".objc_cls_refs";
  names[sec_objc_message_refs] = ".objc_message_refs";
  names[sec_objc_symbols] = ".objc_symbols";
  names[sec_objc_category] = ".objc_category";
  names[sec_objc_class_vars] = ".objc_class_vars";
  names[sec_objc_instance_vars] = ".objc_instance_vars";
  names[sec_objc_module_info] = ".objc_module_info";
  names[sec_objc_class_names] = ".objc_class_names";
  names[sec_objc_meth_var_types] = ".objc_meth_var_types";
  names[sec_objc_meth_var_names] = ".objc_meth_var_names";
  names[sec_objc_selector_strs] = ".objc_selector_strs";
  names[sec_objc_protocol_ext] = ".objc_protocol_ext";
  names[sec_objc_class_ext] = ".objc_class_ext";
  names[sec_objc_property] = ".objc_property";
  names[sec_objc_image_info] = ".objc_image_info";
  names[sec_objc_cstring_object] = ".objc_cstring_object";
  names[sec_objc_sel_fixup] = ".objc_sel_fixup";
  names[sec_objc_data] = ".objc_data";
  names[sec_objc_const] = ".objc_const";
  names[sec_objc_sup_refs] = ".objc_sup_refs";
  names[sec_data_coalesced] = "__DATA,__datacoal_nt,coalesced";
  names[sec_objc_classlist] = ".objc_classlist";
  names[sec_objc_nlclasslist] = ".objc_nlclasslist";
  names[sec_objc_catlist] = ".objc_catlist";
  names[sec_objc_nlcatlist] = ".objc_nlcatlist";
  names[sec_objc_protolist] = ".objc_protolist";
  names[sec_stack] = ".stack";
  names[sec_heap] = ".heap";
  names[sec_gcc_except_table] = ".gcc_except_table";
  names[sec_arm_attribute] = ".ARM.attributes";
  names[sec_note] = ".note";
  return names;
}

// directive_section_name uses this to name the thread variables' section. A WebAssembly system not
// listed here would get ".threadvar" instead of ".tbss".
bool is_wasm_target(tsystem system) {
  return system == system_wasm32_embedded || system == system_wasm32_wasip1 ||
         system == system_wasm32_wasip1threads || system == system_wasm32_wasip2;
}

}  // namespace

// Both tables are indexed by section type. The function is constexpr and its result constant, so
// they are filled before any run-time initialiser could read them.
const std::array<std::string_view, sec_note + 1> gas_section_names = make_section_names(false);
const std::array<std::string_view, sec_note + 1> gas_pic_section_names = make_section_names(true);

// Indexed by the directive, so the order must follow TAsmDirective. The array has a fixed size: a
// missing row at the end would compile and leave an empty name. Two directives share the text
// "weak". The "cpu" row is not used by emit_directive_keyword, which writes a comment for that
// one.
const std::array<std::string_view, asd_option + 1> gas_directive_names = {
    "indirect_symbol", "extern", "nasm_import", "tc",         "reference", "no_dead_strip",
    "weak",            "lazy_reference", "weak", "class",     "interface", "super",
    "field",           "limit",  "line",        "ent",        "end",       "data_region",
    "end_data_region", "thumb_func", "code",    "force_thumb", "cpu",      "omf_line",
    "option"};

// Indexed by list type. As the size is fixed by the type, a forgotten row shifts the names behind
// it and leaves the last one empty, with no compile error.
const std::array<std::string_view, asm_list_type_count> asm_list_names = {
    "al_begin",           "al_stabs",         "al_pure_assembler", "al_procedures",
    "al_globals",         "al_const",         "al_typedconsts",    "al_rotypedconsts",
    "al_threadvars",      "al_imports",       "al_exports",        "al_resources",
    "al_rtti",            "al_indirectglobals", "al_dwarf_frame",  "al_dwarf_info",
    "al_dwarf_abbrev",    "al_dwarf_line",    "al_dwarf_aranges",  "al_dwarf_ranges",
    "al_dwarf_loc",       "al_dwarf_loclists", "al_picdata",       "al_indirectpicdata",
    "al_resourcestrings", "al_objc_data",     "al_objc_pools",     "al_end"};

// Only an override can write an instruction; a writer that lacks one ends here with an
// abstract-method error.
void TCPUInstrWriter::emit_instruction_line(taicpu&) {
  abstract_method_error("TCPUInstrWriter.emit_instruction_line");
}

TGNUAssembler::TGNUAssembler(ctor_assembler_create, const tasminfo* info, bool smart_files)
    : TExternalAssembler(ctor_assembler_create{}, info, smart_files) {}

TGNUAssembler::~TGNUAssembler() {
  // The instruction writer goes before the inherited part.
  instr_writer.reset();
}

std::string TGNUAssembler::build_asm_command_line() {
  return TExternalAssembler::build_asm_command_line();
}

// Gives the text in double quotes, with a backslash before quotes and backslashes and with control
// bytes in octal. Bytes from 128 up are parts of UTF-8 characters and pass unchanged.
std::string gas_string_literal(std::string_view text) {
  // The text is UTF-8 in the object; a name in another code page is made
  // well-formed first.
  const std::string valid = is_well_formed_utf8(text) ? std::string(text) : well_formed_utf8(text);
  std::string result = "\"";
  result.reserve(valid.size() + 2);
  for (const char ch : valid) {
    // char may be signed; without the cast, bytes from 128 up would be negative, count as less
    // than 32 and be escaped wrongly.
    const auto byte = static_cast<uint8_t>(ch);
    if (ch == '"' || ch == '\\') {
      result += '\\';
      result += ch;
    } else if (byte < 32 || byte == 127) {
      // Always three octal digits, so a digit that follows in the text cannot be read as part of
      // the escape. A newline, 10, gives 0, 1, 2 and so "\012"; 127 gives "\177".
      result += {'\\', static_cast<char>('0' + byte / 64), static_cast<char>('0' + byte % 64 / 8),
                 static_cast<char>('0' + byte % 8)};
    } else {
      result += ch;
    }
  }
  result += '"';
  return result;
}

// Names go out unchanged when the assembler accepts "$" as it is; otherwise they are adapted. This
// overload sees only a name, so it cannot add the prefix for debug-section symbols.
std::string TGNUAssembler::symbol_text(std::string_view name) const {
  if (description->dollar_sign == '$') return std::string(name);
  return adapt_symbol_name_to_assembler(name);
}

// A symbol defined in a debug section gets the label prefix, which makes it local: with the prefix
// ".L", the name "x" becomes ".Lx". Definition and references must both come through this
// overload, or their spellings differ.
std::string TGNUAssembler::symbol_text(const TAsmSymbol& symbol) const {
  if (is_debug_section_symbol(symbol))
    return description->label_prefix + symbol_text(symbol.name());
  return symbol_text(symbol.name());
}

// Fills the set that symbol_text consults. The set holds pointers into the given data, so it is
// cleared first, even when there is no debug information, to drop those of an earlier module.
void TGNUAssembler::collect_debug_section_symbols(const TAsmData& data) {
  debug_section_symbols.clear();
  bool has_debug_info = false;
  // Relies on the debug list types standing next to each other, from al_dwarf_frame to
  // al_dwarf_loclists.
  for (int32_t type = al_dwarf_frame; type <= al_dwarf_loclists; ++type)
    if (const TAsmList* list = data.lists[type].get(); list != nullptr && !list->is_empty())
      has_debug_info = true;
  // With no debug list filled, the set stays empty and the walk over every item is saved.
  if (!has_debug_info) return;
  // The section in force carries over from one list to the next, as in
  // the written text.
  TAsmSectiontype section = sec_none;
  // All lists are walked, not just the debug ones: what counts is the section an item lands in,
  // not its list.
  for (int32_t type = al_start; type <= al_end; ++type) {
    const TAsmList* list = data.lists[type].get();
    if (list == nullptr) continue;
    for (const tai* item = static_cast<const tai*>(list->first); item != nullptr;
         item = static_cast<const tai*>(item->next)) {
      const TAsmSymbol* defined = nullptr;
      switch (item->kind) {
        case ait_section:
          // A section item of type sec_none leaves the section in force as it was.
          if (static_cast<const tai_section*>(item)->section_type != sec_none)
            section = static_cast<const tai_section*>(item)->section_type;
          continue;
        case ait_symbol:
          defined = static_cast<const tai_symbol*>(item)->symbol;
          break;
        case ait_label:
          defined = static_cast<const tai_label*>(item)->label;
          break;
        default:
          continue;
      }
      // The range test needs the debug section types to be consecutive. It also drops labels and
      // symbol items that carry no symbol.
      if (section < sec_debug_frame || section > sec_debug_loclists || defined == nullptr)
        continue;
      // Labels of the label prefix are local already.
      if (defined->name().starts_with(description->label_prefix)) continue;
      debug_section_symbols.insert(defined);
    }
  }
}

// Tells whether a section may get a name of its own per symbol. Both the assembler and the target
// must support it. User, toc and note sections keep their plain names, and so does sec_bss except
// on system_wasm32_embedded. Callers also require a non-empty name.
bool is_smartlink_section(TAsmSectiontype type) {
  if (!target_asm.flags.contains(af_smartlink_sections)) return false;
  if (!target_info.flags.contains(tf_smartlink_sections)) return false;
  if (type == sec_user || type == sec_toc || type == sec_note) return false;
  if (type == sec_bss && target_info.system != system_wasm32_embedded) return false;
  return true;
}

// Builds the name from the table row, the special cases and the smart-linking suffix. For sec_code
// and the name "foo" the result is ".text.b_foo", ".text.n_foo" or ".text.z_foo". The letters sort
// as b, n, z, so sorting by name puts the begin part first and the end part last.
std::string TGNUAssembler::directive_section_name(TAsmSectiontype type, std::string_view name,
                                                  TAsmSectionOrder order) {
  std::string base(active_settings.module_switch_set.contains(cs_create_pic)
                       ? gas_pic_section_names[type]
                       : gas_section_names[type]);
  // Resource sections return before the suffix is considered, so "resptrs" always gives
  // ".zek.resptrs". An empty or shorter name simply fails the test.
  if (type == sec_zek && name.substr(0, 3) == "res") return base + "." + std::string(name);
  if (type == sec_threadvar && is_wasm_target(target_info.system)) base = ".tbss";
  if (type == sec_user) base = std::string(name);
  // No separator is added, so the caller's name must bring its own dot: ".x" gives ".note.x".
  if (type == sec_note) base = ".note" + std::string(name);
  if (is_smartlink_section(type) && !name.empty()) {
    const char* separator = order == secorder_begin ? ".b_" : order == secorder_end ? ".z_" : ".n_";
    return base + separator + std::string(name);
  }
  return base;
}

// Only the Windows targets get attribute letters here; for the others the empty result makes
// section_directive_tail leave the attribute part out.
std::string TGNUAssembler::attribute_set_for_target(TAsmSectiontype type) {
  switch (target_info.system) {
    case system_i386_Win32:
    case system_x86_64_win64:
    case system_aarch64_win64:
      return attribute_set_of_type(type);
    default:
      return "";
  }
}

// One letter per kind of section. Thread variables count as data, and types not named here, such
// as the debug sections, get "n".
std::string TGNUAssembler::attribute_set_of_type(TAsmSectiontype type) {
  switch (type) {
    case sec_code:
      return "x";
    case sec_data:
    case sec_threadvar:
      return "d";
    case sec_rodata:
    case sec_rodata_norel:
      return "r";
    case sec_bss:
      return "b";
    default:
      return "n";
  }
}

// The letters come in the fixed order a, w, x, whatever else the set holds: SF_X with SF_A gives
// "ax", and an empty set gives an empty text.
std::string TGNUAssembler::attribute_letters(TSectionFlags flags) {
  std::string letters;
  if (flags.contains(SF_A)) letters += 'a';
  if (flags.contains(SF_W)) letters += 'w';
  if (flags.contains(SF_X)) letters += 'x';
  return letters;
}

// Writes an empty line or ends the current one, then the section line. The number, the flags and
// the progbits value passed in have no effect in this body.
void TGNUAssembler::emit_section_directive(TAsmSectiontype type, std::string_view name,
                                           TAsmSectionOrder order, int32_t, TSectionFlags,
                                           TSectionProgbits) {
  output_file->end_line();
  if (type == sec_stub) report_internal_error(ie_gas_stub_section);
  output_file->write_text(".section ");
  output_file->write_text(directive_section_name(type, name, order));
  output_file->write_text(section_directive_tail(type, name));
  output_file->end_line();
  // Remembers the section in force for the items that follow, so an override has to set it as
  // well.
  writer_state = type;
}

// Gives what follows the section name on the line, with its leading comma, or nothing.
std::string TGNUAssembler::section_directive_tail(TAsmSectiontype type, std::string_view name) {
  switch (type) {
    case sec_zek:
      // "resptrs" is the one name in this section type written without flags; an empty name gets
      // them too.
      return name != "resptrs" ? ", \"a\", @progbits" : "";
    case sec_note:
      return ", \"\", @note";
    default:
      // The same condition as for the suffix in directive_section_name; the two must change
      // together. On system_x86_64_win64 a smart-linked sec_code named "foo" gives
      // .text.n_foo,"x".
      if (is_smartlink_section(type) && !name.empty()) {
        const std::string attributes = attribute_set_for_target(type);
        if (!attributes.empty()) return ",\"" + attributes + "\"";
      }
      return "";
  }
}

void TGNUAssembler::emit_weak_symbol(const TAsmSymbol& symbol) {
  output_file->write_text("\t.weak " + symbol_text(symbol.name()));
  output_file->end_line();
}

// Writes the keyword and a blank but no line end; the caller adds the operand and ends the line.
// For asd_cpu the line starts with the comment sign, so the assembler ignores it.
void TGNUAssembler::emit_directive_keyword(TAsmDirective directive) {
  switch (directive) {
    case asd_option:
      output_file->write_text("\t." + std::string(gas_directive_names[directive]) + " ");
      break;
    case asd_cpu:
      output_file->write_text(description->comment + " CPU ");
      break;
    default:
      output_file->write_text("." + std::string(gas_directive_names[directive]) + " ");
      break;
  }
}

void TGNUAssembler::emit_function_type(const tai_functype&) {
  abstract_method_error("TGNUAssembler.emit_function_type");
}

// The Windows object format has no hidden visibility, so nothing is written for these targets.
void TGNUAssembler::write_hidden_symbol(const TAsmSymbol& symbol) {
  switch (target_info.system) {
    case system_i386_Win32:
    case system_x86_64_win64:
    case system_aarch64_win64:
      return;
    default:
      break;
  }
  output_file->write_text("\t.hidden " + symbol_text(symbol.name()));
  output_file->end_line();
}

void TGNUAssembler::write_asm_file() {
  std::string source;
  if (current_module != nullptr && !current_module->main_source.empty())
    source = current_module->main_source;
  else
    source = source_file_name;
  // Only the last part of the path is written, so the text does not depend on the directory:
  // "src/main.x" gives "main.x" before it is normalised and quoted.
  output_file->write_text(
      "\t.file " +
      gas_string_literal(normalise_file_name(std::filesystem::path(source).filename().string())));
  output_file->end_line();
  write_file_prologue();
  // Set after the .file line and the prologue, so that these do not count as content when
  // drop_if_empty asks whether anything was written.
  output_file->mark_empty();
  symbol_end_label_count = 0;
  TAsmData* data = current_asm_data;
  if (data != nullptr) {
    // Must come before the first list: an item may refer to a debug-section symbol that a later
    // list defines, and both must be spelled alike.
    collect_debug_section_symbols(*data);
    for (int32_t type = al_start; type <= al_end; ++type) {
      TAsmList* list = data->lists[type].get();
      if (list == nullptr || list->is_empty()) continue;
      output_file->write_text(description->comment + "Begin asmlist " +
                              std::string(asm_list_names[type]));
      output_file->end_line();
      write_asm_list_items(list);
      output_file->write_text(description->comment + "End asmlist " +
                              std::string(asm_list_names[type]));
      output_file->end_line();
    }
    // Weak external symbols are taken from the symbol dictionary, not from the lists; entries
    // without a symbol are skipped.
    for (int32_t i = 0; i < data->symbol_dictionary.count(); ++i) {
      const TAsmSymbol* symbol = data->symbol_dictionary.item_at(static_cast<uint64_t>(i));
      if (symbol != nullptr && symbol->bind == AB_WEAK_EXTERNAL) emit_weak_symbol(*symbol);
    }
  }
  output_file->end_line();
  // The epilogue is written even when there is no assembler data, so it pairs with the prologue
  // above.
  write_file_epilogue();
}
