/*
 * Builds the items that go into assembler lists: sections, symbol definitions, labels, constants,
 * data blocks, alignments, unwind directives and notes on registers and temporaries. A factory
 * often makes a plain item first and then overrides its kind or operands; make_copy later
 * duplicates an item with its concrete type. Items made from a symbol use the object they are
 * given, while those made from a name find or declare it in current_asm_data, which must be set by
 * then. Making an item can also change shared state: a symbol's bind or reference count, a label's
 * placed mark, a list's section count.
 */
#include "asmlists/aasmtai.h"

#include <cstring>

#include "base/cutils.h"
#include "base/systeminfo.h"
#include "base/verbose.h"

namespace {

// Keeps at most the first 255 bytes, so a name of 300 bytes loses its last 45 and two names that
// differ only after byte 255 become equal. Shorter text is kept whole.
std::string short_string(std::string_view text) {
  return std::string(text.substr(0, 255));
}

// The caller passes the error number to report. The dereference relies on report_internal_error
// not returning.
TAsmData& current_data_for(int32_t error) {
  if (current_asm_data == nullptr) report_internal_error(error);
  return *current_asm_data;
}

// Internal error: an item that needs the module's assembler data made
// while there is none.
constexpr int32_t ie_item_without_asm_data = 2026131101;

}  // namespace

// ---------------------------------------------------------------------------
// Base classes

TLinkedListItem* tai::make_copy() const { return new tai(*this); }

// The position is taken from the global current_source_position at the moment of construction, so
// an item made late carries the position the compiler has reached by then, unless the caller sets
// source_position afterwards.
tailineinfo::tailineinfo(taitype item_kind)
    : tai(item_kind), source_position(current_source_position) {}
// Each class with fields of its own needs such an override: a class that inherited this one would
// be duplicated as a bare tailineinfo and lose its fields and its dynamic type.
TLinkedListItem* tailineinfo::make_copy() const { return new tailineinfo(*this); }

TLinkedListItem* tai_simple::make_copy() const { return new tai_simple(*this); }

// ---------------------------------------------------------------------------
// Sections

tai_section::tai_section(TAsmSectiontype type, std::string_view section_name,
                         int32_t section_alignment, TAsmSectionOrder order)
    : tai(ait_section),
      section_type(type),
      section_order(order),
      alignment(section_alignment),
      name(short_string(section_name)) {
  // Fills contents and flags from the section type alone. The test of the name has to come after
  // it, since it replaces the contents chosen here for a user section called ".noinit".
  object_section_flags_and_kind(type, contents, flags);
  if (type == sec_user && name == ".noinit") contents = SPB_NOBITS;
}

// Runs the ordinary constructor and then overrides its choice: the contents become SPB_PROGBITS
// whatever the type or name gave, the section loses SF_W and gains SF_X. Other flags derived from
// the type stay.
tai_section* tai_section::create_executable(TAsmSectiontype type, std::string_view section_name,
                                            int32_t section_alignment, TAsmSectionOrder order) {
  auto* item = new tai_section(type, section_name, section_alignment, order);
  item->contents = SPB_PROGBITS;
  item->flags.exclude(SF_W);
  item->flags.include(SF_X);
  return item;
}

TLinkedListItem* tai_section::make_copy() const { return new tai_section(*this); }

// Appends the section item first and its alignment second, so that the padding belongs to the new
// section and not to the one before it. The returned section is already in the list, and the
// caller must not append it again.
tai_section* begin_section(TAsmList& list, TAsmSectiontype type, std::string_view name,
                           int32_t alignment, TAsmSectionOrder order) {
  auto* section = new tai_section(type, name, alignment, order);
  list.append_item(section);
  // append_item leaves the count alone, so it is raised here by hand; without this the list would
  // report fewer sections than it holds.
  ++list.section_count;
  // Only the low byte of the alignment reaches the alignment item, while the section item is given
  // the full number. 16 stays 16, but 256 becomes 0, which the base alignment class turns into 1,
  // that is, no padding.
  list.append_item(alignment_item_class->create(ctor_align_create{},
                                                static_cast<int32_t>(static_cast<uint8_t>(alignment))));
  return section;
}

// Differs from begin_section only in the factory used for the section item; the order of the two
// items and the counting are the same and should be changed together.
tai_section* begin_executable_section(TAsmList& list, TAsmSectiontype type,
                                      std::string_view name, int32_t alignment,
                                      TAsmSectionOrder order) {
  tai_section* section = tai_section::create_executable(type, name, alignment, order);
  list.append_item(section);
  ++list.section_count;
  list.append_item(alignment_item_class->create(ctor_align_create{},
                                                static_cast<int32_t>(static_cast<uint8_t>(alignment))));
  return section;
}

