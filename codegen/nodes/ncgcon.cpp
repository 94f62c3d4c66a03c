// Code generation of the constant nodes.

#include "codegen/nodes/ncgcon.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

#include "asmlists/aasmbase.h"
#include "asmlists/aasmcnst.h"
#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/cstores.h"
#include "base/cutils.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "base/widestr.h"
#include "codegen/cglocs.h"
#include "codegen/hlcgobj.h"
#include "msgidx.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_ord.h"

namespace {

// Creates the module's typed-constant list on first use, so callers append without a null check.
// The list stays owned by current_asm_data; the reference only borrows it.
TAsmList& typed_constants() {
  std::unique_ptr<TAsmList>& list = current_asm_data->lists[al_typedconsts];
  if (list == nullptr) list = std::make_unique<TAsmList>();
  return *list;
}

// The options of every builder of constant data.
ttcasmlistoptions constant_data_options() {
  ttcasmlistoptions options;
  options.include(tcalo_is_lab);
  options.include(tcalo_make_dead_strippable);
  options.include(tcalo_apply_constalign);
  return options;
}

// The builder is created through a class variable, so its concrete class is picked at run time.
// The caller owns the builder and uses it for a single constant.
std::unique_ptr<ttai_typedconstbuilder> new_constant_builder() {
  return std::unique_ptr<ttai_typedconstbuilder>(
      typed_const_builder_class->create(ctor_tcb_create{}, constant_data_options()));
}

// The pool entry keeps its label alive as long as the module's data.
void store_in_entry(THashSetItem* entry, TAsmLabel* label) {
  // A non-null data pointer is the mark that the constant has been written. Callers therefore come
  // here only for an entry whose data is still null, and later nodes with an equal key take the
  // label from the entry.
  entry->data = label;
  label->add_reference();
}

// Compares two truth values: a little-endian host with a little-endian target gives true == true,
// a big-endian host with a little-endian target gives false == true, hence false. The set code
// uses the answer to decide whether bits must be mirrored.
bool host_matches_target_endianness() {
  return (std::endian::native == std::endian::little) == (target_info.endian == endian_little);
}

}  // namespace

// ---------------------------------------------------------------------------
// Ordinals, pointers and nil

void tcgordconstnode::generate_code() {
  clear_location(location, LOC_CONSTANT, size_class_of_def(resultdef));
  location.const_value = static_cast<int64_t>(value.value);
}

tnode* tcgordconstnode::create_blank() const { return new tcgordconstnode(ctor_node_blank{}); }

void tcgpointerconstnode::generate_code() {
  clear_location(location, LOC_CONSTANT, OS_32);
  // Going through int32_t first makes the widening to 64 bits signed: an address of 0x80000000 is
  // stored as -2147483648, not as 2147483648.
  location.const_value = static_cast<int32_t>(value);
}

tnode* tcgpointerconstnode::create_blank() const {
  return new tcgpointerconstnode(ctor_node_blank{});
}

void tcgnilnode::generate_code() {
  clear_location(location, LOC_CONSTANT, OS_32);
  location.const_value = 0;
}

