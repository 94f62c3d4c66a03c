#ifndef ZEK_DEBUGINFO_DBGDWARF_H
#define ZEK_DEBUGINFO_DBGDWARF_H

// The DWARF debug-information writer.  TDebugInfoDwarf turns the entries
// (DIEs) that the type, symbol and unit writers describe into data items of
// the module's al_dwarf_* lists, keeps the abbreviation table in step
// through a trie of the sequences met so far, connects entries through
// labels (a definition written by another unit is referred to through the
// global "DBG", "DBGREF" and "DBG2" symbols its own unit exported), writes
// the compile unit with its section headers and address ranges, and the
// line-number program.  Four version classes (2 to 5) change only what
// their version requires.
//
// The writer's sources: dbgdwarf.cpp (entries, abbreviations, labels),
// dbgdwarf_unit.cpp (compile unit, sections, address ranges),
// dbgdwarf_lines.cpp (line-number program), dbgdwarf_versions.cpp (the
// version classes and their registration), dbgdwarf_types.cpp (types) and
// dbgdwarf_syms.cpp (variables, constants and routines).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/chashlists.h"
#include "base/cstores.h"
#include "debuginfo/dbgbase.h"
#include "debuginfo/dwarfconst.h"
#include "symbols/symconst.h"

class TAsmSymbol;
class tinputfile;
class tabstractvarsym;
class tabstractnormalvarsym;
class tabstractprocdef;
class tpropaccesslist;

// Internal errors of the entry machinery (malformed entry descriptions).
inline constexpr int32_t ie_dwarf_triples_not_multiple_of_three = 2009040401;
inline constexpr int32_t ie_dwarf_attribute_not_integer = 200601261;
inline constexpr int32_t ie_dwarf_form_not_integer = 2006012602;
inline constexpr int32_t ie_dwarf_more_than_one_value = 2009040402;
inline constexpr int32_t ie_dwarf_block1_value = 200602141;
inline constexpr int32_t ie_dwarf_data1_value = 200602143;
inline constexpr int32_t ie_dwarf_data2_value = 200602144;
inline constexpr int32_t ie_dwarf_data4_value = 200602145;
inline constexpr int32_t ie_dwarf_data8_value = 200602146;
inline constexpr int32_t ie_dwarf_string_value = 200601264;
inline constexpr int32_t ie_dwarf_udata_value = 200601284;
inline constexpr int32_t ie_dwarf_sdata_value = 200601285;
inline constexpr int32_t ie_dwarf_unknown_form = 200601263;
inline constexpr int32_t ie_dwarf_section_offset_relative = 2007020210;
inline constexpr int32_t ie_dwarf_exported_def_without_typesym = 200610011;
inline constexpr int32_t ie_dwarf_entry_label_bind = 2013082001;
inline constexpr int32_t ie_dwarf_reference_label_bind = 2013082002;
// The unit writer: a second unit written by one writer; the line program:
// the empty sequence of a module without main source file.
inline constexpr int32_t ie_dwarf_second_unit = 2015100301;
inline constexpr int32_t ie_dwarf_no_main_source = 2006020211;

// The producer's date, part of DW_AT_producer.
inline constexpr std::string_view dwarf_producer_date = "2026/10/15";

// ---------------------------------------------------------------------------
// Values of attribute triples

// The value of an attribute triple: a 32-bit integer, a signed or unsigned
// 64-bit integer, a character or a text (short and long strings alike).
// The code and form of a triple are plain integers.
class tdwarf_value {
public:
  enum tkind : uint8_t { dv_int32, dv_int64, dv_uint64, dv_char, dv_string };

  tdwarf_value(int32_t value) : kind(dv_int32), integer(value) {}  // NOLINT: implicit
  static tdwarf_value of_int64(int64_t value) {
    tdwarf_value v(0);
    v.kind = dv_int64;
    v.integer = value;
    return v;
  }
  static tdwarf_value of_uint64(uint64_t value) {
    tdwarf_value v(0);
    v.kind = dv_uint64;
    v.integer = static_cast<int64_t>(value);
    return v;
  }
  static tdwarf_value of_char(char value) {
    tdwarf_value v(0);
    v.kind = dv_char;
    v.text.assign(1, value);
    return v;
  }
  static tdwarf_value of_string(std::string_view value) {
    tdwarf_value v(0);
    v.kind = dv_string;
    v.text = value;
    return v;
  }

