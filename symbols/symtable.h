#ifndef ZEK_SYMBOLS_SYMTABLE_H
#define ZEK_SYMBOLS_SYMTABLE_H

// Symbol tables.
//
// The bottom layer: the entry classes every symbol and every definition
// descends from (TSymEntry, TDefEntry), the lookup key with its hash
// (THashedIDString), the scope class TSymtable that owns symbols and
// definitions, and the stack of scopes (TSymtablestack).
//
// Above it, the stored tables: every kind of scope a program has (unit
// interface and implementation, records, objects, routine locals and
// parameters, enumerations, arrays, macros), which can write themselves to a
// compiled-unit file and load themselves from one, and the two scopes that are
// never stored (with statements and exception handlers).
//
// Tables are reference counted: never delete one, call release().

#include <cstdint>
#include <string>
#include <string_view>

#include "base/chashlists.h"
#include "base/clists.h"
#include "symbols/symconst.h"

class tdef;
class tsym;
class tmodule;
class tnode;
class tprocdef;
class tabstractrecorddef;
class tstoreddef;
class Tcompilerppufile;
class TSymtable;
class tstoredsymtable;

// Lookup keys are cut to this many characters, whatever made them.
inline constexpr int32_t max_identifier_key_length = 127;
// Table names are cut to this many characters.
inline constexpr int32_t max_symtable_name_length = 255;

// ---------------------------------------------------------------------------
// Lookup keys

// A lookup key with its hash, so that a name searched in many tables is
// hashed once.  The caller passes an already formed key (TSymtable::make_key);
// assigning only cuts it and hashes it.  The key is held inline: forming one
// never allocates.
class THashedIDString {
public:
  THashedIDString() = default;
  explicit THashedIDString(std::string_view key) { assign_name(key); }

  // Copies the key (cut to 127 characters) and computes its hash.
  void assign_name(std::string_view key);

  std::string_view id() const { return std::string_view(id_chars_, id_length_); }
  uint32_t hash = 0;  // hash_bytes of id()

private:
  char id_chars_[max_identifier_key_length] = {};
  uint8_t id_length_ = 0;
};

// ---------------------------------------------------------------------------
// Entries

// Root of every symbol.  The name of the hash object is the lookup key, its
// hash the key's hash (FFFFFFFF while the symbol has never been given a key).
class TSymEntry : public TZEHashObject {
public:
  TSymEntry(tsymtyp kind, std::string_view name);

  // The name as declared; internal error 200611011 when it is empty.
  const std::string& declared_name() const;
  // The declared name, with "$" in front when it equals the key (an
  // all-upper-case name).
  std::string declared_name_or_marked() const;
  // Sets the declared name and, when the symbol has a key, gives its entry
  // in the owner's list the key of the new name.
  void set_declared_name(std::string_view new_name);

  std::string real_name;  // the name as declared, letter case kept
  tsymtyp kind;
  int32_t sym_id = -2;          // id within its module; -2 = not registered
  TSymtable* owner = nullptr;   // the table whose symbol list holds it
};

// Root of every type definition.
class TDefEntry : public TZEObject {
public:
  explicit TDefEntry(tdeftyp kind) : kind(kind) {}

  tdeftyp kind;
  int32_t def_id = -2;          // id within its module; -2 = not registered
  TSymtable* owner = nullptr;   // the table whose definition list holds it
};

// ---------------------------------------------------------------------------
// Scopes

using TSymList = TZETypedHashObjectList<tsym>;
using TDefList = TZETypedObjectList<tdef>;

class TSymtable : public TZEObject {
public:
  // The name is upper-cased for `name`; both copies stay empty for an
  // empty name.  Both lists are created owning.
  explicit TSymtable(std::string_view table_name);

  TSymtable(const TSymtable&) = delete;
  TSymtable& operator=(const TSymtable&) = delete;

