// The executable output: exe sections and symbols, libraries, the passes of
// the link script (load, order, memory, file), the relocation driver and the
// writing of the image and of a separate debug file.

#include "objects/ogbase_exe.h"

#include <cxxabi.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "base/cstreams.h"
#include "base/cutils.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "msgidx.h"
#include "objects/ogmap.h"

namespace {

// The default class object for exe sections. TExeOutput::ExeSectionClass points to it through
// exe_section_class, and exe sections are created through that pointer, so a format that points it
// at its own class object gets its own section type.
const TClassOf<TExeSection, TExeSectionClass> exe_section_class_object;

// The readable name of an object's class.
std::string class_name_of(const std::type_info& type) {
  int status = 0;
  // The demangler returns a buffer from malloc, so it is released with free and not delete. When
  // demangling fails the raw type name is answered.
  char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string result = status == 0 && name != nullptr ? name : type.name();
  std::free(name);
  return result;
}

// The magnitude of a script number: the digits after the optional prefix.
// No value for an empty or broken digit run or one that passes 64 bits.
std::optional<uint64_t> parse_magnitude(const std::string& text, std::size_t at) {
  unsigned base = 10;
  if (at < text.size()) {
    const char c = text[at];
    // A "0" starts a prefix only when "x" follows, so a plain "0" stays decimal. The one-character
    // prefixes need no zero: "$1F" and "x1F" both give 31.
    if (c == '$' || c == 'x' || c == 'X') {
      base = 16;
      ++at;
    } else if (c == '0' && at + 1 < text.size() && text[at + 1] == 'x') {
      base = 16;
      at += 2;
    } else if (c == '%') {
      base = 2;
      ++at;
    } else if (c == '&') {
      base = 8;
      ++at;
    }
  }
  // Catches an empty text as well as a prefix with nothing behind it, such as "$" or "0x".
  if (at >= text.size()) return std::nullopt;
  uint64_t value = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    unsigned digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<unsigned>(c - 'A' + 10);
    else
      return std::nullopt;
    // Letters are turned into digits whatever the base is, so this test is what rejects "1A" in
    // decimal or "8" after "&".
    if (digit >= base) return std::nullopt;
    // Tested before multiplying, since the product would wrap unnoticed. In base 16 a value of
    // 0x0FFFFFFFFFFFFFFF may still take the digit 15 and reach UINT64_MAX; one more in value is
    // refused.
    if (value > (UINT64_MAX - digit) / base) return std::nullopt;
    value = value * base + digit;
  }
  return value;
}

// Skips the leading blanks and reads the sign; answers whether it was "-".
bool read_sign(const std::string& text, std::size_t& at) {
  at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  // The index moves past either sign, and only "-" answers true. Blanks between the sign and the
  // digits are not skipped and make the number invalid.
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) return text[at++] == '-';
  return false;
}

void report_invalid_number(const std::string& text) {
  emit_text(vl_error, "Invalid number " + text);
}

}  // namespace

const TExeSectionClass& exe_section_class = exe_section_class_object;

std::optional<int64_t> parse_script_signed(const std::string& text, int64_t low, int64_t high) {
  std::size_t at = 0;
  const bool negative = read_sign(text, at);
  const std::optional<uint64_t> magnitude = parse_magnitude(text, at);
  if (!magnitude) return std::nullopt;
  if (negative) {
    // The negative side reaches one further than the positive: a magnitude of 2^63 is allowed here
    // and becomes INT64_MIN.
    if (*magnitude > static_cast<uint64_t>(INT64_MAX) + 1) return std::nullopt;
    // The negation is done unsigned, because negating INT64_MIN as a signed value would overflow.
    const int64_t value = static_cast<int64_t>(0 - *magnitude);
    if (value < low) return std::nullopt;
    return value;
  }
  if (*magnitude > static_cast<uint64_t>(high)) return std::nullopt;
  return static_cast<int64_t>(*magnitude);
}

std::optional<uint64_t> parse_script_unsigned(const std::string& text, uint64_t high) {
  std::size_t at = 0;
  const bool negative = read_sign(text, at);
  const std::optional<uint64_t> magnitude = parse_magnitude(text, at);
  if (!magnitude) return std::nullopt;
  // "-0" passes as zero; any other negative number has no value here.
  if (negative && *magnitude != 0) return std::nullopt;
  if (*magnitude > high) return std::nullopt;
  return magnitude;
}

// ---------------------------------------------------------------------------
// TExeSection, TExeSymbol

TExeSection::TExeSection(ctor_exesec_create, TZEHashObjectList* owner, std::string_view name)
    : TZEHashObject(owner, name) {}