  bool is_integer() const { return kind == dv_int32 || kind == dv_int64 || kind == dv_uint64; }
  bool is_plain_integer() const { return kind == dv_int32; }

  tkind kind;
  int64_t integer = 0;  // dv_int32 (sign-extended), dv_int64, dv_uint64 (as bits)
  std::string text;     // dv_char (one character), dv_string
};

// A name as DW_AT_name and the other string attributes carry it: the text
// and its terminating zero character.
inline tdwarf_value dwarf_name_value(std::string_view name) {
  std::string text(name);
  text.push_back('\0');
  return tdwarf_value::of_string(text);
}

// ---------------------------------------------------------------------------
// Abbreviation trie and label set

struct abbrev_trie_node {
  int64_t value = 0;      // tag, attribute or form code, or the children flag 0/1
  int32_t number = 0;     // abbreviation number ending here, 0 = none
  abbrev_trie_node* next_sibling = nullptr;
  abbrev_trie_node* first_child = nullptr;
  abbrev_trie_node* parent = nullptr;  // nil directly below the root
  uint8_t children_flag_marker = 0;    // 1: this node is the children flag
};

class TDebugInfoDwarf;

// The labels of one definition in the unit being written.
class TDwarfDefLabels : public TZEObject {
public:
  TDebugInfoDwarf* owner = nullptr;  // nil while the item is new
  TAsmSymbol* entry_label = nullptr;
  TAsmSymbol* reference_label = nullptr;
  TAsmSymbol* struct_label = nullptr;  // nil unless implicitly dereferenced
};

// The labels of the definitions, keyed by the definition's identity.
class TDwarfLabHashSet : public THashSet {
public:
  explicit TDwarfLabHashSet(int32_t initial_size) : THashSet(initial_size, true, true) {}
  // The labels of the definition, made (empty, owner nil) when absent.
  TDwarfDefLabels* labels_for(const tdef* def);
};

// ---------------------------------------------------------------------------
// Directory and file tables of the line program

class TFileIndexItem : public TZEHashObject {
public:
  TFileIndexItem(TZEHashObjectList* owner, std::string_view name, int32_t directory,
                 int32_t number)
      : TZEHashObject(owner, name), dir_index(directory), index(number) {}
  int32_t dir_index;
  int32_t index;  // 1, 2, ... in order of first use, over all directories
};

class TDirIndexItem : public TZEHashObject {
public:
  TDirIndexItem(TZEHashObjectList* owner, std::string_view name, int32_t number)
      : TZEHashObject(owner, name), index(number) {}
  TZEHashObjectList files{true};  // of TFileIndexItem, keyed by file name
  int32_t index;                  // 0 for ".", then 1, 2, ...
};

// Flags of emit_variable_entry.
enum tdwarfvarsymflag : uint8_t { dvf_force_local_var };
using tdwarfvarsymflags = uint8_t;  // bit (1 << flag)

// ---------------------------------------------------------------------------
// The writer

class TDebugInfoDwarf : public TDebugInfo {
public:
  explicit TDebugInfoDwarf(ctor_debuginfo_create);
  ~TDebugInfoDwarf() override;

  // --- Entries (dbgdwarf.cpp).  Order for one entry: open_entry, add_*
  // (each block attribute followed by its bytes in al_dwarf_info),
  // close_entry; an entry with children is closed by end_children after
  // its children.
  void open_entry(int32_t tag, bool has_children, const std::vector<tdwarf_value>& triples = {});
  // One attribute of the open entry.  DW_FORM_block takes the block length
  // as ULEB128, DW_FORM_block1 as one byte; the caller appends the bytes.
  void add_attribute(int32_t attribute, int32_t form, const tdwarf_value& value);
  void add_attribute_value(int32_t attribute, int32_t form,
                           const std::vector<tdwarf_value>& values);
  void add_block1_attribute(int32_t attribute, int32_t length);
  void add_address_attribute(int32_t attribute, TAsmSymbol* symbol);
  void add_reference_attribute(int32_t attribute, TAsmSymbol* label);
  void add_offset_attribute_header(int32_t attribute);
  void add_section_offset_attribute(int32_t attribute, TAsmSymbol* symbol);
  void add_section_offset_difference_attribute(int32_t attribute, TAsmSymbol* section_start,
                                               TAsmSymbol* symbol);
  void close_entry();
  void end_children();

