// The WebAssembly object model: function types, per-name extra data,
// sections, symbols, relocations and the object data with its directive
// handlers.

#include "objects/ogwasm.h"

#include <algorithm>

#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/targetreg.h"
#include "base/verbose.h"
#include "msgidx.h"
#include "objects/ogleb128.h"
#include "objects/ogwasm_code.h"

namespace {

// Collects an object's contents while the assembler's passes run over the module. In the first
// pass the note_* handlers store what the directive items say under the symbol's name, and
// function and tag signatures become indices into one shared type table. A function-type item sets
// CurrFuncName in every pass, and the local items after it find their entry through that name, so
// it has to come first. Relocated fields go through emit_relocated_value, which records a
// relocation at the current end of the section and then writes a field of fixed length there. The
// sizes are checked against the limits at the end of the size pass, before the write pass builds
// the contents.
const TClassOf<TWasmObjSection, TObjSectionClass> wasm_obj_section_class_object;
const TClassOf<TWasmObjSymbol, TObjSymbolClass> wasm_obj_symbol_class_object;
const TClassOf<TWasmObjData, TObjDataClass> wasm_obj_data_class_object;

}  // namespace

const TObjSectionClass& wasm_obj_section_class = wasm_obj_section_class_object;
const TObjSymbolClass& wasm_obj_symbol_class = wasm_obj_symbol_class_object;
const TObjDataClass& wasm_obj_data_class = wasm_obj_data_class_object;

// Indexed directly by section kind, so the strings must stand in the order of the enum. The
// declared length catches an entry too many but not one too few: a forgotten line shifts the names
// after it and leaves a null pointer at the end.
const char* const wasm_section_type_names[sec_note + 1] = {
    "",  // sec_none
    "",  // sec_user
    ".text",  // sec_code
    ".data",  // sec_data
    ".data",  // sec_rodata
    ".rodata",  // sec_rodata_norel
    ".bss",  // sec_bss
    ".tbss",  // sec_threadvar
    ".pdata",  // sec_pdata
    "",  // sec_stub
    "__DATA,__nl_symbol_ptr",  // sec_data_nonlazy
    "__DATA,__la_symbol_ptr",  // sec_data_lazy
    "__DATA,__mod_init_func",  // sec_init_func
    "__DATA,__mod_term_func",  // sec_term_func
    ".stab",  // sec_stab
    ".stabstr",  // sec_stabstr
    ".idata$2",  // sec_idata2
    ".idata$4",  // sec_idata4
    ".idata$5",  // sec_idata5
    ".idata$6",  // sec_idata6
    ".idata$7",  // sec_idata7
    ".edata",  // sec_edata
    ".eh_frame",  // sec_eh_frame
    ".debug_frame",  // sec_debug_frame
    ".debug_info",  // sec_debug_info
    ".debug_line",  // sec_debug_line
    ".debug_abbrev",  // sec_debug_abbrev
    ".debug_aranges",  // sec_debug_aranges
    ".debug_ranges",  // sec_debug_ranges
    ".debug_loc",  // sec_debug_loc
    ".debug_loclists",  // sec_debug_loclists
    ".zek",  // sec_zek
    ".toc",  // sec_toc
    ".init",  // sec_init
    ".fini",  // sec_fini
    ".objc_class",  // sec_objc_class
    ".objc_meta_class",  // sec_objc_meta_class
    ".objc_cat_cls_meth",  // sec_objc_cat_cls_meth
    ".objc_cat_inst_meth",  // sec_objc_cat_inst_meth
    ".objc_protocol",  // sec_objc_protocol
    ".objc_string_object",  // sec_objc_string_object
    ".objc_cls_meth",  // sec_objc_cls_meth
    ".objc_inst_meth",  // sec_objc_inst_meth
    ".objc_cls_refs",  // sec_objc_cls_refs
    ".objc_message_refs",  // sec_objc_message_refs
    ".objc_symbols",  // sec_objc_symbols
    ".objc_category",  // sec_objc_category
    ".objc_class_vars",  // sec_objc_class_vars
    ".objc_instance_vars",  // sec_objc_instance_vars
    ".objc_module_info",  // sec_objc_module_info
    ".objc_class_names",  // sec_objc_class_names
    ".objc_meth_var_types",  // sec_objc_meth_var_types
    ".objc_meth_var_names",  // sec_objc_meth_var_names
    ".objc_selector_strs",  // sec_objc_selector_strs
    ".objc_protocol_ext",  // sec_objc_protocol_ext
    ".objc_class_ext",  // sec_objc_class_ext
    ".objc_property",  // sec_objc_property
    ".objc_image_info",  // sec_objc_image_info
    ".objc_cstring_object",  // sec_objc_cstring_object
    ".objc_sel_fixup",  // sec_objc_sel_fixup
    "__DATA,__objc_data",  // sec_objc_data
    "__DATA,__objc_const",  // sec_objc_const
    ".objc_superrefs",  // sec_objc_sup_refs
    "__DATA, __datacoal_nt,coalesced",  // sec_data_coalesced
    ".objc_classlist",  // sec_objc_classlist
    ".objc_nlclasslist",  // sec_objc_nlclasslist
    ".objc_catlist",  // sec_objc_catlist
    ".obcj_nlcatlist",  // sec_objc_nlcatlist
    ".objc_protolist",  // sec_objc_protolist
    ".stack",  // sec_stack
    ".heap",  // sec_heap
    ".gcc_except_table",  // sec_gcc_except_table
    ".ARM.attributes",  // sec_arm_attribute
    ".note",  // sec_note
};