// Also claims the section: once Used is set, order_add_object_sections passes it over, so it is
// not placed a second time by a later pattern.
void TExeSection::place_object_section(TObjSection* section, bool ignore_properties) {
  ObjSections.append(section);
  section->OwnerExeSection = this;
  section->Used = true;
  if (!ignore_properties) {
    // Empty options mean that no section has given any yet. Sections placed with ignored
    // properties leave them empty, so the first one placed normally still decides.
    if (Options.empty()) {
      Options = section->Options;
    } else if (Options.contains(oso_Data) != section->Options.contains(oso_Data)) {
      // The error is only reported; the section has been appended already and stays in the list.
      emit_text(vl_error, "Incompatible section options");
    }
  }
  // Applies to sections with ignored properties too. The alignment only grows, so the exe section
  // is as strict as its strictest part.
  SecAlign = std::max(SecAlign, section->SecAlign);
}

std::string TExeSection::location_hex_text(int64_t delta) const {
  // A negative delta wraps in the unsigned addition and so subtracts.
  return hex8(MemPos + static_cast<uint64_t>(delta));
}

TExeSymbol::TExeSymbol(TZEHashObjectList* owner, std::string_view name, TObjSymbol* symbol)
    : TZEHashObject(owner, name), ObjSymbol(symbol) {}

// Defined here because the header knows TExeVTable only by a forward declaration at that point,
// while destroying the unique_ptr needs the complete type.
TExeSymbol::~TExeSymbol() = default;

// ---------------------------------------------------------------------------
// Libraries

TStaticLibrary::TStaticLibrary(create_archive, const std::string& name, tobjectreader* reader,
                               const TObjInputClass* input_class)
    : Name(name), ObjInputClass(input_class), Kind(lkArchive), reader_(reader) {}

TStaticLibrary::TStaticLibrary(create_object, TObjData* data, bool as_needed)
    : Kind(lkObject), AsNeeded(as_needed), object_(data) {}

TStaticLibrary::TStaticLibrary(create_group)
    : Kind(lkGroup), members_(std::make_unique<TZETypedObjectList<TStaticLibrary>>(true)) {}

TStaticLibrary::~TStaticLibrary() = default;

// The constructor used fixes Kind and fills the one matching payload pointer, so asking for the
// payload of another kind is a programming error and not an empty answer.
tobjectreader* TStaticLibrary::archive_source() const {
  if (Kind != lkArchive) report_internal_error(ie_lib_not_archive);
  return reader_.get();
}

TObjData* TStaticLibrary::object_item() const {
  if (Kind != lkObject) report_internal_error(ie_lib_not_object);
  return object_.get();
}

TZETypedObjectList<TStaticLibrary>* TStaticLibrary::member_libraries() const {
  if (Kind != lkGroup) report_internal_error(ie_lib_not_group);
  return members_.get();
}

TImportSymbol::TImportSymbol(TZEHashObjectList* owner, std::string_view name,
                             const std::string& mangled_name, int32_t ordinal, bool is_variable)
    : TZEHashObject(owner, name),
      OrdNr(ordinal),
      IsVar(is_variable),
      MangledName(mangled_name.substr(0, 255)) {}

// ---------------------------------------------------------------------------
// TExeOutput: creation and the hooks

TExeOutput::TExeOutput(create)
    : Writer(object_writer_class.create(ctor_objwriter_create{})) {}

TExeOutput::~TExeOutput() = default;

// The base class has no image format. The return value is there only for the case that the error
// call comes back.
bool TExeOutput::write_image_contents() {
  abstract_method_error("TExeOutput.write_image_contents");
  return false;
}

// By default the matches keep the order of the inputs and of the sections within them; a format
// overrides this to sort them before they are placed.
void TExeOutput::arrange_matched_sections(TZETypedList<TObjSection>&, const std::string&) {}

void TExeOutput::apply_section_relocations(TObjSection*) {
  abstract_method_error("TExeOutput.apply_section_relocations");
}

void TExeOutput::library_object_hook(TObjData*, bool) {}
void TExeOutput::begin_order_pass() {}
void TExeOutput::layout_header_memory() {}
void TExeOutput::begin_file_layout_pass() {}
void TExeOutput::layout_header_file() {}
void TExeOutput::layout_symbol_table_file() {}
void TExeOutput::keep_extra_sections(TZETypedList<TObjSection>&) {}
void TExeOutput::finish_section_selection() {}
void TExeOutput::resolve_against_import_libraries(TZETypedHashObjectList<TImportLibrary>*) {}
void TExeOutput::before_order_pass(const std::vector<std::string>&) {}

// ---------------------------------------------------------------------------
// Load pass