tnode* tcgnilnode::create_blank() const { return new tcgnilnode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// Reals

void tcgrealconstnode::generate_code() {
  // The cast is unchecked, so resultdef must be a float type by the time code is generated.
  const tfloattype kind = static_cast<tfloatdef*>(resultdef)->float_kind;
  const int32_t alignment = clamp_const_alignment(resultdef->natural_alignment());
  clear_location_to_reference(location, LOC_CREFERENCE, size_class_of_def(resultdef), alignment,
                              tvolatilityset{});
  // The location is set up afresh on each run, but a label kept from an earlier run skips the pool
  // and the data below.
  if (data_label == nullptr) {
    // The key is the value's bit pattern followed by the float kind in byte 8. 1.0 as s32real and
    // 1.0 as s64real thus get separate entries, as they need different data, and so do 0.0 and
    // -0.0. The array starts zeroed because the lookup takes 16 bytes, including the unused bytes
    // 9 to 15.
    uint8_t key[16] = {};
    std::memcpy(key, &value, sizeof value);
    key[8] = static_cast<uint8_t>(kind);
    THashSetItem* entry = current_asm_data->constant_pool(sp_floats)->lookup_or_insert(key, 16);
    if (entry->data == nullptr) {
      TAsmLabel* label = nullptr;
      current_asm_data->new_data_label_for_smartlinking(label);
      // The label is entered before the value is known to be in range, so a second equal comp or
      // currency constant finds the entry and does not report the range error again.
      store_in_entry(entry, label);
      TAsmList& list = typed_constants();
      // Reals go into the list directly, not through a constant builder, so the order has to be
      // kept by hand: cut, section, label, value, symbol end. The label must come right before the
      // value it names.
      mark_object_file_cut(list);
      begin_section(list, sec_rodata_norel, label->name(), alignment);
      list.append_item(new tai_label(label));
      switch (kind) {
        case s32real:
          // Rounds to single precision only here; the key holds the unrounded value, so two
          // doubles that round to the same single still get separate entries.
          list.append_item(tai_realconst::create_single(static_cast<float>(value)));
          break;
        case s64real:
          list.append_item(tai_realconst::create_double(value));
          break;
        case s80real:
        case sc80real: {
          // Both 80-bit kinds share the ten value bytes. The type's own byte size is handed over
          // separately, so the item knows the storage size as well as the value.
          uint8_t extended[10];
          double_to_extended_bytes(value, extended);
          list.append_item(tai_realconst::create_extended(
              static_cast<uint8_t>(resultdef->byte_size()), extended));
          break;
        }
        case s64comp:
        case s64currency: {
          // NaN is no integer either.
          if (!(value < 9223372036854775808.0 && value >= -9223372036854775808.0))
            emit_message(msg_parser_range_check_error_while_evaluating_constants);
          else
            list.append_item(tai_realconst::create_comp(static_cast<int64_t>(std::nearbyint(value))));
          break;
        }
        default:
          report_internal_error(ie_cgcon_real_128bit);
      }
      // Has to follow the value, as the symbol's size is measured from its label to this point.
      if (target_info.flags.contains(tf_needs_symbol_size)) list.append_item(new tai_symbol_end(label));
    }
    data_label = static_cast<TAsmLabel*>(entry->data);
  }
  // Needed on each run, since setting up the location above cleared the reference.
  location.mem_ref.target_symbol = data_label;
}

tnode* tcgrealconstnode::create_blank() const { return new tcgrealconstnode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// Strings

void tcgstringconstnode::generate_code() {
  tdef* char_def = nullptr;
  tdef* pointer_def = nullptr;
  switch (kind) {
    case cst_conststring:
    case cst_shortstring:
    case cst_ansistring:
      char_def = ansichar_def;
      pointer_def = char_pointer;
      break;
    case cst_widestring:
    case cst_unicodestring:
      char_def = widechar_def;
      pointer_def = widechar_pointer;
      break;
    case cst_longstring:
      report_internal_error(ie_cgcon_longstring_types);
  }
  // Managed strings are pointers to character data, so their result is an address in a register;
  // the other kinds are referenced in place.
  const bool managed =
      kind == cst_ansistring || kind == cst_widestring || kind == cst_unicodestring;
  // Must return before the pool is asked: the data path below treats an empty ansistring or wide
  // string as an internal error.
  if (managed && length == 0) {
    clear_location(location, LOC_CONSTANT, size_class_of_def(pointer_def));
    location.const_value = 0;
    return;
  }
  // This flag selects the layout of the wide string data and also the offset used to address it.
  // Both uses must see the same value, or the loaded address would miss the first character.
  const bool windows_like =
      kind == cst_widestring && target_info.flags.contains(tf_winlikewidestring);
  if (data_label == nullptr) {
    THashSetItem* entry = nullptr;
    // Each kind has its own pool because equal characters are laid out differently: a short string
    // has a length byte in front, a literal has none. The key leaves out the closing zero.
    switch (kind) {
      case cst_conststring:
      case cst_shortstring:
        entry = current_asm_data->constant_pool(kind == cst_conststring ? sp_conststr : sp_shortstr)
                    ->lookup_or_insert(char_data(), length);
        break;
      // The code page is part of the key because it is written with the data; the same bytes under
      // two code pages give two constants. The cast requires this pool to have been created as a
      // TTagHashSet.
      case cst_ansistring:
        entry = static_cast<TTagHashSet*>(current_asm_data->constant_pool(sp_ansistr))
                    ->lookup_or_insert(char_data(), length,
                                       static_cast<tstringdef*>(resultdef)->code_page);
        break;
      // length counts characters while the pool wants bytes, hence the multiplication.
      case cst_widestring:
      case cst_unicodestring:
        entry = current_asm_data
                    ->constant_pool(kind == cst_widestring ? sp_widestr : sp_unicodestr)
                    ->lookup_or_insert(wide_value->data.data(),
                                       length * static_cast<int32_t>(sizeof(tcompilerwidechar)));
        break;
      case cst_longstring:
        break;
    }
    if (entry->data == nullptr) {
      std::unique_ptr<ttai_typedconstbuilder> builder = new_constant_builder();
      TAsmLabel* label = nullptr;
      switch (kind) {
        // One element more than the characters, for the closing zero: 'abc' becomes an array of 4.
        case cst_conststring: {
          current_asm_data->new_data_label_for_smartlinking(label);
          tdef* def = tarraydef::get_shared_plain(ansichar_def, length + 1);
          builder->open_named_aggregate(def);
          builder->emit_item(tai_string::create_from_buffer(char_data(), length, true), def);
          builder->close_named_aggregate(def);
          typed_constants().append_list(*builder->finished_list(
              label, def, sec_rodata_norel, label->name(), clamp_const_alignment(4)));
          break;
        }
        // The layout is length byte, characters, closing zero: 'abc' gives 3, a, b, c, 0, an array
        // of 5. A length byte holds at most 255, so 300 characters are cut to 255 and the array
        // has 257 elements. The pool key above still uses the full text, so strings that differ
        // only after the cut are stored separately.
        case cst_shortstring: {
          current_asm_data->new_data_label_for_smartlinking(label);
          const int32_t cut = length < 255 ? length : 255;
          tdef* def = tarraydef::get_shared_plain(ansichar_def, cut + 2);
          builder->open_named_aggregate(def);
          builder->emit_item(tai_const::create_int8(static_cast<uint8_t>(cut)), ansichar_def);
          builder->emit_item(tai_string::create_from_buffer(char_data(), cut, true),
                             tarraydef::get_shared_plain(ansichar_def, cut + 1));
          builder->close_named_aggregate(def);
          typed_constants().append_list(*builder->finished_list(
              label, def, sec_rodata_norel, label->name(), clamp_const_alignment(4)));
          break;
        }
        // The builder appends this data to the list itself and returns the label with the offset
        // of the characters, so there is no finished list to append here.
        case cst_ansistring: {
          if (length == 0) report_internal_error(ie_cgcon_empty_ansistring);
          const tasmlabofs data = builder->emit_ansistring_data(
              &typed_constants(), char_data(), length,
              static_cast<tstringdef*>(resultdef)->code_page);
          // Only the label is kept; load_string_data_address works out the offset again from the
          // string kind. A difference would make the program read from the wrong place, so it is
          // caught here.
          if (data.offset != ttai_typedconstbuilder::string_label_offset(st_ansistring, false))
            report_internal_error(ie_cgcon_ansistring_offset);
          label = data.label;
          break;
        }
        case cst_widestring:
        case cst_unicodestring: {
          if (length == 0) report_internal_error(ie_cgcon_empty_widestring);
          const tasmlabofs data = builder->emit_widestring_data(
              &typed_constants(), *wide_value, static_cast<tstringdef*>(resultdef)->code_page,
              windows_like);
          const tstringtype string_kind =
              kind == cst_widestring ? st_widestring : st_unicodestring;
          if (data.offset != ttai_typedconstbuilder::string_label_offset(string_kind, windows_like))
            report_internal_error(ie_cgcon_widestring_offset);
          label = data.label;
          break;
        }
        case cst_longstring:
          report_internal_error(ie_cgcon_longstring_data);
      }
      builder.reset();
      store_in_entry(entry, label);
    }
    data_label = static_cast<TAsmLabel*>(entry->data);
  }
  if (managed) {
    // A new register is taken on each run, even when the data label is reused, so the address load
    // is emitted each time.
    clear_location(location, LOC_REGISTER, size_class_of_def(pointer_def));
    location.reg = current_high_level_generator->new_address_register(code_list(), pointer_def);
    load_string_data_address(pointer_def, char_def, windows_like);
  } else {
    clear_location_to_reference(location, LOC_CREFERENCE, size_class_of_def(resultdef),
                                clamp_const_alignment(pointer_def->byte_size()), tvolatilityset{});
    location.mem_ref.target_symbol = data_label;
  }
}

// Needs data_label and location.reg to be set already, and a managed string kind: anything other
// than ansistring or widestring is treated as a unicodestring.
void tcgstringconstnode::load_string_data_address(tdef* pointer_def, tdef* char_def,
                                                  bool windows_like) {
  const tstringtype string_kind = kind == cst_ansistring   ? st_ansistring
                                  : kind == cst_widestring ? st_widestring
                                                           : st_unicodestring;
  treference reference;
  // The label need not stand at the first character, so the offset for this string layout is added
  // to it.
  clear_reference_to_symbol(reference, data_label,
                            ttai_typedconstbuilder::string_label_offset(string_kind, windows_like),
                            clamp_const_alignment(pointer_def->byte_size()), tvolatilityset{});
  current_high_level_generator->load_address_to_register(code_list(), char_def, pointer_def,
                                                         reference, location.reg);
}

tnode* tcgstringconstnode::create_blank() const {
  return new tcgstringconstnode(ctor_node_blank{});
}

// ---------------------------------------------------------------------------
// Sets

void tcgsetconstnode::generate_code() {
  // Comes before the bytes are looked at, because `bytes` is bound to the set that `value` holds
  // at that moment.
  adjust_to_lower_bound();
  // A null value stands for the empty set and reads as zero bytes.
  const tconstsetbytes empty{};
  const tconstsetbytes& bytes = value != nullptr ? *value : empty;
  const int64_t size = resultdef->byte_size();
  // Takes the first four bytes as one word. If host and target differ in endianness, its bits are
  // mirrored, and for a big-endian target the set is then shifted down from the top of the word.
  // The one-byte set [0, 3] on a little-endian host is 0x00000009; for a big-endian target it
  // becomes 0x90000000 and, shifted by 24, 0x90. A little-endian target gets no shift, so bytes
  // beyond the set's size must be zero.
  if (def_is_register_sized_set(resultdef)) {
    uint32_t word = 0;
    std::memcpy(&word, bytes.data(), sizeof word);
    if (!host_matches_target_endianness()) word = reverse_dword_bits(word);
    if (target_info.endian == endian_big) word >>= 32 - 8 * size;
    clear_location(location, LOC_CONSTANT, int_operand_size_of_bytes(size, false));
    location.const_value = word;
    return;
  }
  clear_location_to_reference(location, LOC_CREFERENCE, OS_NO, clamp_const_alignment(8),
                              tvolatilityset{});
  if (data_label == nullptr) {
    // The key is just the bytes and their count, so sets of different types with equal contents
    // share one constant. The bytes are in host form; mirroring happens only on output.
    THashSetItem* entry = current_asm_data->constant_pool(sp_varsets)
                              ->lookup_or_insert(bytes.data(), static_cast<int32_t>(size));
    if (entry->data == nullptr) store_in_entry(entry, emit_set_constant_data());
    data_label = static_cast<TAsmLabel*>(entry->data);
  }
  location.mem_ref.target_symbol = data_label;
}

// Does not touch the constant pool; the caller enters the returned label there. Calling it twice
// would write the data twice.
TAsmLabel* tcgsetconstnode::emit_set_constant_data() {
  TAsmLabel* label = nullptr;
  current_asm_data->new_data_label_for_smartlinking(label);
  data_label = label;
  const tconstsetbytes empty{};
  const tconstsetbytes& bytes = value != nullptr ? *value : empty;
  // Only the bits within a byte are mirrored, the bytes keep their order: 0x09 is written as 0x90.
  // This agrees with the word computed for register-sized sets.
  const bool reverse = !host_matches_target_endianness();
  std::unique_ptr<ttai_typedconstbuilder> builder = new_constant_builder();
  builder->open_named_aggregate(resultdef);
  const int64_t size = resultdef->byte_size();
  for (int64_t i = 0; i < size; ++i) {
    const uint8_t byte = bytes[static_cast<size_t>(i)];
    builder->emit_item(tai_const::create_int8(reverse ? reverse_byte_bits(byte) : byte), byte_def);
  }
  builder->close_named_aggregate(resultdef);
  typed_constants().append_list(*builder->finished_list(label, resultdef, sec_rodata_norel,
                                                        label->name(), clamp_const_alignment(8)));
  return label;
}

tnode* tcgsetconstnode::create_blank() const { return new tcgsetconstnode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// GUIDs

void tcgguidconstnode::generate_code() {
  const int32_t alignment = clamp_const_alignment(16);
  clear_location_to_reference(location, LOC_CREFERENCE, OS_NO, alignment, tvolatilityset{});
  if (data_label == nullptr) {
    // Built with shifts instead of copying the record, so the key depends neither on host byte
    // order nor on padding: d1 = 0x11223344 gives 44 33 22 11. Bytes 0 to 3 hold d1, 4 and 5 d2, 6
    // and 7 d3, 8 to 15 d4. The key serves the lookup only; the data comes from the value itself.
    uint8_t key[16];
    for (int i = 0; i < 4; ++i) key[i] = static_cast<uint8_t>(value.d1 >> (8 * i));
    for (int i = 0; i < 2; ++i) key[4 + i] = static_cast<uint8_t>(value.d2 >> (8 * i));
    for (int i = 0; i < 2; ++i) key[6 + i] = static_cast<uint8_t>(value.d3 >> (8 * i));
    std::memcpy(key + 8, value.d4, 8);
    THashSetItem* entry = current_asm_data->constant_pool(sp_guids)->lookup_or_insert(key, 16);
    if (entry->data == nullptr) {
      TAsmLabel* label = nullptr;
      current_asm_data->new_data_label_for_smartlinking(label);
      std::unique_ptr<ttai_typedconstbuilder> builder = new_constant_builder();
      builder->emit_guid_record(value);
      typed_constants().append_list(
          *builder->finished_list(label, tguid_def, sec_rodata_norel, label->name(), alignment));
      builder.reset();
      store_in_entry(entry, label);
    }
    data_label = static_cast<TAsmLabel*>(entry->data);
  }
  location.mem_ref.target_symbol = data_label;
}

tnode* tcgguidconstnode::create_blank() const { return new tcgguidconstnode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// Start-up

const TClassOf<tcgrealconstnode, trealconstnodeclass> tcgrealconstnode_class;
const TClassOf<tcgordconstnode, tordconstnodeclass> tcgordconstnode_class;
const TClassOf<tcgpointerconstnode, tpointerconstnodeclass> tcgpointerconstnode_class;
const TClassOf<tcgstringconstnode, tstringconstnodeclass> tcgstringconstnode_class;
const TClassOf<tcgsetconstnode, tsetconstnodeclass> tcgsetconstnode_class;
const TClassOf<tcgnilnode, tnilnodeclass> tcgnilnode_class;
const TClassOf<tcgguidconstnode, tguidconstnodeclass> tcgguidconstnode_class;

// Has to run before nodes are created through these variables. They keep the addresses of the
// class objects above, which therefore need static lifetime. Another class stored in a variable
// afterwards replaces the one set here.
void init_ncgcon() {
  trealconstnode_impl = &tcgrealconstnode_class;
  tordconstnode_impl = &tcgordconstnode_class;
  tpointerconstnode_impl = &tcgpointerconstnode_class;
  tstringconstnode_impl = &tcgstringconstnode_class;
  tsetconstnode_impl = &tcgsetconstnode_class;
  tnilnode_impl = &tcgnilnode_class;
  tguidconstnode_impl = &tcgguidconstnode_class;
}
