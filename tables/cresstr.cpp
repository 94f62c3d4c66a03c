// Resource strings: collection, hash, the module's "RESSTR" entries and the
// ".rsj" file.

#include "tables/cresstr.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include "asmlists/aasmcnst.h"
#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/cstreams.h"
#include "base/cutils.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "symbols/symasm.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef.h"
#include "symbols/symdef_ord.h"
#include "symbols/symlookup.h"
#include "symbols/symtable.h"
#include "tables/ngenutil.h"

namespace {

constexpr std::size_t max_name_length = 255;
// The base name of the linker-assembled vector of resource strings.
constexpr std::string_view resstr_vector = "RESSTR";
// One value serves the start entry, the items and the end entry, as well as the alignment of the
// name constants.
constexpr int32_t entry_alignment = 4;

// The record type is looked up by name in the system unit. The fields write_table emits must agree
// with its declaration in number, order and type: a name, two values and an ordinal hash.
tdef* resource_string_record() {
  return static_cast<ttypesym*>(lookup_system_type("TRESOURCESTRINGRECORD"))->type_def;
}

// The builder of one entry of the vector.
std::unique_ptr<ttai_typedconstbuilder> entry_builder(ttcasmlistoption kind, bool is_public) {
  // The kind tells whether the entry starts the vector, is an item of it or ends it. Callers ask
  // for a public symbol for the start and the end, not for the items.
  ttcasmlistoptions options;
  options.include(kind);
  if (is_public) options.include(tcalo_is_public_asm);
  options.include(tcalo_data_force_indirect);
  return std::unique_ptr<ttai_typedconstbuilder>(
      typed_const_builder_class->create(ctor_tcb_create{}, options));
}

// A nil pointer stands for an absent or empty string; no constant is emitted for it.
void emit_nil_string(ttai_typedconstbuilder& builder) {
  builder.emit_item(tai_const::create_symbol_address(nullptr), ansistring_def);
}

// An ansi string constant in al_const, addressed by the entry being built.
tasmlabofs emit_ansi_constant(ttai_typedconstbuilder& builder, std::string_view text,
                              uint16_t code_page) {
  return builder.emit_ansistring_data(&current_asm_data->list(al_const), text.data(),
                                      static_cast<int32_t>(text.size()), code_page);
}

// Pushes tables on the scope stack for the lifetime of the guard and pops
// them again in reverse order.
class tscopeguard {
public:
  // Null tables and a missing scope stack are skipped and not counted, so the destructor pops
  // exactly what was pushed. There is room for two tables, and no check for a third.
  void push(TSymtable* table) {
    if (table == nullptr || symtable_stack == nullptr) return;
    symtable_stack->push(table);
    pushed[count++] = table;
  }
  ~tscopeguard() {
    while (count > 0) symtable_stack->pop(pushed[--count]);
  }

private:
  TSymtable* pushed[2] = {nullptr, nullptr};
  int32_t count = 0;
};

}  // namespace

// A shift-and-fold hash: each byte is added after a shift by four bits, and whatever reaches the
// top four bits is folded back lower down. For "ab" it gives 97, then 97 * 16 + 98 = 1650.
uint32_t resource_string_hash(std::string_view bytes) {
  uint32_t h = 0;
  for (const char c : bytes) {
    h = (h << 4) + static_cast<uint8_t>(c);
    const uint32_t g = h & 0xF0000000u;
    if (g != 0) {
      // The top bits are mixed into bits 4 to 7 and then cleared, so h stays below 2^28 and the
      // next shift loses nothing.
      h ^= g >> 24;
      h ^= g;
    }
  }
  // No string gets hash 0; an empty one gets 0xFFFFFFFF, which cannot clash with a computed hash
  // because those stay below 2^28.
  return h == 0 ? 0xFFFFFFFFu : h;
}

std::string resource_string_utf8(const tcompilerwidestring& text) {
  return widestring_to_utf8(&text);
}