void TExeOutput::take_object_data(TObjData* data) {
  // The class of the accepted inputs is that of an object data made through
  // ObjDataClass: the internal data, or a probe until it exists.
  const TObjData* model = InternalData;
  // begin_load_pass sets InternalData before it hands it over, so the internal data is compared
  // with itself and passes.
  if (model == nullptr) {
    if (type_probe_ == nullptr) type_probe_.reset(ObjDataClass->create(ctor_objdata_create{}, ""));
    model = type_probe_.get();
  }
  // The dynamic types must be identical, so even a class derived from the expected one is
  // reported. The data is taken over all the same, and the counted error later keeps
  // save_image_file from writing contents.
  if (typeid(*data) != typeid(*model))
    emit_text(vl_error, "Invalid input object format for " + data->Name + " got " +
                            class_name_of(typeid(*data)) + " expected " +
                            class_name_of(typeid(*model)));
  // Ownership passes to ObjDatas here. InternalData is a plain pointer to an entry of this list.
  ObjDatas.emplace_back(data);
  if (data->MarkFlag) AnyMarkFlag = true;
}

void TExeOutput::begin_load_pass() {
  // The inputs of an earlier load pass are dropped, all but the internal
  // data, which is made once and stays the first input.
  for (std::unique_ptr<TObjData>& data : ObjDatas)
    if (data.get() == InternalData) data.release();
  // The entry of the internal data was released above and is null by now, so clearing destroys
  // only the other inputs. take_object_data below puts the internal data back as the first entry.
  ObjDatas.clear();
  if (InternalData == nullptr) {
    InternalData = ObjDataClass->create(ctor_objdata_create{}, "*Internal*");
    CommonSection = InternalData->make_section_of_type(sec_bss, "", secorder_default);
  }
  take_object_data(InternalData);
}

void TExeOutput::set_entry_name(const std::string& name) { EntryName = name.substr(0, 255); }

void TExeOutput::set_shared_library() { IsSharedLibrary = true; }

void TExeOutput::script_define_symbol(const std::string& name) {
  // Each script symbol gets a section of its own, named "*" and the symbol. order_place_symbol
  // later puts that section where the statement stands in the script, which gives the symbol its
  // address.
  InternalData->find_or_create_section("*" + name, 0, {}, true);
  InternalData->define_symbol(name, AB_GLOBAL, AT_DATA);
}

void TExeOutput::script_provide_symbol(const std::string& name) {
  // A provided symbol gives way to a name that is already entered. This depends on what has been
  // loaded so far, so the place of the statement among the loads matters.
  if (ExeSymbols.lookup(name) != nullptr) return;
  InternalData->find_or_create_section("*" + name, 0, {}, true);
  // The common binding marks it as the weaker definition. Whether it is the one finally used is
  // seen in order_place_provided_symbol, which compares it with the exe symbol's ObjSymbol.
  InternalData->define_symbol(name, AB_COMMON, AT_DATA);
}

void TExeOutput::set_image_base(const std::string& text) {
  // A bad number is reported and leaves ImageBase as it was, but the symbol below is still
  // defined, so references to it do not add further errors.
  const std::optional<uint64_t> value = parse_script_unsigned(text, UINT64_MAX);
  if (value)
    ImageBase = *value;
  else
    report_invalid_number(text);
  InternalData->find_or_create_section("*__image_base__", 0, {}, true);
  TObjSymbol* symbol = InternalData->define_symbol("__image_base__", AB_GLOBAL, AT_DATA);
  // The exe symbol is entered at once, unless an earlier call or an input has done so. The list is
  // passed as the owner, which is why the result of new is not kept.
  if (ExeSymbols.lookup("__image_base__") == nullptr)
    new TExeSymbol(&ExeSymbols, "__image_base__", symbol);
}

// ---------------------------------------------------------------------------
// Order pass

void TExeOutput::end_order_pass() { InternalData->finish_write_pass(); }

TExeSection* TExeOutput::exe_section_by_name(std::string_view name) const {
  return ExeSections.lookup(name);
}

// Opening a name a second time continues the existing section, so the script may fill one exe
// section in several blocks.
void TExeOutput::order_open_exe_section(const std::string& name) {
  TExeSection* section = exe_section_by_name(name);
  if (section == nullptr)
    section = ExeSectionClass->create(ctor_exesec_create{}, &ExeSections, std::string_view(name));
  CurrExeSection = section;
}

void TExeOutput::order_close_exe_section() {
  if (CurrExeSection == nullptr) report_internal_error(ie_exe_close_without_section);
  CurrExeSection = nullptr;
}

void TExeOutput::order_add_object_sections(const std::string& pattern) {
  if (CurrExeSection == nullptr) report_internal_error(ie_exe_objsection_without_section);
  TZETypedList<TObjSection> matched;
  for (const std::unique_ptr<TObjData>& data : ObjDatas) {
    TZETypedHashObjectList<TObjSection>& sections = *data->Sections;
    for (int32_t i = 0; i < sections.count(); ++i) {
      TObjSection* section = sections.item_at(static_cast<uint64_t>(i));
      // An object section goes to the first pattern that matches it. With ".text.hot*" before
      // ".text*" in the script, the hot sections are already used when the wider pattern runs.
      if (section == nullptr || section->Used) continue;
      if (matches_wildcard(pattern, section->name_string())) matched.append(section);
    }
  }
  // All matches are collected before any is placed, so the format can arrange them across the
  // inputs and not just within one.
  arrange_matched_sections(matched, pattern);
  for (TObjSection* section : matched) CurrExeSection->place_object_section(section, false);
}

