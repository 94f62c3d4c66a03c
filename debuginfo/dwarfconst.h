/*
 * Supplies compile-time integers that end up in the bytes a debugger reads, so changing a value
 * changes the output format. Codes are unique only within their group: 0x03 is DW_TAG_entry_point,
 * DW_AT_name, DW_FORM_block2 and DW_OP_addr, and only the place where it is written tells them
 * apart. Expression and line-number opcodes are uint8_t because each takes one byte; the other
 * codes are int32_t.
 */
#ifndef ZEK_DEBUGINFO_DWARFCONST_H
#define ZEK_DEBUGINFO_DWARFCONST_H

// The codes of the DWARF debugging format that the writer uses: tags,
// attributes, forms, expression operators, base-type encodings and the
// opcodes of the line-number program, numbered as in the DWARF standard.

#include <cstdint>

// Tags.
inline constexpr int32_t DW_TAG_array_type = 0x01;
inline constexpr int32_t DW_TAG_class_type = 0x02;
inline constexpr int32_t DW_TAG_entry_point = 0x03;
inline constexpr int32_t DW_TAG_enumeration_type = 0x04;
inline constexpr int32_t DW_TAG_formal_parameter = 0x05;
inline constexpr int32_t DW_TAG_label = 0x0a;
inline constexpr int32_t DW_TAG_lexical_block = 0x0b;
inline constexpr int32_t DW_TAG_member = 0x0d;
inline constexpr int32_t DW_TAG_pointer_type = 0x0f;
inline constexpr int32_t DW_TAG_reference_type = 0x10;
// The root entry of a unit, with the unit's other entries beneath it.
inline constexpr int32_t DW_TAG_compile_unit = 0x11;
inline constexpr int32_t DW_TAG_string_type = 0x12;
inline constexpr int32_t DW_TAG_structure_type = 0x13;
inline constexpr int32_t DW_TAG_subroutine_type = 0x15;
inline constexpr int32_t DW_TAG_typedef = 0x16;
inline constexpr int32_t DW_TAG_union_type = 0x17;
// Stands for the open end of a variable argument list and follows the named parameters.
inline constexpr int32_t DW_TAG_unspecified_parameters = 0x18;
inline constexpr int32_t DW_TAG_variant = 0x19;
inline constexpr int32_t DW_TAG_inheritance = 0x1c;
inline constexpr int32_t DW_TAG_subrange_type = 0x21;
inline constexpr int32_t DW_TAG_base_type = 0x24;
inline constexpr int32_t DW_TAG_const_type = 0x26;
inline constexpr int32_t DW_TAG_constant = 0x27;
inline constexpr int32_t DW_TAG_enumerator = 0x28;
inline constexpr int32_t DW_TAG_file_type = 0x29;
// The groups are not sorted by number, so look through the whole group before adding a code.
inline constexpr int32_t DW_TAG_set_type = 0x20;
inline constexpr int32_t DW_TAG_subprogram = 0x2e;
inline constexpr int32_t DW_TAG_variable = 0x34;
inline constexpr int32_t DW_TAG_volatile_type = 0x35;
inline constexpr int32_t DW_TAG_variant_part = 0x33;
inline constexpr int32_t DW_TAG_interface_type = 0x38;
inline constexpr int32_t DW_TAG_unspecified_type = 0x3b;

// Children flags of an abbreviation.
inline constexpr int32_t DW_CHILDREN_no = 0;
// An entry with this flag owes a closing zero code, even if no child was written.
inline constexpr int32_t DW_CHILDREN_yes = 1;

