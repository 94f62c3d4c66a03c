#ifndef ZEK_OBJECTS_AGGAS_H
#define ZEK_OBJECTS_AGGAS_H

// The GNU-syntax assembler writer: the module's assembler lists as text
// in the syntax of the GNU assembler, which llvm-mc reads.  The frame of
// the file, the section directives with their names, the directive
// keywords and the lines of weak and hidden symbols are here
// (objects/aggas.cpp); the walk over the items of a list is in
// objects/aggas_walk.cpp.  The writer is never made itself: the llvm-mc
// writers (objects/agllvmmc.h) derive from it and add an instruction
// writer, a suffix to every section name and the ".functype" line.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

#include "asmlists/aasmbase.h"
#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "objects/agbase.h"

class TGNUAssembler;
class taicpu;
class tai_functype;

// Internal errors of the walk: an item kind nobody writes, a 128-bit
// constant, a 64-bit constant with a symbol, a far-pointer or segment
// constant; a stub section, which these targets do not have.
inline constexpr int32_t ie_gas_unknown_item = 2006012201;
inline constexpr int32_t ie_gas_const_128bit = 200404291;
inline constexpr int32_t ie_gas_const_64bit_symbol = 200404292;
inline constexpr int32_t ie_gas_const_far_pointer = 200704251;
inline constexpr int32_t ie_gas_stub_section = 2006031101;

// Writes the line of one instruction item; the target's writer derives
// from it.
class TCPUInstrWriter {
public:
  explicit TCPUInstrWriter(TGNUAssembler* owner) : owner_assembler(owner) {}
  virtual ~TCPUInstrWriter() = default;
  TCPUInstrWriter(const TCPUInstrWriter&) = delete;
  TCPUInstrWriter& operator=(const TCPUInstrWriter&) = delete;

  // Abstract here.
  virtual void emit_instruction_line(taicpu& instruction);

  TGNUAssembler* owner_assembler;
};

// The text as a string of the assembler's syntax, in double quotes: a
// quote and a backslash escaped, control bytes as octal escapes, a byte
// that begins no UTF-8 character replaced by U+FFFD.
std::string gas_string_literal(std::string_view text);

class TGNUAssembler : public TExternalAssembler {
public:
  TGNUAssembler(ctor_assembler_create, const tasminfo* info, bool smart_files);
  ~TGNUAssembler() override;

  // The whole text of the current module: the ".file" line, every
  // non-empty list between "Begin asmlist" and "End asmlist" comments,
  // the ".weak" lines of weakly referenced externals and an empty line.
  void write_asm_file() override;
  // The items of one list (objects/aggas_walk.cpp); nothing for nil.
  void write_asm_list_items(TAsmList* list) override;
  std::string build_asm_command_line() override;

  // The name of a section directive: the type's base name (the item's own
  // name for sec_user), with ".b_", ".n_" or ".z_" and the item's name for
  // a smart-linking section.
  virtual std::string directive_section_name(TAsmSectiontype type, std::string_view name,
                                             TAsmSectionOrder order);
  // Attribute letters after a section name; empty on these targets.
  virtual std::string attribute_set_for_target(TAsmSectiontype type);
  virtual std::string attribute_set_of_type(TAsmSectiontype type);
  // "a", "w", "x" for the flags set, in that order.
  virtual std::string attribute_letters(TSectionFlags flags);
  // An empty line, then ".section " + name (and a tail for zek and note
  // sections); records the type in writer_state.
  virtual void emit_section_directive(TAsmSectiontype type, std::string_view name,
                                      TAsmSectionOrder order, int32_t alignment,
                                      TSectionFlags flags, TSectionProgbits contents);
  // What follows the name of a section directive: the flags and kind of
  // zek and note sections, attribute letters of other smart-linking
  // sections where the target has them.
  virtual std::string section_directive_tail(TAsmSectiontype type, std::string_view name);
  virtual void write_file_prologue() {}
  virtual void write_file_epilogue() {}
  // "\t.weak " + name.
  virtual void emit_weak_symbol(const TAsmSymbol& symbol);
  // "." + keyword + " " (a comment for asd_cpu).
  virtual void emit_directive_keyword(TAsmDirective directive);
  // The ".functype" line; abstract here.
  virtual void emit_function_type(const tai_functype& item);

  // "\t.hidden " + name.
  void write_hidden_symbol(const TAsmSymbol& symbol);
  // The name as the assembler sees it: unchanged where the assembler keeps
  // "$" in names, else adapted.
  std::string symbol_text(std::string_view name) const;
  // The text of a symbol that a line defines or refers to: a symbol
  // defined in a debug section is written as a local label (the label
  // prefix before its name), as the assembler takes every other named
  // symbol there for data outside a data segment.  References to it then
  // become offsets in that section, as the internal assembler makes them.
  std::string symbol_text(const TAsmSymbol& symbol) const;

  std::unique_ptr<TCPUInstrWriter> instr_writer;
  int32_t darwin_set_label_count = 0;

private:
  struct twalkstate;
  // Fills debug_section_symbols from the lists of the module; nothing to
  // do without debug information.
  void collect_debug_section_symbols(const TAsmData& data);
  bool is_debug_section_symbol(const TAsmSymbol& symbol) const {
    return !debug_section_symbols.empty() && debug_section_symbols.count(&symbol) != 0;
  }
  std::unordered_set<const TAsmSymbol*> debug_section_symbols;
  void write_item(tai*& item, twalkstate& state);
  void write_alignment(const tai_align_abstract& item, twalkstate& state);
  void write_string(const tai_string& item);
  void write_data_block(const tai_datablock& item);
  void write_symbol(const tai_symbol& item);
  void write_symbol_end(const tai_symbol_end& item);
  void write_constant(tai*& item);
  void write_cut_point(tai*& item, twalkstate& state);
  void write_structured_instruction(tai& item);
};

// Whether sections of the type get the smart-linking separator and the
// item's name: with af_smartlink_sections in the assembler and
// tf_smartlink_sections in the target, for every type but sec_user,
// sec_toc and sec_note, and for sec_bss only on an embedded target.
bool is_smartlink_section(TAsmSectiontype type);

// The number of the next end label of a symbol size; 0 at the start of
// every file.
extern int32_t symbol_end_label_count;

// The section base names, plain and for position-independent code.
extern const std::array<std::string_view, sec_note + 1> gas_section_names;
extern const std::array<std::string_view, sec_note + 1> gas_pic_section_names;
// The directive keywords, one per TAsmDirective.
extern const std::array<std::string_view, asd_option + 1> gas_directive_names;
// The names of the assembler lists in the "Begin asmlist" comments.
extern const std::array<std::string_view, asm_list_type_count> asm_list_names;

#endif