// ---------------------------------------------------------------------------
// TWasmFuncTypeTable

int32_t TWasmFuncTypeTable::intern_signature(const TWasmFuncType& signature) {
  // Compared field by field: both are signatures, and the general
  // equality would check that first for each entry.
  for (std::size_t i = 0; i < types_.size(); ++i) {
    // The search is linear and stops at the first match, so equal signatures share one index and a
    // type's index never changes once given out.
    const TWasmFuncType& entry = *types_[i];
    if (entry.params == signature.params && entry.results == signature.results)
      return static_cast<int32_t>(i);
  }
  // The table owns a copy, so the caller's signature may be a temporary, as it is for tags.
  // Entries are held by pointer, so what item() returned stays valid when the vector grows.
  types_.push_back(std::make_unique<TWasmFuncType>(ctor_wasmfunctype_create_copy{}, signature));
  return static_cast<int32_t>(types_.size() - 1);
}

TWasmFuncType* TWasmFuncTypeTable::item(int32_t index) const {
  // This also catches -1, the value TypeIdx and ExceptionTagTypeIdx keep until a directive item
  // sets them.
  if (index < 0 || index >= count()) report_internal_error(ie_wasm_functype_index);
  return types_[static_cast<std::size_t>(index)].get();
}

void TWasmFuncTypeTable::write_type_section(tdynamicarray& payload) const {
  // Entries go out in table order without sorting or merging, because indices handed out by
  // intern_signature are positions in this list.
  put_uleb(payload, types_.size());
  for (const auto& type : types_) {
    put_byte(payload, wasm_function_type_form);
    put_value_type_vector(payload, type->params);
    put_value_type_vector(payload, type->results);
  }
}

// ---------------------------------------------------------------------------
// TWasmObjSymbolExtraData

void TWasmObjSymbolExtraData::set_locals(const TWasmLocalsDynArray& locals) {
  // The pointer doubles as the mark that the locals were encoded. An empty list still gets an
  // encoding, a run count of zero, so null means that no local item was seen.
  if (EncodedLocals != nullptr) report_internal_error(ie_wasm_locals_encoded_twice);
  Locals = locals;
  auto encoded = std::make_unique<tdynamicarray>(64);
  // The number of runs stands in front of the runs, so it is counted in a pass of its own. For
  // i32, i32, i64, i32 it is 3: the last i32 starts a new run because only neighbours are merged.
  uint64_t runs = 0;
  for (std::size_t i = 0; i < locals.size(); ++i)
    if (i == 0 || locals[i] != locals[i - 1]) ++runs;
  put_uleb(*encoded, runs);
  std::size_t i = 0;
  while (i < locals.size()) {
    // A run holds at least the entry at i, so the loop always moves on. For i32, i32, i64, i32 the
    // pairs written are 2 i32, 1 i64 and 1 i32.
    std::size_t j = i + 1;
    while (j < locals.size() && locals[j] == locals[i]) ++j;
    put_uleb(*encoded, j - i);
    put_value_type(*encoded, locals[i]);
    i = j;
  }
  EncodedLocals = std::move(encoded);
}

// ---------------------------------------------------------------------------
// Sections

