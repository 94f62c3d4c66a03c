#ifndef ZEK_ASMLISTS_AASMBASE_H
#define ZEK_ASMLISTS_AASMBASE_H

// Assembler symbols and labels: the names that generated code and data
// refer to, the enumerations that describe symbols and sections, the
// adaptation of a symbol name to what the assembler accepts, and the
// smart-linking predicates.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/chashlists.h"
#include "base/classref.h"
#include "base/settypes.h"

class TObjSymbol;

// How a symbol is bound: defined here and seen only in its own object file
// (AB_LOCAL), by the linker everywhere (AB_GLOBAL) or only inside the
// linked module (AB_PRIVATE_EXTERN); defined elsewhere (AB_EXTERNAL); the
// indirect binds name a symbol whose name ends in "$indirect".  Stored as
// one byte in unit files.
enum TAsmsymbind : uint8_t {
  AB_NONE,
  AB_EXTERNAL,
  AB_COMMON,
  AB_LOCAL,
  AB_GLOBAL,
  AB_WEAK_EXTERNAL,
  AB_PRIVATE_EXTERN,
  AB_LAZY,
  AB_IMPORT,
  AB_TEMP,
  AB_INDIRECT,
  AB_EXTERNAL_INDIRECT,
  AB_WEAK
};
static_assert(AB_WEAK == 12, "stored values");

// What a symbol names.  Stored as one byte in unit files.  A declaration
// keeps AT_DATA_FORCEINDIRECT and AT_DATA_NOINDIRECT as AT_DATA.
enum TAsmsymtype : uint8_t {
  AT_NONE,
  AT_FUNCTION,
  AT_DATA,
  AT_SECTION,
  AT_LABEL,
  AT_ADDR,
  AT_METADATA,
  AT_DATA_FORCEINDIRECT,
  AT_DATA_NOINDIRECT,
  AT_TLS,
  AT_GNU_IFUNC,
  AT_WASM_GLOBAL,
  AT_WASM_EXCEPTION_TAG
};
static_assert(AT_WASM_EXCEPTION_TAG == 12, "stored values");

// The kinds of numbered label; each puts its letters into its names.
enum TAsmLabelType : uint8_t {
  alt_jump,
  alt_addr,
  alt_data,
  alt_dbgline,
  alt_dbgfile,
  alt_dbgtype,
  alt_dbgframe,
  alt_eh_begin,
  alt_eh_end
};
inline constexpr int32_t asm_label_type_count = alt_eh_end + 1;
// The letters of each label type in label names.
extern const char* const asm_label_type_letters[asm_label_type_count];

// How one symbol is defined as another (symbol-pair items).
enum TSymbolPairKind : uint8_t { spk_set, spk_set_global, spk_thumb_set, spk_localentry };

// The kinds of output section.
enum TAsmSectiontype : uint8_t {
  sec_none,
  sec_user,
  sec_code,
  sec_data,
  sec_rodata,
  sec_rodata_norel,
  sec_bss,
  sec_threadvar,
  sec_pdata,
  sec_stub,
  sec_data_nonlazy,
  sec_data_lazy,
  sec_init_func,
  sec_term_func,
  sec_stab,
  sec_stabstr,
  sec_idata2,
  sec_idata4,
  sec_idata5,
  sec_idata6,
  sec_idata7,
  sec_edata,
  sec_eh_frame,
  sec_debug_frame,
  sec_debug_info,
  sec_debug_line,
  sec_debug_abbrev,
  sec_debug_aranges,
  sec_debug_ranges,
  sec_debug_loc,
  sec_debug_loclists,
  sec_zek,
  sec_toc,
  sec_init,
  sec_fini,
  sec_objc_class,
  sec_objc_meta_class,
  sec_objc_cat_cls_meth,
  sec_objc_cat_inst_meth,
  sec_objc_protocol,
  sec_objc_string_object,
  sec_objc_cls_meth,
  sec_objc_inst_meth,
  sec_objc_cls_refs,
  sec_objc_message_refs,
  sec_objc_symbols,
  sec_objc_category,
  sec_objc_class_vars,
  sec_objc_instance_vars,
  sec_objc_module_info,
  sec_objc_class_names,
  sec_objc_meth_var_types,
  sec_objc_meth_var_names,
  sec_objc_selector_strs,
  sec_objc_protocol_ext,
  sec_objc_class_ext,
  sec_objc_property,
  sec_objc_image_info,
  sec_objc_cstring_object,
  sec_objc_sel_fixup,
  sec_objc_data,
  sec_objc_const,
  sec_objc_sup_refs,
  sec_data_coalesced,
  sec_objc_classlist,
  sec_objc_nlclasslist,
  sec_objc_catlist,
  sec_objc_nlcatlist,
  sec_objc_protolist,
  sec_stack,
  sec_heap,
  sec_gcc_except_table,
  sec_arm_attribute,
  sec_note
};
static_assert(sec_note == 73, "74 section types");
// The Objective-C sections: sec_objc_class .. sec_objc_protolist.
using TObjCAsmSectionType = TAsmSectiontype;
inline constexpr TAsmSectiontype objc_section_first = sec_objc_class;
inline constexpr TAsmSectiontype objc_section_last = sec_objc_protolist;