// Attributes.
inline constexpr int32_t DW_AT_sibling = 0x01;
inline constexpr int32_t DW_AT_location = 0x02;
inline constexpr int32_t DW_AT_name = 0x03;
inline constexpr int32_t DW_AT_byte_size = 0x0b;
// In DWARF 2 and 3 this counts from the most significant bit of the storage unit. A 3-bit field in
// the lowest bits of a 4-byte unit has offset 32 - 0 - 3 = 29.
inline constexpr int32_t DW_AT_bit_offset = 0x0c;
inline constexpr int32_t DW_AT_bit_size = 0x0d;
inline constexpr int32_t DW_AT_stmt_list = 0x10;
inline constexpr int32_t DW_AT_low_pc = 0x11;
// The first address past the code. From version 4 on, a constant form instead means a length:
// low_pc 0x100 with 0x20 ends at 0x120.
inline constexpr int32_t DW_AT_high_pc = 0x12;
inline constexpr int32_t DW_AT_language = 0x13;
inline constexpr int32_t DW_AT_discr = 0x15;
inline constexpr int32_t DW_AT_discr_value = 0x16;
inline constexpr int32_t DW_AT_comp_dir = 0x1b;
inline constexpr int32_t DW_AT_const_value = 0x1c;
// Inclusive: bounds 0 and 9 describe 10 elements.
inline constexpr int32_t DW_AT_upper_bound = 0x2f;
inline constexpr int32_t DW_AT_producer = 0x25;
inline constexpr int32_t DW_AT_prototyped = 0x27;
inline constexpr int32_t DW_AT_lower_bound = 0x22;
// Counted in bits, unlike DW_AT_byte_stride; 16 here equals 2 there.
inline constexpr int32_t DW_AT_bit_stride = 0x2e;
inline constexpr int32_t DW_AT_accessibility = 0x32;
inline constexpr int32_t DW_AT_artificial = 0x34;
inline constexpr int32_t DW_AT_calling_convention = 0x36;
inline constexpr int32_t DW_AT_data_member_location = 0x38;
inline constexpr int32_t DW_AT_declaration = 0x3c;
inline constexpr int32_t DW_AT_encoding = 0x3e;
inline constexpr int32_t DW_AT_external = 0x3f;
// The base from which DW_OP_fbreg offsets count, so a routine whose variables use that operator
// needs it.
inline constexpr int32_t DW_AT_frame_base = 0x40;
inline constexpr int32_t DW_AT_identifier_case = 0x42;
inline constexpr int32_t DW_AT_type = 0x49;
inline constexpr int32_t DW_AT_virtuality = 0x4c;
inline constexpr int32_t DW_AT_vtable_elem_location = 0x4d;
inline constexpr int32_t DW_AT_allocated = 0x4e;
// An expression that leads from the object, such as a descriptor, to the data it refers to.
inline constexpr int32_t DW_AT_data_location = 0x50;
inline constexpr int32_t DW_AT_byte_stride = 0x51;
inline constexpr int32_t DW_AT_linkage_name = 0x6e;
// Vendor codes. Abbreviations store attributes as ULEB128, so this one takes two bytes, 0xe5 0x7f,
// where codes below 0x80 take one.
inline constexpr int32_t DW_AT_APPLE_major_runtime_vers = 0x3fe5;
inline constexpr int32_t DW_AT_APPLE_runtime_class = 0x3fe6;

// Forms.
inline constexpr int32_t DW_FORM_addr = 0x01;
inline constexpr int32_t DW_FORM_block2 = 0x03;
inline constexpr int32_t DW_FORM_block4 = 0x04;
inline constexpr int32_t DW_FORM_data2 = 0x05;
inline constexpr int32_t DW_FORM_data4 = 0x06;
inline constexpr int32_t DW_FORM_data8 = 0x07;
// The text stands in the entry itself and ends with a zero byte, so it cannot contain one.
// DW_FORM_strp stores an offset into the string section instead.
inline constexpr int32_t DW_FORM_string = 0x08;
inline constexpr int32_t DW_FORM_block = 0x09;
inline constexpr int32_t DW_FORM_block1 = 0x0a;
inline constexpr int32_t DW_FORM_data1 = 0x0b;
inline constexpr int32_t DW_FORM_flag = 0x0c;
inline constexpr int32_t DW_FORM_sdata = 0x0d;
inline constexpr int32_t DW_FORM_strp = 0x0e;
inline constexpr int32_t DW_FORM_udata = 0x0f;
// Counts from the start of the information section and so can reach other units. DW_FORM_ref1 to
// DW_FORM_ref_udata count from the start of their own unit.
inline constexpr int32_t DW_FORM_ref_addr = 0x10;
inline constexpr int32_t DW_FORM_ref1 = 0x11;
inline constexpr int32_t DW_FORM_ref2 = 0x12;
inline constexpr int32_t DW_FORM_ref4 = 0x13;
inline constexpr int32_t DW_FORM_ref8 = 0x14;
inline constexpr int32_t DW_FORM_ref_udata = 0x15;
// The actual form is stored in the entry, ahead of the value.
inline constexpr int32_t DW_FORM_indirect = 0x16;
inline constexpr int32_t DW_FORM_sec_offset = 0x17;  // version 4 on

