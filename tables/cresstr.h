#ifndef ZEK_TABLES_CRESSTR_H
#define ZEK_TABLES_CRESSTR_H

// Resource strings: the string constants of `resourcestring` sections.  At
// the end of a module they are collected (interface first, then
// implementation), the module's part of the "RESSTR" table goes into the
// object (one TRESOURCESTRINGRECORD per string between a start and an end
// entry of the linker-assembled vector), and a ".rsj" file beside the
// compiled-unit file describes the strings for translation tools.
//
// write_resource_strings (declared with the other table writers in
// tables/ngenutil.h) does the whole job for the current module.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/clinkedlists.h"
#include "base/clists.h"
#include "base/widestr.h"

class TSymtable;
class tconstsym;
class tsym;

// The ELF symbol hash over the bytes (taken unsigned), 0 replaced by
// $FFFFFFFF: "abc" hashes to 26499, the empty text to 4294967295.
uint32_t resource_string_hash(std::string_view bytes);

// UTF-16 code units as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string resource_string_utf8(const tcompilerwidestring& text);

// The code units as the text of a JSON string (without the quotes):
// \b \t \n \f \r for 8, 9, 10, 12 and 13; '"', '/' and '\' behind a
// backslash; other units below 32 or above 127 as \u and four upper-case
// hexadecimal digits (a surrogate pair as two of them); the rest as the
// character itself.
std::string resource_string_json_escaped(const tcompilerwidestring& text);

// One resource string of the module.
class TResourceStringItem : public TLinkedListItem {
public:
  // Fills the name and the value from the constant and computes the hash.
  // A constant of kind constwresourcestring has a wide value; any other
  // resource string a byte value.
  explicit TResourceStringItem(tconstsym* constant);
  TLinkedListItem* make_copy() const override;

  // The hash of the value: over its bytes, for a wide value over its UTF-8
  // encoding.
  void compute_hash();
  // The line of the ".rsj" file, without the separating comma and the line
  // feed.  Byte values are decoded with the code page `source_code_page`.
  std::string rsj_line(uint16_t source_code_page) const;

  tconstsym* symbol;
  // The owning table's name, a point and the symbol's name, all lower
  // case, at most 255 characters.
  std::string name;
  std::string value;               // the bytes of a byte value
  tcompilerwidestring wide_value;  // the units of a wide value
  int32_t length = 0;              // in bytes: two per unit of a wide value
  uint32_t hash = 0;
  bool is_wide = false;

protected:
  TResourceStringItem(const TResourceStringItem&) = default;
};

// The resource strings of one module.
class Tresourcestrings : public TZEObject {
public:
  // Appends the resource strings of the table, in symbol order.
  void collect(TSymtable* table);
  // Appends an item for the symbol when it is a resource string.
  void add_if_resourcestring(tsym* sym);
  // The module's entries of the "RESSTR" vector into al_resourcestrings,
  // their strings into al_const.
  void write_table();
  // The ".rsj" file beside the module's compiled-unit file: 1010 names it;
  // 1011 when it cannot be written, and then no file is left behind.
  void write_rsj_file();
  // The text of the ".rsj" file.
  std::string rsj_text() const;

  TLinkedList list;
};

#endif