  // Gives up one reference: the last one destroys the table with its
  // symbols and definitions.
  void release();
  // Takes one more reference and returns the table.
  TSymtable* share();

  // The lookup key of a name: a name beginning with "$" (made by the
  // compiler) keeps its letter case without the "$"; any other name is
  // upper-cased.  Either is cut to 127 characters.
  static std::string make_key(std::string_view name);

  // Frees every symbol and, when the list owns them, every definition.
  virtual void clear();
  // The table as a stored table, nil when it is not one.
  virtual tstoredsymtable* as_stored_table() { return nullptr; }
  // Whether a symbol under the key is already in the table.  Reports
  // nothing here; the key may be changed by the tables that report.
  virtual bool has_duplicate(THashedIDString& hashed_id, tsym* sym);
  // Enters the symbol under the key of its declared name.  With the check
  // a duplicate is first handed to has_duplicate; the symbol is entered
  // either way.
  virtual void add_symbol(tsym* sym, bool check_duplicate);
  // add_symbol with the check, for a symbol just made that nothing else
  // holds: when the duplicate's message ends the compile (at the error
  // limit), the symbol is freed instead of being left to no one.
  void add_new_symbol(tsym* sym);
  // Takes the symbol out of the table (freeing it when the list owns it);
  // internal error 200611121 when the table is not its owner.
  virtual void remove_symbol(tsym* sym);
  virtual tsym* find_by_hashed_name(const THashedIDString& hashed_id) const;
  // Looks the key up as given: no case folding happens here.
  tsym* find_symbol(std::string_view key) const;
  virtual void add_def(tdef* def);
  // Removes and frees the definition.  Internal error 200611122 when the
  // table is not the definition's owner.
  void remove_def(tdef* def);
  virtual bool belongs_to_current_module() const;
  // Includes the option here and in the enclosing tables (through the
  // owning definition's owner) up to the first that already has it.
  void include_option_upward(tsymtableoption option);
  // From now on both lists only refer to their entries: the table no
  // longer frees them (they have been moved to another table).
  void disown_entries();

  std::string name;       // upper case, at most 255 characters; empty for none
  std::string real_name;  // as given; empty for none
  TDefList* def_list;
  TSymList* sym_list;
  tdef* def_owner = nullptr;  // the record, object, routine, enumeration ... it belongs to
  int32_t module_id = 0;
  int16_t ref_count = 1;
  tvisibility current_visibility = vis_public;
  bool currently_optional = false;
  tsymtableoptions table_options;
  uint8_t symtable_level = 0;
  bool sealed = false;  // no definition may be added as the current scope
  TSymtabletype symtable_type = abstractsymtable;

protected:
  // Runs only for the last reference (see release).
  ~TSymtable() override;
  // Frees the lists (after clear); subclasses that share a list clear the
  // pointer first.
  void free_lists();
};

// One entry of a scope stack.
struct TSymtablestackitem {
  TSymtable* symtable = nullptr;
  int32_t module_id = 0;  // for the global-state snapshot; the stack never uses it
  TSymtablestackitem* next = nullptr;  // the entry below; nil at the bottom
};
using psymtablestackitem = TSymtablestackitem*;

// A stack of scopes.  It never owns its tables.
class TSymtablestack : public TZEObject {
public:
  TSymtablestack() = default;
  ~TSymtablestack() override;
  TSymtablestack(const TSymtablestack&) = delete;
  TSymtablestack& operator=(const TSymtablestack&) = delete;