bool is_wasm_code_section_name(std::string_view name) {
  // Only the prefix counts, so a per-symbol name such as .text.n_main, as name_of_section_type
  // builds it, is still code.
  return name.size() >= 5 && name.substr(0, 5) == ".text";
}

// A bare .debug matches as well as .debug_info. emit_relocated_value relies on this test to choose
// between a section and a symbol as the target of an absolute relocation.
bool is_wasm_debug_section_name(std::string_view name) {
  return name.size() >= 6 && name.substr(0, 6) == ".debug";
}

// ---------------------------------------------------------------------------
// Symbols

std::string wasm_symbol_kind_name(TAsmsymtype typ) {
  switch (typ) {
    case AT_FUNCTION: return "a function";
    case AT_DATA: return "a variable";
    case AT_TLS: return "a thread variable";
    case AT_WASM_GLOBAL: return "a global";
    case AT_WASM_EXCEPTION_TAG: return "an exception tag";
    // Other kinds are shown by their enum number, so a message can still be formed for them.
    default: return "a symbol of kind " + std::to_string(static_cast<int32_t>(typ));
  }
}

std::string wasm_symbol_kind_text(const TWasmObjSymbol* symbol) {
  const TWasmObjSymbolLinkingData& linking = *symbol->LinkingData;
  switch (symbol->typ) {
    case AT_FUNCTION:
    case AT_WASM_EXCEPTION_TAG:
      // A symbol without a known signature gets the kind alone, with no trailing space.
      return wasm_symbol_kind_name(symbol->typ) +
             (linking.FuncType != nullptr ? " " + linking.FuncType->to_text() : "");
    case AT_WASM_GLOBAL:
      return std::string(linking.GlobalIsMutable ? "a mutable" : "an immutable") + " global of type " +
             std::string(wasm_basic_type_names[static_cast<std::size_t>(linking.GlobalType)]);
    default: return wasm_symbol_kind_name(symbol->typ);
  }
}

// ---------------------------------------------------------------------------
// TWasmObjRelocation

TWasmObjRelocation::TWasmObjRelocation(type_index, uint32_t data_offset, int32_t type_index_value)
    : TObjRelocation(raw{}, data_offset, nullptr, RELOC_TYPE_INDEX_LEB),
      TypeIndex(type_index_value) {
  set_type(RELOC_TYPE_INDEX_LEB);
}

// The relocation owns a copy of the signature. TypeIndex is -1 because the signature itself, and
// not a position in some type table, says which type is meant.
TWasmObjRelocation::TWasmObjRelocation(function_type, uint32_t data_offset,
                                       const TWasmFuncType& signature)
    : TObjRelocation(raw{}, data_offset, nullptr, RELOC_TYPE_INDEX_LEB),
      TypeIndex(-1),
      FuncType(std::make_unique<TWasmFuncType>(ctor_wasmfunctype_create_copy{}, signature)) {
  set_type(RELOC_TYPE_INDEX_LEB);
}

// Like a type index it refers to nothing the linker keeps or removes, so it
// takes the type-index kind; IsTableNumber tells the two apart.
TWasmObjRelocation::TWasmObjRelocation(table_number, uint32_t data_offset)
    : TObjRelocation(raw{}, data_offset, nullptr, RELOC_TYPE_INDEX_LEB),
      TypeIndex(-1),
      IsTableNumber(true) {
  set_type(RELOC_TYPE_INDEX_LEB);
}

// IsTableNumber is printed only when set, while the other fields appear in every dump, with "nil"
// for a missing signature.
std::string TWasmObjRelocation::dump_text() const {
  return "(" + TObjRelocation::dump_text() + ";TypeIndex:" + std::to_string(TypeIndex) +
         ";Addend:" + std::to_string(Addend) +
         ";FuncType:" + (FuncType != nullptr ? FuncType->to_text() : "nil") +
         ";ExeTypeIndex:" + std::to_string(ExeTypeIndex) +
         ";IsFunctionOffsetI32:" + (IsFunctionOffsetI32 ? "TRUE" : "FALSE") +
         (IsTableNumber ? ";IsTableNumber:TRUE" : "") + ")";
}

// ---------------------------------------------------------------------------
// TWasmObjData

TWasmObjData::TWasmObjData(ctor_objdata_create tag, const std::string& name)
    : TObjData(tag, name),
      FuncTypes(std::make_unique<TWasmFuncTypeTable>()),
      ObjSymbolsExtraDataList(std::make_unique<TZETypedHashObjectList<TWasmObjSymbolExtraData>>(true)) {
  // The static casts to TWasmObjSection and TWasmObjSymbol in this class are valid only while the
  // object's sections and symbols are made from these two classes.
  SectionClass = &wasm_obj_section_class;
  SymbolClass = &wasm_obj_symbol_class;
}