void TExeOutput::order_place_symbol(const std::string& name) {
  TObjSymbol* symbol = InternalData->Symbols->lookup(name);
  // The symbol must come from the script itself, defined in the load pass. One defined in an input
  // has a section that belongs to that input and must not be moved from here.
  if (symbol == nullptr || symbol->objsection == nullptr ||
      symbol->objsection->OwnerData != InternalData)
    report_internal_error(ie_exe_place_unknown_symbol);
  if (CurrExeSection == nullptr) report_internal_error(ie_exe_objsection_without_section);
  // The symbol's section was made without options. Checking its properties would report a clash in
  // any exe section that holds data.
  CurrExeSection->place_object_section(symbol->objsection, true);
}

void TExeOutput::order_place_provided_symbol(const std::string& name) {
  TObjSymbol* symbol = InternalData->Symbols->lookup(name);
  if (symbol == nullptr || symbol->objsection == nullptr ||
      symbol->objsection->OwnerData != InternalData)
    report_internal_error(ie_exe_place_unknown_provided);
  TExeSymbol* exe_symbol = ExeSymbols.lookup(name);
  if (exe_symbol == nullptr) report_internal_error(ie_exe_provided_not_entered);
  // Another definition was chosen for the name, so the provided one gets no place in the image.
  if (exe_symbol->ObjSymbol != symbol) return;
  if (CurrExeSection == nullptr) report_internal_error(ie_exe_objsection_without_section);
  CurrExeSection->place_object_section(symbol->objsection, true);
}

TObjSection* TExeOutput::make_internal_fill_section(const std::string& prefix, int32_t number,
                                                    int32_t alignment) {
  if (CurrExeSection == nullptr) report_internal_error(ie_exe_objsection_without_section);
  // Starts from the options of the open exe section and adds data and keep. In an exe section that
  // already has options without oso_Data, placing the result therefore reports incompatible
  // options; in one still without options, the fill section decides them.
  TObjSectionOptions options = CurrExeSection->Options;
  options.include(oso_Data);
  options.include(oso_keep);
  return InternalData->find_or_create_section(prefix + std::to_string(number), alignment, options,
                                              false);
}

void TExeOutput::order_zero_fill(const std::string& text) {
  const std::optional<int64_t> count = parse_script_signed(text, INT32_MIN, INT32_MAX);
  if (!count) {
    report_invalid_number(text);
    return;
  }
  // Zero and negative counts are accepted and produce nothing.
  if (*count <= 0) return;
  if (*count > 1024) report_internal_error(ie_exe_zeros_too_many);
  // The counter is shared with order_alignment_fill, so the names run on across both kinds, as in
  // "*zeros1" and then "*align2". The number keeps one fill section from being found again as
  // another.
  ++FillCounter;
  TObjSection* section = make_internal_fill_section("*zeros", FillCounter, 0);
  section->write_zeros(static_cast<uint32_t>(*count));
  CurrExeSection->place_object_section(section, false);
}

void TExeOutput::Order_values(int32_t element_size, const std::string& text) {
  constexpr int32_t buffer_slots = 128;
  uint64_t values[buffer_slots];
  int32_t count = 0;
  std::size_t start = 0;
  // The bound is inclusive so that the part after the last comma is visited as well. For "1, 2,"
  // the parts are "1", " 2" and an empty one at position 5; the start then becomes 6 and the loop
  // ends.
  while (start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    std::size_t first = start;
    std::size_t last = end;
    while (first < last && static_cast<unsigned char>(text[first]) < 33) ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) < 33) --last;
    start = end + 1;
    // Empty parts are skipped without a message, so doubled and trailing commas do no harm.
    if (first == last) continue;
    const std::string item = text.substr(first, last - first);
    uint64_t value;
    // Only a leading "-" needs the signed reader, and the result is kept as its two's complement
    // bits. Everything else is read unsigned, so that values above INT64_MAX still fit.
    if (item[0] == '-') {
      const std::optional<int64_t> v = parse_script_signed(item, INT64_MIN, INT64_MAX);
      if (!v) {
        report_invalid_number(item);
        continue;
      }
      value = static_cast<uint64_t>(*v);
    } else {
      const std::optional<uint64_t> v = parse_script_unsigned(item, UINT64_MAX);
      if (!v) {
        report_invalid_number(item);
        continue;
      }
      value = *v;
    }
    // Values beyond the buffer are reported and dropped, and the scan goes on. The check after the
    // loop then ends the statement.
    if (count >= buffer_slots) {
      emit_text(vl_error, "Buffer overrun in Order_values");
      continue;
    }
    values[count++] = value;
  }
  // A buffer that is exactly full counts as too many, so at most 127 values get through.
  if (count >= buffer_slots) {
    emit_text(vl_error, "Too many values " + text);
    report_internal_error(ie_exe_values_too_many);
  }
  // Reached when every part was empty or invalid. No section is made, and ValuesCounter does not
  // move.
  if (count == 0) {
    report_invalid_number(text);
    return;
  }
  ++ValuesCounter;
  TObjSection* section = make_internal_fill_section("*values", ValuesCounter, 0);
  for (int32_t i = 0; i < count; ++i) {
    // Truncated to the element size, little-endian on every target.
    uint8_t bytes[8];
    // With an element size of 2, the value 0x12345 becomes the bytes 45 23, and the higher bits
    // are lost without a message.
    for (int32_t b = 0; b < element_size && b < 8; ++b)
      bytes[b] = static_cast<uint8_t>(values[i] >> (8 * b));
    section->write_bytes(bytes, static_cast<uint32_t>(element_size));
  }
  CurrExeSection->place_object_section(section, false);
}