std::string resource_string_json_escaped(const tcompilerwidestring& text) {
  static constexpr char hex_digits[] = "0123456789ABCDEF";
  std::string out;
  const int64_t count = widestring_length(&text);
  out.reserve(static_cast<std::size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    const tcompilerwidechar unit = widestring_char_at(&text, i);
    switch (unit) {
      case 8: out += "\\b"; break;
      case 9: out += "\\t"; break;
      case 10: out += "\\n"; break;
      case 12: out += "\\f"; break;
      case 13: out += "\\r"; break;
      case '"':
      case '/':
      case '\\':
        out += '\\';
        out += static_cast<char>(unit);
        break;
      default:
        if (unit < 32 || unit > 127) {
          out += "\\u";
          // Four hexadecimal digits, highest first: unit 0x20AC gives 2, 0, A, C.
          for (int shift = 12; shift >= 0; shift -= 4) out += hex_digits[(unit >> shift) & 0xF];
        } else {
          out += static_cast<char>(unit);
        }
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// One string

TLinkedListItem* TResourceStringItem::make_copy() const { return new TResourceStringItem(*this); }

// Copies the text out of the constant but keeps the symbol pointer, which write_table uses again
// for the entry's name and owner. The symbol must therefore outlive the item.
TResourceStringItem::TResourceStringItem(tconstsym* constant) : symbol(constant) {
  name = lower_short(constant->owner->name + "." + constant->name());
  if (name.size() > max_name_length) name.resize(max_name_length);
  is_wide = constant->const_kind == constwresourcestring;
  if (is_wide) {
    if (const tcompilerwidestring* text = constant->wide_value())
      widestring_copy(text, &wide_value);
    // The length counts bytes, two for each unit, so a wide "abc" has length 6. A constant without
    // wide text leaves the value empty and the length 0.
    length = static_cast<int32_t>(widestring_length(&wide_value) * 2);
  } else {
    value.assign(constant->text_value());
    length = static_cast<int32_t>(value.size());
  }
  // Must come after the value is filled in, since the hash is taken from it.
  compute_hash();
}

// Wide text is hashed through its UTF-8 form, so plain ASCII text gets the same hash whether the
// constant is wide or not.
void TResourceStringItem::compute_hash() {
  hash = is_wide ? resource_string_hash(resource_string_utf8(wide_value))
                 : resource_string_hash(value);
}

// Builds one JSON object. An ansi string "ab" named "u.s" gives
// {"hash":1650,"name":"u.s","sourcebytes":[97,98],"value":"ab"}.
std::string TResourceStringItem::rsj_line(uint16_t source_code_page) const {
  std::string line = "{\"hash\":";
  line += std::to_string(hash);
  line += ",\"name\":\"";
  line += name;
  line += "\",\"sourcebytes\":[";
  bool first = true;
  auto add_byte = [&](uint8_t byte) {
    if (!first) line += ',';
    first = false;
    line += std::to_string(byte);
  };
  tcompilerwidestring units;
  if (is_wide) {
    const int64_t count = widestring_length(&wide_value);
    for (int64_t i = 0; i < count; ++i) {
      const tcompilerwidechar unit = widestring_char_at(&wide_value, i);
      // Low byte first, whatever the host's byte order: unit 0x20AC is listed as 172,32.
      add_byte(static_cast<uint8_t>(unit & 0xFF));
      add_byte(static_cast<uint8_t>(unit >> 8));
    }
    widestring_copy(&wide_value, &units);
  } else {
    for (const char c : value) add_byte(static_cast<uint8_t>(c));
    // The raw bytes above stay as they are in the source; only the readable value is converted,
    // and that depends on the source code page being the right one.
    bytes_to_widestring(value.data(), static_cast<int64_t>(value.size()), source_code_page, &units,
                        true);
  }
  line += "],\"value\":\"";
  line += resource_string_json_escaped(units);
  line += "\"}";
  return line;
}

// ---------------------------------------------------------------------------
// The module's strings

void Tresourcestrings::collect(TSymtable* table) {
  if (table == nullptr) return;
  for (int32_t i = 0; i < table->sym_list->count(); ++i)
    add_if_resourcestring(table->sym_list->item_at(static_cast<uint64_t>(i)));
}

// Other constants and other kinds of symbols are passed over, so collect can hand in a whole table
// unfiltered. The kind test has to precede the cast.
void Tresourcestrings::add_if_resourcestring(tsym* sym) {
  if (sym == nullptr || sym->kind != constsym) return;
  auto* constant = static_cast<tconstsym*>(sym);
  if (constant->const_kind != constresourcestring && constant->const_kind != constwresourcestring)
    return;
  // Appending keeps symbol table order, which then becomes the order of both the vector entries
  // and the .rsj lines.
  list.append_item(new TResourceStringItem(constant));
}

// Emits the start entry, one entry for each string and the end entry. The module's local symbol
// table must exist, because it names the start and end entries.
void Tresourcestrings::write_table() {
  TAsmList& resourcestrings = current_asm_data->list(al_resourcestrings);
  TAsmList& constants = current_asm_data->list(al_const);
  TSymtable* module_table = current_module->local_symtable;
  tdef* record = resource_string_record();
  const uint16_t code_page = explicit_source_code_page();

  // The start entry names the module and has no value.
  {
    std::unique_ptr<ttai_typedconstbuilder> builder =
        entry_builder(tcalo_vectorized_dead_strip_start, true);
    // String data goes to the constants list before the record is opened; the record then holds
    // just a pointer to it.
    const tasmlabofs module_name = emit_ansi_constant(*builder, module_table->name, code_page);
    builder->open_named_aggregate(record);
    builder->emit_string_pointer(module_name, st_ansistring, false);
    emit_nil_string(*builder);
    emit_nil_string(*builder);
    // Hash 0 cannot be mistaken for that of a real string, as resource_string_hash never returns
    // it.
    builder->emit_ordinal(0, ulong_def);
    builder->close_named_aggregate(record);
    resourcestrings.append_list(
        *builder->finished_vector_item_list(record, resstr_vector, "", module_table,
                                            entry_alignment));
  }

  for (TLinkedListItem* p = list.first; p != nullptr; p = p->next) {
    auto* item = static_cast<TResourceStringItem*>(p);
    std::unique_ptr<ttai_typedconstbuilder> builder =
        entry_builder(tcalo_vectorized_dead_strip_item, false);
    // The label stays null for an empty string, and the loop below relies on that to emit nil
    // pointers.
    tasmlabofs value{};
    tstringtype value_kind = st_ansistring;
    if (item->length > 0) {
      if (item->is_wide) {
        value = builder->emit_widestring_data(&constants, item->wide_value,
                                              static_cast<tstringdef*>(unicodestring_def)->code_page,
                                              false);
        value_kind = st_unicodestring;
      } else {
        value = emit_ansi_constant(*builder, item->value, code_page);
      }
    }
    constants.append_item(alignment_item_class->create(ctor_align_create{}, entry_alignment));
    const tasmlabofs name = emit_ansi_constant(*builder, item->name, code_page);
    builder->open_named_aggregate(record);
    builder->emit_string_pointer(name, st_ansistring, false);
    // The record has two value fields, and both start out pointing at the same constant.
    for (int32_t copy = 0; copy < 2; ++copy) {
      if (value.label != nullptr)
        builder->emit_string_pointer(value, value_kind, false);
      else
        emit_nil_string(*builder);
    }
    builder->emit_ordinal(static_cast<int64_t>(item->hash), ulong_def);
    builder->close_named_aggregate(record);
    resourcestrings.append_list(*builder->finished_vector_item_list(
        record, resstr_vector, item->symbol->name(), item->symbol->owner, entry_alignment));
  }

  // The end entry is an empty record.
  {
    std::unique_ptr<ttai_typedconstbuilder> builder =
        entry_builder(tcalo_vectorized_dead_strip_end, true);
    // The end entry has a record type of its own, built on the spot without fields, so it adds no
    // string to the vector.
    builder->open_record_on_the_fly("$emptyrec", 1, entry_alignment, 1);
    trecorddef* empty = builder->close_record_on_the_fly();
    resourcestrings.append_list(*builder->finished_vector_item_list(
        empty, resstr_vector, "", module_table, entry_alignment));
  }
}

std::string Tresourcestrings::rsj_text() const {
  const uint16_t source_code_page = active_settings.source_text_code_page;
  std::string text = "{\"version\":1,\"strings\":[\n";
  for (TLinkedListItem* p = list.first; p != nullptr; p = p->next) {
    text += static_cast<const TResourceStringItem*>(p)->rsj_line(source_code_page);
    // JSON allows no comma after the last element, so one is written only when another string
    // follows.
    if (p->next != nullptr) text += ',';
    text += '\n';
  }
  text += "]}\n";
  return text;
}

// The file is named after the unit file with its extension replaced, so "foo.ppu" leads to
// "foo.rsj". Failure at any stage ends in one error message.
void Tresourcestrings::write_rsj_file() {
  std::string file_name =
      std::filesystem::path(current_module->unit_file_name).replace_extension(".rsj").string();
  emit_message_1arg(msg_general_writing_resource_string_table_file_info,
                    std::filesystem::path(file_name).filename().string());
  const std::string text = rsj_text();
  // Claimed first: not onto a file the compile reads.  Then written whole
  // or not at all: a file cut short is no description of the strings.
  claim_compile_output(file_name);
  const std::string staged = staged_output_name(file_name);
  bool written = false;
  {
    // Binary mode keeps the line ends as single line feeds on every platform.
    std::ofstream out(staged, std::ios::binary | std::ios::trunc);
    if (out) {
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      // Closing flushes the buffered text, so a full disk may show only here; the stream state is
      // tested afterwards for that reason.
      out.close();
      written = !out.fail();
    }
  }
  if (written)
    written = publish_staged_output(staged, file_name) == 0;
  else
    discard_staged_output(staged, file_name);
  if (!written)
    emit_message_1arg(msg_general_writing_resource_string_table_file_error, file_name);
}

// ---------------------------------------------------------------------------

void write_resource_strings() {
  tmodule* module = current_module;
  // A program has no interface table to search, so the null passed on here is ignored by both push
  // and collect.
  TSymtable* interface_table = module->is_unit ? module->global_symtable : nullptr;
  tscopeguard scopes;
  scopes.push(interface_table);
  // The local table is pushed last and so lies on top of the interface table; the guard removes
  // both on every return path.
  scopes.push(module->local_symtable);
  Tresourcestrings strings;
  strings.collect(interface_table);
  strings.collect(module->local_symtable);
  // Without strings the module gets no flag, no vector and no .rsj file.
  if (strings.list.is_empty()) return;
  module->module_flags.include(mf_has_resourcestrings);
  strings.write_table();
  strings.write_rsj_file();
}