TWasmObjData::~TWasmObjData() {
  // This runs before the base class is torn down, and symbols do not own their ExtraData. A
  // pointer into this list dangles from here on, so code that destroys symbols must not follow it.
  ObjSymbolsExtraDataList.reset();
  FuncTypes.reset();
}

std::string TWasmObjData::name_of_section_type(TAsmSectiontype kind, const std::string& base_name,
                                               TAsmSectionOrder order) {
  // The kind is replaced before the table lookup and the tests below, so without threads a thread
  // variable is named like ordinary data: for "x" the result is .data.n_x when sections are split
  // per symbol. The change of RELOC_DTPOFF in emit_relocated_value belongs with this.
  if (kind == sec_zek || (kind == sec_threadvar && !wasm_threads_on())) kind = sec_data;
  const std::string_view base =
      kind == sec_user ? std::string_view(base_name) : wasm_section_type_names[kind];
  // Both the assembler and the target must support a section per symbol. User and .toc sections
  // are never split, and .bss is split on the embedded system only.
  const bool per_symbol = target_asm.flags.contains(af_smartlink_sections) &&
                          target_info.flags.contains(tf_smartlink_sections) &&
                          kind != sec_user && kind != sec_toc &&
                          (kind != sec_bss || target_info.system == system_wasm32_embedded);
  if (base_name.empty() || !per_symbol) return std::string(base);
  // The append below copies exactly three characters of the separator, so a longer one would be
  // cut off. For sec_code, "main" and an order that is neither begin nor end, the name is
  // .text.n_main, 5 + 3 + 4 = 12 characters.
  const char* separator = order == secorder_begin ? ".b_" : order == secorder_end ? ".z_" : ".n_";
  // Built in place, in one allocation.
  std::string name;
  name.reserve(base.size() + 3 + base_name.size());
  name.append(base).append(separator, 3).append(base_name);
  return name;
}

void TWasmObjData::append_reloc(TWasmObjRelocation* reloc) {
  // The list is made on first use, so a section without relocations may have a null list.
  // CurrentSection itself is not tested here; emit_relocated_value does that before it calls.
  if (CurrentSection->Relocations == nullptr)
    CurrentSection->Relocations = std::make_unique<TZETypedObjectList<TObjRelocation>>(true);
  CurrentSection->Relocations->append(reloc);
}