// Leaves the list unchanged unless smart linking works through libraries, so callers can mark a
// possible cut without testing the mode themselves.
void mark_object_file_cut(TAsmList& list) {
  if (smartlink_by_library()) list.append_item(new tai_cutobject(cut_normal));
}

// For code that appends items one at a time and does not know their kind. It only counts and does
// not append, so it must be called once for each item added. A null item or one that is not a tai
// fails the cast and is ignored.
void count_section_item(TAsmList& list, TLinkedListItem* item) {
  if (auto* entry = dynamic_cast<tai*>(item); entry != nullptr && entry->kind == ait_section)
    ++list.section_count;
}

// ---------------------------------------------------------------------------
// Symbol definitions and ends, labels

tai_symbol::tai_symbol(TAsmSymbol* defined, int32_t symbol_size, bool global)
    : tai(ait_symbol), symbol(defined), size(symbol_size), is_global(global) {}

// Defines a symbol local to the module. The bind must still be AB_NONE or already AB_LOCAL; a
// symbol first obtained as an AB_EXTERNAL reference is refused with an internal error. The bind is
// written to the symbol itself, so everything else that points to it sees the change.
tai_symbol* tai_symbol::create(TAsmSymbol* symbol, int32_t size) {
  if (symbol->bind != AB_NONE && symbol->bind != AB_LOCAL)
    report_internal_error(ie_symbol_local_definition_bind);
  symbol->bind = AB_LOCAL;
  return new tai_symbol(symbol, size, false);
}

// Unlike create, this refuses no earlier bind: a local or external symbol is raised to AB_GLOBAL.
// AB_PRIVATE_EXTERN is kept, so that a hidden symbol does not become visible outside by being
// defined.
tai_symbol* tai_symbol::create_with_global_bind(TAsmSymbol* symbol, int32_t size) {
  if (symbol->bind != AB_GLOBAL && symbol->bind != AB_PRIVATE_EXTERN) symbol->bind = AB_GLOBAL;
  return new tai_symbol(symbol, size, true);
}

// Accepts a symbol without a bind or one known so far only by a weak reference, and turns it into
// a weak definition. The item's own is_global stays false; the weakness is recorded in the
// symbol's bind.
tai_symbol* tai_symbol::create_with_weak_bind(TAsmSymbol* symbol, int32_t size) {
  if (symbol->bind != AB_NONE && symbol->bind != AB_WEAK_EXTERNAL)
    report_internal_error(ie_symbol_weak_definition_bind);
  symbol->bind = AB_WEAK;
  return new tai_symbol(symbol, size, false);
}

// Goes through declare_symbol, not through create, so an existing symbol of the name is taken over
// and a mere reference to it becomes the definition. The bind checks of create do not apply here;
// those of the declaration do.
tai_symbol* tai_symbol::create_for_name(std::string_view name, TAsmsymtype typ, int32_t size,
                                        tdef* def) {
  TAsmData& data = current_data_for(ie_item_without_asm_data);
  return new tai_symbol(data.declare_symbol(name, AB_LOCAL, typ, def), size, false);
}

tai_symbol* tai_symbol::create_for_name_global_bind(std::string_view name, TAsmsymtype typ,
                                                    int32_t size, tdef* def) {
  TAsmData& data = current_data_for(ie_item_without_asm_data);
  return new tai_symbol(data.declare_symbol(name, AB_GLOBAL, typ, def), size, true);
}

// Where the target has no hidden symbols the definition falls back to a plain global one, which is
// visible to other objects. Both ways give an item with is_global set.
tai_symbol* tai_symbol::create_for_name_private_bind(std::string_view name, TAsmsymtype typ,
                                                     int32_t size, tdef* def) {
  if (!target_info.flags.contains(tf_supports_hidden_symbols))
    return create_for_name_global_bind(name, typ, size, def);
  TAsmData& data = current_data_for(ie_item_without_asm_data);
  return new tai_symbol(data.declare_symbol(name, AB_PRIVATE_EXTERN, typ, def), size, true);
}

tai_symbol* tai_symbol::create_for_name_with_value(std::string_view name, TAsmsymtype typ,
                                                   int32_t size, int64_t value, tdef* def) {
  tai_symbol* item = create_for_name_global_bind(name, typ, size, def);
  // Keeps the low 32 bits, read as a signed number: 4294967295 is stored as −1 and 4294967296 as
  // 0. has_value is what tells a value of 0 from no value at all.
  item->value = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
  item->has_value = true;
  return item;
}

TLinkedListItem* tai_symbol::make_copy() const { return new tai_symbol(*this); }

tai_symbol_end::tai_symbol_end(TAsmSymbol* ended) : tailineinfo(ait_symbol_end), symbol(ended) {}

