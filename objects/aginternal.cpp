/*
 * Drives the item lists of one module through sizing and writing until object files come out.
 * collect_lists picks the lists, and write_single_object or write_smartlink_objects then calls
 * walk once per pass; walk feeds one list after another to pass_items, whose switch sends each
 * item to its handler. The passes share object_data, current_list_index and current_list, which
 * have to be rewound before each walk. They also leave results in the items themselves, such as
 * fill sizes, section pointers and constant values, so estimate, layout and write must run in that
 * order over the same items. Errors counted during a pass end the work before the next step.
 */
#include "objects/aginternal.h"

#include <cstring>
#include <string>

#include "base/cutils.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "objects/ogwasm.h"
#include "wasm/aasmcpu.h"

// Read by collect_lists at the start of produce_object_file, so it has to be set before that call
// to keep the al_exports list out.
bool exports_through_definition_file = false;

namespace {

// The section a smart-linking unit starts in: the last section item
// skipped between two units.
struct tremembered_section {
  // While this is false the other fields are ignored, and begin_pass makes no section before the
  // walk starts.
  bool present = false;
  TAsmSectiontype type = sec_none;
  std::string name;
  TAsmSectionOrder order = secorder_default;
};

bool is_leb128_kind(taiconst_type kind) {
  // These two kinds have no fixed width: their byte count comes from the value, which is why they
  // need a size computed in the layout pass and cannot be left to a relocation.
  return kind == aitconst_sleb128bit || kind == aitconst_uleb128bit;
}

// Whether the symbol is placed in a section of the object data.
bool placed(const TAsmSymbol* symbol) {
  // Used by the estimate pass, where a symbol defined further on may have no object symbol or
  // section yet. The checks run from the outside in, so each pointer is tested before it is
  // followed.
  return symbol != nullptr && symbol->object_symbol != nullptr &&
         symbol->object_symbol->objsection != nullptr;
}

// A local code label that nothing refers to needs no object symbol: no
// relocation can name it, and the symbol table lists no code labels.  Most
// labels of a routine's control flow are such, so the object data is
// spared one symbol per label.
TAsmLabel* label_needing_symbol(const tai* item) {
  // Null comes back both for an item without a label and for an unreferenced local one, and
  // pass_items hands that null on to the object data. Labels of another type or binding are
  // returned even when nothing refers to them.
  TAsmLabel* label = static_cast<const tai_label*>(item)->label;
  if (label != nullptr && label->typ == AT_LABEL && label->bind == AB_LOCAL &&
      !label->is_referenced())
    return nullptr;
  return label;
}

// Signed, so that a difference of two addresses may be negative: an end symbol at 16 and a start
// symbol at 40 give -24 and not a huge unsigned number.
int64_t address_of(const TObjSymbol* symbol) { return static_cast<int64_t>(symbol->address()); }

// The low bytes of a value, little-endian as on the target.
void write_value_bytes(TObjData& data, uint64_t value, int32_t size) {
  // The buffer limits size to 8, and a shift of 64 or more would be undefined as well, so callers
  // must keep to that range. With value 0x1234 and size 2 the bytes are 34 12.
  uint8_t bytes[8];
  for (int32_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  data.emit_bytes(bytes, static_cast<uint32_t>(size));
}

}  // namespace

// ---------------------------------------------------------------------------
// TInternalAssembler

TInternalAssembler::TInternalAssembler(ctor_assembler_create tag, const tasminfo* info,
                                       bool smart_files)
    : TAssembler(tag, info, smart_files) {}

TInternalAssembler::~TInternalAssembler() {
  // The object data unbinds the assembler symbols it bound before the
  // output that may still refer to it goes.
  object_data.reset();
  object_output.reset();
}

// Fills lists in the order of the list types, which becomes the order of the items in the object.
// The pointers are borrowed from current_asm_data, which must outlive the walks. Without assembler
// data list_count stays 0, and the single-object path then still produces an object, with no items
// in it.
void TInternalAssembler::collect_lists() {
  list_count = 0;
  lists.fill(nullptr);
  if (current_asm_data == nullptr) return;
  for (int32_t type = al_start; type <= al_end; ++type) {
    if (type == al_exports && exports_through_definition_file) continue;
    if (type == al_threadvars && !target_info.flags.contains(tf_section_threadvars)) continue;
    TAsmList* list = current_asm_data->lists[static_cast<size_t>(type)].get();
    // Empty lists are dropped here, so every collected list has a first item. walk relies on this
    // when it moves to the next list.
    if (list == nullptr || list->first == nullptr) continue;
    lists[list_count++] = list;
  }
}

void TInternalAssembler::produce_object_file() {
  collect_lists();
  if (smart)
    write_smartlink_objects();
  else
    write_single_object();
}

// current_list_index and current_list must already name the list that holds start, because the
// step to the next list counts on from there. With no lists the callers set the index to 1 and
// pass a null start: pass_items returns at once, and 1 >= 0 ends the walk. When a cut item is
// returned, the index and list still name the list it sits in, which write_smartlink_objects uses
// to go on from there.
tai* TInternalAssembler::walk(tpasskind pass, tai* start) {
  tai* item = start;
  for (;;) {
    tai* stop = pass_items(pass, item);
    if (stop != nullptr) return stop;
    if (current_list_index >= list_count) return nullptr;
    // The index is 1-based and the array 0-based: leaving list 1 sets the index to 2 and picks
    // lists[1].
    ++current_list_index;
    current_list = lists[current_list_index - 1];
    item = static_cast<tai*>(current_list->first);
  }
}

// The writer is a local object and object_output is built on a raw pointer to it. Every path out
// therefore drops object_output before the function returns and the writer is destroyed.
void TInternalAssembler::write_single_object() {
  // Errors are measured against the count on entry, so those counted earlier do not stop this
  // object; only new ones do.
  const int32_t errors_before = counted_errors();
  auto errors_seen = [&] { return counted_errors() > errors_before; };
  std::unique_ptr<tobjectwriter> writer(object_writer_class.create(ctor_objwriter_create{}));
  // An object of the compiler's own code only is linked as written.
  writer->keep_known = current_asm_data != nullptr && !current_asm_data->has_program_assembler;
  object_output.reset(object_output_class->create(ctor_objoutput_create{}, writer.get()));
  object_data.reset(object_output->make_object_data(object_file_name));
  TObjData& data = *object_data;

  tai* start = list_count > 0 ? static_cast<tai*>(lists[0]->first) : nullptr;
  // A walk leaves the index and list at the last list, so they are set back to the first before
  // every pass.
  auto restart = [&] {
    current_list_index = 1;
    current_list = list_count > 0 ? lists[0] : nullptr;
  };
  auto release = [&] {
    object_data.reset();
    object_output.reset();
  };

  data.CurrPass = 0;
  // A code section is current from the start, so items that come before the first section item
  // have somewhere to go. The later passes select it again after reset_sections for the same
  // reason.
  data.make_section_of_type(sec_code, "", secorder_default);
  data.start_size_pass();
  restart();
  walk(pk_estimate, start);
  data.finish_size_pass();
  // Errors from the estimate pass end the work here, as the layout pass would build on symbols and
  // sections that may be incomplete.
  if (errors_seen()) return release();

  data.CurrPass = 1;
  data.reset_sections();
  data.start_size_pass();
  data.make_section_of_type(sec_code, "", secorder_default);
  restart();
  walk(pk_layout, start);
  data.make_section_of_type(sec_code, "", secorder_default);
  data.finish_size_pass();
  if (errors_seen()) return release();

  data.CurrPass = 2;
  data.reset_sections();
  data.start_write_pass();
  data.make_section_of_type(sec_code, "", secorder_default);
  restart();
  walk(pk_write, start);
  data.make_section_of_type(sec_code, "", secorder_default);
  data.finish_write_pass();

  // The file is opened only after the write pass has finished without new errors, so a failed pass
  // has no file to take back.
  if (!errors_seen()) {
    object_output->open_output_file(object_file_name);
    object_output->write_object_file(object_data.get());
    if (keep_object_data) {
      // The kept object data outlives this call, so its ties to the assembler symbols are undone
      // now. The output goes even in this case, because its writer does not survive the return.
      object_data->reset_bound_asm_symbols();
      object_output.reset();
      return;
    }
  }
  release();
}

// Writes one object per unit, a unit being the items up to a cut. One output and one writer serve
// all units, while each unit gets fresh object data and its own three passes. The loop ends at the
// first new error or when no item is left to start a unit, and the object data and output are
// dropped after it.
void TInternalAssembler::write_smartlink_objects() {
  const int32_t errors_before = counted_errors();
  auto errors_seen = [&] { return counted_errors() > errors_before; };
  // Without a library writer (no assembler of this system has one) the
  // objects are plain files.
  std::unique_ptr<tobjectwriter> writer;
  // Any one of three conditions selects plain object files: the assembler output is to be left,
  // the assembler needs a separate archiver, or no archive writer class is set. The last test also
  // guards the call through that pointer in the other branch.
  if (active_settings.global_switch_set.contains(cs_asm_leave) ||
      description->flags.contains(af_needar) || archive_writer_class == nullptr) {
    writer.reset(object_writer_class.create(ctor_objwriter_create{}));
  } else {
    const std::string library =
        current_module != nullptr ? current_module->static_library_name : std::string();
    writer.reset(
        archive_writer_class->create(ctor_objwriter_create_unsupported_variant{}, library));
  }
  // Comes before the object data is made from object_file_name, as does the same call at the end
  // of the loop for each further unit.
  smartlink_file_name(*this, cut_normal);
  object_output.reset(object_output_class->create(ctor_objoutput_create{}, writer.get()));

  tremembered_section remembered;
  current_list_index = 1;
  current_list = list_count > 0 ? lists[0] : nullptr;
  tai* start = current_list != nullptr ? static_cast<tai*>(current_list->first) : nullptr;

  // Moves past lists that have no items left.
  auto advance_past_exhausted = [&](tai*& item) {
    // If a cut is the last item of list 1 of 3, its next pointer is null and the following unit
    // starts with the first item of list 2. After the last list the item stays null, which tells
    // the caller that nothing is left.
    while (item == nullptr && current_list_index < list_count) {
      ++current_list_index;
      current_list = lists[current_list_index - 1];
      item = static_cast<tai*>(current_list->first);
    }
  };

  for (;;) {
    object_data.reset(object_output->make_object_data(object_file_name));
    TObjData& data = *object_data;
    // A unit may run over several lists, and each walk moves current_list_index along. The place
    // where the unit begins is saved so that begin_pass can rewind to it; otherwise the second
    // pass would go on from the wrong list after reaching the end of the first.
    const uint8_t unit_list_index = current_list_index;
    TAsmList* const unit_list = current_list;
    auto begin_pass = [&](uint8_t pass) {
      data.CurrPass = pass;
      data.reset_sections();
      if (pass < 2)
        data.start_size_pass();
      else
        data.start_write_pass();
      // reset_sections comes first in every pass, so the remembered section has to be made current
      // again each time and not just once per unit.
      if (remembered.present)
        data.make_section_of_type(remembered.type, remembered.name, remembered.order);
      current_list_index = unit_list_index;
      current_list = unit_list;
    };

    begin_pass(0);
    walk(pk_estimate, start);
    data.finish_size_pass();
    if (errors_seen()) break;

    begin_pass(1);
    walk(pk_layout, start);
    data.finish_size_pass();
    if (errors_seen()) break;

    begin_pass(2);
    // Here the file is opened before the write pass, unlike for a single object, so an error
    // during that pass has to abandon the open file before leaving the loop.
    object_output->open_output_file(object_file_name);
    // Only the write pass needs the returned cut: the two size passes stop at the same item, since
    // all three start at the same place and follow the same links.
    tai* cut = walk(pk_write, start);
    data.finish_write_pass();
    if (errors_seen()) {
      writer->abandon_file();
      break;
    }
    object_output->write_object_file(object_data.get());
    // Dropped before the next turn makes new object data. With reset alone at the top of the loop,
    // the new object would be built first and the old one would unbind its symbols only
    // afterwards.
    object_data.reset();
    if (errors_seen()) break;

    // The next unit starts after the cut and the sections, comments, cuts
    // and markers that follow it.
    TCutPlace place = cut_normal;
    if (cut != nullptr) place = static_cast<tai_cutobject*>(cut)->place;
    // Cleared for each unit, so that a section skipped before an earlier unit does not carry over
    // to one that has none in front of it.
    remembered = tremembered_section{};
    // A null cut means the walk reached the end of the last list. The item then stays null, the
    // loop below is not entered and no further unit is started.
    tai* item = cut != nullptr ? static_cast<tai*>(cut->next) : nullptr;
    advance_past_exhausted(item);
    // Skipping these items avoids objects with nothing but a cut or a section in them. The last of
    // each kind wins: after a cut, the run "data section, second cut, comment, symbol" gives a
    // unit that starts at the symbol, in the data section, with the place of the second cut.
    while (item != nullptr && (item->kind == ait_section || item->kind == ait_comment ||
                               item->kind == ait_cutobject || item->kind == ait_marker)) {
      if (item->kind == ait_section) {
        const auto* section = static_cast<tai_section*>(item);
        remembered.present = true;
        remembered.type = section->section_type;
        remembered.name = section->name;
        remembered.order = section->section_order;
      } else if (item->kind == ait_cutobject) {
        place = static_cast<tai_cutobject*>(item)->place;
      }
      item = static_cast<tai*>(item->next);
      advance_past_exhausted(item);
    }
    if (item == nullptr) break;
    smartlink_file_name(*this, place);
    start = item;
  }
  object_data.reset();
  object_output.reset();
}

// ---------------------------------------------------------------------------
// The three passes

void TInternalAssembler::set_cpu_type(const tai_directive& directive) {
  // Reset first, so a name other than WASM32 leaves cpu_none and not the type set by an earlier
  // directive.
  object_data->CpuType = cpu_none;
  if (directive.name == "WASM32") object_data->CpuType = cpu_wasm32;
}

void TInternalAssembler::pass_align(tpasskind pass, tai_align_abstract& align) {
  TObjData& data = *object_data;
  switch (pass) {
    case pk_estimate:
      if (align.alignment > 1) {
        // The final offset is not known yet, so the whole alignment is reserved as an upper bound;
        // the layout pass needs at most one byte less than that. The section's own alignment is
        // raised here too, and the write pass checks that it is large enough.
        align.fill_size = align.alignment;
        data.reserve(align.fill_size);
        if (data.CurrentSection->SecAlign < align.alignment)
          data.CurrentSection->SecAlign = align.alignment;
      } else {
        align.fill_size = 0;
      }
      break;
    case pk_layout:
      if (align.alignment > 1) {
        const uint32_t size = data.CurrentSection->Size;
        // At size 5 with alignment 4 the fill is 8 - 5 = 3. When the fill is over max_bytes, half
        // the alignment is used: at size 20 with alignment 16 and max_bytes 7, the fill of 12 is
        // too large, so aligning to 8 gives 24 - 20 = 4. A max_bytes equal to the alignment sets
        // no limit.
        uint32_t fill = align_up(size, align.alignment) - size;
        if (align.max_bytes != align.alignment && fill > align.max_bytes)
          fill = align_up(size, align.alignment / 2) - size;
        align.fill_size = static_cast<uint8_t>(fill);
        data.reserve(fill);
      } else {
        align.fill_size = 0;
      }
      break;
    case pk_write:
      if (data.CurrentSection->SecAlign < align.alignment)
        report_internal_error(ie_asm_align_above_section);
      // A section without a data buffer has no bytes to pad, so it just grows by the fill that the
      // layout pass stored in the item.
      if (data.CurrentSection->data != nullptr) {
        uint8_t padding[64];
        data.emit_bytes_if_any(align.fill_padding_buffer(padding), align.fill_size);
      } else {
        data.reserve(align.fill_size);
      }
      break;
  }
}

void TInternalAssembler::pass_datablock(tpasskind pass, tai_datablock& block) {
  TObjData& data = *object_data;
  TObjSymbol* symbol = nullptr;
  // A data block reserves room and supplies no bytes, so a section that carries data cannot take
  // one unless it is marked as sparse. The test is made in one pass only, which keeps the message
  // from appearing three times.
  if (pass == pk_layout && data.CurrentSection->Options.contains(oso_Data) &&
      !data.CurrentSection->Options.contains(oso_sparse_data))
    emit_message(msg_asmw_allocating_of_data_is_only_allowed);
  if (pass == pk_write) {
    if ((symbol = data.reference_asm_symbol(block.symbol)) != nullptr)
      object_output->note_global_object_symbol(symbol);
  }
  // Alignment comes before the symbol is defined, so that the symbol lands on the aligned offset
  // and not on the padding in front of it.
  data.align_current_section(
      clamp_alignment(alignment_for_size(block.size), 0, data.CurrentSection->SecAlign));
  if (pass != pk_write) symbol = data.define_asm_symbol(block.symbol);
  data.reserve(static_cast<uint32_t>(block.size));
  if (pass == pk_layout && symbol != nullptr) symbol->size = static_cast<uint32_t>(block.size);
}

void TInternalAssembler::pass_directive(tpasskind pass, tai_directive& directive) {
  TObjData& data = *object_data;
  // Handled ahead of the switch because it applies in every pass, and the estimate and layout
  // cases would report it as a bad directive.
  if (directive.directive == asd_cpu) {
    set_cpu_type(directive);
    return;
  }
  switch (pass) {
    case pk_estimate:
      switch (directive.directive) {
        case asd_indirect_symbol:
        case asd_reference:
          break;
        case asd_lazy_reference:
          if (directive.name.empty()) report_internal_error(ie_asm_lazy_reference_no_name);
          // The symbol is created if it does not exist yet, so the directive may come before or
          // without a definition of that name.
          data.find_or_create_symbol(directive.name)->bind = AB_LAZY;
          break;
        case asd_weak_definition:
          if (directive.name.empty()) report_internal_error(ie_asm_weak_definition_no_name);
          data.find_or_create_symbol(directive.name)->bind = AB_WEAK;
          break;
        default:
          report_internal_error(ie_asm_estimate_bad_directive);
      }
      break;
    case pk_layout:
      switch (directive.directive) {
        case asd_indirect_symbol: {
          if (directive.name.empty()) report_internal_error(ie_asm_indirect_no_name);
          // The directive carries only the name of the target; the symbol that is to point there
          // is taken from the item just before it. This makes the order of the two items binding.
          auto* previous = static_cast<tai*>(directive.previous);
          if (previous == nullptr || previous->kind != ait_symbol)
            report_internal_error(ie_asm_indirect_not_after_symbol);
          TObjSymbol* symbol =
              data.reference_asm_symbol(static_cast<tai_symbol*>(previous)->symbol);
          symbol->size = 0;
          // The binding and type are cleared only for a symbol created here. One already known
          // under that name keeps what its definition gave it.
          TObjSymbol* indirect = data.Symbols->lookup(directive.name);
          if (indirect == nullptr) {
            indirect = data.find_or_create_symbol(directive.name);
            indirect->bind = AB_NONE;
            indirect->typ = AT_NONE;
          }
          symbol->indsym = indirect;
          break;
        }
        case asd_reference:
        case asd_lazy_reference:
        case asd_weak_definition:
        case asd_thumb_func:
        case asd_code:
        case asd_force_thumb:
        case asd_option:
          break;
        default:
          report_internal_error(ie_asm_layout_bad_directive);
      }
      break;
    case pk_write:
      if (directive.directive == asd_weak_reference || directive.directive == asd_weak_definition)
        data.find_or_create_symbol(directive.name)->bind = AB_WEAK_EXTERNAL;
      break;
  }
}

void TInternalAssembler::pass_constant(tpasskind pass, tai_const& constant) {
  TObjData& data = *object_data;
  switch (pass) {
    case pk_estimate:
      // The value is provisional and is set only when both symbols are already placed. A
      // difference that reaches forward is left alone and gets its value in the layout pass.
      if (placed(constant.symbol) && placed(constant.end_symbol)) {
        TObjSymbol* symbol = constant.symbol->object_symbol;
        TObjSymbol* end_symbol = constant.end_symbol->object_symbol;
        if (symbol->objsection == end_symbol->objsection)
          constant.value = address_of(end_symbol) - address_of(symbol) + constant.symbol_offset;
        else if (is_leb128_kind(constant.const_kind) ||
                 symbol->objsection != data.CurrentSection)
          report_internal_error(ie_asm_estimate_difference);
      }
      data.reserve(static_cast<uint32_t>(constant.byte_size()));
      break;
    case pk_layout:
      if (constant.symbol != nullptr && constant.end_symbol != nullptr) {
        TObjSymbol* symbol = data.reference_asm_symbol(constant.symbol);
        TObjSymbol* end_symbol = data.reference_asm_symbol(constant.end_symbol);
        const taiconst_type kind = constant.const_kind;
        if (kind == aitconst_gottpoff || kind == aitconst_tlsgd || kind == aitconst_tlsdesc) {
          if (end_symbol->objsection != data.CurrentSection)
            report_internal_error(ie_asm_layout_tls_section);
          constant.value = address_of(end_symbol) -
                           static_cast<int64_t>(data.CurrentSection->Size) +
                           constant.symbol_offset;
        } else if (symbol->objsection == end_symbol->objsection) {
          constant.value = address_of(end_symbol) - address_of(symbol) + constant.symbol_offset;
        } else if (is_leb128_kind(kind) || symbol->objsection != data.CurrentSection) {
          report_internal_error(ie_asm_layout_difference);
        }
      }
      // Has to follow the difference above, since the number of bytes depends on the value. The
      // size is kept in the item, and the write pass must produce exactly that many bytes.
      if (is_leb128_kind(constant.const_kind)) constant.compute_leb128_size();
      data.reserve(static_cast<uint32_t>(constant.byte_size()));
      break;
    case pk_write:
      write_constant(constant);
      break;
  }
}

tai* TInternalAssembler::pass_items(tpasskind pass, tai* item) {
  TObjData& data = *object_data;
  // Null when the object data is not a WebAssembly one; the WebAssembly items are then passed
  // over.
  auto* wasm_data = dynamic_cast<TWasmObjData*>(&data);
  const bool writing = pass == pk_write;
  for (; item != nullptr; item = static_cast<tai*>(item->next)) {
    switch (item->kind) {
      case ait_align:
        pass_align(pass, *static_cast<tai_align_abstract*>(item));
        break;
      case ait_section: {
        auto* section = static_cast<tai_section*>(item);
        if (pass != pk_estimate) {
          // The section made by the estimate pass is stored in the item and selected again here,
          // so both later passes work on the same section objects and need no lookup by name.
          data.set_current_section(section->object_section);
        } else {
          if (section->section_type == sec_user)
            data.make_section_from_flags(section->section_type, section->flags,
                                         section->contents, section->name,
                                         section->section_order);
          else
            data.make_section_of_type(section->section_type, section->name,
                                      section->section_order);
          section->object_section = data.CurrentSection;
        }
        break;
      }
      case ait_string: {
        const auto& bytes = static_cast<tai_string*>(item)->bytes;
        if (writing)
          data.emit_bytes_if_any(bytes.data(), static_cast<uint32_t>(bytes.size()));
        else
          data.reserve(static_cast<uint32_t>(bytes.size()));
        break;
      }
      case ait_instruction: {
        auto* instruction = static_cast<tai_cpu_abstract*>(item);
        if (writing) {
          instruction->encode(&data);
        } else {
          // Called once per instruction, in the first pass and ahead of the first request for its
          // size.
          if (pass == pk_estimate) instruction->before_size_pass();
          data.reserve(static_cast<uint32_t>(instruction->encoded_size(&data)));
        }
        break;
      }
      case ait_datablock:
        pass_datablock(pass, *static_cast<tai_datablock*>(item));
        break;
      case ait_symbol:
      case ait_label: {
        TAsmSymbol* symbol = item->kind == ait_symbol ? static_cast<tai_symbol*>(item)->symbol
                                                      : label_needing_symbol(item);
        if (!writing)
          data.define_asm_symbol(symbol);
        else if (TObjSymbol* object_symbol = data.reference_asm_symbol(symbol))
          object_output->note_global_object_symbol(object_symbol);
        break;
      }
      case ait_symbol_end:
        if (pass != pk_estimate) {
          TObjSymbol* symbol =
              data.reference_asm_symbol(static_cast<tai_symbol_end*>(item)->symbol);
          // The size runs from the symbol to the current end of the section: a symbol at offset 16
          // whose end item is met at size 40 gets 24. This holds only while the symbol's own
          // section is current. The estimate pass skips it because its offsets are not final.
          if (symbol != nullptr) symbol->size = data.CurrentSection->Size - symbol->offset;
        }
        break;
      case ait_directive:
        pass_directive(pass, *static_cast<tai_directive*>(item));
        break;
      case ait_const:
        pass_constant(pass, *static_cast<tai_const*>(item));
        break;
      case ait_realconst:
        if (writing)
          write_real_constant(*static_cast<tai_realconst*>(item));
        else
          data.reserve(static_cast<tai_realconst*>(item)->stored_size);
        break;
      case ait_symbolpair: {
        auto* pair = static_cast<tai_symbolpair*>(item);
        if (!writing) {
          data.define_alias_symbol(pair->pair_kind, pair->symbol_name, pair->value_name);
        } else if (pair->pair_kind == spk_set) {
          TObjSymbol* alias = data.find_or_create_symbol(pair->symbol_name);
          TObjSymbol* target = data.find_or_create_symbol(pair->value_name);
          // An alias may be listed before its target, so the size passes may have seen the target
          // without a final place. The offsets are fixed by the time of the write pass, and the
          // alias takes over both offset and section.
          alias->offset = target->offset;
          alias->objsection = target->objsection;
        }
        break;
      }
      case ait_cutobject:
        // Ends the unit when smart linking. For a single object the cut has no effect and the walk
        // goes on past it.
        if (smart) return item;
        break;
      case ait_local:
        if (wasm_data == nullptr) break;
        switch (pass) {
          case pk_estimate: wasm_data->note_locals(*static_cast<tai_local*>(item)); break;
          case pk_layout: wasm_data->size_pass_locals(*static_cast<tai_local*>(item)); break;
          case pk_write: wasm_data->write_pass_locals(*static_cast<tai_local*>(item)); break;
        }
        break;
      case ait_functype: {
        if (wasm_data == nullptr) break;
        auto& type = *static_cast<tai_functype*>(item);
        switch (pass) {
          case pk_estimate: wasm_data->note_function_type(type); break;
          case pk_layout: wasm_data->size_pass_function_type(type); break;
          case pk_write: wasm_data->write_pass_function_type(type); break;
        }
        break;
      }
      // The other WebAssembly directives are taken in by the first pass.
      case ait_export_name:
        if (wasm_data != nullptr && pass == pk_estimate)
          wasm_data->note_export_name(*static_cast<tai_export_name*>(item));
        break;
      case ait_globaltype:
        if (wasm_data != nullptr && pass == pk_estimate)
          wasm_data->note_global_type(*static_cast<tai_globaltype*>(item));
        break;
      case ait_tagtype:
        if (wasm_data != nullptr && pass == pk_estimate)
          wasm_data->note_tag_type(*static_cast<tai_tagtype*>(item));
        break;
      case ait_import_module:
        if (wasm_data != nullptr && pass == pk_estimate)
          wasm_data->note_import_module(*static_cast<tai_import_module*>(item));
        break;
      case ait_import_name:
        if (wasm_data != nullptr && pass == pk_estimate)
          wasm_data->note_import_name(*static_cast<tai_import_name*>(item));
        break;
      default:
        // Structured-exception directives do nothing on this target.
        break;
    }
  }
  return nullptr;
}

// Computes symbol differences again from the final addresses, then picks the output by kind. A
// symbol alone becomes an absolute relocation, two symbols in one section become a plain number,
// and an end symbol in another section becomes a relative relocation.
void TInternalAssembler::write_constant(tai_const& constant) {
  TObjData& data = *object_data;
  TObjSection* section = data.CurrentSection;
  const taiconst_type kind = constant.const_kind;
  TObjSymbol* symbol = nullptr;
  TObjSymbol* end_symbol = nullptr;
  bool relative = false;
  if (constant.symbol != nullptr) symbol = data.reference_asm_symbol(constant.symbol);
  if (constant.end_symbol != nullptr) end_symbol = data.reference_asm_symbol(constant.end_symbol);
  if (symbol != nullptr && end_symbol != nullptr) {
    if (kind == aitconst_gottpoff) {
      if (end_symbol->objsection != section) report_internal_error(ie_asm_write_gottpoff_section);
      constant.value = address_of(end_symbol) - static_cast<int64_t>(section->Size) +
                       constant.symbol_offset;
    } else if (kind == aitconst_tlsgd || kind == aitconst_tlsdesc) {
      if (end_symbol->objsection != section) report_internal_error(ie_asm_write_tls_section);
      constant.value = static_cast<int64_t>(section->Size) - address_of(end_symbol) +
                       constant.symbol_offset;
    } else if (symbol->objsection == end_symbol->objsection) {
      constant.value = address_of(end_symbol) - address_of(symbol) + constant.symbol_offset;
    } else if (is_leb128_kind(kind) || symbol->objsection != section) {
      report_internal_error(ie_asm_write_difference);
    } else {
      // The start symbol lies in the section being written and the end symbol elsewhere, so the
      // difference is not known here and is left to a relocation against the end symbol.
      relative = true;
    }
  }
  switch (kind) {
    case aitconst_64bit:
    case aitconst_32bit:
    case aitconst_16bit:
    case aitconst_8bit:
    case aitconst_16bit_unaligned:
    case aitconst_32bit_unaligned:
    case aitconst_64bit_unaligned: {
      const int32_t size = constant.byte_size();
      if (symbol != nullptr && end_symbol == nullptr) {
        data.emit_relocated_value(constant.symbol_offset, static_cast<uint32_t>(size), symbol,
                                  RELOC_ABSOLUTE);
      } else if (relative) {
        // The addend is the distance from the start symbol to the end of this field, plus the
        // constant's offset. A 4-byte field at 100 with the start symbol at 80 and offset 0 gives
        // 100 + 4 - 80 = 24.
        data.emit_relocated_value(static_cast<int64_t>(section->Size) + size -
                                      address_of(symbol) + constant.symbol_offset,
                                  static_cast<uint32_t>(size), end_symbol, RELOC_RELATIVE);
      } else {
        // Keeps write_value_bytes within its 8-byte buffer and to widths that an integer field can
        // have.
        if (size != 1 && size != 2 && size != 4 && size != 8)
          report_internal_error(ie_asm_write_const_size);
        write_value_bytes(data, static_cast<uint64_t>(constant.value), size);
      }
      break;
    }
    case aitconst_sleb128bit:
    case aitconst_uleb128bit: {
      // The size comes from the layout pass, so zero means that the constant never went through
      // it.
      if (constant.leb128_size == 0) report_internal_error(ie_asm_leb128_size_unknown);
      uint8_t bytes[16];
      const int32_t length =
          kind == aitconst_sleb128bit
              ? leb128_write_signed(constant.value, bytes, constant.leb128_size)
              : leb128_write_unsigned(static_cast<uint64_t>(constant.value), bytes,
                                      constant.leb128_size);
      // Any other length would shift everything behind the constant away from the offsets the
      // layout pass fixed. For example, an unsigned 300 takes two bytes, AC 02.
      if (length != constant.leb128_size) report_internal_error(ie_asm_leb128_outgrown);
      data.emit_bytes(bytes, static_cast<uint32_t>(length));
      break;
    }
    case aitconst_rva_symbol:
      data.emit_relocated_value(constant.symbol_offset, 4, symbol, RELOC_RVA);
      break;
    case aitconst_secrel32_symbol:
      data.emit_relocated_value(constant.symbol_offset, 4, symbol, RELOC_SECREL32);
      break;
    case aitconst_darwin_dwarf_delta64:
    case aitconst_darwin_dwarf_delta32:
      write_value_bytes(data, static_cast<uint64_t>(constant.value), constant.byte_size());
      break;
    case aitconst_half16bit:
    case aitconst_gs:
      // Half the value is stored in two bytes: 258 becomes 129, written as 81 00.
      write_value_bytes(data, static_cast<uint64_t>(constant.value / 2), 2);
      break;
    case aitconst_gotoff_symbol:
      data.emit_relocated_value(constant.symbol_offset, 4, symbol, RELOC_GOTOFF);
      break;
    case aitconst_dtpoff:
      data.emit_relocated_value(constant.symbol_offset, 4, symbol, RELOC_DTPOFF);
      break;
    default:
      report_internal_error(ie_asm_write_bad_const);
  }
}

void TInternalAssembler::write_real_constant(const tai_realconst& constant) {
  int32_t size = 0;
  switch (constant.real_kind) {
    case aitrealconst_s32bit: size = 4; break;
    case aitrealconst_s64bit:
    case aitrealconst_s64comp: size = 8; break;
    default: report_internal_error(ie_asm_write_bad_real);
  }
  // The value is held in the host's byte order, which is the target's.
  object_data->emit_bytes(constant.real_value, static_cast<uint32_t>(size));
  // The size passes reserved stored_size bytes, so the rest is filled with zeros to keep later
  // offsets right: 8 value bytes in a stored size of 12 are followed by 4 zeros. The zero buffer
  // limits this filling to 16 bytes.
  if (constant.stored_size > size) {
    static const uint8_t zeros[16] = {};
    object_data->emit_bytes(zeros, static_cast<uint32_t>(constant.stored_size - size));
  }
}

// ---------------------------------------------------------------------------
// TWasmAssembler

TWasmAssembler::TWasmAssembler(ctor_assembler_create tag, const tasminfo* info, bool smart_files)
    : TInternalAssembler(tag, info, smart_files) {
  // Both writing paths create their output through this pointer without testing it, so it has to
  // be set before produce_object_file is called.
  object_output_class = &wasm_obj_output_class;
}

namespace {
const TClassOf<TWasmAssembler, TAssemblerClass> wasm_assembler_class_object;
}  // namespace

// The class object above has internal linkage, so this reference is how other code reaches it.
const TAssemblerClass& wasm_assembler_class = wasm_assembler_class_object;