void TWasmObjData::emit_relocated_value(int64_t value, uint32_t length, TObjSymbol* target,
                                        TObjRelocationType type) {
  if (CurrentSection == nullptr) report_internal_error(ie_wasm_reloc_no_section);
  TObjSection& section = *CurrentSection;
  // Taken before the field is written, since writing makes the section grow. The relocation has to
  // point at the first byte of the field.
  const uint32_t at = section.Size;
  // Without threads, thread variables lie in the ordinary data section, so their offsets are
  // handled as plain addresses and must meet the same checks: length 4 and a target.
  if (type == RELOC_DTPOFF && !wasm_threads_on()) type = RELOC_ABSOLUTE;
  switch (type) {
    case RELOC_ABSOLUTE: {
      if (length != 4) report_internal_error(ie_wasm_reloc_abs_length);
      if (target == nullptr) report_internal_error(ie_wasm_reloc_abs_symbol);
      // External and common symbols are left out because the section and offset used here belong
      // to a symbol placed in this object; they are referred to by symbol instead.
      if (target->objsection != nullptr &&
          is_wasm_debug_section_name(target->objsection->name_string()) &&
          target->bind != AB_EXTERNAL && target->bind != AB_COMMON) {
        // Inside debug data a symbol is named by its section and offset.
        auto* reloc = new TWasmObjRelocation(TObjRelocation::for_section{}, at,
                                             target->objsection, RELOC_ABSOLUTE);
        // The addend carries the whole position within the section: a symbol at address 64 with
        // value 4 gives 68. The field itself stays zero.
        reloc->Addend = static_cast<int32_t>(static_cast<int64_t>(target->address()) + value);
        append_reloc(reloc);
        section.write_uint32_le(0);
      } else {
        auto* reloc = new TWasmObjRelocation(TObjRelocation::for_symbol{}, at, target, type);
        reloc->Addend = static_cast<int32_t>(value);
        append_reloc(reloc);
        // The value stands both in the addend and in the field. Negative values wrap to 32 bits,
        // so -1 is written as FF FF FF FF.
        section.write_uint32_le(static_cast<uint32_t>(value));
      }
      break;
    }
    case RELOC_FUNCTION_INDEX_LEB:
      // A function is referred to by index alone, so there is no offset to add. The index is not
      // known yet, and zero is written in its place.
      if (value != 0) report_internal_error(ie_wasm_reloc_func_value);
      if (length != 5) report_internal_error(ie_wasm_reloc_leb_length);
      if (target == nullptr) report_internal_error(ie_wasm_reloc_leb_symbol);
      append_reloc(new TWasmObjRelocation(TObjRelocation::for_symbol{}, at, target, type));
      // Five bytes of seven bits each hold any 32-bit index. The padded form keeps the field's
      // length the same whatever index is put there later, so no code after it has to move.
      put_uleb_fixed5(section, 0);
      break;
    case RELOC_MEMORY_ADDR_LEB:
    case RELOC_MEMORY_ADDR_OR_TABLE_INDEX_SLEB: {
      // The address field is unsigned, and a negative value cast to uint64_t would become a huge
      // number. The signed kind accepts negative values.
      if (type == RELOC_MEMORY_ADDR_LEB && value < 0)
        report_internal_error(ie_wasm_reloc_mem_negative);
      if (length != 5) report_internal_error(ie_wasm_reloc_leb_length);
      if (target == nullptr) report_internal_error(ie_wasm_reloc_leb_symbol);
      auto* reloc = new TWasmObjRelocation(TObjRelocation::for_symbol{}, at, target, type);
      reloc->Addend = static_cast<int32_t>(value);
      append_reloc(reloc);
      if (type == RELOC_MEMORY_ADDR_LEB)
        put_uleb_fixed5(section, static_cast<uint64_t>(value));
      else
        put_sleb_fixed5(section, value);
      break;
    }
    case RELOC_TYPE_INDEX_LEB:
      if (length != 5) report_internal_error(ie_wasm_reloc_type_length);
      // The value is itself the index in the object's type table, so there is no symbol to name.
      // With value 3, both TypeIndex and the field hold 3.
      if (target != nullptr) report_internal_error(ie_wasm_reloc_type_symbol);
      append_reloc(new TWasmObjRelocation(TWasmObjRelocation::type_index{}, at,
                                          static_cast<int32_t>(value)));
      put_uleb_fixed5(section, static_cast<uint64_t>(value));
      break;
    // Globals, and tags below, follow the function case: a required target, no offset and a zero
    // field of five bytes.
    case RELOC_GLOBAL_INDEX_LEB:
      if (length != 5) report_internal_error(ie_wasm_reloc_global_length);
      if (value != 0) report_internal_error(ie_wasm_reloc_global_value);
      if (target == nullptr) report_internal_error(ie_wasm_reloc_global_symbol);
      append_reloc(new TWasmObjRelocation(TObjRelocation::for_symbol{}, at, target, type));
      put_uleb_fixed5(section, 0);
      break;
    case RELOC_TAG_INDEX_LEB:
      if (length != 5) report_internal_error(ie_wasm_reloc_tag_length);
      if (value != 0) report_internal_error(ie_wasm_reloc_tag_value);
      if (target == nullptr) report_internal_error(ie_wasm_reloc_tag_symbol);
      append_reloc(new TWasmObjRelocation(TObjRelocation::for_symbol{}, at, target, type));
      put_uleb_fixed5(section, 0);
      break;
    default:
      report_internal_error(ie_wasm_reloc_bad_type);
  }
}

void TWasmObjData::define_alias_symbol(TSymbolPairKind, const std::string& name,
                                       const std::string& target_name) {
  // A target that has not been seen yet is created here. Its binding and type are copied as they
  // stand now, so a later change to the target does not reach the alias.
  TObjSymbol* target = find_or_create_symbol(target_name);
  const TAsmsymbind bind = target->bind;
  const TAsmsymtype typ = target->typ;
  TObjSymbol* alias;
  switch (bind) {
    case AB_COMMON:
    case AB_LOCAL:
    case AB_GLOBAL:
    case AB_PRIVATE_EXTERN:
    case AB_IMPORT:
    case AB_WEAK:
      alias = define_symbol(name, bind, typ);
      break;
    default:
      // A target not defined yet: the alias is placed here and keeps the
      // target's binding all the same.
      alias = define_symbol(name, AB_GLOBAL, typ);
      alias->bind = bind;
      break;
  }
  // The link is kept as a name and not as a pointer, and the name may itself be an alias. Code
  // that needs the real function has to follow the chain.
  static_cast<TWasmObjSymbol*>(alias)->AliasOf = target_name;
}