void TExeOutput::order_alignment_fill(const std::string& text) {
  // The 8-bit range limits the alignment to 127: "64" is taken, while "128" is reported as an
  // invalid number.
  const std::optional<int64_t> alignment = parse_script_signed(text, INT8_MIN, INT8_MAX);
  if (!alignment) {
    report_invalid_number(text);
    return;
  }
  if (*alignment <= 0) return;
  ++FillCounter;
  // The section carries no bytes, only its alignment. The gap arises in the memory layout, when
  // its own position is rounded up, and the sections after it follow from there.
  TObjSection* section =
      make_internal_fill_section("*align", FillCounter, static_cast<int32_t>(*alignment));
  CurrExeSection->place_object_section(section, false);
}

// ---------------------------------------------------------------------------
// Memory layout

void TExeOutput::begin_memory_layout_pass() {
  set_current_mem_pos(0);
  // Must come before any position is given out, or a disabled section could still take up address
  // space.
  drop_disabled_sections();
}

void TExeOutput::set_current_mem_pos(uint64_t value) {
  // MaxMemPos starts at 0 in this class, so it has to be raised before the layout; otherwise the
  // first position above 0 ends the link.
  if (value > MaxMemPos) {
    std::string target = target_info.short_name;
    for (char& c : target) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    emit_message_1arg(msg_exec_executable_image_size_is_too_big, target);
    // The message is fatal; a catalogue that made it milder must not let the
    // layout go on past the limit.
    throw ECompilerAbort();
  }
  CurrMemPos = value;
}

// Either the whole output uses one alignment, or each exe section uses the largest one of its
// object sections, as gathered in place_object_section.
uint64_t TExeOutput::memory_alignment_of(const TExeSection* section) const {
  return UseOutputAlignment ? MemAlignment : static_cast<uint64_t>(section->SecAlign);
}

uint64_t TExeOutput::file_alignment_of(const TExeSection* section) const {
  return UseOutputAlignment ? FileAlignment : static_cast<uint64_t>(section->SecAlign);
}

namespace {

uint64_t align_up64(uint64_t value, uint64_t alignment) {
  // An exe section's SecAlign starts at 0, which would divide by zero below.
  if (alignment <= 1) return value;
  // Rounds up by division, so the alignment need not be a power of two. 4097 with 4096 gives 8192,
  // and 8192 stays as it is.
  return (value + alignment - 1) / alignment * alignment;
}

}  // namespace

void TExeOutput::place_exe_section_in_memory(TExeSection* section) {
  // Every move of the position goes through set_current_mem_pos, so the size limit is checked
  // after each object section and not just at the end.
  set_current_mem_pos(align_up64(CurrMemPos, memory_alignment_of(section)));
  section->MemPos = CurrMemPos;
  for (TObjSection* object_section : section->ObjSections)
    set_current_mem_pos(object_section->place_in_memory(CurrMemPos));
  // The size is measured from the aligned start, so it includes the gaps between object sections.
  // The file layout reserves this same size.
  section->Size = CurrMemPos - section->MemPos;
}

void TExeOutput::layout_exe_section_memory(const std::string& name) {
  // A name without an exe section, for example one dropped as disabled, leaves CurrExeSection null
  // and is passed over without an error.
  CurrExeSection = exe_section_by_name(name);
  if (CurrExeSection != nullptr) place_exe_section_in_memory(CurrExeSection);
}

void TExeOutput::finish_exe_section_memory() { CurrExeSection = nullptr; }

