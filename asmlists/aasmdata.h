#ifndef ZEK_ASMLISTS_AASMDATA_H
#define ZEK_ASMLISTS_AASMDATA_H

// A module's assembler data: the symbol dictionary, the label counters, the
// constant pools and the 28 assembler lists into which code, data, tables
// and debug information are gathered; the assembler list itself; the
// record of a typed constant that is completed at run time; the
// call-frame-information object.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "asmlists/aasmbase.h"
#include "base/classref.h"
#include "base/clinkedlists.h"
#include "base/clists.h"
#include "base/cstores.h"
#include "base/globtype.h"

class tdef;
class tsym;

// ---------------------------------------------------------------------------
// Assembler lists

// A doubly linked list of list items that counts the section items it
// holds.  The operations that move or copy whole lists keep the count;
// single items appended or removed do not touch it (the section operations
// and the unit-file loader count what they add).
class TAsmList : public TLinkedList {
public:
  TAsmList() = default;

  void prepend_list(TLinkedList& other) override;
  void insert_list_before(TLinkedListItem* location, TLinkedList& other) override;
  void insert_list_after(TLinkedListItem* location, TLinkedList& other) override;
  void append_list(TLinkedList& other) override;
  void prepend_list_copy(const TLinkedList& other) override;
  void append_list_copy(const TLinkedList& other) override;
  void forget_items() override;

  // The source position of the last item that carries one and is not of a
  // kind that carries no code of its own (alignments, sections, comments,
  // symbols, directives, labels, constants, stabs and the kinds from
  // function names on); nothing when there is none.
  std::optional<tfileposinfo> last_line_info_position() const;
  // The source position of the first item that carries one.
  std::optional<tfileposinfo> first_line_info_position() const;

  int32_t section_count = 0;
};

// The lists of a module's assembler data, in the order they are written.
enum TAsmListType : uint8_t {
  al_start,
  al_stabs,
  al_pure_assembler,
  al_procedures,
  al_globals,
  al_const,
  al_typedconsts,
  al_rotypedconsts,
  al_threadvars,
  al_imports,
  al_exports,
  al_resources,
  al_rtti,
  al_indirectglobals,
  al_dwarf_frame,
  al_dwarf_info,
  al_dwarf_abbrev,
  al_dwarf_line,
  al_dwarf_aranges,
  al_dwarf_ranges,
  al_dwarf_loc,
  al_dwarf_loclists,
  al_picdata,
  al_indirectpicdata,
  al_resourcestrings,
  al_objc_data,
  al_objc_pools,
  al_end
};
inline constexpr int32_t asm_list_type_count = al_end + 1;
static_assert(asm_list_type_count == 28, "28 lists");

// The constant pools: each a hash set keyed by the bytes of a constant.
enum TConstPoolType : uint8_t {
  sp_invalid,
  sp_conststr,
  sp_shortstr,
  sp_longstr,
  sp_ansistr,
  sp_widestr,
  sp_unicodestr,
  sp_objcclassnamerefs,
  sp_varnamerefs,
  sp_objcclassnames,
  sp_objcvarnames,
  sp_objcvartypes,
  sp_objcprotocolrefs,
  sp_varsets,
  sp_floats,
  sp_guids,
  sp_paraloc
};
inline constexpr int32_t const_pool_type_count = sp_paraloc + 1;
static_assert(const_pool_type_count == 17, "17 pools");

// ---------------------------------------------------------------------------
// Typed constants completed at run time

// A typed constant's place that the runtime fills at start-up: the
// constant's symbol, the byte offset of the place inside the constant, the
// data whose address is stored there and the type of the stored value.
// A place inside a block of its own (an element of a dynamic-array
// constant) is named by the block's label instead, the offset counting
// from that label.
class TTCInitItem : public TLinkedListItem {
public:
  TTCInitItem(tsym* constant, int64_t place_offset, TAsmSymbol* data, tdef* value_def)
      : constant_symbol(constant), offset(place_offset), data_label(data), def(value_def) {}
  TLinkedListItem* make_copy() const override { return new TTCInitItem(*this); }

  tsym* constant_symbol;
  int64_t offset;
  TAsmSymbol* data_label;  // owned by the module's assembler data
  tdef* def;
  // The label of the block that holds the place; nil: the constant itself.
  TAsmSymbol* block_label = nullptr;  // owned by the module's assembler data

protected:
  TTCInitItem(const TTCInitItem&) = default;
};

// ---------------------------------------------------------------------------
// Call-frame information

struct ctor_asmcfi_create {};

// The hooks through which call-frame information is produced.  The base
// does nothing: no target of this system produces call-frame information.
class TAsmCFI {
public:
  explicit TAsmCFI(ctor_asmcfi_create) {}
  virtual ~TAsmCFI() = default;
  TAsmCFI(const TAsmCFI&) = delete;
  TAsmCFI& operator=(const TAsmCFI&) = delete;

  // At the end of a module, with the list that becomes its al_dwarf_frame
  // list.
  virtual void emit_frame_information(TAsmList& list);
  // First step of every routine's entry code, last step of its exit code.
  virtual void begin_routine_frame(TAsmList& list);
  virtual void end_routine_frame(TAsmList& list);
  // The entry code of the program's main routine.
  virtual void mark_outermost_frame(TAsmList& list);
};

using TAsmCFIClass = TClassObject<TAsmCFI, TClassCtor<ctor_asmcfi_create, TAsmCFI>>;
// The class of the call-frame-information object of new assembler data;
// TAsmCFI unless a target installs its own.
extern const TAsmCFIClass* asm_cfi_class;
extern const TAsmCFIClass& asm_cfi_base_class;