TWasmObjSymbolExtraData* TWasmObjData::find_extra_data(std::string_view name) const {
  return ObjSymbolsExtraDataList->lookup(name);
}

TWasmObjSymbolExtraData* TWasmObjData::extra_data_for_name(std::string_view name) {
  TWasmObjSymbolExtraData* data = ObjSymbolsExtraDataList->lookup(name);
  // The new entry is tied to the list by passing the list as its owner; no other pointer to it is
  // kept here. The lookup before it keeps one entry per name, so directives of different kinds for
  // one symbol add to the same entry.
  if (data == nullptr) data = new TWasmObjSymbolExtraData(ObjSymbolsExtraDataList.get(), name);
  return data;
}

TWasmObjSymbol* TWasmObjData::reference_global_symbol(TAsmSymbol* asm_symbol) {
  if (asm_symbol == nullptr) return nullptr;
  // Thread variables are accepted as global operands too. The type is copied to the object symbol
  // below, so they stay AT_TLS and do not turn into AT_WASM_GLOBAL.
  if (asm_symbol->typ != AT_WASM_GLOBAL && asm_symbol->typ != AT_TLS)
    report_internal_error(ie_wasm_global_symbol_type);
  TObjSymbol* symbol = reference_asm_symbol(asm_symbol);
  symbol->typ = asm_symbol->typ;
  return static_cast<TWasmObjSymbol*>(symbol);
}

TWasmObjSymbol* TWasmObjData::reference_tag_symbol(TAsmSymbol* asm_symbol) {
  if (asm_symbol == nullptr) return nullptr;
  if (asm_symbol->typ != AT_WASM_EXCEPTION_TAG) report_internal_error(ie_wasm_tag_symbol_type);
  TObjSymbol* symbol = reference_asm_symbol(asm_symbol);
  symbol->typ = asm_symbol->typ;
  return static_cast<TWasmObjSymbol*>(symbol);
}

void TWasmObjData::note_export_name(const tai_export_name& item) {
  // For the exports "a", "b", "a", "b" of one routine, ExportName becomes "a" and
  // FurtherExportNames holds just "b".
  TWasmObjSymbolExtraData* extra = extra_data_for_name(item.internal_name);
  // One routine may be exported under several names; each is kept once.
  if (extra->ExportName.empty()) {
    extra->ExportName = item.export_name;
  } else if (item.export_name != extra->ExportName &&
             std::find(extra->FurtherExportNames.begin(), extra->FurtherExportNames.end(),
                       item.export_name) == extra->FurtherExportNames.end()) {
    extra->FurtherExportNames.push_back(item.export_name);
  }
}

void TWasmObjData::note_import_module(const tai_import_module& item) {
  // A later item for the same symbol replaces the module name; the import name below behaves the
  // same way.
  extra_data_for_name(item.symbol_name)->ImportModule = item.module_name;
}

void TWasmObjData::note_import_name(const tai_import_name& item) {
  extra_data_for_name(item.symbol_name)->ImportName = item.import_name;
}

void TWasmObjData::note_global_type(const tai_globaltype& item) {
  // An external global gets no definition here, but its type and mutability are still recorded
  // below, under its name.
  if (!item.is_external) {
    TObjSymbol* symbol = define_asm_symbol(item.symbol);
    if (symbol != nullptr) symbol->typ = AT_WASM_GLOBAL;
  }
  TWasmObjSymbolExtraData* data = extra_data_for_name(item.global_name);
  data->GlobalType = item.value_type;
  data->GlobalIsImmutable = item.immutable;
}

void TWasmObjData::note_function_type(const tai_functype& item) {
  CurrFuncName.assign(item.function_name, 0, 255);
  // The signature is interned in this pass only. The later passes reuse the index stored here.
  extra_data_for_name(item.function_name)->TypeIdx =
      FuncTypes->intern_signature(*item.function_type);
}

