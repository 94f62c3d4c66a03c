// The object model: symbols, relocations, sections, groups and object data.

#include "objects/ogbase.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/systeminfo.h"
#include "base/verbose.h"
#include "msgidx.h"

namespace {

// Builds one object file's contents in memory. Callers go through the object data, which looks up
// or creates sections and symbols by name and sends emitted bytes to the current section. The work
// can run twice: a sizing pass that only counts sizes, then, after reset_sections, a writing pass
// that stores bytes and checks that no label has moved forward. Sizes drive everything: a symbol's
// offset is its section's Size when it is placed, and file and memory positions are later worked
// out from Size and alignment. Links from assembler symbols to object symbols are recorded, so
// that they can be cut before the object symbols are freed.
const TClassOf<TObjSymbol, TObjSymbolClass> obj_symbol_class_object;
const TClassOf<TObjSection, TObjSectionClass> obj_section_class_object;
const TClassOf<TObjSectionGroup, TObjSectionGroupClass> obj_section_group_class_object;
const TClassOf<TObjData, TObjDataClass> obj_data_class_object;

// Indexed directly by the enum value, so the order must follow TAsmsymbind exactly. The assertion
// below catches a missing or an extra name, but not two names swapped.
const char* const symbind_names[] = {
    "AB_NONE",     "AB_EXTERNAL",          "AB_COMMON", "AB_LOCAL", "AB_GLOBAL",
    "AB_WEAK_EXTERNAL", "AB_PRIVATE_EXTERN", "AB_LAZY", "AB_IMPORT", "AB_TEMP",
    "AB_INDIRECT", "AB_EXTERNAL_INDIRECT", "AB_WEAK"};
static_assert(std::size(symbind_names) == AB_WEAK + 1);

const char* const symtype_names[] = {
    "AT_NONE",    "AT_FUNCTION",           "AT_DATA",           "AT_SECTION", "AT_LABEL",
    "AT_ADDR",    "AT_METADATA",           "AT_DATA_FORCEINDIRECT", "AT_DATA_NOINDIRECT",
    "AT_TLS",     "AT_GNU_IFUNC",          "AT_WASM_GLOBAL",    "AT_WASM_EXCEPTION_TAG"};
static_assert(std::size(symtype_names) == AT_WASM_EXCEPTION_TAG + 1);

// The order must follow TObjRelocationType. RELOC_RAW has a name here although it is never stored
// through the raw constructor; effective_type derives it from the flag.
const char* const reloctype_names[] = {"RELOC_ABSOLUTE",
                                       "RELOC_FUNCTION_INDEX_LEB",
                                       "RELOC_MEMORY_ADDR_LEB",
                                       "RELOC_MEMORY_ADDR_OR_TABLE_INDEX_SLEB",
                                       "RELOC_TYPE_INDEX_LEB",
                                       "RELOC_GLOBAL_INDEX_LEB",
                                       "RELOC_TAG_INDEX_LEB",
                                       "RELOC_RELATIVE",
                                       "RELOC_RVA",
                                       "RELOC_SECREL32",
                                       "RELOC_ZERO",
                                       "RELOC_NONE",
                                       "RELOC_PIC_PAIR",
                                       "RELOC_GOTOFF",
                                       "RELOC_RAW",
                                       "RELOC_DTPOFF"};
static_assert(std::size(reloctype_names) == RELOC_DTPOFF + 1);

// Zero bytes for runs of zeros, written 1024 at a time.
const uint8_t zero_block[1024] = {};

// The bytes of a number in the order asked for.
template <typename T>
void store_number(uint8_t* bytes, T value, bool big_endian) {
  // The shifts run on the unsigned type so that negative numbers give their two's complement
  // bytes. For example 0x12345678 is stored as 78 56 34 12, or as 12 34 56 78 when big_endian is
  // set.
  auto u = static_cast<std::make_unsigned_t<T>>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    const std::size_t at = big_endian ? sizeof(T) - 1 - i : i;
    bytes[at] = static_cast<uint8_t>(u & 0xFF);
    // Types narrower than int are promoted by the shift, hence the cast back to the narrow type.
    u = static_cast<decltype(u)>(u >> 8);
  }
}

// The sink is anything with write_bytes, so a section and the object data share this one routine.
// The result is what the sink returns: the offset at which the number begins.
template <typename Sink, typename T>
uint32_t write_number(Sink& sink, T value, bool big_endian) {
  uint8_t bytes[sizeof(T)];
  store_number(bytes, value, big_endian);
  return sink.write_bytes(bytes, sizeof(T));
}

}  // namespace

const TObjSymbolClass& obj_symbol_class = obj_symbol_class_object;
const TObjSectionClass& obj_section_class = obj_section_class_object;
const TObjSectionGroupClass& obj_section_group_class = obj_section_group_class_object;
const TObjDataClass& obj_data_class = obj_data_class_object;

// A value past the last enum member gives "?" instead of reading beyond the table, so dumps of
// damaged symbols still work. The two lookups below do the same.
const char* asm_symbind_name(TAsmsymbind bind) {
  return bind <= AB_WEAK ? symbind_names[bind] : "?";
}
const char* asm_symtype_name(TAsmsymtype typ) {
  return typ <= AT_WASM_EXCEPTION_TAG ? symtype_names[typ] : "?";
}
const char* obj_relocation_type_name(TObjRelocationType typ) {
  return typ <= RELOC_DTPOFF ? reloctype_names[typ] : "?";
}