void TExeOutput::drop_disabled_sections() {
  // Runs backwards so that a removal cannot shift an entry that is still to be visited.
  for (int32_t i = ExeSections.count() - 1; i >= 0; --i) {
    TExeSection* section = ExeSections.item_at(static_cast<uint64_t>(i));
    if (section != nullptr && section->Disabled) ExeSections.remove_first(section);
  }
}

void TExeOutput::drop_debug_sections() {
  for (int32_t i = ExeSections.count() - 1; i >= 0; --i) {
    TExeSection* section = ExeSections.item_at(static_cast<uint64_t>(i));
    if (section != nullptr && section->Options.contains(oso_debug))
      ExeSections.remove_first(section);
  }
}

// ---------------------------------------------------------------------------
// Relocations

void TExeOutput::apply_all_relocations() {
  for (int32_t i = 0; i < ExeSections.count(); ++i) {
    TExeSection* exe_section = ExeSections.item_at(static_cast<uint64_t>(i));
    if (exe_section == nullptr || exe_section->Disabled) continue;
    for (TObjSection* section : exe_section->ObjSections) {
      if (!section->Used) report_internal_error(ie_exe_reloc_section_unused);
      // Relocations patch bytes in place, so a section that has some must also have data.
      if (section->Relocations != nullptr && section->Relocations->count() > 0 &&
          section->data == nullptr)
        report_internal_error(ie_exe_reloc_without_data);
      apply_section_relocations(section);
      // Checked after patching, because memory and file positions were computed from Size. If the
      // format changed the length of the data, every later position would be off.
      if (section->data != nullptr && section->data->byte_size() != section->Size)
        report_internal_error_with_text(ie_exe_wrong_data_size,
                                        "wrong data size for " + section->full_name());
    }
  }
}

// ---------------------------------------------------------------------------
// File layout and writing

void TExeOutput::place_exe_section_in_file(TExeSection* section) {
  // In a debug-only file the other sections keep their memory positions but get no file space.
  // write_exe_section_contents applies the same two tests, and the pair must stay in step.
  if (WriteMode == ewm_dbgonly && !section->Options.contains(oso_debug) &&
      !section->Options.contains(oso_debug_copy))
    return;
  // A section without data, such as one for zeroed variables, takes up memory but no file bytes.
  if (!section->Options.contains(oso_Data)) return;
  // With a file alignment of 512, a position of 700 and a size of 100, DataPos becomes 1024 and
  // the next free position 1124. The end is not rounded; the next section aligns itself.
  section->DataPos = align_up64(CurrDataPos, file_alignment_of(section));
  CurrDataPos = section->DataPos + section->Size;
}

void TExeOutput::layout_exe_section_file(const std::string& name) {
  CurrExeSection = exe_section_by_name(name);
  if (CurrExeSection != nullptr) place_exe_section_in_file(CurrExeSection);
}

void TExeOutput::finish_exe_section_file() { CurrExeSection = nullptr; }

bool TExeOutput::save_image_file(const std::string& file_name) {
  if (!Writer->open_new_file(file_name)) {
    emit_text(vl_fatal, "Can't create executable " + file_name);
    throw ECompilerAbort();
  }
  bool result = true;
  try {
    // With errors already counted no contents are written, but the file is still closed properly
    // below.
    if (counted_errors() == 0) result = write_image_contents();
    Writer->finish_file();
  } catch (const EInOutError& error) {
    // A full disk: the file is named, and no part of it stays.
    Writer->abandon_file();
    emit_text(vl_fatal, "Can't create executable " + file_name + " (" +
                            inout_error_text(error.error_code) + ")");
  } catch (...) {
    // A write broken off leaves no half-written image behind.
    Writer->abandon_file();
    // Passed on after the cleanup, so that an internal error or an abort still reaches the caller.
    throw;
  }
  return result;
}

void TExeOutput::write_exe_section_contents() {
  for (int32_t i = 0; i < ExeSections.count(); ++i) {
    TExeSection* exe_section = ExeSections.item_at(static_cast<uint64_t>(i));
    if (exe_section == nullptr || !exe_section->Options.contains(oso_Data)) continue;
    if (WriteMode == ewm_dbgonly && !exe_section->Options.contains(oso_debug) &&
        !exe_section->Options.contains(oso_debug_copy))
      continue;
    const uint64_t file_size = static_cast<uint64_t>(Writer->FileSize);
    // The file is written front to back without seeking, so ExeSections must stand in the order of
    // their file positions. A position behind the end of the file would mean overlapping sections.
    if (exe_section->DataPos < file_size) report_internal_error(ie_exe_write_position_behind);
    Writer->append_zeros(static_cast<uint32_t>(exe_section->DataPos - file_size));
    for (TObjSection* section : exe_section->ObjSections) {
      if (!section->Options.contains(oso_Data)) continue;
      if (section->data == nullptr) report_internal_error(ie_exe_write_without_data);
      // Within an exe section the distances in the file equal those in memory. With the exe
      // section at 0x1000 in memory and 0x400 in the file, an object section at 0x1010 goes to
      // 0x410.
      const uint64_t position = exe_section->DataPos + (section->MemPos - exe_section->MemPos);
      const uint64_t written = static_cast<uint64_t>(Writer->FileSize);
      // An alignment of 0 counts as 1; otherwise the range tested below would be empty and every
      // position would fail.
      const uint64_t alignment = static_cast<uint64_t>(std::max(section->SecAlign, 1));
      // The gap before a section can only be alignment padding, so it must be smaller than the
      // alignment. A larger gap, or a position already passed, shows that sizes and written data
      // disagree.
      if (position < written || position >= written + alignment)
        report_internal_error(ie_exe_write_bad_position);
      Writer->append_zeros(static_cast<uint32_t>(position - written));
      Writer->append_dynamic_array(*section->data);
    }
  }
}