enum TAsmSectionOrder : uint8_t { secorder_begin, secorder_default, secorder_end };

// Section flags; the set is stored in one byte (bit 0 SF_A, bit 1 SF_W,
// bit 2 SF_X).
enum TSectionFlag : uint8_t { SF_A, SF_W, SF_X };
using TSectionFlags = tenumset<TSectionFlag, 8>;

// What a section's contents are.
enum TSectionProgbits : uint8_t {
  SPB_None,
  SPB_PROGBITS,
  SPB_NOBITS,
  SPB_NOTE,
  SPB_ARM_ATTRIBUTES
};

// Internal errors of symbols and labels.
inline constexpr int32_t ie_asm_symbol_refs_below_zero = 200211121;
inline constexpr int32_t ie_asm_label_alternative_bind = 2006053101;
inline constexpr int32_t ie_asm_symbol_name_too_long = 2020042502;

class TAsmSymbol;

// The tags of the symbol and label constructors.
struct ctor_asmsym_create {};
struct ctor_asmlabel_create {};
struct ctor_asmlabel_create_with_fixed_prefix {};
struct ctor_asmlabel_create_named {};
struct ctor_asmlabel_create_with_global_name {};

// Class reference of assembler symbols: declarations and references make
// a symbol of the class they are given.
using TAsmSymbolClass =
    TClassObject<TAsmSymbol, TClassCtor<ctor_asmsym_create, TAsmSymbol, TZEHashObjectList*,
                                        std::string_view, TAsmsymbind, TAsmsymtype>>;

// A named symbol of the assembler output, registered under its name in the
// symbol dictionary of a module's assembler data, which owns it.
class TAsmSymbol : public TZEHashObject {
public:
  TAsmSymbol(ctor_asmsym_create, TZEHashObjectList* dictionary, std::string_view name,
             TAsmsymbind symbol_bind, TAsmsymtype symbol_type);
  ~TAsmSymbol() override = default;

  bool is_referenced() const { return refs > 0; }
  void add_reference() { ++refs; }
  // Internal error 200211121 when the count falls below zero.
  void drop_reference();
  int32_t reference_count() const { return refs; }

  // A new symbol of the receiver's own class in the dictionary, named with
  // the receiver's name, "_" and the number, with its bind and type; it is
  // returned, not stored in `alternative`.
  virtual TAsmSymbol* create_alternative(TZEHashObjectList* dictionary, int32_t number) const;

  int32_t refs = 0;
  int32_t object_index = -1;
  TAsmsymbind bind;
  TAsmsymtype typ;
  TAsmSymbol* alternative = nullptr;     // not owned: the dictionary owns it
  TObjSymbol* object_symbol = nullptr;  // set and read only by the object writer

protected:
  // The class object of the receiver's own class, for create_alternative.
  virtual const TAsmSymbolClass& own_class() const;
};

// The class object of TAsmSymbol itself.
extern const TAsmSymbolClass& asm_symbol_class;

// A label the compiler numbers itself.
class TAsmLabel : public TAsmSymbol {
public:
  // A local label named with the local-label prefix of the target's
  // assembler.
  TAsmLabel(ctor_asmlabel_create, TZEHashObjectList* dictionary, int32_t number,
            TAsmLabelType type);
  // The same with the fixed prefix "_$$zeklocal$_l".
  TAsmLabel(ctor_asmlabel_create_with_fixed_prefix, TZEHashObjectList* dictionary,
            int32_t number, TAsmLabelType type);
  // prefix + letters of the type + number; AT_ADDR for alt_addr, AT_DATA
  // for alt_data, AT_LABEL otherwise; bound AB_LOCAL.
  TAsmLabel(ctor_asmlabel_create_named, TZEHashObjectList* dictionary, int32_t number,
            TAsmLabelType type, std::string_view prefix);
  // "_$" + name part + "$_L" + letters + number, AB_GLOBAL and AT_DATA,
  // referenced once at creation.
  TAsmLabel(ctor_asmlabel_create_with_global_name, TZEHashObjectList* dictionary,
            std::string_view name_part, int32_t number, TAsmLabelType type);
  // An alternative: the symbol constructor of the alternative's name.
  TAsmLabel(ctor_asmsym_create, TZEHashObjectList* dictionary, std::string_view name,
            TAsmsymbind symbol_bind, TAsmsymtype symbol_type);

  // The alternative label (same number and type, not placed); given one
  // reference at once when the receiver is AB_GLOBAL or AB_PRIVATE_EXTERN;
  // internal error 2006053101 for a bind other than those and AB_LOCAL.
  TAsmSymbol* create_alternative(TZEHashObjectList* dictionary, int32_t number) const override;

  int32_t label_number = 0;
  TAsmLabelType label_type = alt_jump;
  bool is_placed = false;

protected:
  const TAsmSymbolClass& own_class() const override;
};

extern const TAsmSymbolClass& asm_label_class;

// The name as the target's assembler must see it: the character it does
// not accept replaced by the assembler's substitute, and a name beyond the
// assembler's length limit shortened with its CRC.
std::string adapt_symbol_name_to_assembler(std::string_view name);

// The smart-linking predicates.
bool smartlink_by_sections();
bool smartlink_by_library();
bool smartlinking_on();

#endif