// Only looks the name up and never declares it, so the symbol must exist before its end is made.
// Having no module data counts as not finding the symbol and reports the same error.
tai_symbol_end* tai_symbol_end::create_for_name(std::string_view name) {
  TAsmSymbol* symbol =
      current_asm_data != nullptr ? current_asm_data->find_symbol(name) : nullptr;
  if (symbol == nullptr) report_internal_error(ie_symbol_end_missing);
  return new tai_symbol_end(symbol);
}

TLinkedListItem* tai_symbol_end::make_copy() const { return new tai_symbol_end(*this); }

// Making the item already marks the label as placed, before the item is put into any list. The
// label must not be null. A copy is made by the copy constructor and does not pass through here.
tai_label::tai_label(TAsmLabel* placed) : tai(ait_label), label(placed) {
  label->is_placed = true;
}

TLinkedListItem* tai_label::make_copy() const { return new tai_label(*this); }

// ---------------------------------------------------------------------------
// Directives, symbol pairs, comments, stabs, names, cut points, markers

tai_directive::tai_directive(TAsmDirective which, std::string_view directive_name)
    : tailineinfo(ait_directive), name(directive_name), directive(which) {}

TLinkedListItem* tai_directive::make_copy() const { return new tai_directive(*this); }

// Both names are cut to 255 bytes, unlike the name of a directive, which is kept at full length.
tai_symbolpair::tai_symbolpair(TSymbolPairKind kind_of_pair, std::string_view symbol,
                               std::string_view value)
    : tai(ait_symbolpair),
      pair_kind(kind_of_pair),
      symbol_name(short_string(symbol)),
      value_name(short_string(value)) {}

TLinkedListItem* tai_symbolpair::make_copy() const { return new tai_symbolpair(*this); }

tai_comment::tai_comment(std::string comment_text)
    : tai(ait_comment), text(std::move(comment_text)) {}

TLinkedListItem* tai_comment::make_copy() const { return new tai_comment(*this); }

tai_stab::tai_stab(TStabType type, std::string stab_text)
    : tai(ait_stab), text(std::move(stab_text)), stab_type(type) {}

// Cuts the text to 255 bytes; create_from_string keeps it whole and is the one to use for long
// stabs.
tai_stab* tai_stab::create_from_short_string(TStabType type, std::string_view text) {
  return new tai_stab(type, short_string(text));
}

tai_stab* tai_stab::create_from_string(TStabType type, std::string_view text) {
  return new tai_stab(type, std::string(text));
}

TLinkedListItem* tai_stab::make_copy() const { return new tai_stab(*this); }

TLinkedListItem* tai_force_line::make_copy() const { return new tai_force_line(*this); }

tai_function_name::tai_function_name(std::string_view function_name)
    : tai(ait_function_name), name(short_string(function_name)) {}

TLinkedListItem* tai_function_name::make_copy() const { return new tai_function_name(*this); }

TLinkedListItem* tai_cutobject::make_copy() const { return new tai_cutobject(*this); }

TLinkedListItem* tai_marker::make_copy() const { return new tai_marker(*this); }

// ---------------------------------------------------------------------------
// Notes

tai_tempalloc* tai_tempalloc::create_allocation_note(int32_t position, int32_t size) {
  return new tai_tempalloc(true, position, size);
}

tai_tempalloc* tai_tempalloc::create_release_note(int32_t position, int32_t size) {
  return new tai_tempalloc(false, position, size);
}

TLinkedListItem* tai_tempalloc::make_copy() const { return new tai_tempalloc(*this); }

tai_regalloc::tai_regalloc(TRegister reg, TRegAllocType how, tai* instruction_item)
    : tai(ait_regalloc), register_(reg), action(how), instruction(instruction_item) {}

// The instruction is optional, but when given it must be an item of kind ait_instruction.
// Allocation and release report different error numbers, which tells the two mistakes apart.
tai_regalloc* tai_regalloc::create_allocation(TRegister reg, tai* instruction_item) {
  if (instruction_item != nullptr && instruction_item->kind != ait_instruction)
    report_internal_error(ie_regalloc_allocation_not_instruction);
  return new tai_regalloc(reg, ra_alloc, instruction_item);
}

tai_regalloc* tai_regalloc::create_release(TRegister reg, tai* instruction_item) {
  if (instruction_item != nullptr && instruction_item->kind != ait_instruction)
    report_internal_error(ie_regalloc_release_not_instruction);
  return new tai_regalloc(reg, ra_dealloc, instruction_item);
}

// Synchronisation, resize and usage notes concern the register alone, so they carry no instruction
// and need no check.
tai_regalloc* tai_regalloc::create_sync_note(TRegister reg) {
  return new tai_regalloc(reg, ra_sync, nullptr);
}

tai_regalloc* tai_regalloc::create_resize_note(TRegister reg) {
  return new tai_regalloc(reg, ra_resize, nullptr);
}

