#ifndef ZEK_ASMLISTS_AASMCNST_H
#define ZEK_ASMLISTS_AASMCNST_H

// The builder of typed-constant data: constant nodes, typed constants and
// type information write their values through it.  Until the builder is
// written (asmlists/standins.cpp) it records ordinals, character runs and
// records built on the fly as items of the finished list, and every other
// kind of item reports internal error ie_typedconst_builder_missing.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "asmlists/aasmdata.h"

#include "base/globals.h"
#include "base/globutil.h"
#include "base/widestr.h"
#include "symbols/symdef_ord.h"

class tdef;
class tfieldvarsym;
class tprocdef;
class trecorddef;
class tstaticvarsym;

inline constexpr int32_t ie_typedconst_builder_missing = 2026121250;
// A record built on the fly closed without being open, or the list
// finished while one is still open.
inline constexpr int32_t ie_typedconst_record_not_open = 2026122150;
inline constexpr int32_t ie_typedconst_record_left_open = 2026122151;
// An aggregate closed without being open; a field chosen outside one; an
// address begun while one is pending, or finished without being begun.
inline constexpr int32_t ie_typedconst_aggregate_not_open = 2026123530;
inline constexpr int32_t ie_typedconst_field_outside_aggregate = 2014091206;
inline constexpr int32_t ie_typedconst_address_pending = 2014062101;
inline constexpr int32_t ie_typedconst_address_not_begun = 2026123531;
// A character item of a size other than 1 or 2.
inline constexpr int32_t ie_typedconst_character_size = 2010030701;

// A character item: 8 bits for size 1, 16 bits for size 2.
ttypedconstitem create_character_item(int32_t size, uint32_t code);

class ttai_typedconstbuilder {
public:
  // Starts an anonymous record whose fields are the items that follow
  // (packing, alignment and minimum alignment as for record types).
  void open_record_on_the_fly(std::string_view name, int8_t packing, int32_t alignment,
                              int8_t min_alignment);
  // Ends the innermost open record; answers its type, made in the current
  // module with one field per item.
  trecorddef* close_record_on_the_fly();
  // The characters and a zero byte.
  void emit_zero_terminated_chars(const char* characters, int32_t length);
  // The list of everything emitted, named by the symbol, of the
  // definition; the builder is empty afterwards.
  std::unique_ptr<TAsmList> finished_list(TAsmSymbol* symbol, tdef* def, int32_t section_kind,
                                          std::string_view section_name, int32_t alignment);

  // An ordinal of def's size (1, 2, 4 or 8 bytes).
  void emit_ordinal(uint64_t value, tdef* def);
  // A floating-point item of the kind (single, double, or an extended
  // padded to stored_size) typed def.
  void emit_real(tfloattype kind, double value, int64_t stored_size, tdef* def);
  // A comp item (64-bit integer) typed def.
  void emit_comp(int64_t value, tdef* def);
  // A data or code address item (null: the null address) typed def.
  void emit_address(bool code_address, bool is_null, uint32_t value, tdef* def);
  // A short-string record: length byte and characters.
  void emit_shortstring_record(const std::string& text);
  // The separate data of an ansistring in the constant list, then a
  // pointer to it of that string kind.
  void emit_ansistring(const char* characters, int32_t length, uint16_t code_page,
                       tstringtype kind);
  // The separate data of a wide or unicode string, then a pointer to it.
  void emit_widestring(const tcompilerwidestring* text, uint16_t code_page, bool windows_like,
                       tstringtype kind);
  // A record with the fields DATA1 (32 bits), DATA2, DATA3 (16 bits) and
  // DATA4 (8 bytes).
  void emit_guid_record(const tguid& guid);

  std::vector<ttypedconstitem> items;

  // --- Aggregates, fields and addresses of structured typed constants
  // (each recorded as an item, in order).

  // The aggregate of an array, record, object or routine-variable type.
  void open_named_aggregate(tdef* def);
  // Internal error ie_typedconst_aggregate_not_open without an open one.
  void close_named_aggregate(tdef* def);
  // The field filled next in the innermost aggregate (internal error
  // 2014091206 when none is open).
  void select_next_field(tfieldvarsym* field);
  // The item as given, typed def.
  void emit_item(ttypedconstitem item, tdef* def);
  // A value of a routine-variable type (one of its pointers).
  void emit_procvar_item(ttypedconstitem item, tdef* def);
  // Starts a constant address typed def (internal error 2014062101 when
  // one is pending); a finish_address_... operation ends it.
  void begin_address(tdef* def);
  // A type conversion on the pending address: it takes the result type.
  void address_type_conversion(tdef* from, tdef* to);
  void finish_address_of_routine(tprocdef* routine);
  void finish_address_of_static(tstaticvarsym* variable);
  // The address of an assembler symbol by name (a class table, a label).
  void finish_address_of_named_symbol(const std::string& name);
  // An address given as a number (a pointer constant, nil).
  void finish_address_as_ordinal(uint64_t value, tdef* def);
  // How many aggregates are open.
  size_t open_aggregate_count() const { return open_aggregates.size(); }

private:
  void finish_address(std::string name, uint64_t value);
  std::vector<tdef*> open_aggregates;
  tdef* pending_address = nullptr;  // the type of the address being built


  struct topenrecord {
    std::string name;
    int8_t packing;
    int8_t min_alignment;
    size_t first_item;
  };
  std::vector<topenrecord> open_records;
};

#endif
