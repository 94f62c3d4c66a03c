#ifndef ZEK_TABLES_OBJCENC_H
#define ZEK_TABLES_OBJCENC_H

// Objective-C type encodings: the strings by which the Objective-C runtime
// describes the type of every method and instance variable ("i" a 32-bit
// integer, "^" a pointer, "{" name "=" fields "}" a structure ...), built
// from type definitions, and the question whether a type has one at all.
// The metadata writers and the encoder of method signatures build the
// strings; the symbol tables ask the question for error 4092 (a type the
// Objective-C or blocks runtime cannot describe).
//
// A nesting level travels with the recursion:
//   0  a type at top level (a parameter, an array element);
//   1  a type inside a record body, or the target of one pointer;
//   2  the target of a second pointer level: records and objects are named
//      only, without their fields.
// Pointer-like constructs raise the level by one, up to 2; the fields of a
// record body are encoded at level 1.
//
// Encodings are appended to the string given.  On failure the functions
// return false and `failing_def` names the innermost type without an
// encoding: the call that failed first sets it, the calls around it return
// at once and leave it alone.  The caller issues the message.
//
//   std::string text;
//   tdef* bad = nullptr;
//   if (!objc_type_encoding_of_def(field_type, text, bad)) ... bad has no encoding
//
// The types "ID", "SEL" and "POBJC_CLASS" of the unit OBJC and the system
// unit's "TVARDATA" (the layout of a Variant) are looked up by name when
// needed; while one is absent no type is identical to it, and a Variant has
// no encoding.

#include <cstdint>
#include <string>
#include <string_view>

class tdef;
class TSymtable;

// Clears the encoding, then builds the encoding of `def` at level 0 outside
// any bit-packed record.  On success `failing_def` is nil.
bool objc_type_encoding_of_def(tdef* def, std::string& encoding, tdef*& failing_def);

// Appends the encoding of `def` at the nesting level; `bitpacked` tells
// that `def` is the type of a field of a bit-packed record (ordinal types
// are then written as "b" and their size in bits).
bool objc_type_encoding_build(tdef* def, int32_t level, bool bitpacked, std::string& encoding,
                              tdef*& failing_def);

// Appends the structure form "{" + name + "=" + fields + "}" of a record or
// object from its member table.  Only instance fields take part, in
// declaration order; the alternatives of variant parts become unions
// "(?={?=" ... "}{?=" ... "})".
bool objc_encode_record_body(std::string_view name, TSymtable* record_table,
                             std::string& encoding, tdef*& failing_def);

// Whether `def` has an encoding at level 0, without building it.  On
// success `failing_def` is nil.
bool objc_def_is_encodable(tdef* def, tdef*& failing_def);
// The same at a nesting level.
bool objc_def_is_encodable_at(tdef* def, int32_t level, tdef*& failing_def);
// Whether the body of a record or object written at `level` can be encoded:
// every instance field of the table, at the level the body gives its
// fields (1; a body asked about at level 2 checks them at level 2).
bool objc_fields_are_encodable(TSymtable* record_table, int32_t level, tdef*& failing_def);

#endif