tai_regalloc* tai_regalloc::create_usage_mark(TRegister reg) {
  return new tai_regalloc(reg, ra_markused, nullptr);
}

TLinkedListItem* tai_regalloc::make_copy() const { return new tai_regalloc(*this); }

// The constructor takes a single register; the high half is added afterwards, so a variable held
// in one register keeps the default of new_register_high.
tai_varloc* tai_varloc::create_pair(tabstractnormalvarsym* var, TRegister low, TRegister high) {
  auto* item = new tai_varloc(var, low);
  item->new_register_high = high;
  return item;
}

TLinkedListItem* tai_varloc::make_copy() const { return new tai_varloc(*this); }

// ---------------------------------------------------------------------------
// Alignment

namespace {

// Tries 1, 2, 4 and so on up to largest, and returns 1 for anything else instead of reporting an
// error. With largest 32, a boundary of 16 gives 16, while 0, 12 and 64 all give 1, which means no
// alignment. As largest is at most 64 here, the result fits in a byte.
uint8_t accepted_alignment(int32_t boundary, int32_t largest) {
  for (int32_t accepted = 1; accepted <= largest; accepted *= 2)
    if (boundary == accepted) return static_cast<uint8_t>(boundary);
  return 1;
}

const TClassOf<tai_align_abstract, tai_align_class> tai_align_abstract_class_object;

}  // namespace

const tai_align_class& alignment_item_base_class = tai_align_abstract_class_object;
// The class from which the section functions above create their alignment items. It is a pointer
// so that another class can be installed; alignment_item_base_class keeps naming the base.
const tai_align_class* alignment_item_class = &tai_align_abstract_class_object;

// The plain form accepts boundaries up to 64, the other three only up to 32. max_bytes is
// initialised from alignment, so the class must declare alignment before it, or an unset value
// would be read. Being equal to the alignment, it never restricts the padding.
tai_align_abstract::tai_align_abstract(ctor_align_create, int32_t boundary)
    : tai(ait_align), alignment(accepted_alignment(boundary, 64)), max_bytes(alignment) {}

tai_align_abstract::tai_align_abstract(ctor_align_create_with_fill, int32_t boundary,
                                       uint8_t fill)
    : tai(ait_align),
      alignment(accepted_alignment(boundary, 32)),
      max_bytes(alignment),
      fill_byte(fill),
      use_fill_byte(true) {}

// maximum is the largest padding the caller will accept. It is stored as a byte without a check,
// so it should lie between 0 and 255; 256 would become 0.
tai_align_abstract::tai_align_abstract(ctor_align_create_limited, int32_t boundary,
                                       int32_t maximum)
    : tai(ait_align),
      alignment(accepted_alignment(boundary, 32)),
      max_bytes(static_cast<uint8_t>(maximum)) {}

tai_align_abstract::tai_align_abstract(ctor_align_create_with_fill_limited, int32_t boundary,
                                       uint8_t fill, int32_t maximum)
    : tai(ait_align),
      alignment(accepted_alignment(boundary, 32)),
      max_bytes(static_cast<uint8_t>(maximum)),
      fill_byte(fill),
      use_fill_byte(true) {}

// Takes the form with an explicit fill byte, so use_fill_byte is set even though the byte is 0,
// and the limit of 32 applies: a boundary of 64 gives an alignment of 1.
tai_align_abstract* tai_align_abstract::create_zero_fill(int32_t boundary) {
  return new tai_align_abstract(ctor_align_create_with_fill{}, boundary, 0);
}

TLinkedListItem* tai_align_abstract::make_copy() const { return new tai_align_abstract(*this); }

// Writes 64 bytes whatever fill_size is, so the buffer must have room for all of them even when
// less padding is needed. The caller takes the first fill_size bytes. The result is the buffer
// that was passed in.
uint8_t* tai_align_abstract::fill_padding_buffer(uint8_t* buffer) const {
  if (fill_size > 64) report_internal_error(ie_align_fill_too_large);
  // Every byte of a padding of up to 64 bytes.
  std::memset(buffer, fill_byte, 64);
  return buffer;
}

// ---------------------------------------------------------------------------
// Unwind directives, attributes and call-frame information

TSehDirectiveDatatype seh_directive_data_kind(TAsmSehDirective directive) {
  switch (directive) {
    case ash_proc:
    case ash_handler:
      return sd_string;
    case ash_pushreg:
    case ash_pushnv:
      return sd_reg;
    case ash_stackalloc:
    case ash_savefplr:
    case ash_savefplr_x:
      return sd_offset;
    case ash_setframe:
    case ash_savereg:
    case ash_savereg_x:
    case ash_saveregp:
    case ash_saveregp_x:
    case ash_savexmm:
    case ash_savefreg:
    case ash_savefreg_x:
    case ash_savefregp:
    case ash_savefregp_x:
      return sd_regoffset;
    default:
      return sd_none;
  }
}