  // Frees every entry (not the tables).
  void clear();
  virtual void push(TSymtable* table);
  // Links a new entry for the table directly below the topmost entry that
  // holds `other`; internal error 201309171 when it is not on the stack.
  virtual void insert_below(TSymtable* table, TSymtable* other);
  // Internal error 200601231 on an empty stack, 200601232 when the top
  // entry holds another table.  While an exception unwinds, the guard that
  // pops a table also takes off the entries pushed above it by code the
  // abort left early, and a table no longer on the stack is left alone.
  virtual void pop(TSymtable* table);
  // The topmost entry holding the table, nil when none; internal error
  // 200601233 on an empty stack.
  psymtablestackitem find_entry(const TSymtable* table) const;
  // Unlinks every entry holding the table.
  void remove_all(const TSymtable* table);
  // Internal error 2006012304 on an empty stack.
  TSymtable* top() const;
  // A new plain stack with the tables from the bottom up to and including
  // the lowest entry holding `stop` (the whole stack when it is nil or
  // absent), in the same order.  The caller owns it.
  TSymtablestack* copy_up_to(const TSymtable* stop) const;

  psymtablestackitem top_item = nullptr;

protected:
  // While an exception unwinds: pops the entries above the topmost one
  // holding the table; false when the table is not on the stack.
  bool discard_entries_above(const TSymtable* table);

private:
  // Entries popped earlier are kept for the next pushes: scopes come and go
  // once per routine, record and with-statement.
  psymtablestackitem new_item(TSymtable* table, psymtablestackitem next);
  void free_item(psymtablestackitem item);

  psymtablestackitem spare_items_ = nullptr;
};

// ---------------------------------------------------------------------------
// Stored tables

class tstoredsymtable : public TSymtable {
public:
  // The module id is the current module's (0 without one).
  explicit tstoredsymtable(std::string_view table_name);

  tstoredsymtable* as_stored_table() override { return this; }

  // Reads entries 91 and 248 to 251 with the definitions and symbols
  // between them; a wrong entry is fatal message 10014 or 10016.
  virtual void load_from_unit_file(Tcompilerppufile& ppufile);
  // Writes the options (entry 91) and every registered definition and
  // symbol between entries 248 to 251.
  virtual void write_to_unit_file(Tcompilerppufile& ppufile);
  // Type symbols first, then the definitions, then the other symbols.
  virtual void resolve_references(bool only_registered);
  virtual void resolve_implementation_references(bool only_registered);
  virtual bool contents_need_init_final();
  virtual bool contents_need_nontrivial_init();

  void add_symbol(tsym* sym, bool check_duplicate) override;
  void remove_symbol(tsym* sym) override;
  // A symbol of the key already in this table is reported as a duplicate
  // (error 5002 with hint 5003).
  bool has_duplicate(THashedIDString& hashed_id, tsym* sym) override;

  // End-of-scope checks, each over the table's symbols in insertion order.
  // Routines and record or object types still only declared (5005, 5064)
  // and block types the Objective-C runtime cannot describe (4092).
  void report_unresolved_forwards();
  // Labels declared but never defined: warning 5014, or error 5015 when
  // the label is used.
  void report_undefined_labels();
  // check_unused_symbol on every symbol.
  void report_unused_symbols();
  // check_unused_symbol on the private and strict private members of every
  // record and object type declared in the table.
  void report_unused_private_members();

  void encode_references();
  void encode_implementation_references();
  // Encodes the registered entries only, again and again while encoding
  // registers further entries.
  void encode_references_of_registered();
  // Registers every symbol, then every definition, with its module.
  void register_contents();
  // sto_needs_init_final and sto_has_non_trivial_init from the variables
  // of the table.
  void compute_table_options();

  bool options_computed = false;
  bool references_encoded = false;
  bool implementation_references_encoded = false;

protected:
  ~tstoredsymtable() override = default;
};

// One routine that implements a management operator, at an offset of the
// outermost record.
struct tmanagementoperator_offset_entry {
  tprocdef* routine = nullptr;
  int32_t offset = 0;
};
using tmanagementoperator_offset_list = TZETypedList<tmanagementoperator_offset_entry>;

// The largest record size and field offset, in bytes or, bit-packed, in bits.
inline constexpr int64_t max_record_data_size = 2147483647;
// The largest field of a bit-packed record, in bytes: its size in bits must
// stay a 32-bit value.
inline constexpr int64_t max_bit_packed_field_size = 268435455;

