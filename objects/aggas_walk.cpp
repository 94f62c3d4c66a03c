// The walk of the GNU-syntax writer over the items of one assembler list.

#include <string>

#include "base/cutils.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "objects/aggas.h"
#include "wasm/aasmcpu.h"
#include "wasm/wasmtypes.h"

namespace {

// The directive of each constant kind from aitconst_128bit to
// aitconst_64bit_unaligned.
constexpr std::string_view constant_directives[] = {
    "\t.fixme128\t", "\t.quad\t",  "\t.long\t",  "\t.short\t", "\t.byte\t",  "\t.sleb128\t",
    "\t.uleb128\t",  "\t.rva\t",   "\t.secrel32\t", "\t.quad\t", "\t.long\t", "\t.short\t",
    "\t.short\t",    "\t.short\t", "\t.long\t",  "\t.quad\t"};
// The table is indexed directly by the constant kind in write_constant, so its entries must stay
// in the order of the enumeration. This check catches a kind added or removed up to
// aitconst_64bit_unaligned, but not two entries that are swapped.
static_assert(std::size(constant_directives) == aitconst_64bit_unaligned + 1);

// Indexed by pair_kind, so the order must match that enumeration. Two kinds share .set; the global
// one differs by the .globl line the walk adds after it.
constexpr std::string_view symbol_pair_keywords[] = {".set", ".set", ".thumb_set", ".localentry"};

// The kinds whose source position the walk takes over.
bool carries_line_info(taitype kind) {
  // The walk casts items of these kinds to tailineinfo without a further check, so a kind may be
  // added here only if its class derives from tailineinfo.
  return kind == ait_string || kind == ait_instruction || kind == ait_datablock ||
         kind == ait_symbol_end || kind == ait_force_line;
}

// Decides where write_constant may join several constants on one line; in other sections each
// constant gets a line of its own.
bool is_data_section(TAsmSectiontype type) {
  return type == sec_data || type == sec_rodata || type == sec_rodata_norel;
}

// The separator goes between names and not after the last one, so an empty list gives an empty
// text.
std::string value_type_list(const TWasmResultType& types, std::string_view separator) {
  std::string text;
  for (size_t i = 0; i < types.size(); ++i) {
    if (i > 0) text += separator;
    text += asm_value_type_names[types[i]];
  }
  return text;
}

// The class name a structured-instruction error line shows.
std::string structured_class_name(const tai& item) {
  // The cast is unchecked: the caller must pass an item of kind ait_wasm_structured_instruction. A
  // structure kind without a case gets the name of the common base class.
  switch (static_cast<const taicpu_wasm_structured_instruction&>(item).structure_kind) {
    case aitws_if:
      return "tai_wasmstruc_if";
    case aitws_block:
      return "tai_wasmstruc_block";
    case aitws_loop:
      return "tai_wasmstruc_loop";
    case aitws_legacy_try_delegate:
      return "tai_wasmstruc_legacy_try_delegate";
    case aitws_legacy_try_catch:
      return "tai_wasmstruc_legacy_try_catch";
    case aitws_try_table:
      return "tai_wasmstruc_try_table";
  }
  return "taicpu_wasm_structured_instruction";
}

}  // namespace

// Lives for one call of write_asm_list_items. The inner lists of a structured instruction are
// written by a nested call and so start with fresh values, while writer_state belongs to the
// writer and carries over between lists.
struct TGNUAssembler::twalkstate {
  bool write_line_info = false;
  // The alignment of the last alignment item, or 2 before the first one; write_cut_point gives it
  // to the section it reopens in a new file.
  int32_t last_alignment = 2;
  // Counts nested mark_NoLineInfoStart markers; source line comments are written only while it is
  // 0.
  int32_t no_line_info_depth = 0;
};