// Works only for powers of two, because the mask clears the low bits: 13 with alignment 16 gives
// (13 + 15) & ~15 = 16, and 16 stays 16. Alignments of 1, 0 or less leave the value unchanged.
uint32_t align_up(uint32_t value, int32_t alignment) {
  if (alignment <= 1) return value;
  const uint32_t a = static_cast<uint32_t>(alignment);
  return (value + a - 1) & ~(a - 1);
}

// The 64-bit form serves memory positions, which can lie beyond 4 GiB; file positions and section
// sizes use the 32-bit one.
uint64_t align_up(uint64_t value, int32_t alignment) {
  if (alignment <= 1) return value;
  const uint64_t a = static_cast<uint64_t>(alignment);
  return (value + a - 1) & ~(a - 1);
}

// ---------------------------------------------------------------------------
// TObjSymbol

TObjSymbol::TObjSymbol(ctor_objsym_create, TObjSymbolList* owner, std::string_view name)
    : TZEHashObject(owner, name) {}

// Defines the symbol at the current end of the section. It is called once per pass for each label,
// and the stored pass number is what tells a legal second placement from a duplicate definition.
void TObjSymbol::place(uint8_t new_pass, TObjSection* section, TAsmsymbind new_bind,
                       TAsmsymtype new_typ) {
  // Only bindings that a definition can have are accepted. External, lazy, temporary and similar
  // ones stop with an internal error before anything is changed.
  switch (new_bind) {
    case AB_COMMON:
    case AB_LOCAL:
    case AB_GLOBAL:
    case AB_PRIVATE_EXTERN:
    case AB_IMPORT:
    case AB_WEAK:
      break;
    default:
      report_internal_error(ie_objsym_bad_bind);
  }
  if (section == nullptr) report_internal_error(ie_objsym_no_section);
  // True for a symbol that was only referenced so far, or a common one now defined as global. A
  // symbol already defined in an earlier pass skips both branches and keeps its binding and type;
  // only its position is renewed below.
  if (bind == AB_EXTERNAL || bind == AB_LAZY || (new_bind == AB_GLOBAL && bind == AB_COMMON)) {
    // A common symbol keeps its binding while the first pass still places it.
    if (!(pass == 0 && bind == AB_COMMON)) bind = new_bind;
    typ = new_typ;
  } else if (pass == new_pass) {
    // The first definition stays in force: pass, section and offset are left untouched after the
    // message.
    emit_message_1arg(msg_asmw_asm_duplicate_label, name_string());
    return;
  }
  // Recorded before the position check, so a second definition in this same pass reaches the
  // duplicate branch above.
  pass = new_pass;
  // A label must not move forward in its section between passes.
  if (objsection == section && section->Size > offset)
    report_internal_error(ie_objsym_moved_forward);
  // If the sizing pass put the label at 32, the writing pass may reach it at 32 or less, but 36 is
  // an internal error. Code sized with the old offset could otherwise be too short for the real
  // distance.
  objsection = section;
  offset = section->Size;
}

// Meaningful only after place_in_memory has set the section's MemPos. An undefined symbol gives 0,
// which can't be told apart from a symbol really at address 0.
uint64_t TObjSymbol::address() const {
  return objsection != nullptr ? objsection->MemPos + offset : 0;
}

// A negative delta is converted to unsigned and wraps in the addition, so it subtracts as
// expected. Only the low 32 bits are shown.
std::string TObjSymbol::location_hex_text(int64_t delta) const {
  return hex8(address() + static_cast<uint64_t>(delta));
}

// The cast relies on the constructor, which accepts nothing but a TObjSymbolList as owner.
TObjData* TObjSymbol::owner_data() const {
  return static_cast<TObjSymbolList*>(owner())->OwnerData;
}

// Includes the text of the section but not the other way round, so the dumps can't recurse without
// end.
std::string TObjSymbol::dump_text() const {
  return "(Name:" + name_string() + ";bind:" + asm_symbind_name(bind) +
         ";typ:" + asm_symtype_name(typ) + ";pass:" + std::to_string(pass) +
         ";refs:" + std::to_string(refs) + ";symidx:" + std::to_string(symidx) +
         ";objsection:" + (objsection != nullptr ? objsection->dump_text() : "nil") +
         ";offset:" + std::to_string(offset) + ";size:" + std::to_string(size) + ")";
}

// ---------------------------------------------------------------------------
// TObjRelocation

TObjRelocation::TObjRelocation(for_symbol, uint32_t data_offset, TObjSymbol* target,
                               TObjRelocationType type)
    : DataOffset(data_offset), symbol(target), ftype(type) {
  // A relocation names exactly one kind of target, and the tag argument picks which. A missing
  // target is refused here, where the faulty caller is still on the stack, rather than when the
  // relocation is used.
  if (target == nullptr) report_internal_error(ie_objreloc_no_symbol);
}

TObjRelocation::TObjRelocation(for_section, uint32_t data_offset, TObjSection* target,
                               TObjRelocationType type)
    : DataOffset(data_offset), objsection(target), ftype(type) {
  if (target == nullptr) report_internal_error(ie_objreloc_no_section);
}

TObjRelocation::TObjRelocation(for_group, uint32_t data_offset, TObjSectionGroup* target,
                               TObjRelocationType type)
    : DataOffset(data_offset), group(target), ftype(type) {
  if (target == nullptr) report_internal_error(ie_objreloc_no_group);
}

// The type byte is kept as given, without translation into TObjRelocationType, and rf_raw marks it
// so. Unlike in the other constructors, the symbol may be null.
TObjRelocation::TObjRelocation(raw, uint32_t data_offset, TObjSymbol* target, uint8_t raw_type)
    : DataOffset(data_offset), symbol(target), ftype(raw_type), flags(rf_raw) {}