// Field alignment settings of records and objects besides 1 .. 32.
inline constexpr int8_t natural_field_alignment = 0;
inline constexpr int8_t c_field_alignment = -1;
inline constexpr int8_t bit_field_alignment = -2;
inline constexpr int8_t mac68k_field_alignment = -3;

// The alignment a field of that alignment has at the offset: the alignment
// itself when the offset is a multiple of it, else the largest of 16, 8, 4
// and 2 that divides both, else 1.
int32_t alignment_at_offset(int64_t offset, int32_t alignment);

// The table of a record or object type, with its field layout state.
class tabstractrecordsymtable : public tstoredsymtable {
public:
  // `packing` is the field alignment setting (1 .. 32, 0 natural, -1 C
  // layout, -2 bit-packed, -3 MAC68K); `min_alignment` the smallest field
  // alignment.
  tabstractrecordsymtable(std::string_view table_name, int8_t packing, int8_t min_alignment);

  void add_def(tdef* def) override;
  bool belongs_to_current_module() const override;
  // Entry 94 first, then the table, all as sub-entries.
  void load_from_unit_file(Tcompilerppufile& ppufile) override;
  void write_to_unit_file(Tcompilerppufile& ppufile) override;

  // --- Field layout.  Offsets are in bytes, in bits for a bit-packed table.

  // Lays the field (already in this table, not placed yet) out at the end
  // of the record with the visibility; error 5040 when the record grows
  // beyond 2147483647.
  void place_field(tsym* field, tvisibility visibility);
  // Lays the fields out in list order.  With reordering allowed and the
  // field-reordering optimisation on, the list is first sorted by falling
  // alignment and small fields are moved into the gaps; the list is left in
  // the order used.  Static fields are not laid out.
  void place_field_list(TZETypedList<tsym>& fields, bool reordering_allowed);
  // Moves the fields of one variant, laid out in `variant_table` from 0,
  // into this table at the offset (bytes), with the duplicate check, and
  // moves the variant table's definitions here.  The variant table keeps
  // only references to what it held.  The data size is left as it was.
  void merge_variant_fields(tabstractrecordsymtable* variant_table, int32_t offset);
  // Settles record_alignment when it is still 1 and rounds data_size up
  // to it; padding_size tells how many bytes that added.
  void pad_to_alignment();
  // data_size := size (and data_bit_size := size * 8 when bit-packed).
  void assign_data_size(int32_t size);
  bool is_bit_packed() const { return field_alignment_setting == bit_field_alignment; }
  // The first instance field whose offset is at least the one given; nil
  // when none.  Internal error 2014090403 for a variant record.
  tsym* first_field_from_offset(int32_t offset) const;
  // The type of the only instance field, looking through one-element
  // static arrays and records of one instance field; false (type: the
  // error type) for a variant record, another number of instance fields
  // or a static array of another count.
  bool single_field_type(tdef*& type) const;
  // For a non-variant record of exactly two instance fields: their types
  // and the second one's offset; 2 when both types are of the same kind,
  // 1 when not, 0 for another shape or a second offset of 0.
  int32_t layout_two_fields(tdef*& type1, tdef*& type2, int32_t& offset) const;
  // Appends to `list` (the caller owns the new entries) the routine and the
  // offset of every field, nested records included, that needs the
  // management operator.
  void management_operator_offsets(tmanagementoperator op, tmanagementoperator_offset_list* list);

  // Raises largest_field_alignment by what a field of alignment A adds at
  // the offset, and returns that alignment.
  int32_t note_field_alignment(int64_t field_offset, int32_t alignment);
  // The offset at which the field goes when the record so far ends at
  // `offset`; `limit` is the field alignment limit in force, which the C
  // layout raises.  Internal error 2012071301 for a bit-packed table.
  int64_t aligned_field_offset(tsym* field, int64_t offset, int8_t& limit);