// Walks the list once from first to last and hands each item to write_item, which may move the
// item pointer forward over items it has already dealt with. The method is re-entered for the
// inner lists of structured instructions.
void TGNUAssembler::write_asm_list_items(TAsmList* list) {
  if (list == nullptr) return;
  twalkstate state;
  // Source comments are wanted for any list when assembler source is requested, but with line
  // information alone just for the procedure list of the current module.
  state.write_line_info =
      active_settings.global_switch_set.contains(cs_asm_source) ||
      (active_settings.module_switch_set.contains(cs_lineinfo) && current_asm_data != nullptr &&
       list == current_asm_data->lists[al_procedures].get());
  for (tai* item = static_cast<tai*>(list->first); item != nullptr;
       item = static_cast<tai*>(item->next)) {
    if (carries_line_info(item->kind)) {
      // The position is taken over even where no source comment is written, so
      // current_source_position follows the walk inside no-line-info ranges too.
      current_source_position = static_cast<tailineinfo*>(item)->source_position;
      if (state.write_line_info && state.no_line_info_depth == 0)
        write_source_line_comment(*this, *item);
    }
    // The item is passed by reference: after a run of joined constants or a cut point it stands on
    // the last item consumed, and the loop step then goes on behind it.
    write_item(item, state);
  }
}