// Expression operators.
inline constexpr uint8_t DW_OP_addr = 0x03;
inline constexpr uint8_t DW_OP_deref = 0x06;
inline constexpr uint8_t DW_OP_const1u = 0x08;
inline constexpr uint8_t DW_OP_const1s = 0x09;
inline constexpr uint8_t DW_OP_constu = 0x10;
inline constexpr uint8_t DW_OP_dup = 0x12;
inline constexpr uint8_t DW_OP_minus = 0x1c;
inline constexpr uint8_t DW_OP_plus = 0x22;
inline constexpr uint8_t DW_OP_plus_uconst = 0x23;
inline constexpr uint8_t DW_OP_shr = 0x25;
// Both this and DW_OP_bra take a signed 2-byte distance that counts from the byte after the
// operand; DW_OP_bra also pops a value and jumps only if it is not zero.
inline constexpr uint8_t DW_OP_skip = 0x2f;
inline constexpr uint8_t DW_OP_bra = 0x28;
// First of 32 consecutive opcodes: a value n from 0 to 31 is pushed by 0x30 + n, so 5 is 0x35.
// Larger values need one of the DW_OP_const operators.
inline constexpr uint8_t DW_OP_lit0 = 0x30;
inline constexpr uint8_t DW_OP_fbreg = 0x91;
inline constexpr uint8_t DW_OP_deref_size = 0x94;
inline constexpr uint8_t DW_OP_nop = 0x96;
inline constexpr uint8_t DW_OP_push_object_address = 0x97;
// Says that the top of the stack is the value itself and not its address; it ends the expression.
inline constexpr uint8_t DW_OP_stack_value = 0x9f;
// The WebAssembly extension: a local (0x00, ULEB128 index) or a global
// (0x03, 4-byte index).
inline constexpr uint8_t DW_OP_WASM_location = 0xed;

// Base-type encodings.
inline constexpr int32_t DW_ATE_address = 0x01;
inline constexpr int32_t DW_ATE_boolean = 0x02;
inline constexpr int32_t DW_ATE_float = 0x04;
inline constexpr int32_t DW_ATE_signed = 0x05;
inline constexpr int32_t DW_ATE_signed_char = 0x06;
inline constexpr int32_t DW_ATE_unsigned = 0x07;
inline constexpr int32_t DW_ATE_unsigned_char = 0x08;

// Accessibility, virtuality, calling conventions, languages, identifier
// case, unit types.
inline constexpr int32_t DW_ACCESS_public = 1;
inline constexpr int32_t DW_ACCESS_protected = 2;
inline constexpr int32_t DW_ACCESS_private = 3;
inline constexpr int32_t DW_VIRTUALITY_none = 0;
inline constexpr int32_t DW_VIRTUALITY_virtual = 1;
inline constexpr int32_t DW_VIRTUALITY_pure_virtual = 2;
inline constexpr int32_t DW_CC_normal = 1;
inline constexpr int32_t DW_CC_program = 2;
inline constexpr int32_t DW_CC_nocall = 3;
inline constexpr int32_t DW_LANG_C_plus_plus = 0x04;
inline constexpr int32_t DW_LANG_Pascal83 = 0x09;
inline constexpr int32_t DW_ID_case_insensitive = 3;
// Appears only in the DWARF 5 unit header.
inline constexpr int32_t DW_UT_compile = 1;

// Line-number program: standard and extended opcodes, content codes.
inline constexpr uint8_t DW_LNS_copy = 0x01;
inline constexpr uint8_t DW_LNS_advance_pc = 0x02;
inline constexpr uint8_t DW_LNS_advance_line = 0x03;
inline constexpr uint8_t DW_LNS_set_file = 0x04;
inline constexpr uint8_t DW_LNS_set_column = 0x05;
inline constexpr uint8_t DW_LNS_negate_stmt = 0x06;
// Extended opcodes share numbers with the standard ones: 0x01 is also DW_LNS_copy. In the program
// they follow a zero byte and a length, which keeps them apart.
inline constexpr uint8_t DW_LNE_end_sequence = 0x01;
inline constexpr uint8_t DW_LNE_set_address = 0x02;
// Content codes describe the columns of the DWARF 5 directory and file tables, each paired with a
// form.
inline constexpr int32_t DW_LNCT_path = 1;
inline constexpr int32_t DW_LNCT_directory_index = 2;
inline constexpr int32_t DW_LNCT_timestamp = 3;
inline constexpr int32_t DW_LNCT_size = 4;

#endif