  int8_t field_alignment_setting;
  int8_t largest_field_alignment = 1;
  int8_t padding_alignment = 0;
  int8_t field_alignment_limit;
  int8_t record_alignment = 1;
  int8_t min_field_alignment;
  tmanagementoperators managed_operators;
  int32_t data_size = 0;
  int32_t data_bit_size = 0;
  uint16_t padding_size = 0;
  // Per operator, nil until first asked for; the table owns lists and entries.
  tmanagementoperator_offset_list* operator_offset_cache[tmanagementoperator_count] = {};

protected:
  ~tabstractrecordsymtable() override;
};

class trecordsymtable : public tabstractrecordsymtable {
public:
  trecordsymtable(std::string_view table_name, int8_t packing, int8_t min_alignment);

  void note_declared_management_operator(tmanagementoperator op) { declared_operators.include(op); }
  // Whether a value of the record runs the operator: the record declares it,
  // or a record held in place by one of its fields does.
  bool runs_management_operator(tmanagementoperator op) const {
    return declared_operators.contains(op) || managed_operators.contains(op);
  }

  tmanagementoperators declared_operators;  // declared by the record itself

protected:
  ~trecordsymtable() override = default;
};

class tObjectSymtable : public tabstractrecordsymtable {
public:
  tObjectSymtable(tdef* object_def, std::string_view table_name, int8_t packing,
                  int8_t min_alignment);

  // Routines, properties and internal symbols clash only within this
  // table; other members also with the visible members of ancestors and
  // helpers.  Internal error 200602061 without an owning type.
  bool has_duplicate(THashedIDString& hashed_id, tsym* sym) override;

protected:
  ~tObjectSymtable() override = default;
};

// Tables nested in a definition without a name of their own; written as
// sub-entries.
class tabstractsubsymtable : public tstoredsymtable {
public:
  tabstractsubsymtable() : tstoredsymtable(std::string_view()) {}
  void write_to_unit_file(Tcompilerppufile& ppufile) override;

protected:
  ~tabstractsubsymtable() override = default;
};

class tabstractlocalsymtable : public tabstractsubsymtable {
public:
  // The table that holds the owning routine belongs to the current module.
  bool belongs_to_current_module() const override;
  // Local and parameter variables other than the current routine's result,
  // without an unused parent-frame parameter.
  int32_t count_real_variables() const;

protected:
  ~tabstractlocalsymtable() override = default;
};

class tlocalsymtable : public tabstractlocalsymtable {
public:
  tlocalsymtable(tdef* routine_def, uint8_t level);

  // Also against the parameters and, for a method, the members of its
  // class; a result variable named like the function may give way.
  // Internal error 200602042 when the owner is not a routine.
  bool has_duplicate(THashedIDString& hashed_id, tsym* sym) override;

protected:
  ~tlocalsymtable() override = default;
};

class tparasymtable : public tabstractlocalsymtable {
public:
  // The owner is a routine or a routine-variable type.
  tparasymtable(tdef* routine_def, uint8_t level);

  // Also against the members of a method's class, unless the mode allows
  // duplicate names.
  bool has_duplicate(THashedIDString& hashed_id, tsym* sym) override;

protected:
  ~tparasymtable() override = default;
};

class tenumsymtable : public tabstractsubsymtable {
public:
  explicit tenumsymtable(tdef* enum_def);
  // Widens the owning enumeration to the value of the new symbol.
  void add_symbol(tsym* sym, bool check_duplicate) override;

protected:
  ~tenumsymtable() override = default;
};

class tarraysymtable : public tabstractsubsymtable {
public:
  explicit tarraysymtable(tdef* array_def);
  void add_def(tdef* def) override;

protected:
  ~tarraysymtable() override = default;
};

// A unit's interface or implementation table.
class tabstractuniTSymtable : public tstoredsymtable {
public:
  tabstractuniTSymtable(std::string_view table_name, uint16_t unit_module_id);