// Chooses the text by item kind. The reference parameter matters for write_constant and
// write_cut_point, which advance it; the other cases leave the item where it is.
void TGNUAssembler::write_item(tai*& item, twalkstate& state) {
  switch (item->kind) {
    case ait_align:
      write_alignment(*static_cast<tai_align_abstract*>(item), state);
      break;
    case ait_section: {
      reset_source_line_marks(*this);
      const tai_section& section = *static_cast<tai_section*>(item);
      // A section item of type sec_none writes no directive.
      if (section.section_type != sec_none)
        emit_section_directive(section.section_type, section.name, section.section_order,
                               section.alignment, section.flags, section.contents);
      break;
    }
    case ait_comment:
    case ait_regalloc:
    case ait_tempalloc:
    case ait_varloc:
      write_register_and_varloc_comment(*this, item);
      break;
    case ait_string:
      write_string(*static_cast<tai_string*>(item));
      break;
    case ait_instruction:
      // The instruction writer is supplied by a derived writer; without one an instruction item
      // ends in the same kind of error as a call of an abstract method.
      if (instr_writer == nullptr)
        abstract_method_error("TCPUInstrWriter.emit_instruction_line");
      instr_writer->emit_instruction_line(*static_cast<taicpu*>(item));
      break;
    case ait_datablock:
      write_data_block(*static_cast<tai_datablock*>(item));
      break;
    case ait_symbol:
      write_symbol(*static_cast<tai_symbol*>(item));
      break;
    case ait_symbol_end:
      write_symbol_end(*static_cast<tai_symbol_end*>(item));
      break;
    case ait_directive: {
      const tai_directive& directive = *static_cast<tai_directive*>(item);
      // The keyword ends in a space and leaves the line open, so the optional name lands on the
      // same line.
      emit_directive_keyword(directive.directive);
      if (!directive.name.empty()) output_file->write_text(directive.name);
      output_file->end_line();
      break;
    }
    case ait_label: {
      const TAsmLabel& label = *static_cast<tai_label*>(item)->label;
      // A label nobody refers to is left out of the text altogether, together with its binding
      // lines.
      if (!label.is_referenced()) break;
      const std::string name = symbol_text(label);
      // A symbol defined in a debug section is written under a local label name by symbol_text, so
      // it must not be declared global as well.
      if ((label.bind == AB_GLOBAL || label.bind == AB_PRIVATE_EXTERN) &&
          !is_debug_section_symbol(label)) {
        if (label.bind == AB_PRIVATE_EXTERN) {
          output_file->write_text("\t.private_extern " + name);
          output_file->end_line();
        }
        output_file->write_text(".globl\t" + name);
        output_file->end_line();
      }
      output_file->write_text(name + ":");
      output_file->end_line();
      break;
    }
    case ait_const:
      write_constant(item);
      break;
    case ait_realconst:
      write_real_constant_with_comment(*this, *static_cast<tai_realconst*>(item), "\t.byte\t",
                                       state.write_line_info);
      break;
    case ait_stab: {
      const tai_stab& stab = *static_cast<tai_stab*>(item);
      // Indexed by stab_type, so the order must match that enumeration.
      static constexpr std::string_view stab_names[] = {"stabs", "stabn", "stabd", "stabx",
                                                        "bi",    "ei",    "bf",    "ef",
                                                        "bs",    "es",    "line",  "function"};
      if (!stab.text.empty()) {
        output_file->write_text("\t." + std::string(stab_names[stab.stab_type]) + " " +
                                stab.text);
        output_file->end_line();
      }
      break;
    }
    case ait_force_line:
    case ait_function_name:
      break;
    case ait_symbolpair: {
      const tai_symbolpair& pair = *static_cast<tai_symbolpair*>(item);
      const std::string name = symbol_text(pair.symbol_name);
      // For names f and g a .set pair gives ".set f, g", while spk_localentry gives ".localentry
      // f, .-g", the distance from g to the current position.
      output_file->write_text("\t" + std::string(symbol_pair_keywords[pair.pair_kind]) + " " +
                              name + (pair.pair_kind == spk_localentry ? ", .-" : ", ") +
                              symbol_text(pair.value_name));
      output_file->end_line();
      if (pair.pair_kind == spk_set_global) {
        output_file->write_text("\t.globl " + name);
        output_file->end_line();
      }
      if (target_info.flags.contains(tf_needs_symbol_type)) {
        output_file->write_text("\t.type\t" + name + ",@function");
        output_file->end_line();
      }
      break;
    }
    case ait_cutobject:
      write_cut_point(item, state);
      break;
    case ait_marker: {
      const TAsmMarker marker = static_cast<tai_marker*>(item)->marker;
      // A counter instead of a flag, so that an inner range that ends does not switch the comments
      // on again inside an outer one.
      if (marker == mark_NoLineInfoStart)
        ++state.no_line_info_depth;
      else if (marker == mark_NoLineInfoEnd)
        --state.no_line_info_depth;
      break;
    }
    case ait_export_name: {
      const tai_export_name& export_item = *static_cast<tai_export_name*>(item);
      // The internal name is a symbol and goes through symbol_text; the exported name is written
      // exactly as it stands in the item. The import items below treat their module and import
      // names the same way.
      output_file->write_text("\t.export_name\t" + symbol_text(export_item.internal_name) + ", " +
                              export_item.export_name);
      output_file->end_line();
      break;
    }
    case ait_local:
      output_file->write_text("\t.local\t" +
                              value_type_list(static_cast<tai_local*>(item)->locals, ", "));
      output_file->end_line();
      break;
    case ait_globaltype: {
      const tai_globaltype& global = *static_cast<tai_globaltype*>(item);
      const std::string name = symbol_text(global.global_name);
      output_file->write_text("\t.globaltype\t" + name + ", " +
                              std::string(asm_value_type_names[global.value_type]) +
                              (global.immutable ? ", immutable" : ""));
      output_file->end_line();
      // The type line is written for external globals too. The label that defines the global
      // follows only when it is not external, as a label here would turn an import into a
      // definition.
      if (global.is_global) {
        output_file->write_text("\t.globl " + name);
        output_file->end_line();
      }
      if (!global.is_external) {
        output_file->write_text(name + ":");
        output_file->end_line();
      }
      break;
    }
    case ait_functype:
      emit_function_type(*static_cast<tai_functype*>(item));
      break;
    case ait_tagtype: {
      const tai_tagtype& tag = *static_cast<tai_tagtype*>(item);
      std::string text = "\t.tagtype\t" + symbol_text(tag.tag_name);
      // The first parameter follows the tag name after a space, the later ones after a comma. A
      // tag without parameters ends with its name.
      for (size_t i = 0; i < tag.params.size(); ++i)
        text += (i == 0 ? " " : ",") + std::string(asm_value_type_names[tag.params[i]]);
      output_file->write_text(text);
      output_file->end_line();
      break;
    }
    case ait_import_module: {
      const tai_import_module& import = *static_cast<tai_import_module*>(item);
      output_file->write_text("\t.import_module\t" + symbol_text(import.symbol_name) + ", " +
                              import.module_name);
      output_file->end_line();
      break;
    }
    case ait_import_name: {
      const tai_import_name& import = *static_cast<tai_import_name*>(item);
      output_file->write_text("\t.import_name\t" + symbol_text(import.symbol_name) + ", " +
                              import.import_name);
      output_file->end_line();
      break;
    }
    case ait_wasm_structured_instruction:
      write_structured_instruction(*item);
      break;
    case ait_seh_directive:
    case ait_cfi:
    case ait_eabi_attribute:
    case ait_attribute:
      // Unwind, call-frame and attribute directives of other targets.
      break;
    default:
      // The comment writer gets the last chance at an item; if it reports that it did not handle
      // the kind, the walk stops with an internal error instead of silently dropping the item.
      if (!write_register_and_varloc_comment(*this, item))
        report_internal_error(ie_gas_unknown_item);
      break;
  }
}