void TExeOutput::reorder_exe_sections(const std::vector<TExeSection*>& sections) {
  // The wanted sections are taken out first so that emptying the list does not touch them. They
  // then go back in the order given, which is also the order in which they are written.
  for (TExeSection* section : sections) ExeSections.take_out(section);
  // What the list leaves out is no longer part of the output.
  ExeSections.release_all();
  for (TExeSection* section : sections) section->move_to_list(&ExeSections);
}

void TExeOutput::add_debug_link_section(const std::string& debug_file_name, uint32_t checksum) {
  uint8_t buffer[1024] = {};
  // The cap leaves room for the ending zero, the padding and the checksum: 1016 characters and the
  // zero make 1017, padded to 1020, and the checksum ends exactly at 1024.
  const std::size_t name_length = std::min<std::size_t>(debug_file_name.size(), 1024 - 8);
  std::memcpy(buffer, debug_file_name.data(), name_length);
  // The buffer is zeroed, so counting one more byte is enough to end the name and the padding is
  // zero as well.
  std::size_t length = name_length + 1;
  // The checksum starts on a multiple of 4. For "app.debug", 9 characters and the zero make 10,
  // the checksum goes to 12, and the total is 16.
  length = (length + 3) & ~std::size_t{3};
  for (int b = 0; b < 4; ++b) buffer[length + b] = static_cast<uint8_t>(checksum >> (8 * b));
  length += 4;
  TObjSectionOptions options{oso_Data, oso_keep};
  TExeSection* exe_section = exe_section_by_name(".gnu_debuglink");
  if (exe_section == nullptr)
    exe_section = ExeSectionClass->create(ctor_exesec_create{}, &ExeSections,
                                          std::string_view(".gnu_debuglink"));
  exe_section->Options = options;
  // The object section asks for an alignment of 1 only, so the exe section must bring the 4
  // itself. place_object_section keeps the larger of the two.
  exe_section->SecAlign = 4;
  TObjSection* section = InternalData->find_or_create_section(".gnu_debuglink", 1, options, true);
  InternalData->emit_bytes(buffer, static_cast<uint32_t>(length));
  exe_section->place_object_section(section, false);
}