  // The symbol under the key when it is a namespace symbol, else nil.
  virtual tsym* find_namespace_symbol(const THashedIDString& key);
  // Enters the unit symbol with the duplicate check, then a namespace
  // symbol for each leading part of a dotted name not known yet.
  void add_unit_symbol_with_namespaces(tsym* unit_sym);

  bool belongs_to_current_module() const override;
  bool contents_need_init_final() override;
  // Unit and namespace symbols, program parameters and generic
  // placeholders give way to a new symbol instead of clashing.
  bool has_duplicate(THashedIDString& hashed_id, tsym* sym) override;

protected:
  ~tabstractuniTSymtable() override = default;
};

class tglobalsymtable : public tabstractuniTSymtable {
public:
  tglobalsymtable(std::string_view unit_name, uint16_t unit_module_id);
  // Loads, then resolves the references of all entries.
  void load_from_unit_file(Tcompilerppufile& ppufile) override;
  void write_to_unit_file(Tcompilerppufile& ppufile) override;

protected:
  ~tglobalsymtable() override = default;
};

class tstaticsymtable : public tabstractuniTSymtable {
public:
  tstaticsymtable(std::string_view unit_name, uint16_t unit_module_id);
  void load_from_unit_file(Tcompilerppufile& ppufile) override;
  void write_to_unit_file(Tcompilerppufile& ppufile) override;
  // Falls back to the module's interface table for the current module's
  // implementation table.
  tsym* find_namespace_symbol(const THashedIDString& key) override;
  // The current module's implementation table also may not reuse a name
  // of the module's interface table.
  bool has_duplicate(THashedIDString& hashed_id, tsym* sym) override;

protected:
  ~tstaticsymtable() override = default;
};

// Holds specialisations made outside their generic's unit for a while; its
// lists do not own their entries.
class tspecializesymtable : public tglobalsymtable {
public:
  tspecializesymtable(std::string_view unit_name, uint16_t unit_module_id);
  bool belongs_to_current_module() const override;

protected:
  ~tspecializesymtable() override = default;
};

class tmacrosymtable : public tstoredsymtable {
public:
  // Exported: a unit's interface macros; otherwise a local macro table.
  explicit tmacrosymtable(bool exported);

protected:
  ~tmacrosymtable() override = default;
};

// The scope of a with statement: uses the record's or class's symbol list
// (not owned) and owns the node of the with expression.
class twithsymtable : public TSymtable {
public:
  twithsymtable(tdef* record_def, TSymList* record_sym_list, tnode* with_expression);

  void clear() override;
  // Internal error 200602046.
  void add_def(tdef* def) override;

  tnode* with_node;

protected:
  ~twithsymtable() override;

private:
  bool borrows_sym_list_ = false;
};

// The scope of an exception handler's variable.
class tstt_exceptsymtable : public TSymtable {
public:
  tstt_exceptsymtable();

protected:
  ~tstt_exceptsymtable() override = default;
};

// ---------------------------------------------------------------------------
// Loading definitions and symbols

// The load constructor of the definition or symbol class of one entry
// number.  Each class's unit installs a function that creates the object
// through the class's class-reference variable (so that the target's class
// is made), reading it from the file.
using tdefentryloader = tdef* (*)(Tcompilerppufile& ppufile);
using tsymentryloader = tsym* (*)(Tcompilerppufile& ppufile);

// Indexed by entry number - ibfirstdef (entries 40 to 59) and entry number -
// ibfirstsym (20 to 35; entry 25 belongs to no class and stays nil).
extern tdefentryloader def_entry_loaders[iblastdef - ibfirstdef + 1];
extern tsymentryloader sym_entry_loaders[iblastsym - ibfirstsym + 1];