// Picks between two forms: a pair of .p2align lines when the padding has a limit of its own and
// the alignment is a power of two, otherwise a single .balign, which takes the alignment in bytes.
void TGNUAssembler::write_alignment(const tai_align_abstract& item, twalkstate& state) {
  const int32_t alignment = item.alignment;
  // Recorded before the early return, so an alignment of 1 also replaces the value that a later
  // cut point uses.
  state.last_alignment = alignment;
  if (alignment <= 1) return;
  int32_t exponent = 0;
  // Alignment 16 with max_bytes 10 gives ".p2align 4,,10" and then ".p2align 3". If more than 10
  // bytes would be needed, the assembler skips the first line, and the second still aligns to 8.
  // The alignment is at least 2 here, so exponent - 1 cannot become negative.
  if (item.max_bytes != item.alignment && test_power_of_two(alignment, exponent)) {
    if (item.use_fill_byte) {
      output_file->write_text("\t.p2align " + std::to_string(exponent) + "," +
                              std::to_string(item.fill_byte) + "," +
                              std::to_string(item.max_bytes));
      output_file->end_line();
      output_file->write_text("\t.p2align " + std::to_string(exponent - 1) + "," +
                              std::to_string(item.fill_byte));
    } else {
      output_file->write_text("\t.p2align " + std::to_string(exponent) + ",," +
                              std::to_string(item.max_bytes));
      output_file->end_line();
      output_file->write_text("\t.p2align " + std::to_string(exponent - 1));
    }
  } else {
    std::string text = "\t.balign " + std::to_string(alignment);
    if (item.use_fill_byte) text += "," + std::to_string(item.fill_byte);
    output_file->write_text(text);
  }
  output_file->end_line();
}

// Splits the bytes over as many .ascii lines as needed. That directive adds no terminating zero,
// so the pieces join without a gap and a zero byte appears only where the item holds one.
void TGNUAssembler::write_string(const tai_string& item) {
  const size_t count = item.bytes.size();
  if (count == 0) return;
  int32_t column = 0;
  std::string line;
  for (size_t i = 0; i < count; ++i) {
    if (column == 0) {
      line = "\t.ascii\t\"";
      // The count starts at 20 to allow for the directive, and a line closes once it passes 70.
      // That gives 51 plain characters or 13 octal escapes a line.
      column = 20;
    }
    const uint8_t byte = item.bytes[i];
    std::string text;
    // Three octal digits are written every time, so a digit that follows in the text cannot be
    // read as part of the escape. A quote, byte 34, becomes \042 and byte 200 becomes \310.
    if (byte < 32 || byte == '"' || byte >= 128) {
      text = {'\\', static_cast<char>('0' + byte / 64), static_cast<char>('0' + byte % 64 / 8),
              static_cast<char>('0' + byte % 8)};
    } else if (byte == '\\') {
      text = "\\\\";
    } else {
      text = std::string(1, static_cast<char>(byte));
    }
    line += text;
    column += static_cast<int32_t>(text.size());
    // Tested after a whole character has been added, so an escape is never split between two
    // lines. The last byte closes the line whatever its length.
    if (column > 70 || i + 1 == count) {
      line += '"';
      output_file->write_text(line);
      output_file->end_line();
      column = 0;
    }
  }
}