  // --- Labels of definitions.
  TDwarfDefLabels* labels_of_def(tdef* def);
  TAsmSymbol* entry_label_of_def(tdef* def);
  TAsmSymbol* reference_label_of_def(tdef* def);
  TAsmSymbol* struct_label_of_def(tdef* def);

  // --- Names.
  virtual void add_die_reference(TAsmSymbol* label);
  // DWARF 2: the lookup (upper-case) name; later versions the declared
  // spelling.
  virtual std::string symbol_plain_name(tsym* sym);
  virtual std::string symbol_name_for_dwarf(tsym* sym, bool raw);

  // --- Unit header and version (dbgdwarf_unit.cpp, dbgdwarf_versions.cpp).
  virtual void write_unit_header_rest();
  virtual int32_t written_version() const;

  void begin_type_entry(TAsmList& list, tdef* def) override;
  void end_type_entry(TAsmList& list, tdef* def) override;

  // --- Types (dbgdwarf_types.cpp).
  void write_ordinal_type(TAsmList& list, torddef* def) override;
  void write_float_type(TAsmList& list, tfloatdef* def) override;
  void write_enumeration_type(TAsmList& list, tenumdef* def) override;
  void write_array_type(TAsmList& list, tarraydef* def) override;
  void write_record_type(TAsmList& list, trecorddef* def) override;
  void write_pointer_type(TAsmList& list, tpointerdef* def) override;
  void write_string_type(TAsmList& list, tstringdef* def) override;
  void write_procedure_type(TAsmList& list, tprocvardef* def) override;
  void write_field(TAsmList& list, tfieldvarsym* sym) override;
  void emit_record_entry(trecorddef* def, const std::string& name);
  void emit_member_symbol(tsym* sym);
  void emit_field_entry(tabstractvarsym* sym, const std::string& name, tdef* type,
                        int64_t extra_offset);
  void add_accessibility(tvisibility visibility);
  // DW_AT_name of a type that has a type symbol; nothing for an anonymous one.
  void add_type_name(tdef* def);
  // `def` is the string type whose declared length is used.
  void emit_counted_string_struct(tstringdef* def, const std::string& name, tdef* length_type,
                                  int64_t maximum);
  void emit_subroutine_type(tabstractprocdef* def);

  // --- Symbols and routines (dbgdwarf_syms.cpp).
  void write_routine(TAsmList& list, tprocdef* def) override;
  void begin_symbol_entry(TAsmList& list, tsym* sym) override;
  void write_static_variable(TAsmList& list, tstaticvarsym* sym) override;
  void write_parameter(TAsmList& list, tparavarsym* sym) override;
  void write_local_variable(TAsmList& list, tlocalvarsym* sym) override;
  void write_constant(TAsmList& list, tconstsym* sym) override;
  void write_type_symbol(TAsmList& list, ttypesym* sym) override;
  void write_label(TAsmList& list, tlabelsym* sym) override;
  void write_absolute_variable(TAsmList& list, tabsolutevarsym* sym) override;
  void write_property(TAsmList& list, tpropertysym* sym) override;
  void emit_variable_symbol(tabstractnormalvarsym* sym);
  void emit_variable_entry(tabstractnormalvarsym* sym, const std::string& name, tdef* type,
                           int64_t extra_offset, tdwarfvarsymflags flags);
  void emit_constant_entry(tconstsym* sym, bool as_member);
  bool resolve_access_path(tpropaccesslist* access, tabstractvarsym*& sym, int64_t& offset);
  void add_frame_base(tprocdef* def);
  int32_t dwarf_calling_convention(tprocdef* def);

  // --- The module (dbgdwarf_unit.cpp, dbgdwarf_lines.cpp).
  void write_unit_debug_info() override;
  void write_unit_references(TAsmList& list) override;
  void write_module_frame() override;
  void add_routine_line_table(TAsmList* code) override;
  int32_t line_file_number(tinputfile* file);
  void close_line_program();

  // The name of a section symbol: the assembler's local-label prefix and
  // the suffix ("debug_info0", ...).
  static std::string section_symbol_name(std::string_view suffix);
  // The texts of the compile-unit entry.
  static std::string producer_text();
  static std::string unit_file_name();
  static std::string current_directory_text();