// data_kind follows from the directive and not from the factory used. The factories below do not
// compare the two, so the caller must pick the one that fits, for example create_with_offset for
// ash_stackalloc.
tai_seh_directive::tai_seh_directive(TAsmSehDirective which)
    : tai(ait_seh_directive), directive(which), data_kind(seh_directive_data_kind(which)) {}

tai_seh_directive* tai_seh_directive::create_with_name(TAsmSehDirective which,
                                                       std::string_view name) {
  auto* item = new tai_seh_directive(which);
  item->name = short_string(name);
  return item;
}

tai_seh_directive* tai_seh_directive::create_with_register(TAsmSehDirective which,
                                                           TRegister reg) {
  auto* item = new tai_seh_directive(which);
  item->register_ = reg;
  return item;
}

tai_seh_directive* tai_seh_directive::create_with_offset(TAsmSehDirective which,
                                                         uint32_t offset) {
  auto* item = new tai_seh_directive(which);
  item->offset = offset;
  return item;
}

tai_seh_directive* tai_seh_directive::create_with_register_offset(TAsmSehDirective which,
                                                                  TRegister reg,
                                                                  uint32_t offset) {
  auto* item = new tai_seh_directive(which);
  item->register_ = reg;
  item->offset = offset;
  return item;
}

TLinkedListItem* tai_seh_directive::make_copy() const { return new tai_seh_directive(*this); }

// attribute_type decides which of value and text holds the attribute; this form leaves text empty
// and create_text leaves value at its default. The item kind comes from the caller, so one class
// serves several kinds of attribute.
tai_attribute* tai_attribute::create_dword(taitype item_kind, uint32_t tag, uint32_t value) {
  auto* item = new tai_attribute(item_kind);
  item->attribute_type = eattrtype_dword;
  item->tag = tag;
  item->value = value;
  return item;
}

tai_attribute* tai_attribute::create_text(taitype item_kind, uint32_t tag,
                                          std::string_view text) {
  auto* item = new tai_attribute(item_kind);
  item->attribute_type = eattrtype_ntbs;
  item->tag = tag;
  item->text = std::string(text);
  return item;
}

TLinkedListItem* tai_attribute::make_copy() const { return new tai_attribute(*this); }

// The call-frame classes each copy themselves by their own type; a new one with operands needs its
// own line here, or its copies would be cut down to the class it inherits from.
TLinkedListItem* tai_cfi_base::make_copy() const { return new tai_cfi_base(*this); }
TLinkedListItem* tai_cfi_op_none::make_copy() const { return new tai_cfi_op_none(*this); }
TLinkedListItem* tai_cfi_op_val::make_copy() const { return new tai_cfi_op_val(*this); }
TLinkedListItem* tai_cfi_op_string::make_copy() const { return new tai_cfi_op_string(*this); }
TLinkedListItem* tai_cfi_op_val_string::make_copy() const {
  return new tai_cfi_op_val_string(*this);
}
TLinkedListItem* tai_cfi_op_string_string::make_copy() const {
  return new tai_cfi_op_string_string(*this);
}
TLinkedListItem* tai_cfi_op_reg::make_copy() const { return new tai_cfi_op_reg(*this); }
TLinkedListItem* tai_cfi_op_reg_val::make_copy() const { return new tai_cfi_op_reg_val(*this); }
TLinkedListItem* tai_cfi_op_reg_reg::make_copy() const { return new tai_cfi_op_reg_reg(*this); }

// ---------------------------------------------------------------------------
// Constants

tai_const::tai_const(taiconst_type constant_kind, int64_t constant_value)
    : tai(ait_const), value(constant_value), const_kind(constant_kind) {}

tai_const* tai_const::create_of_kind(taiconst_type kind, int64_t value) {
  return new tai_const(kind, value);
}
// The value passed has only 64 bits; the kind alone marks the constant as 128 bits wide.
tai_const* tai_const::create_128bit(int64_t value) { return new tai_const(aitconst_128bit, value); }
tai_const* tai_const::create_int64(int64_t value) { return new tai_const(aitconst_64bit, value); }
// The bit pattern is kept: 2^64 − 1 is stored as −1, and only the reader's choice of signed or
// unsigned tells them apart.
tai_const* tai_const::create_uint64(uint64_t value) {
  return new tai_const(aitconst_64bit, static_cast<int64_t>(value));
}
tai_const* tai_const::create_int32(int32_t value) { return new tai_const(aitconst_32bit, value); }
// Pointer-sized and address values are 32 bits wide here. They go through create_int32, as do the
// code and data address forms below, so a different pointer size would have to be introduced in
// these functions and in create_symbol_address_plus.
tai_const* tai_const::create_ptrsized_int(int32_t value) { return create_int32(value); }
tai_const* tai_const::create_int16(uint16_t value) { return new tai_const(aitconst_16bit, value); }
tai_const* tai_const::create_int8(uint8_t value) { return new tai_const(aitconst_8bit, value); }
tai_const* tai_const::create_unaligned_int64(int64_t value) {
  return new tai_const(aitconst_64bit_unaligned, value);
}
tai_const* tai_const::create_unaligned_int32(int32_t value) {
  return new tai_const(aitconst_32bit_unaligned, value);
}
tai_const* tai_const::create_unaligned_ptrsized_int(int32_t value) {
  return create_unaligned_int32(value);
}
tai_const* tai_const::create_unaligned_int16(uint16_t value) {
  return new tai_const(aitconst_16bit_unaligned, value);
}