void TWasmObjData::note_tag_type(const tai_tagtype& item) {
  // A tag's type is a signature without results, kept in the same table as the functions. A tag
  // with one i32 parameter therefore shares its index with a function of type (i32) -> ().
  const TWasmFuncType type(item.params, {});
  extra_data_for_name(item.tag_name)->ExceptionTagTypeIdx = FuncTypes->intern_signature(type);
}

TWasmObjSymbolExtraData* TWasmObjData::current_function_extra_data() const {
  TWasmObjSymbolExtraData* data = find_extra_data(CurrFuncName);
  if (data == nullptr) report_internal_error(ie_wasm_locals_without_function);
  return data;
}

void TWasmObjData::note_locals(const tai_local& item) {
  TWasmObjSymbolExtraData* data = current_function_extra_data();
  data->set_locals(item.locals);
  // The encoded locals take up space in the section like any other bytes. The size pass must
  // reserve the same amount and the write pass must emit it, or the offsets of whatever follows
  // would no longer agree.
  reserve(data->EncodedLocals->byte_size());
}

void TWasmObjData::finish_size_pass() {
  // The base class goes first because the checks below need the final sizes. In passes other than
  // 1 nothing more is done.
  TObjData::finish_size_pass();
  if (CurrPass != 1) return;
  // The object file is read back with 32-bit signed sizes: the same sum
  // the writer checks, taken once the layout is known and before the write
  // pass builds the contents.
  uint64_t contents_size = 0;
  for (int32_t i = 0; i < Sections->count(); ++i)
    if (const TObjSection* section = Sections->item_at(static_cast<uint64_t>(i)))
      contents_size += section->Size;
  // The sum is kept in 64 bits, so large sections cannot wrap it back below the limit. A total of
  // exactly INT32_MAX still passes; anything above it ends the compilation.
  if (contents_size > static_cast<uint64_t>(INT32_MAX)) {
    emit_message(msg_asmw_data_segment_too_large);
    throw ECompilerAbort();
  }
  // A function body that passes what engines load makes a valid module that
  // none of them loads: refused here, before anything is written.
  for (int32_t i = 0; i < Symbols->count(); ++i) {
    const TObjSymbol* symbol = Symbols->item_at(static_cast<uint64_t>(i));
    // Only functions with a body in this object are measured; a body of exactly the maximum size
    // is accepted.
    if (symbol == nullptr || symbol->typ != AT_FUNCTION || symbol->bind == AB_EXTERNAL ||
        symbol->objsection == nullptr || symbol->size <= wasm_max_function_body_size)
      continue;
    // There is no throw here, unlike the check above, so the loop goes on to the remaining
    // routines and can report several of them.
    emit_message_3args(msg_asmw_wasm_routine_body_too_large, symbol->name_string(),
                       std::to_string(symbol->size), std::to_string(wasm_max_function_body_size));
  }
}

void TWasmObjData::size_pass_function_type(const tai_functype& item) {
  // The signature was interned in the first pass, so all that is left is to select the function
  // for the local items that follow.
  CurrFuncName.assign(item.function_name, 0, 255);
}

void TWasmObjData::write_pass_function_type(const tai_functype& item) {
  CurrFuncName.assign(item.function_name, 0, 255);
}

void TWasmObjData::size_pass_locals(const tai_local&) {
  TWasmObjSymbolExtraData* data = current_function_extra_data();
  // The item's own list is ignored and the bytes encoded in the first pass are measured again,
  // which keeps the size equal in all passes. Null here means that the function was seen but its
  // locals were never noted.
  if (data->EncodedLocals == nullptr) report_internal_error(ie_wasm_locals_without_function);
  reserve(data->EncodedLocals->byte_size());
}

void TWasmObjData::write_pass_locals(const tai_local&) {
  TWasmObjSymbolExtraData* data = current_function_extra_data();
  if (data->EncodedLocals == nullptr) report_internal_error(ie_wasm_locals_without_function);
  // The encoding is stored as a chain of blocks, and used gives the number of filled bytes in
  // each. A block is handed on in parts of at most 4096 bytes: 10000 bytes go out as 4096, 4096
  // and 1808, and an empty block writes nothing.
  for (const tdynamicblock* block = data->EncodedLocals->first_block(); block != nullptr;
       block = block->next) {
    uint32_t done = 0;
    while (done < block->used) {
      const uint32_t part = std::min<uint32_t>(block->used - done, 4096);
      emit_bytes(block->data() + done, part);
      done += part;
    }
  }
}