// Code that branches on the type must ask here and not read ftype, since a raw byte may happen to
// equal the number of an ordinary relocation type.
TObjRelocationType TObjRelocation::effective_type() const {
  return (flags & rf_raw) != 0 ? RELOC_RAW : static_cast<TObjRelocationType>(ftype);
}

// Clearing the raw flag is part of the change; otherwise effective_type would go on answering
// RELOC_RAW whatever type was set.
void TObjRelocation::set_type(TObjRelocationType type) {
  ftype = type;
  flags = static_cast<uint8_t>(flags & ~rf_raw);
}

// A symbol that stands for a section gives the name of that section instead of its own.
// Relocations against a group, or raw ones without a symbol, give an empty text.
std::string TObjRelocation::target_name() const {
  if (symbol != nullptr) {
    if (symbol->typ == AT_SECTION && symbol->objsection != nullptr)
      return symbol->objsection->name_string();
    return symbol->name_string();
  }
  if (objsection != nullptr) return objsection->name_string();
  return "";
}

std::string TObjRelocation::dump_text() const {
  auto group_text = [this]() -> std::string {
    return group != nullptr ? "(Name:" + group->name_string() + ")" : "nil";
  };
  return std::string("(typ:") + obj_relocation_type_name(effective_type()) +
         ";DataOffset:" + std::to_string(DataOffset) + ";orgsize:" + std::to_string(orgsize) +
         ";symbol:" + (symbol != nullptr ? symbol->dump_text() : "nil") +
         ";objsection:" + (objsection != nullptr ? objsection->dump_text() : "nil") +
         ";group:" + group_text() + ";ftype:" + std::to_string(ftype) +
         ";size:" + std::to_string(size) + ";flags:" + std::to_string(flags) + ")";
}

// ---------------------------------------------------------------------------
// TObjSection

namespace {

// The alignment is checked before the section enters its owner's list, so
// that a refused section leaves nothing behind there.
std::string_view checked_section_name(std::string_view name, int32_t alignment) {
  // Zero is allowed and means no alignment, as align_up returns the value unchanged for it. Other
  // values must be powers of two or the mask in align_up would give wrong positions.
  if (alignment != 0 && !is_power_of_two(alignment))
    report_internal_error(ie_objsec_bad_alignment);
  return name;
}

}  // namespace

// The name check runs while the base class argument is evaluated, that is before the base
// constructor sees the owner list. Moving it into the body would undo that order.
TObjSection::TObjSection(ctor_objsec_create, TZEHashObjectList* owner, std::string_view name,
                         int32_t alignment, TObjSectionOptions options)
    : TZEHashObject(owner, checked_section_name(name, alignment)),
      SecAlign(alignment),
      Relocations(std::make_unique<TZETypedObjectList<TObjRelocation>>(true)) {
  add_options(options);
}

TObjSection::~TObjSection() = default;

std::string TObjSection::name_suffix() const { return ""; }

// The common end of operations that a kind of section does not offer; calling it is an internal
// error and never a silent no-op.
void TObjSection::unsupported_hook() { report_internal_error(ie_objsec_unsupported); }

std::string TObjSection::location_hex_text(int64_t delta) const {
  return hex8(MemPos + static_cast<uint64_t>(delta));
}

// Options are only ever added here. The byte buffer appears with oso_Data, so it should be given
// before the section has grown: write_bytes insists that the buffer is as long as Size.
void TObjSection::add_options(TObjSectionOptions options) {
  Options += options;
  if (Options.contains(oso_Data) && data == nullptr)
    data = std::make_unique<tdynamicarray>(4096);
}

void TObjSection::check_growth(uint32_t length) const {
  // The sum is made in 64 bits. In 32 bits a Size of 0xFFFFFFF0 plus 0x20 would wrap to 0x10 and
  // pass the test.
  const uint64_t wanted = static_cast<uint64_t>(Size) + length;
  if (wanted > MaxSize) {
    if (Options.contains(oso_executable))
      emit_message(msg_asmw_code_segment_too_large);
    else
      emit_message(msg_asmw_data_segment_too_large);
    // Both messages are fatal; a catalogue that made them milder must not
    // let the section grow past its limit.
    throw ECompilerAbort();
  }
}

// Appends at the end of the section and returns the offset where the bytes begin, which callers
// can use as the place of a relocation.
uint32_t TObjSection::write_bytes(const void* buffer, uint32_t length) {
  if (data == nullptr) report_internal_error(ie_objsec_no_data);
  // Size and the buffer length must agree before every write. They drift apart when grow, or
  // reserve without oso_sparse_data, is used on a section with bytes, and offsets handed out
  // afterwards would not match the stored data.
  if (data->byte_size() != Size) report_internal_error(ie_objsec_size_mismatch);
  check_growth(length);
  const uint32_t old_size = Size;
  data->set_position(static_cast<int32_t>(Size));
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  uint32_t left = length;
  while (left > 0) {
    // The buffer takes a signed 32-bit length, so long input goes in pieces of at most 0x40000000
    // bytes, which fit that type.
    const uint32_t part = std::min<uint32_t>(left, 0x40000000u);
    data->write_bytes(bytes, static_cast<int32_t>(part));
    bytes += part;
    left -= part;
  }
  Size += length;
  return old_size;
}