// The code is cut to the character size without a check: with size 1, code 321 is stored as 65.
// Sizes other than 1 and 2 are an internal error.
tai_const* tai_const::create_character(int32_t size, uint32_t code) {
  if (size == 1) return create_int8(static_cast<uint8_t>(code));
  if (size == 2) return create_int16(static_cast<uint16_t>(code));
  report_internal_error(ie_const_character_size);
}

tai_const* tai_const::create_signed_leb128(int64_t value) {
  return new tai_const(aitconst_sleb128bit, value);
}
tai_const* tai_const::create_unsigned_leb128(uint64_t value) {
  return new tai_const(aitconst_uleb128bit, static_cast<int64_t>(value));
}

tai_const* tai_const::create_code_address_value(int32_t value) { return create_int32(value); }
tai_const* tai_const::create_data_address_value(int32_t value) { return create_int32(value); }
tai_const* tai_const::create_unaligned_code_address_value(int32_t value) {
  return create_unaligned_int32(value);
}
tai_const* tai_const::create_unaligned_data_address_value(int32_t value) {
  return create_unaligned_int32(value);
}
tai_const* tai_const::create_null_code_address() { return create_code_address_value(0); }
tai_const* tai_const::create_null_data_address() { return create_data_address_value(0); }
tai_const* tai_const::create_unaligned_null_code_address() {
  return create_unaligned_code_address_value(0);
}
tai_const* tai_const::create_unaligned_null_data_address() {
  return create_unaligned_data_address_value(0);
}

tai_const* tai_const::create_symbol_of_kind(taiconst_type kind, TAsmSymbol* symbol) {
  return create_symbol_of_kind_plus(kind, symbol, 0);
}

// The item starts as a 32-bit address and only its kind is replaced, so the reference is counted
// once, in create_symbol_address_plus.
tai_const* tai_const::create_symbol_of_kind_plus(taiconst_type kind, TAsmSymbol* symbol,
                                                 int32_t offset) {
  tai_const* item = create_symbol_address_plus(symbol, offset);
  item->const_kind = kind;
  return item;
}

tai_const* tai_const::create_symbol_address(TAsmSymbol* symbol) {
  return create_symbol_address_plus(symbol, 0);
}

// The common base of the constants that refer to symbols. The offset is stored both as value and
// as symbol_offset, so code that changes one later must keep the other in step. The symbol may be
// null, which leaves a plain number; otherwise it gains a reference, which marks it as used.
tai_const* tai_const::create_symbol_address_plus(TAsmSymbol* symbol, int32_t offset) {
  auto* item = new tai_const(aitconst_32bit, offset);
  item->symbol = symbol;
  item->symbol_offset = offset;
  if (symbol != nullptr) symbol->add_reference();
  return item;
}

tai_const* tai_const::create_rva_symbol(TAsmSymbol* symbol) {
  tai_const* item = create_symbol_address(symbol);
  item->const_kind = aitconst_rva_symbol;
  return item;
}

tai_const* tai_const::create_symbol_difference(taiconst_type kind, TAsmSymbol* symbol,
                                               TAsmSymbol* end_symbol) {
  return create_symbol_difference_plus(kind, symbol, end_symbol, 0);
}

// The item holds two symbols, and each one that is not null gains a reference. The offset belongs
// to the pair as a whole and is stored as for a single address.
tai_const* tai_const::create_symbol_difference_plus(taiconst_type kind, TAsmSymbol* symbol,
                                                    TAsmSymbol* end_symbol, int32_t offset) {
  tai_const* item = create_symbol_address_plus(symbol, offset);
  item->const_kind = kind;
  item->end_symbol = end_symbol;
  if (end_symbol != nullptr) end_symbol->add_reference();
  return item;
}