// Writes the binding, type and size lines before the label, then reserves the space with zero
// bytes. A block of size 0 still defines its label but gets no .size line.
void TGNUAssembler::write_data_block(const tai_datablock& item) {
  const std::string name = symbol_text(item.symbol->name());
  if (item.is_global) {
    if (item.symbol->bind == AB_PRIVATE_EXTERN) write_hidden_symbol(*item.symbol);
    output_file->write_text("\t.globl " + name);
    output_file->end_line();
  }
  if (target_info.flags.contains(tf_needs_symbol_type)) {
    output_file->write_text("\t.type " + name + ",@object");
    output_file->end_line();
  }
  if (target_info.flags.contains(tf_needs_symbol_size) && item.size > 0) {
    output_file->write_text("\t.size " + name + "," + std::to_string(item.size));
    output_file->end_line();
  }
  output_file->write_text(name + ":");
  output_file->end_line();
  output_file->write_text("\t.zero " + std::to_string(item.size));
  output_file->end_line();
}

// Writes the binding lines, then the type line, then the definition itself. Symbols of debug
// sections skip the binding lines, because symbol_text has given them a local name.
void TGNUAssembler::write_symbol(const tai_symbol& item) {
  const TAsmSymbol& symbol = *item.symbol;
  const std::string name = symbol_text(symbol);
  if (item.is_global && !is_debug_section_symbol(symbol)) {
    output_file->write_text(".globl\t" + name);
    output_file->end_line();
    if (symbol.bind == AB_PRIVATE_EXTERN) write_hidden_symbol(symbol);
  } else if (symbol.bind == AB_WEAK && !is_debug_section_symbol(symbol)) {
    // A weak definition: without the line the assembler makes the symbol
    // local, and every module would get a copy of its own.
    emit_weak_symbol(symbol);
  }
  // Exception tags are neither functions nor objects, so they get no type line.
  if (symbol.typ != AT_WASM_EXCEPTION_TAG && target_info.flags.contains(tf_needs_symbol_type)) {
    // The symbol's own type decides first. If it does not say data, a data block, constant or real
    // constant as the next item still makes the symbol an object.
    bool is_data = symbol.typ == AT_DATA || symbol.typ == AT_METADATA;
    if (const tai* next = static_cast<const tai*>(item.next))
      is_data = is_data || next->kind == ait_datablock || next->kind == ait_const ||
                next->kind == ait_realconst;
    output_file->write_text("\t.type\t" + name + (is_data ? ",@object" : ",@function"));
    output_file->end_line();
  }
  // A symbol with a value is an assignment and not a position in the section. The value is printed
  // as unsigned 32-bit, so -1 appears as 4294967295.
  if (item.has_value)
    output_file->write_text(name + "=" + std::to_string(static_cast<uint32_t>(item.value)));
  else
    output_file->write_text(name + ":");
  output_file->end_line();
}

// Puts a fresh local label at the current position and gives the size as the distance from the
// symbol to it. The item must therefore come directly after the symbol's last byte.
void TGNUAssembler::write_symbol_end(const tai_symbol_end& item) {
  const TAsmSymbol& symbol = *item.symbol;
  if (!target_info.flags.contains(tf_needs_symbol_size) || !symbol.is_referenced()) return;
  // WebAssembly functions have no size.
  if (symbol.typ == AT_FUNCTION) return;
  // The counter advances only for symbols that get a size line, and each label takes a new number,
  // since a repeated label would be defined twice in the file.
  const std::string label =
      description->label_prefix + "e" + std::to_string(symbol_end_label_count++);
  const std::string name = symbol_text(symbol);
  output_file->write_text(label + ":");
  output_file->end_line();
  output_file->write_text("\t.size\t" + name + ", " + label + " - " + name);
  output_file->end_line();
}