// 2500 zeros are written as 1024, 1024 and 452. A count of 0 writes nothing and therefore passes
// even on a section without a buffer, where any other count is an internal error.
uint32_t TObjSection::write_zeros(uint32_t count) {
  const uint32_t old_size = Size;
  while (count > sizeof zero_block) {
    write_bytes(zero_block, sizeof zero_block);
    count -= sizeof zero_block;
  }
  if (count > 0) write_bytes(zero_block, count);
  return old_size;
}

// Makes room without content. Sparse sections get real zero bytes so that their buffer keeps up
// with Size; for the others only the size counts.
void TObjSection::reserve(uint32_t length) {
  check_growth(length);
  if (Options.contains(oso_sparse_data))
    write_zeros(length);
  else
    Size += length;
}

// Counts without storing, even for sections that have a buffer. This is the operation of the
// sizing pass, and reset_sections has to follow before bytes are written.
void TObjSection::grow(uint32_t length) {
  check_growth(length);
  Size += length;
}

void TObjSection::place_in_file(uint32_t& position) {
  if (Options.contains(oso_Data)) {
    // From position 0x105 with alignment 16 the section starts at 0x110, DataAlignBytes becomes 11
    // and the position moves to 0x110 + Size. The padding count lets the writer of the file fill
    // the gap.
    DataPos = align_up(position, SecAlign);
    DataAlignBytes = static_cast<int8_t>(DataPos - position);
    position = DataPos + Size;
  } else {
    // Sections without bytes take no room in the file, so the position is neither aligned nor
    // advanced for the next section.
    DataPos = position;
  }
}

// Counts Size for sections with and without bytes alike, since both occupy memory. The result is
// the first position after the section, to be passed on to the next one.
uint64_t TObjSection::place_in_memory(uint64_t position) {
  MemPos = align_up(position, SecAlign);
  return MemPos + Size;
}

void TObjSection::append_reloc(TObjRelocation* reloc) {
  // release_data drops the list, so a relocation added after it starts a new one.
  if (Relocations == nullptr)
    Relocations = std::make_unique<TZETypedObjectList<TObjRelocation>>(true);
  // The callers below create the relocation with new and keep no pointer; from here on the list is
  // responsible for it.
  Relocations->append(reloc);
}

void TObjSection::add_symbol_reloc(uint32_t data_offset, TObjSymbol* target,
                                   TObjRelocationType type) {
  append_reloc(new TObjRelocation(TObjRelocation::for_symbol{}, data_offset, target, type));
}

void TObjSection::add_section_reloc(uint32_t data_offset, TObjSection* target,
                                    TObjRelocationType type) {
  append_reloc(new TObjRelocation(TObjRelocation::for_section{}, data_offset, target, type));
}

// No target check is made on this path, in contrast to the symbol and section forms above.
void TObjSection::add_raw_reloc(uint32_t data_offset, TObjSymbol* target, uint8_t raw_type) {
  append_reloc(new TObjRelocation(TObjRelocation::raw{}, data_offset, target, raw_type));
}

// Frees the bulk of the memory while Size and the positions stay readable for layout and dumps. A
// later write_bytes stops with an internal error because the buffer is gone.
void TObjSection::release_data() {
  data.reset();
  Relocations.reset();
  // Clearing alone may keep the capacity, so shrink_to_fit asks for the memory back. The flag goes
  // too, and full_name builds the text again on demand.
  cached_full_name_.clear();
  cached_full_name_.shrink_to_fit();
  full_name_cached_ = false;
}

// Gives the owner's name with the section name and suffix in brackets, like "main.o(.text)", or
// just the section text without an owner. The text is built once, so later changes to the owner or
// its Name don't show until release_data. The reference is valid until then.
const std::string& TObjSection::full_name() {
  if (!full_name_cached_) {
    std::string text = name_string();
    const std::string suffix = name_suffix();
    if (!suffix.empty()) text += suffix;
    if (OwnerData != nullptr) text = OwnerData->Name + "(" + text + ")";
    cached_full_name_ = std::move(text);
    full_name_cached_ = true;
  }
  return cached_full_name_;
}

std::string TObjSection::dump_text() const {
  return "(Name:" + name_string() + ";index" + std::to_string(index) +
         ";SecSymIdx:" + std::to_string(SecSymIdx) + ";SecAlign:" + std::to_string(SecAlign) +
         ";Size:" + std::to_string(Size) + ";DataPos:" + std::to_string(DataPos) +
         ";MemPos:" + std::to_string(MemPos) +
         ";DataAlignBytes:" + std::to_string(DataAlignBytes) +
         ";Used:" + (Used ? "TRUE" : "FALSE") + ")";
}

// These writers differ only in width and byte order and return the offset of the first byte. The
// order is fixed by the name and does not follow the target's endianness, so the caller must pick
// the right one.
uint32_t TObjSection::write_int8(int8_t v) { return write_number(*this, v, false); }
uint32_t TObjSection::write_uint8(uint8_t v) { return write_number(*this, v, false); }
uint32_t TObjSection::write_int16_le(int16_t v) { return write_number(*this, v, false); }
uint32_t TObjSection::write_uint16_le(uint16_t v) { return write_number(*this, v, false); }
uint32_t TObjSection::write_int32_le(int32_t v) { return write_number(*this, v, false); }
uint32_t TObjSection::write_uint32_le(uint32_t v) { return write_number(*this, v, false); }
uint32_t TObjSection::write_int64_le(int64_t v) { return write_number(*this, v, false); }
uint32_t TObjSection::write_uint64_le(uint64_t v) { return write_number(*this, v, false); }
uint32_t TObjSection::write_int16_be(int16_t v) { return write_number(*this, v, true); }
uint32_t TObjSection::write_uint16_be(uint16_t v) { return write_number(*this, v, true); }
uint32_t TObjSection::write_int32_be(int32_t v) { return write_number(*this, v, true); }
uint32_t TObjSection::write_uint32_be(uint32_t v) { return write_number(*this, v, true); }
uint32_t TObjSection::write_int64_be(int64_t v) { return write_number(*this, v, true); }
uint32_t TObjSection::write_uint64_be(uint64_t v) { return write_number(*this, v, true); }