namespace {

// Asks for the symbol directly, not for its "$indirect" form. An unknown name becomes a new
// external reference, so a misspelt name is not noticed here.
TAsmSymbol* reference_by_name(std::string_view name, TAsmsymtype typ) {
  return current_data_for(ie_item_without_asm_data).reference_symbol(name, typ, false);
}

}  // namespace

tai_const* tai_const::create_named_symbol_address(std::string_view name, int32_t offset) {
  return create_named_symbol_address_of_type(name, AT_NONE, offset);
}

tai_const* tai_const::create_named_symbol_address_of_type(std::string_view name,
                                                          TAsmsymtype typ, int32_t offset) {
  return create_symbol_address_plus(reference_by_name(name, typ), offset);
}

// The kind stays aitconst_32bit, as set by create_symbol_address; a difference of another width
// needs create_symbol_difference with the symbols themselves.
tai_const* tai_const::create_named_symbol_difference(std::string_view name,
                                                     std::string_view end_name) {
  tai_const* item = create_symbol_address(reference_by_name(name, AT_NONE));
  item->end_symbol = reference_by_name(end_name, AT_NONE);
  return item;
}

tai_const* tai_const::create_named_symbol_of_kind(taiconst_type kind, std::string_view name,
                                                  int32_t offset) {
  return create_named_symbol_of_kind_and_type(kind, name, AT_NONE, offset);
}

tai_const* tai_const::create_named_symbol_of_kind_and_type(taiconst_type kind,
                                                           std::string_view name,
                                                           TAsmsymtype typ, int32_t offset) {
  tai_const* item = create_named_symbol_address_of_type(name, typ, offset);
  item->const_kind = kind;
  return item;
}

// The class matters only when the name is new; a symbol that already exists is returned as it is,
// even if it was made with another class.
tai_const* tai_const::create_named_symbol_of_class(taiconst_type kind, std::string_view name,
                                                   const TAsmSymbolClass& symbol_class,
                                                   TAsmsymtype typ, int32_t offset) {
  TAsmSymbol* symbol = current_data_for(ie_item_without_asm_data)
                           .reference_symbol_of_class(symbol_class, name, typ, false);
  tai_const* item = create_symbol_address_plus(symbol, offset);
  item->const_kind = kind;
  return item;
}

// The copy points to the same symbols as the original, so it has to count its own references; a
// plain copy of the fields would leave the counts too low.
TLinkedListItem* tai_const::make_copy() const {
  auto* copy = new tai_const(*this);
  if (symbol != nullptr) symbol->add_reference();
  if (end_symbol != nullptr) end_symbol->add_reference();
  return copy;
}

// Not const, because the size of a LEB128 number is worked out on first use and kept in
// leb128_size. Kinds without a case, such as aitconst_128bit, end in an internal error.
int32_t tai_const::byte_size() {
  switch (const_kind) {
    case aitconst_64bit:
    case aitconst_64bit_unaligned:
    case aitconst_darwin_dwarf_delta64: return 8;
    case aitconst_32bit:
    case aitconst_32bit_unaligned:
    case aitconst_rva_symbol:
    case aitconst_secrel32_symbol:
    case aitconst_darwin_dwarf_delta32:
    case aitconst_farptr:
    case aitconst_got:
    case aitconst_gotoff_symbol:
    case aitconst_dtpoff:
    case aitconst_gottpoff:
    case aitconst_tpoff:
    case aitconst_tlsgd:
    case aitconst_tlsdesc: return 4;
    case aitconst_16bit:
    case aitconst_16bit_unaligned:
    case aitconst_half16bit:
    case aitconst_gs:
    case aitconst_seg:
    case aitconst_dgroup:
    case aitconst_fardataseg: return 2;
    case aitconst_8bit: return 1;
    case aitconst_sleb128bit:
    case aitconst_uleb128bit:
      // A size already computed wins even when a symbol is set, and 0 means not computed yet. If
      // value changes later, compute_leb128_size must be called again, or the old size is
      // returned.
      if (leb128_size != 0) return leb128_size;
      // A symbol's address is not known yet: room for any 32-bit value.
      if (symbol != nullptr) return 6;
      return compute_leb128_size();
    default: report_internal_error(ie_const_no_size);
  }
}

// LEB128 holds seven bits in a byte, and the signed form needs one of them for the sign: 100 takes
// one byte unsigned but two signed, and a stored −1 takes one byte signed but ten unsigned. The
// result is cached for byte_size.
int32_t tai_const::compute_leb128_size() {
  if (const_kind == aitconst_sleb128bit)
    leb128_size = static_cast<uint8_t>(leb128_size_signed(value));
  else if (const_kind == aitconst_uleb128bit)
    leb128_size = static_cast<uint8_t>(leb128_size_unsigned(static_cast<uint64_t>(value)));
  else
    report_internal_error(ie_const_not_leb128);
  return leb128_size;
}

