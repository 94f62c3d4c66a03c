/*
 * Writes the module's assembler lists as text for the Binaryen assembler. write_asm_file goes
 * through the list types in order and passes each non-empty list to write_asm_list_items, which
 * chooses the text by item kind. Instructions go on to the instruction writer, which builds one
 * line from the opcode name and the operand texts. Everything ends in output_file, so that file
 * must be open before writing starts. The no-line-info depth lives in the assembler, not in the
 * list loop, so a region left open at the end of one list still holds in the next.
 */
#include "objects/agbinaryen.h"

#include <cstdio>

#include "base/cstreams.h"
#include "base/cutils.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "modules/script.h"
#include "objects/agwasa.h"
#include "wasm/aasmcpu.h"
#include "wasm/cpubase.h"

namespace {

// The list type is the index, so the rows must keep the order of TAsmListType. The assertion below
// catches a missing or extra row, but not two swapped ones.
constexpr std::string_view list_names[] = {
    "al_begin",         "al_stabs",         "al_pure_assembler", "al_procedures",
    "al_globals",       "al_const",         "al_typedconsts",    "al_rotypedconsts",
    "al_threadvars",    "al_imports",       "al_exports",        "al_resources",
    "al_rtti",          "al_indirectglobals", "al_dwarf_frame",  "al_dwarf_info",
    "al_dwarf_abbrev",  "al_dwarf_line",    "al_dwarf_aranges",  "al_dwarf_ranges",
    "al_dwarf_loc",     "al_dwarf_loclists", "al_picdata",       "al_indirectpicdata",
    "al_resourcestrings", "al_objc_data",   "al_objc_pools",     "al_end"};
static_assert(std::size(list_names) == asm_list_type_count);

}  // namespace

std::string_view binaryen_list_name(TAsmListType type) { return list_names[type]; }

// A symbol wins over the base register, which is not looked at when a symbol is set. With no
// symbol, a displacement of 8 from the local stack pointer gives "8"; the register itself is not
// written.
std::string binaryen_reference_text(const treference& reference) {
  if (reference.target_symbol != nullptr) {
    // The symbol's name is all that is written, so an offset would be lost silently if it were let
    // through.
    if (reference.displacement != 0) report_internal_error(ie_binaryen_symbol_offset);
    return reference.target_symbol->name();
  }
  if (reference.base_register != NR_LOCAL_STACK_POINTER_REG)
    report_internal_error(ie_binaryen_reference_base);
  return std::to_string(reference.displacement);
}

std::string binaryen_operand_text(const toper& operand) {
  switch (operand.op_kind) {
    case top_reg:
      // A register in the text is accepted only when register allocation is switched off;
      // otherwise it stops the compile.
      if (!global_switch(cs_no_regalloc)) report_internal_error(ie_binaryen_register_operand);
      return wasm_register_name(operand.op_reg);
    case top_ref: return binaryen_reference_text(*operand.op_ref);
    case top_const: return std::to_string(operand.op_const);
    default: report_internal_error(ie_binaryen_operand_kind);
  }
}

void TBinaryenInstrWriter::emit_instruction_line(const taicpu& instruction) {
  std::string text = "\t" + std::string(legacy_opcode_text_names[instruction.opcode]);
  bool first = true;
  for (int32_t i = 0; i < instruction.operand_count; ++i) {
    const toper* operand = instruction.operands[i];
    // An empty operand slot writes no separator and leaves first set, so the tab still goes before
    // the first operand really written: the slots null, 4, 8 give a tab, "4", a blank and "8".
    if (operand == nullptr) continue;
    text += first ? "\t" : " ";
    text += binaryen_operand_text(*operand);
    first = false;
  }
  owner->output_file->write_line_text(text);
}

void TBinaryenAssemblerOutputFile::discard_text_file() {
  TExternalAssemblerOutputFile::discard_text_file();
  // The inherited call answers this switch for the text file only, so it is tested again here to
  // keep the extra files as well.
  if (global_switch(cs_asm_leave)) return;
  // The cast is unchecked: this file class may only be given to a TBinaryenAssembler as its owner.
  auto* assembler = static_cast<TBinaryenAssembler*>(owner);
  while (assembler->extra_files.first != nullptr) {
    const std::string name = assembler->extra_files.take_first_string();
    // In script mode the assembler has not run yet, so the files must outlive this call and their
    // deletion is queued behind it.
    if (global_switch(cs_asm_extern)) {
      if (current_asm_script != nullptr) current_asm_script->queue_delete_command(name);
    } else {
      remove_output_file(name);
    }
  }
}

// ---------------------------------------------------------------------------

TBinaryenAssembler::TBinaryenAssembler(ctor_assembler_create tag, const tasminfo* info,
                                       bool smart_files)
    : TExternalAssembler(tag, info, smart_files) {
  // In this body the object already is a TBinaryenAssembler, so the call reaches the override
  // below. Without it the file made by the base constructor would stay, and discarding it would
  // leave the extra files behind.
  renew_output_file();
  instruction_writer = new TBinaryenInstrWriter(this);
}