uint32_t TObjSection::write_short_text(std::string_view text) {
  // Writes the characters alone, with no length byte before them. Text beyond 255 characters is
  // dropped without a message.
  return write_bytes(text.data(), static_cast<uint32_t>(std::min<std::size_t>(text.size(), 255)));
}

// The zero is added after the cut to 255, so the result is terminated even for long text and takes
// at most 256 bytes.
uint32_t TObjSection::write_short_text_z(std::string_view text) {
  const uint32_t at = write_short_text(text);
  write_uint8(0);
  return at;
}

// ---------------------------------------------------------------------------
// Stab entries

void swap_stab_entry(TObjStabEntry& entry) {
  // Only the fields wider than a byte named here are swapped. Applying the function twice gives
  // the first entry back.
  entry.strpos = __builtin_bswap32(entry.strpos);
  entry.ndesc = __builtin_bswap16(entry.ndesc);
  entry.nvalue = __builtin_bswap32(entry.nvalue);
}

// ---------------------------------------------------------------------------
// TObjData

TObjData::TObjData(ctor_objdata_create, const std::string& name)
    : Sections(std::make_unique<TZETypedHashObjectList<TObjSection>>(true)),
      Symbols(std::make_unique<TObjSymbolList>(this)),
      BoundAsmSymbols(std::make_unique<TZETypedList<TAsmSymbol>>()) {
  // The file-name part only, at most 80 characters.
  const std::size_t slash = name.find_last_of('/');
  // "out/unit1.o" becomes "unit1.o"; a name without a slash is taken whole. Only the forward slash
  // counts as a separator.
  Name = slash == std::string::npos ? name : name.substr(slash + 1);
  if (Name.size() > 80) Name.resize(80);
}

TObjData::~TObjData() {
  // This comes first because it writes into the assembler symbols: they must still be alive now,
  // and would otherwise keep pointers to object symbols freed two lines further down.
  reset_bound_asm_symbols();
  BoundAsmSymbols.reset();
  // Symbols point to sections, so they go before the sections do.
  Symbols.reset();
  Groups.reset();
  Sections.reset();
}

// Object data can't be duplicated; callers that copy list items get null.
TLinkedListItem* TObjData::make_copy() const { return nullptr; }

// A derived class must supply the naming, as both make_section functions depend on it.
std::string TObjData::name_of_section_type(TAsmSectiontype, const std::string&,
                                           TAsmSectionOrder) {
  abstract_method_error("TObjData.name_of_section_type");
}

// Sections of plain byte streams, such as strings and most debug data listed here, get 1, so the
// padding at the end of a pass adds nothing to them. Code and data get 16, and whatever is not
// listed gets 4.
int32_t TObjData::default_alignment_of(TAsmSectiontype kind) {
  switch (kind) {
    case sec_code:
    case sec_data:
    case sec_bss:
      return 16;
    case sec_stabstr:
    case sec_debug_info:
    case sec_debug_line:
    case sec_debug_abbrev:
    case sec_debug_aranges:
    case sec_debug_ranges:
    case sec_arm_attribute:
      return 1;
    default:
      return 4;
  }
}

TObjSectionOptions TObjData::options_of_section_type(TAsmSectiontype kind) const {
  // The Objective-C kinds form one unbroken range of the enum and are tested by its ends, so a
  // kind inserted between them gets these options too.
  if (kind >= objc_section_first && kind <= objc_section_last) return {oso_Data, oso_load};
  switch (kind) {
    case sec_code:
    case sec_stub:
    case sec_init:
    case sec_fini:
      return {oso_Data, oso_load, oso_executable};
    case sec_data:
    case sec_user:
    case sec_rodata:
    case sec_data_nonlazy:
    case sec_data_lazy:
    case sec_idata2:
    case sec_idata4:
    case sec_idata5:
    case sec_idata6:
    case sec_idata7:
    case sec_zek:
      return {oso_Data, oso_load, oso_write};
    case sec_bss:
      // The one kind whose options depend on the target. With oso_Data and oso_sparse_data the
      // section owns a buffer and reserve fills it with zeros; elsewhere it only has a size.
      switch (target_info.system) {
        case system_wasm32_embedded:
        case system_wasm32_wasip1:
        case system_wasm32_wasip1threads:
        case system_wasm32_wasip2:
          // Uninitialised data takes zero bytes in the object.
          return {oso_load, oso_write, oso_Data, oso_sparse_data};
        default:
          return {oso_load, oso_write};
      }
    case sec_rodata_norel:
    case sec_pdata:
    case sec_init_func:
    case sec_term_func:
    case sec_edata:
    case sec_eh_frame:
    case sec_toc:
    case sec_data_coalesced:
    case sec_gcc_except_table:
      return {oso_Data, oso_load};
    case sec_threadvar:
      return {oso_load, oso_write, oso_threadvar};
    case sec_stack:
    case sec_heap:
      return {oso_load, oso_write};
    case sec_stab:
    case sec_debug_frame:
    case sec_debug_loc:
    case sec_debug_loclists:
    case sec_debug_info:
    case sec_debug_line:
    case sec_debug_abbrev:
    case sec_debug_aranges:
    case sec_debug_ranges:
      return {oso_Data, oso_debug};
    case sec_stabstr:
      return {oso_Data, oso_debug, oso_strings};
    case sec_arm_attribute:
      return {oso_Data};
    case sec_note:
      return {oso_Data, oso_note};
    default:
      return {};
  }
}