// ---------------------------------------------------------------------------
// A module's assembler data

struct ctor_asmdata_create {};
class TAsmData;
using TAsmDataClass =
    TClassObject<TAsmData, TClassCtor<ctor_asmdata_create, TAsmData, const std::string&>>;

// Internal error: a defined symbol declared again with another bind and
// another type.
inline constexpr int32_t ie_asm_symbol_redeclared = 200603261;

class TAsmData {
public:
  // `name_part` is the module's name, used (not copied) in the names of
  // global labels: it must outlive the data.
  TAsmData(ctor_asmdata_create, const std::string& name_part);
  virtual ~TAsmData();
  TAsmData(const TAsmData&) = delete;
  TAsmData& operator=(const TAsmData&) = delete;

  // The pool's hash set, made on first use (64 entries, owning its keys,
  // not its data); the sp_ansistr pool is a TTagHashSet.
  THashSet* constant_pool(TConstPoolType pool);

  // The common body of the declarations of symbols the module defines:
  // the existing symbol of the name takes the bind and type asked for
  // (internal error 200603261 when a defined one differs in both), else a
  // new one of the class is made.  was_defined: the symbol existed and was
  // not an external reference.
  TAsmSymbol* declare_symbol_of_class_ex(const TAsmSymbolClass& symbol_class,
                                         std::string_view name, TAsmsymbind bind,
                                         TAsmsymtype typ, tdef* def, bool& was_defined);
  virtual TAsmSymbol* declare_symbol_of_class(const TAsmSymbolClass& symbol_class,
                                              std::string_view name, TAsmsymbind bind,
                                              TAsmsymtype typ, tdef* def);
  TAsmSymbol* declare_symbol(std::string_view name, TAsmsymbind bind, TAsmsymtype typ,
                             tdef* def);
  // The entry symbol of a routine (AT_FUNCTION): bound AB_GLOBAL when
  // asked or when profiling (cs_profile) is on, else AB_PRIVATE_EXTERN
  // where the target has hidden symbols, else AB_LOCAL.
  TAsmSymbol* declare_routine_symbol(tdef* def, std::string_view name, bool make_global);
  // A reference to a symbol that may be defined elsewhere: AB_EXTERNAL,
  // or AB_EXTERNAL_INDIRECT under the name + "$indirect".  An existing
  // symbol is returned (a weak external one takes the new bind).
  TAsmSymbol* reference_symbol_of_class(const TAsmSymbolClass& symbol_class,
                                        std::string_view name, TAsmsymtype typ, bool indirect);
  TAsmSymbol* reference_symbol(std::string_view name, TAsmsymtype typ, bool indirect = false);
  // An existing symbol unchanged, else a new AB_WEAK_EXTERNAL one.
  TAsmSymbol* weak_reference_symbol_of_class(const TAsmSymbolClass& symbol_class,
                                             std::string_view name, TAsmsymtype typ);
  TAsmSymbol* weak_reference_symbol(std::string_view name, TAsmsymtype typ);
  TAsmSymbol* find_symbol(std::string_view name) const;

  // While a block of items is copied: the symbol's alternative, made once
  // with alternative_number; clear_alternative_symbols forgets them and
  // moves on to the next number, so that the next copy gets new names.
  void make_alternative_symbol(TAsmSymbol* symbol);
  void clear_alternative_symbols();

  // Labels: each takes the next number of its type.
  void new_label_of_type(TAsmLabel*& label, TAsmLabelType type);
  void new_jump_label(TAsmLabel*& label) { new_label_of_type(label, alt_jump); }
  void new_data_label(TAsmLabel*& label) { new_label_of_type(label, alt_data); }
  void new_address_label(TAsmLabel*& label) { new_label_of_type(label, alt_addr); }
  void new_fixed_prefix_data_label(TAsmLabel*& label);
  void new_global_jump_label(TAsmLabel*& label);
  void new_global_data_label(TAsmLabel*& label);
  void new_data_label_for_smartlinking(TAsmLabel*& label);

  TAsmList& list(TAsmListType type) { return *lists[type]; }

  TZETypedHashObjectList<TAsmSymbol> symbol_dictionary{true};
  TZETypedObjectList<TAsmSymbol> alternative_symbols{false};
  int32_t alternative_number = 1;
  std::array<int32_t, asm_label_type_count> label_counters;
  std::unique_ptr<TAsmCFI> cfi;
  std::array<std::unique_ptr<THashSet>, const_pool_type_count> constant_pools;
  const std::string* name_part;
  std::array<std::unique_ptr<TAsmList>, asm_list_type_count> lists;
  std::unique_ptr<TAsmList> current_list;
  // Typed constants holding wide strings, and resource strings, whose
  // places the runtime fills at start-up (lists of TTCInitItem).
  std::unique_ptr<TAsmList> wide_string_inits;
  std::unique_ptr<TAsmList> resourcestring_inits;
  // Whether a routine of the module holds code the program wrote itself
  // (an asm statement, an assembler routine, inline bytes): its object is
  // then checked again when it is linked, as any other input.
  bool has_program_assembler = false;
};

// The class of a module's assembler data; the target installs its own.
extern const TAsmDataClass* asm_data_class;
extern const TAsmDataClass& asm_data_base_class;

// The assembler data of the module being compiled; nil between modules.
// Switched with the current module and saved and restored by the
// global-state snapshot.
extern TAsmData* current_asm_data;

#endif