// Internal errors of entries that the tables cannot handle because the
// class behind them has not installed itself.
inline constexpr int32_t ie_no_def_entry_loader = 2026031201;
inline constexpr int32_t ie_no_sym_entry_loader = 2026031202;
// A definition or symbol of a stored table that is not a stored one.
inline constexpr int32_t ie_unstored_table_entry = 2026031203;
// A symbol laid out as a field that is not a field symbol.
inline constexpr int32_t ie_layout_of_non_field = 2026121211;
inline constexpr int32_t ie_sym_entry_without_name = 200611011;
inline constexpr int32_t ie_remove_symbol_other_owner = 200611121;
inline constexpr int32_t ie_remove_def_other_owner = 200611122;
inline constexpr int32_t ie_insert_below_missing_table = 201309171;
inline constexpr int32_t ie_symtable_stack_pop_empty = 200601231;
inline constexpr int32_t ie_symtable_stack_pop_other = 200601232;
inline constexpr int32_t ie_symtable_stack_find_empty = 200601233;
inline constexpr int32_t ie_symtable_stack_top_empty = 2006012304;
inline constexpr int32_t ie_with_table_add_def = 200602046;
inline constexpr int32_t ie_rename_dummy_kind = 2011081101;
inline constexpr int32_t ie_object_table_without_owner = 200602061;
inline constexpr int32_t ie_local_table_owner_kind = 200602042;
inline constexpr int32_t ie_field_alignment_bit_field = 2012071301;
inline constexpr int32_t ie_place_field_other_owner = 200602031;
inline constexpr int32_t ie_place_field_twice = 200602032;
inline constexpr int32_t ie_field_list_position = 2012071302;
inline constexpr int32_t ie_variant_field_kind = 200601272;
inline constexpr int32_t ie_first_field_variant_record = 2014090403;
inline constexpr int32_t ie_management_offsets_without_list = 2018082301;
inline constexpr int32_t ie_management_operator_routine_missing = 2018082302;

// ---------------------------------------------------------------------------
// Duplicate identifiers and hidden symbols

// Reports the existing symbol's name as a duplicate (error 5002, or
// warning 5095 with the flag) and where it was declared (hint 5003); the
// key becomes "dup" + duplicate_counter + the key, and the new symbol, when
// given, gets sp_implicitrename.
void report_duplicate_symbol(THashedIDString& hashed_id, tsym* new_sym, tsym* existing,
                             bool as_warning);
// Renames the symbol to "$hidden" + its name and makes it invisible; its
// table entry stays, under the new key.
void hide_symbol(tsym* sym);
// In Delphi mode the placeholder type symbol of a generic name gives way
// to a new declaration: it is renamed out of the way and the new symbol's
// options get sp_generic_dummy.  False when the existing symbol is not
// such a placeholder.  Internal error 2011081101 for nil or a symbol that
// is not stored.
bool rename_generic_dummy(tsym* existing, tsymoptions& new_options);

// Numbers the keys made by report_duplicate_symbol and rename_generic_dummy.
extern int32_t duplicate_counter;

// ---------------------------------------------------------------------------
// End-of-scope checks

// Hints, notes and warnings for an unused symbol, an unused or only
// assigned variable, parameter or private member, and a function result
// never set, at the symbol's declaration.  Nothing once errors have been
// counted, and nothing for an internal symbol.
void check_unused_symbol(tsym* sym);

// The word for a symbol kind in hint 5028 ("Local $1 ...").
extern const char* const symbol_kind_names[tsymtyp_count];

// ---------------------------------------------------------------------------
// Globals

// The scopes of the module being compiled; nil between modules.
extern TSymtablestack* symtable_stack;
// The macro tables, the initial one at the bottom.
extern TSymtablestack* macro_symtable_stack;
// The record or object type whose declaration or method is being compiled,
// and the generic and the specialisation being compiled; nil when none.
extern tabstractrecorddef* current_struct_def;
extern tstoreddef* current_generic_def;
extern tstoreddef* current_specialization_def;

#endif