// Translates the options into section flags: sec_code gives SF_A and SF_X, sec_heap gives SF_A and
// SF_W with SPB_NOBITS.
void TObjData::flags_and_kind_of(TAsmSectiontype kind, TSectionProgbits& progbits,
                                 TSectionFlags& flags) {
  const TObjSectionOptions options = options_of_section_type(kind);
  flags.clear();
  if (options.contains(oso_load)) flags.include(SF_A);
  if (options.contains(oso_write)) flags.include(SF_W);
  if (options.contains(oso_executable)) flags.include(SF_X);
  // Absence of bytes is decided first and outweighs the note and attribute options. WebAssembly
  // bss carries oso_Data, so it is not reported as SPB_NOBITS.
  if (!options.contains(oso_Data))
    progbits = SPB_NOBITS;
  else if (options.contains(oso_note))
    progbits = SPB_NOTE;
  else if (options.contains(oso_arm_attributes))
    progbits = SPB_ARM_ATTRIBUTES;
  else
    progbits = SPB_None;
}

// Name, alignment and options all follow from the kind. Asking twice for the same name returns the
// same section, and either call makes it the current one.
TObjSection* TObjData::make_section_of_type(TAsmSectiontype kind, const std::string& base_name,
                                            TAsmSectionOrder order) {
  const TObjSectionOptions options = options_of_section_type(kind);
  const int32_t alignment = default_alignment_of(kind);
  return find_or_create_section(name_of_section_type(kind, base_name, order), alignment, options,
                                true);
}

TObjSection* TObjData::make_section_from_flags(TAsmSectiontype kind, TSectionFlags flags,
                                               TSectionProgbits progbits,
                                               const std::string& base_name,
                                               TAsmSectionOrder order) {
  // Bytes are assumed and taken away again only for SPB_NOBITS. Here the kind decides just the
  // name and the alignment; the options come from the flags given in the source.
  TObjSectionOptions options{oso_Data};
  if (flags.contains(SF_A)) options.include(oso_load);
  if (flags.contains(SF_W)) options.include(oso_write);
  if (flags.contains(SF_X)) options.include(oso_executable);
  if (progbits == SPB_NOBITS) options.exclude(oso_Data);
  if (progbits == SPB_NOTE) options.include(oso_note);
  if (progbits == SPB_ARM_ATTRIBUTES) options.include(oso_arm_attributes);
  const int32_t alignment = default_alignment_of(kind);
  return find_or_create_section(name_of_section_type(kind, base_name, order), alignment, options,
                                true);
}

TObjSection* TObjData::find_or_create_section(const std::string& name, int32_t alignment,
                                              TObjSectionOptions options, bool reuse) {
  // A section found by name is returned as it is: the alignment and options passed in are ignored,
  // not merged or compared.
  TObjSection* section = reuse ? Sections->lookup(name) : nullptr;
  if (section == nullptr) {
    // Created through the class reference, so a derived object format gets its own section class
    // without overriding this function.
    section = SectionClass->create(ctor_objsec_create{}, static_cast<TZEHashObjectList*>(Sections.get()),
                                   std::string_view(name), alignment, options);
    section->OwnerData = this;
  }
  // A side effect callers must expect: everything emitted from now on goes to this section,
  // whether it was found or new.
  CurrentSection = section;
  return section;
}

void TObjData::prepare_debug_sections() {}

void TObjData::define_alias_symbol(TSymbolPairKind, const std::string&, const std::string&) {}

void TObjData::emit_relocated_value(int64_t, uint32_t, TObjSymbol*, TObjRelocationType) {
  abstract_method_error("TObjData.emit_relocated_value");
}

// Counts the room for the stab header entry and the leading zero byte of the string table, so that
// sizes match what start_write_pass really writes. Nothing is done unless both sections exist.
void TObjData::start_size_pass() {
  CpuType = active_settings.target_cpu_kind;
  SizingPass = true;
  if (StabSection != nullptr && StabStrSection != nullptr) {
    StabSection->grow(sizeof(TObjStabEntry));
    StabStrSection->grow(1);
  }
}

void TObjData::start_write_pass() {
  CpuType = active_settings.target_cpu_kind;
  SizingPass = false;
  if (StabSection != nullptr && StabStrSection != nullptr) {
    // Holds the place of the header, whose counts are known only at the end; write_stab_header
    // overwrites it then.
    StabSection->write_zeros(sizeof(TObjStabEntry));
    StabStrSection->write_zeros(1);
  }
}

void TObjData::finish_size_pass() {
  for (int32_t i = 0; i < Sections->count(); ++i) {
    TObjSection* section = Sections->item_at(static_cast<uint64_t>(i));
    if (section == nullptr) continue;
    // Rounds each section up to its own alignment: Size 13 with alignment 4 grows by 3 to 16.
    section->grow(align_up(section->Size, section->SecAlign) - section->Size);
  }
}

void TObjData::finish_write_pass() {
  for (int32_t i = 0; i < Sections->count(); ++i) {
    TObjSection* section = Sections->item_at(static_cast<uint64_t>(i));
    // Sections without a buffer are passed over, because writing padding to them would be an
    // internal error.
    if (section == nullptr || section->data == nullptr) continue;
    section->write_zeros(align_up(section->Size, section->SecAlign) - section->Size);
  }
  if (StabSection != nullptr && StabStrSection != nullptr) {
    // The closing zero must be written before the header, which records the size of the string
    // table.
    StabStrSection->write_zeros(1);
    write_stab_header();
  }
}