void TExeOutput::combine_stab_sections() {
  TExeSection* stab = exe_section_by_name(".stab");
  TExeSection* stabstr = exe_section_by_name(".stabstr");
  // Both sections are needed, since the entries refer to their names by offset into the string
  // section.
  if (stab == nullptr || stabstr == nullptr || stab->ObjSections.count() == 0) return;
  TObjSection* new_stab = InternalData->find_or_create_section(".stab", 4, {oso_Data, oso_debug},
                                                               true);
  TObjSection* new_str = InternalData->find_or_create_section(".stabstr", 1,
                                                              {oso_Data, oso_debug}, true);
  // The header entry and the empty string come first.
  new_stab->write_zeros(sizeof(TObjStabEntry));
  // Offset 0 thus stands for the empty string, which entries without a name point to.
  new_str->write_zeros(1);
  // The entries are stored in the byte order of the target. Each is swapped once after reading and
  // once more before writing.
  const bool swap = target_info.endian != source_info.endian;
  int32_t entries = 0;
  for (TObjSection* section : stab->ObjSections) {
    if (section->data == nullptr) continue;
    TObjData* data = section->OwnerData;
    // Name offsets count from the start of the string table of the same input, so each stab
    // section is read with the strings of its own object data.
    TObjSection* strings = data != nullptr ? data->StabStrSection : nullptr;
    const uint32_t count = section->Size / sizeof(TObjStabEntry);
    bool skipping_function = false;
    // Starts at 1 because entry 0 of each input is its own header. The merged section gets a
    // single new one at the end.
    for (uint32_t n = 1; n < count; ++n) {
      TObjStabEntry entry;
      section->data->set_position(static_cast<int32_t>(n * sizeof entry));
      section->data->read_bytes(&entry, sizeof entry);
      if (swap) swap_stab_entry(entry);
      // The relocation of the entry's value, if any.
      TObjRelocation* value_reloc = nullptr;
      if (section->Relocations != nullptr)
        for (int32_t r = 0; r < section->Relocations->count(); ++r) {
          TObjRelocation* reloc = section->Relocations->item_at(r);
          if (reloc != nullptr && reloc->DataOffset == n * sizeof entry + 8) value_reloc = reloc;
        }
      std::string name;
      // An offset of 0 or one past the table leaves the name empty, and the entry is then written
      // with offset 0.
      if (strings != nullptr && strings->data != nullptr && entry.strpos != 0 &&
          entry.strpos < strings->Size) {
        strings->data->set_position(static_cast<int32_t>(entry.strpos));
        char c;
        while (strings->data->read_bytes(&c, 1) == 1 && c != 0) name += c;
      }
      // Drops all entries of a removed function, up to and including the one of type 0xE0 that
      // ends the skipping.
      if (skipping_function) {
        if (entry.ntype == 0xE0) skipping_function = false;
        continue;
      }
      if (value_reloc != nullptr) {
        TObjSection* target = value_reloc->symbol != nullptr ? value_reloc->symbol->objsection
                                                             : value_reloc->objsection;
        // The entry refers to a section that was not placed, so it would describe code or data the
        // image does not have.
        if (target != nullptr && !target->Used) {
          const std::size_t colon = name.find(':');
          // Only an entry of type 0x24 with "F" right after the first colon, such as "main:F1",
          // starts skipping what follows. Any other entry with an unused target is dropped alone.
          if (entry.ntype == 0x24 && colon != std::string::npos && colon + 1 < name.size() &&
              name[colon + 1] == 'F')
            skipping_function = true;
          continue;
        }
      }
      if (!name.empty()) {
        // Taken before the name is appended, so it is the offset where the name will start. The
        // first name lands at 1; if that is "main:F1", its 7 characters and the zero put the next
        // one at 9.
        entry.strpos = new_str->Size;
        new_str->write_bytes(name.data(), static_cast<uint32_t>(name.size()));
        new_str->write_zeros(1);
      } else {
        entry.strpos = 0;
      }
      // Counted before the relocation is moved, so that the count equals the entry's index in the
      // new section, where the header holds index 0.
      ++entries;
      if (swap) swap_stab_entry(entry);
      new_stab->write_bytes(&entry, sizeof entry);
      if (value_reloc != nullptr) {
        TObjRelocation* moved = value_reloc->symbol != nullptr
                                    ? new TObjRelocation(TObjRelocation::for_symbol{}, 0,
                                                         value_reloc->symbol, RELOC_ABSOLUTE)
                                    : new TObjRelocation(TObjRelocation::for_section{}, 0,
                                                         value_reloc->objsection, RELOC_ABSOLUTE);
        // The new relocation keeps the target of the old one and takes over its type, flags and
        // size; only the offset changes.
        moved->ftype = value_reloc->ftype;
        moved->flags = value_reloc->flags;
        moved->size = value_reloc->size;
        // The value lies 8 bytes into an entry. With entries of 12 bytes, the second one kept has
        // its relocation at 2 * 12 + 8 = 32.
        moved->DataOffset = static_cast<uint32_t>(entries) * sizeof entry + 8;
        if (new_stab->Relocations == nullptr)
          new_stab->Relocations = std::make_unique<TZETypedObjectList<TObjRelocation>>(true);
        new_stab->Relocations->append(moved);
      }
    }
  }
  TObjStabEntry header{};
  header.strpos = 1;
  header.ndesc = static_cast<uint16_t>(entries);
  // The header can be filled in only now, since the size of the strings and the number of entries
  // are known after the loop.
  header.nvalue = new_str->Size;
  if (swap) swap_stab_entry(header);
  // Overwrites the zeros reserved at the start. Afterwards the position returns to the end, so
  // that later writes append and do not run over the first entries.
  new_stab->data->set_position(0);
  new_stab->data->write_bytes(&header, sizeof header);
  new_stab->data->set_position(static_cast<int32_t>(new_stab->data->byte_size()));
  // The old data can go only after the merge, which read from it. The lists do not own the object
  // sections, so emptying them below leaves the sections with their inputs.
  for (TObjSection* section : stab->ObjSections) section->release_data();
  for (TObjSection* section : stabstr->ObjSections) section->release_data();
  stab->ObjSections.release_all();
  stabstr->ObjSections.release_all();
  // The properties are ignored because the exe sections already have their options from the inputs
  // that were replaced.
  stab->place_object_section(new_stab, true);
  stabstr->place_object_section(new_str, true);
}