// Writes one constant, or a run of plain constants of the same kind joined by commas. On return
// the item stands on the last constant written, so the walk does not write the run again.
void TGNUAssembler::write_constant(tai*& item) {
  tai_const* constant = static_cast<tai_const*>(item);
  const taiconst_type kind = constant->const_kind;
  switch (kind) {
    case aitconst_128bit:
      // This case and the far-pointer group below have no break: they count on
      // report_internal_error not returning.
      report_internal_error(ie_gas_const_128bit);
    case aitconst_64bit: {
      if (constant->symbol != nullptr) report_internal_error(ie_gas_const_64bit_symbol);
      // The value is written as two 32-bit halves in the byte order of the target. 4294967298 has
      // low half 2 and high half 1, so a little-endian target gets ".long 2,1" and a big-endian
      // one ".long 1,2".
      const int32_t low = static_cast<int32_t>(static_cast<uint64_t>(constant->value));
      const int32_t high = static_cast<int32_t>(static_cast<uint64_t>(constant->value) >> 32);
      if (target_info.endian == endian_big)
        output_file->write_text("\t.long\t" + std::to_string(high) + "," + std::to_string(low));
      else
        output_file->write_text("\t.long\t" + std::to_string(low) + "," + std::to_string(high));
      output_file->end_line();
      return;
    }
    case aitconst_farptr:
    case aitconst_seg:
    case aitconst_dgroup:
    case aitconst_fardataseg:
      report_internal_error(ie_gas_const_far_pointer);
    case aitconst_got:
    case aitconst_gotoff_symbol:
    case aitconst_gottpoff:
    case aitconst_tpoff:
    case aitconst_tlsgd:
    case aitconst_tlsdesc:
    case aitconst_dtpoff:
      // Relocation forms of other processors.
      return;
    default:
      break;
  }
  output_file->write_text(constant_directives[kind]);
  int32_t value_length = 0;
  std::string extra_line;
  for (;;) {
    std::string text;
    // Apart from the unaligned 64-bit kind, a plain value is cut to a signed 32-bit number, so
    // 4294967295 is printed as -1, which has the same 32 bits.
    if (constant->symbol == nullptr) {
      text = kind == aitconst_64bit_unaligned
                 ? std::to_string(constant->value)
                 : std::to_string(static_cast<int32_t>(static_cast<uint64_t>(constant->value)));
    } else {
      // With two symbols the constant is their distance, end minus start: start a, end b and value
      // 4 give "b-a+4". With one symbol it is that symbol's address plus the value.
      if (constant->end_symbol == nullptr) {
        text = symbol_text(*constant->symbol);
      } else if (kind == aitconst_darwin_dwarf_delta64 || kind == aitconst_darwin_dwarf_delta32) {
        // The Darwin delta kinds refer to a numbered label, and a .set line written after the
        // constant gives that label the difference. One pending extra line is enough, because a
        // constant with a symbol ends the loop.
        text = description->label_prefix + "$set$" + std::to_string(darwin_set_label_count++);
        extra_line = "\t.set " + text + "," + symbol_text(*constant->end_symbol) + "-" +
                     symbol_text(*constant->symbol);
      } else {
        text = symbol_text(*constant->end_symbol) + "-" + symbol_text(*constant->symbol);
      }
      // A negative number brings its own minus sign, so only a positive one needs an operator; 0
      // adds nothing.
      if (constant->value > 0)
        text += "+" + std::to_string(constant->value);
      else if (constant->value < 0)
        text += std::to_string(constant->value);
    }
    // The brackets make the division apply to the whole expression, offset included.
    if (kind == aitconst_half16bit)
      text = "(" + text + ")/2";
    else if (kind == aitconst_gs)
      text = "gs(" + text + ")";
    output_file->write_text(text);
    value_length += static_cast<int32_t>(text.size());
    const tai* next = static_cast<const tai*>(constant->next);
    // Joining goes on only in a data section and while both this constant and the next are plain
    // numbers of the same kind. The length is checked after a value is written, so a line may run
    // somewhat past 70; commas are not counted.
    if (constant->symbol != nullptr || !is_data_section(static_cast<TAsmSectiontype>(writer_state)) || value_length > 70 ||
        next == nullptr || next->kind != ait_const ||
        static_cast<const tai_const*>(next)->const_kind != kind ||
        static_cast<const tai_const*>(next)->symbol != nullptr)
      break;
    // Item and constant point to the same element at this point and must move together, as the
    // caller continues from the item.
    constant = static_cast<tai_const*>(item->next);
    item = constant;
    output_file->write_text(",");
  }
  // The .set line has to wait until now, since the line of the constant itself is still open
  // during the loop.
  if (!extra_line.empty()) {
    output_file->end_line();
    output_file->write_text(extra_line);
  }
  output_file->end_line();
}