void TObjData::write_stab_header() {
  // Without a buffer, or without room for one entry, there is no placeholder to fill in.
  if (StabSection->data == nullptr || StabSection->Size < sizeof(TObjStabEntry)) return;
  TObjStabEntry header{};
  // Offset 0 of the string table holds the zero byte written at the start of the pass, so the
  // first real text begins at 1.
  header.strpos = 1;
  // The header doesn't count itself: a section of six entries stores 5. The field has 16 bits and
  // keeps the low part of a larger count.
  header.ndesc = static_cast<uint16_t>(StabSection->Size / sizeof(TObjStabEntry) - 1);
  header.nvalue = StabStrSection->Size;
  const tendian host = source_info.endian;
  // The fields were filled in the host's byte order, so they are swapped only when the target's
  // order differs.
  if (target_info.endian != host) swap_stab_entry(header);
  tdynamicarray& bytes = *StabSection->data;
  // Overwrites the placeholder in place, so Size stays as it is. The position then returns to the
  // end, where appending expects it.
  bytes.set_position(0);
  bytes.write_bytes(&header, sizeof header);
  bytes.set_position(static_cast<int32_t>(bytes.byte_size()));
}

TObjSection* TObjData::find_section(std::string_view name) const { return Sections->lookup(name); }

void TObjData::set_current_section(TObjSection* section) {
  // Null is accepted and means no current section. A section of other object data is refused,
  // since bytes and symbol offsets would end up in the wrong object.
  if (section != nullptr && section->OwnerData != this)
    report_internal_error(ie_objdata_foreign_section);
  CurrentSection = section;
}

TObjSectionGroup* TObjData::create_section_group(std::string_view name) {
  // The list exists only once a group is made, so Groups may be null for readers.
  if (Groups == nullptr) Groups = std::make_unique<TZETypedHashObjectList<TObjSectionGroup>>(true);
  return GroupClass->create(ctor_objgroup_create{}, static_cast<TZEHashObjectList*>(Groups.get()),
                            name);
}

// Gives a new symbol no position; it stays undefined until define_symbol or define_asm_symbol
// places it.
TObjSymbol* TObjData::find_or_create_symbol(std::string_view name) {
  TObjSymbol* symbol = Symbols->lookup(name);
  if (symbol == nullptr) symbol = SymbolClass->create(ctor_objsym_create{}, Symbols.get(), name);
  return symbol;
}

TObjSymbol* TObjData::define_symbol(std::string_view name, TAsmsymbind bind, TAsmsymtype typ) {
  // Checked before the lookup, so a failing call leaves no half-made symbol in the table.
  if (CurrentSection == nullptr) report_internal_error(ie_objdata_define_no_section);
  TObjSymbol* symbol = find_or_create_symbol(name);
  symbol->place(CurrPass, CurrentSection, bind, typ);
  return symbol;
}

// Stores the link in the assembler symbol and remembers that symbol, so reset_bound_asm_symbols
// can undo it. Setting object_symbol elsewhere would leave a pointer that nobody clears.
void TObjData::bind_asm_symbol(TAsmSymbol* asm_symbol, TObjSymbol* symbol) {
  asm_symbol->object_symbol = symbol;
  BoundAsmSymbols->append(asm_symbol);
}

TObjSymbol* TObjData::define_asm_symbol(TAsmSymbol* asm_symbol) {
  if (asm_symbol == nullptr) return nullptr;
  if (asm_symbol->typ == AT_NONE) report_internal_error(ie_objdata_asmsym_no_type);
  // Usual in the second pass or after an earlier reference: the link saves the lookup by name.
  // This path skips define_symbol, and place itself refuses a missing current section.
  if (TObjSymbol* bound = asm_symbol->object_symbol) {
    bound->place(CurrPass, CurrentSection, asm_symbol->bind, asm_symbol->typ);
    return bound;
  }
  TObjSymbol* symbol = define_symbol(asm_symbol->name_string(), asm_symbol->bind, asm_symbol->typ);
  bind_asm_symbol(asm_symbol, symbol);
  return symbol;
}

TObjSymbol* TObjData::reference_symbol(std::string_view name) {
  if (CurrentSection == nullptr) report_internal_error(ie_objdata_reference_no_section);
  return find_or_create_symbol(name);
}

// Finds the object symbol by link, then by name, and creates it as a last resort. No current
// section is needed, unlike with reference_symbol.
TObjSymbol* TObjData::reference_asm_symbol(TAsmSymbol* asm_symbol) {
  if (asm_symbol == nullptr) return nullptr;
  TObjSymbol* symbol = asm_symbol->object_symbol;
  if (symbol == nullptr) {
    const std::string& name = asm_symbol->name_string();
    symbol = Symbols->lookup(name);
    if (symbol == nullptr) {
      symbol = SymbolClass->create(ctor_objsym_create{}, Symbols.get(), std::string_view(name));
      // Only a newly made symbol takes the weak binding; one already in the table may be defined
      // or strongly referenced and must not be weakened.
      if (asm_symbol->bind == AB_WEAK_EXTERNAL) symbol->bind = AB_WEAK_EXTERNAL;
    }
    bind_asm_symbol(asm_symbol, symbol);
  }
  // One ordinary reference outweighs weak ones, so the symbol then has to be resolved. The order
  // in which the two kinds arrive makes no difference.
  if (asm_symbol->bind == AB_EXTERNAL && symbol->bind == AB_WEAK_EXTERNAL)
    symbol->bind = AB_EXTERNAL;
  // Applied on every reference, because the symbol may have been created earlier by name alone,
  // without its thread-local type.
  if (asm_symbol->typ == AT_TLS) symbol->typ = AT_TLS;
  return symbol;
}