TBinaryenAssembler::TBinaryenAssembler(ctor_for_output_file tag, const tasminfo* info,
                                       TExternalAssemblerOutputFile* file, bool owns_file,
                                       bool smart_files)
    : TExternalAssembler(tag, info, file, owns_file, smart_files) {
  // The caller's file is kept as it is; extra files are removed only if it is a
  // TBinaryenAssemblerOutputFile.
  instruction_writer = new TBinaryenInstrWriter(this);
}

// The writer is held by a plain pointer and owned here, so whoever replaces it must delete the old
// one and supply one made with new.
TBinaryenAssembler::~TBinaryenAssembler() { delete instruction_writer; }

TExternalAssemblerOutputFile* TBinaryenAssembler::new_text_output_file() {
  return new TBinaryenAssemblerOutputFile(ctor_asm_output_file_create{}, this);
}

void TBinaryenAssembler::write_asm_file() {
  TExternalAssemblerOutputFile& out = *output_file;
  out.mark_empty();
  const std::string comment = description->comment;
  if (current_asm_data != nullptr) {
    for (int32_t t = al_start; t <= al_end; ++t) {
      const auto type = static_cast<TAsmListType>(t);
      TAsmList& list = current_asm_data->list(type);
      if (list.first == nullptr) continue;
      out.write_line_text(comment + "Begin asmlist " + std::string(binaryen_list_name(type)));
      write_asm_list_items(&list);
      out.write_line_text(comment + "End asmlist " + std::string(binaryen_list_name(type)));
    }
  }
  out.end_line();
  // Source-line comments appear once per file, so the marks are cleared for the next text file.
  reset_source_line_marks(*this);
}

void TBinaryenAssembler::write_asm_list_items(TAsmList* list) {
  if (list == nullptr) return;
  TExternalAssemblerOutputFile& out = *output_file;
  const std::string comment = description->comment;
  for (auto* item = static_cast<tai*>(list->first); item != nullptr;
       item = static_cast<tai*>(item->next)) {
    // Done before the switch, so that a source-line comment stands above the text of its item, and
    // a marker changes the depth only for the items after it.
    note_item_source_position(*this, *item, no_line_info_depth_);
    switch (item->kind) {
      case ait_comment:
        out.write_line_text(comment + static_cast<tai_comment*>(item)->text);
        break;
      case ait_string:
        for (const std::string& piece : wasa_string_pieces(static_cast<tai_string*>(item)->bytes))
          out.write_line_text(piece);
        break;
      case ait_instruction:
        instruction_writer->emit_instruction_line(*static_cast<taicpu*>(item));
        break;
      case ait_symbol: {
        const TAsmSymbol* symbol = static_cast<tai_symbol*>(item)->symbol;
        // Function symbols write nothing here.
        if (symbol->typ != AT_FUNCTION) out.write_line_text("data symbol: " + symbol->name());
        break;
      }
      case ait_directive: {
        const auto* directive = static_cast<tai_directive*>(item);
        // The comment sign goes first on the same line, which turns the whole cpu directive into a
        // comment.
        if (directive->directive == asd_cpu) out.write_text(comment);
        out.write_line_text("." + std::string(wasa_directive_name(directive->directive)) + " " +
                            directive->name);
        break;
      }
      case ait_label: {
        const TAsmLabel* label = static_cast<tai_label*>(item)->label;
        // A label nobody refers to is left out of the text.
        if (label != nullptr && label->is_referenced()) out.write_line_text(label->name() + ":");
        break;
      }
      case ait_const: out.write_line_short("constant"); break;
      case ait_realconst: report_internal_error(ie_binaryen_real_constant);
      case ait_regalloc:
        // The call moves item to the last register item it consumed, so the loop's step continues
        // behind the whole run. With the switch off, the items are passed over one by one.
        if (global_switch(cs_asm_regalloc)) write_register_and_varloc_comment(*this, item);
        break;
      case ait_tempalloc:
        if (global_switch(cs_asm_tempalloc))
          write_temp_comment(*this, *static_cast<tai_tempalloc*>(item));
        break;
      case ait_marker: track_no_line_info_marker(*item, no_line_info_depth_); break;
      // These kinds are dropped without a trace, unlike the unknown kinds below, which stop the
      // compile.
      case ait_align:
      case ait_section:
      case ait_datablock:
      case ait_symbol_end:
      case ait_force_line:
      case ait_function_name:
      case ait_cutobject:
        break;
      default: report_internal_error(ie_binaryen_unsupported_item);
    }
  }
}

namespace {
const TClassOf<TBinaryenAssembler, TAssemblerClass> binaryen_assembler_class_object;
}  // namespace

const TAssemblerClass& binaryen_assembler_class = binaryen_assembler_class_object;