// ---------------------------------------------------------------------------
// Floating-point constants, strings, data blocks

tai_realconst::tai_realconst(tairealconsttype kind, uint8_t stored)
    : tai(ait_realconst), real_kind(kind), stored_size(stored) {}

// The bytes of the value are copied in the byte order of the machine the compiler runs on; the
// same holds for the double and comp forms.
tai_realconst* tai_realconst::create_single(float value) {
  auto* item = new tai_realconst(aitrealconst_s32bit, 4);
  std::memcpy(item->real_value, &value, sizeof value);
  return item;
}

tai_realconst* tai_realconst::create_double(double value) {
  auto* item = new tai_realconst(aitrealconst_s64bit, 8);
  std::memcpy(item->real_value, &value, sizeof value);
  return item;
}

// Ten bytes are copied whatever stored says. stored is the room the constant takes with its
// padding, so it may be larger than the 10 that value_size returns.
tai_realconst* tai_realconst::create_extended(uint8_t stored, const uint8_t (&extended)[10]) {
  auto* item = new tai_realconst(aitrealconst_s80bit, stored);
  std::memcpy(item->real_value, extended, sizeof extended);
  return item;
}

// The buffer receives the ten bytes of the extended form, although the kind and both sizes say 16.
// Code that reads real_value must not take it for a finished 128-bit number.
tai_realconst* tai_realconst::create_float128(const uint8_t (&extended)[10]) {
  auto* item = new tai_realconst(aitrealconst_s128bit, 16);
  std::memcpy(item->real_value, extended, sizeof extended);
  return item;
}

tai_realconst* tai_realconst::create_comp(int64_t value) {
  auto* item = new tai_realconst(aitrealconst_s64comp, 8);
  std::memcpy(item->real_value, &value, sizeof value);
  return item;
}

TLinkedListItem* tai_realconst::make_copy() const { return new tai_realconst(*this); }

// The size of the number itself, as opposed to stored_size, which may include padding. The 0 at
// the end is reached only for a kind outside the enumeration.
int32_t tai_realconst::value_size() const {
  switch (real_kind) {
    case aitrealconst_s32bit: return 4;
    case aitrealconst_s64bit: return 8;
    case aitrealconst_s80bit: return 10;
    case aitrealconst_s128bit: return 16;
    case aitrealconst_s64comp: return 8;
  }
  return 0;
}

tai_string::tai_string(std::string_view text)
    : tailineinfo(ait_string), bytes(text.begin(), text.end()) {}

// The data is read only when length is positive, so it may be null for an empty string. Zero bytes
// inside the data are kept. Three bytes with a terminator give an item of four; length 0 with a
// terminator gives a single zero byte.
tai_string* tai_string::create_from_buffer(const void* data, int32_t length, bool add_terminator) {
  auto* item = new tai_string(std::string_view());
  if (length > 0) {
    const auto* first = static_cast<const uint8_t*>(data);
    item->bytes.assign(first, first + length);
  }
  if (add_terminator) item->bytes.push_back(0);
  return item;
}

TLinkedListItem* tai_string::make_copy() const { return new tai_string(*this); }

// Declares the symbol while the item is being made, so module data must exist. A size of 0 or less
// is replaced by 8, which gives an empty variable a place of its own.
tai_datablock::tai_datablock(std::string_view name, int32_t block_size, tdef* def,
                             TAsmsymtype typ, TAsmsymbind bind, bool global)
    : tailineinfo(ait_datablock),
      is_global(global),
      symbol(current_data_for(ie_item_without_asm_data).declare_symbol(name, bind, typ, def)),
      size(block_size > 0 ? block_size : 8) {}

tai_datablock* tai_datablock::create(std::string_view name, int32_t size, tdef* def,
                                     TAsmsymtype typ) {
  return new tai_datablock(name, size, def, typ, AB_LOCAL, false);
}

tai_datablock* tai_datablock::create_with_global_bind(std::string_view name, int32_t size,
                                                      tdef* def, TAsmsymtype typ) {
  return new tai_datablock(name, size, def, typ, AB_GLOBAL, true);
}

// Follows the same rule as the private form of tai_symbol: without hidden symbols on the target
// the block becomes an ordinary global one.
tai_datablock* tai_datablock::create_with_private_bind(std::string_view name, int32_t size,
                                                       tdef* def, TAsmsymtype typ) {
  if (!target_info.flags.contains(tf_supports_hidden_symbols))
    return create_with_global_bind(name, size, def, typ);
  return new tai_datablock(name, size, def, typ, AB_PRIVATE_EXTERN, true);
}

// Copies the fields without declaring the symbol again, so original and copy define the same
// symbol; writing both out would define it twice.
TLinkedListItem* tai_datablock::make_copy() const { return new tai_datablock(*this); }