  // --- Fields.
  int32_t last_abbrev_number = 0;
  TZEHashObjectList directories{true};  // of TDirIndexItem
  int32_t last_file_number = 0;
  std::unique_ptr<TAsmList> line_program;
  std::unique_ptr<TDwarfLabHashSet> def_label_set;
  tai_const* pending_abbrev_number = nullptr;
  abbrev_trie_node* abbrev_root = nullptr;
  abbrev_trie_node* abbrev_cursor = nullptr;
  bool writing_new_abbrev = false;
  taiconst_type offset_abs_kind = aitconst_32bit_unaligned;
  taiconst_type offset_rel_kind = aitconst_32bit_unaligned;
  bool line_sequence_written = false;
  tdef* tvardata_def = nullptr;

protected:
  // The lists the entries and abbreviations go to.
  TAsmList& info_list();
  TAsmList& abbrev_list();

  // The abbreviation trie.
  void advance_abbrev_cursor(int64_t value, bool is_children_flag);
  void open_new_abbreviation();
  void close_new_abbreviation();
  int32_t settle_abbreviation();
  void emit_abbrev_node(const abbrev_trie_node* node);
  static void free_trie(abbrev_trie_node* node);

  // Places a label in al_dwarf_info: global or local by its binding
  // (another binding raises `bind_error`).
  void place_label(TAsmSymbol* label, int32_t bind_error);
};

// DWARF 2: opaque files, class structures behind pointers, the TVARDATA
// record as Variant, sets as base types, "FormalDef".
class TDebugInfoDwarf2 : public TDebugInfoDwarf {
public:
  using TDebugInfoDwarf::TDebugInfoDwarf;
  void write_file_type(TAsmList& list, tfiledef* def) override;
  void write_class_type(TAsmList& list, tobjectdef* def) override;
  void write_variant_type(TAsmList& list, tvariantdef* def) override;
  void write_set_type(TAsmList& list, tsetdef* def) override;
  void write_untyped_parameter_type(TAsmList& list, tformaldef* def) override;
  void write_undefined_type(TAsmList& list, tundefineddef* def) override;
  int32_t written_version() const override;

  void emit_set_entry(tsetdef* def);
  void emit_object_struct(tobjectdef* def, bool place_struct_label, const std::string& name);
};

// DWARF 3: declared spellings, located strings and dynamic arrays,
// interfaces, sets, file types, unspecified types.
class TDebugInfoDwarf3 : public TDebugInfoDwarf2 {
public:
  using TDebugInfoDwarf2::TDebugInfoDwarf2;
  void write_file_type(TAsmList& list, tfiledef* def) override;
  void write_array_type(TAsmList& list, tarraydef* def) override;
  void write_class_type(TAsmList& list, tobjectdef* def) override;
  void write_string_type(TAsmList& list, tstringdef* def) override;
  void write_variant_type(TAsmList& list, tvariantdef* def) override;
  void write_set_type(TAsmList& list, tsetdef* def) override;
  void write_untyped_parameter_type(TAsmList& list, tformaldef* def) override;
  void write_undefined_type(TAsmList& list, tundefineddef* def) override;
  void add_die_reference(TAsmSymbol* label) override;
  std::string symbol_plain_name(tsym* sym) override;
  int32_t written_version() const override;

  void emit_located_string_array(const std::string& name, tdef* char_type, bool through_pointer,
                                 int32_t length_size);
  // The head of an interface entry: DW_TAG_interface_type with a stored
  // name, else DW_TAG_structure_type.
  void emit_interface_struct_head(tobjectdef* def, bool has_children);
  void emit_parent_inheritance(tobjectdef* def);
};

class TDebugInfoDwarf4 : public TDebugInfoDwarf3 {
public:
  using TDebugInfoDwarf3::TDebugInfoDwarf3;
  int32_t written_version() const override;
};

class TDebugInfoDwarf5 : public TDebugInfoDwarf4 {
public:
  using TDebugInfoDwarf4::TDebugInfoDwarf4;
  int32_t written_version() const override;
  void write_unit_header_rest() override;
};

// The registrations of the four DWARF versions (debuginfo/dbgreg.cpp calls
// this from register_dwarf_debug_formats).
extern const TDebugInfoClass& debug_info_dwarf2_class;
extern const TDebugInfoClass& debug_info_dwarf3_class;
extern const TDebugInfoClass& debug_info_dwarf4_class;
extern const TDebugInfoClass& debug_info_dwarf5_class;

// The module's section symbol of that suffix, declared once (local).
TAsmSymbol* section_symbol(std::string_view suffix);

#endif