// Ends the current assembler file and starts the next one when the module is split into
// smart-linking files. Without smart files the cut item writes nothing, and the items after it are
// walked as usual.
void TGNUAssembler::write_cut_point(tai*& item, twalkstate& state) {
  if (!smart) return;
  if (!output_file->drop_if_empty()) {
    // The order matters: the file must be closed before the assembler runs on it, and the next one
    // is opened only after that step.
    output_file->close_asm_output();
    run_assembler_step();
    output_file->open_asm_output(static_cast<tai_cutobject*>(item)->place);
  }
  // Swallows the cut points, sections and comments that follow directly, so they open no further
  // files. Of several sections only the type of the last is kept in writer_state.
  while (item->next != nullptr) {
    tai* next = static_cast<tai*>(item->next);
    if (next->kind != ait_cutobject && next->kind != ait_section && next->kind != ait_comment)
      break;
    if (next->kind == ait_section) writer_state = static_cast<tai_section*>(next)->section_type;
    item = next;
  }
  // A new file starts without a section, so the one in force is opened again with an empty name,
  // default order and the last alignment seen. The sections skipped above are covered by this
  // single directive.
  if (writer_state != sec_none)
    emit_section_directive(static_cast<TAsmSectiontype>(writer_state), "", secorder_default, state.last_alignment, {},
                           SPB_None);
  // Comes after the section directive, so that the directive alone is not meant to count as
  // content when the next cut point asks drop_if_empty.
  output_file->mark_empty();
}

// Shows a structured instruction and its inner lists as readable text, but each frame line starts
// with .err, which makes the assembler fail. A list meant for assembling must have these items
// turned into plain instructions before it reaches the writer.
void TGNUAssembler::write_structured_instruction(tai& item) {
  auto line = [this](const std::string& text) {
    output_file->write_text(text);
    output_file->end_line();
  };
  if (auto* block = dynamic_cast<tai_wasmstruc_block*>(&item)) {
    line(".err block {");
    write_asm_list_items(block->inner_list.get());
    line(".err } end block");
  } else if (auto* loop = dynamic_cast<tai_wasmstruc_loop*>(&item)) {
    line(".err loop {");
    write_asm_list_items(loop->inner_list.get());
    line(".err } end loop");
  } else if (auto* if_item = dynamic_cast<tai_wasmstruc_if*>(&item)) {
    line(".err if {");
    write_asm_list_items(if_item->then_list.get());
    line(".err } else {");
    // A missing else list is allowed, as the walk returns at once for nil; the else line is
    // written all the same.
    write_asm_list_items(if_item->else_list.get());
    line(".err } endif");
  } else if (auto* legacy_try = dynamic_cast<tai_wasmstruc_legacy_try*>(&item)) {
    line(".err try {");
    write_asm_list_items(legacy_try->try_list.get());
    // The common try class is matched first to write the shared part; the item is then tested
    // again for the form of its ending.
    if (auto* try_catch = dynamic_cast<tai_wasmstruc_legacy_try_catch*>(&item)) {
      for (const tai_wasmstruc_legacy_catch_clause& clause : try_catch->catch_clauses) {
        line(".err catch");
        write_asm_list_items(clause.catch_list.get());
      }
      // A nil list means there is no catch_all clause, while an empty list still gets its line.
      if (try_catch->catch_all_list != nullptr) {
        line(".err catch_all");
        write_asm_list_items(try_catch->catch_all_list.get());
      }
      line(".err } end try");
    } else if (dynamic_cast<tai_wasmstruc_legacy_try_delegate*>(&item) != nullptr) {
      line(".err } delegate");
    } else {
      line(".err unknown try structured instruction: " + structured_class_name(item));
    }
  } else {
    // A structured kind without a branch above is named in the error line, and its inner lists are
    // not written.
    line(".err structured instruction: " + structured_class_name(item));
  }
}