// Needed before the same assembler symbols are used with other object data, as define_asm_symbol
// would follow the old link. A second call finds nothing to do.
void TObjData::reset_bound_asm_symbols() {
  if (BoundAsmSymbols == nullptr) return;
  for (TAsmSymbol* asm_symbol : *BoundAsmSymbols)
    if (asm_symbol != nullptr) asm_symbol->object_symbol = nullptr;
  BoundAsmSymbols->release_all();
}

// Writes whether or not SizingPass is set; only reserve and align_current_section look at it.
uint32_t TObjData::emit_bytes(const void* buffer, uint32_t length) {
  if (CurrentSection == nullptr) report_internal_error(ie_objdata_emit_no_section);
  return CurrentSection->write_bytes(buffer, length);
}

// An empty write is skipped altogether, so it is valid even without a current section.
void TObjData::emit_bytes_if_any(const void* buffer, uint32_t length) {
  if (length > 0) emit_bytes(buffer, length);
}

// Both branches advance Size by the same amount, which keeps offsets equal in the two passes; only
// the writing pass may store zeros.
void TObjData::reserve(uint32_t length) {
  if (CurrentSection == nullptr) report_internal_error(ie_objdata_reserve_no_section);
  if (SizingPass)
    CurrentSection->grow(length);
  else
    CurrentSection->reserve(length);
}

void TObjData::align_current_section(int32_t alignment) {
  if (CurrentSection == nullptr) report_internal_error(ie_objdata_align_no_section);
  // Aligns the offset within the section, not the final address. The address is aligned as well
  // only if SecAlign is at least as large, and this call doesn't raise it.
  const uint32_t size = CurrentSection->Size;
  if (SizingPass)
    CurrentSection->grow(align_up(size, alignment) - size);
  else
    CurrentSection->reserve(align_up(size, alignment) - size);
}

namespace {

// The number writers of the object data go through emit_bytes.
struct temitsink {
  // Refers to the object data without owning it and lives only for the one call that makes it.
  TObjData& data;
  uint32_t write_bytes(const void* buffer, uint32_t length) {
    return data.emit_bytes(buffer, length);
  }
};

}  // namespace

// Going through emit_bytes adds the check for a current section, which the section's own writers
// can't make. The results are again offsets within that section.
uint32_t TObjData::write_int8(int8_t v) { temitsink s{*this}; return write_number(s, v, false); }
uint32_t TObjData::write_uint8(uint8_t v) { temitsink s{*this}; return write_number(s, v, false); }
uint32_t TObjData::write_int16_le(int16_t v) { temitsink s{*this}; return write_number(s, v, false); }
uint32_t TObjData::write_uint16_le(uint16_t v) { temitsink s{*this}; return write_number(s, v, false); }
uint32_t TObjData::write_int32_le(int32_t v) { temitsink s{*this}; return write_number(s, v, false); }
uint32_t TObjData::write_uint32_le(uint32_t v) { temitsink s{*this}; return write_number(s, v, false); }
uint32_t TObjData::write_int64_le(int64_t v) { temitsink s{*this}; return write_number(s, v, false); }
uint32_t TObjData::write_uint64_le(uint64_t v) { temitsink s{*this}; return write_number(s, v, false); }
uint32_t TObjData::write_int16_be(int16_t v) { temitsink s{*this}; return write_number(s, v, true); }
uint32_t TObjData::write_uint16_be(uint16_t v) { temitsink s{*this}; return write_number(s, v, true); }
uint32_t TObjData::write_int32_be(int32_t v) { temitsink s{*this}; return write_number(s, v, true); }
uint32_t TObjData::write_uint32_be(uint32_t v) { temitsink s{*this}; return write_number(s, v, true); }
uint32_t TObjData::write_int64_be(int64_t v) { temitsink s{*this}; return write_number(s, v, true); }
uint32_t TObjData::write_uint64_be(uint64_t v) { temitsink s{*this}; return write_number(s, v, true); }

// Prepares the sections for the next pass. Symbols and their offsets are kept on purpose, as place
// compares the new position with the old one.
void TObjData::reset_sections() {
  for (int32_t i = 0; i < Sections->count(); ++i) {
    TObjSection* section = Sections->item_at(static_cast<uint64_t>(i));
    if (section == nullptr) continue;
    section->Size = 0;
    section->DataPos = 0;
    section->MemPos = 0;
    // Emptied together with Size, because write_bytes demands that both agree.
    if (section->data != nullptr) section->data->reset();
  }
}

// Sections follow each other in the order of the list. The caller supplies the start, for instance
// after the file headers, and gets back the end of the last section with bytes.
void TObjData::place_sections_in_file(uint32_t& position) {
  for (int32_t i = 0; i < Sections->count(); ++i) {
    TObjSection* section = Sections->item_at(static_cast<uint64_t>(i));
    if (section != nullptr) section->place_in_file(position);
  }
}

std::string hex8(uint64_t value) {
  char text[16];
  // Only the low 32 bits are shown, always as eight digits: 0x100000010 gives "0x00000010". With
  // the prefix and the final zero that is 11 characters, within the buffer.
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value & 0xFFFFFFFFu));
  return text;
}
