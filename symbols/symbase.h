#ifndef ZEK_SYMBOLS_SYMBASE_H
#define ZEK_SYMBOLS_SYMBASE_H

// The abstract base classes of definitions (tdef: every type the compiler
// knows) and symbols (tsym: every named entity).  They carry what every
// definition and symbol has: the id under which a module registers it (the
// number stored references use), the type symbol, options and states of a
// definition, the position, visibility, options, use count and deprecation
// message of a symbol, the names shown in messages, and the walks from a
// definition to the tables that enclose it.  The stored classes give bodies
// to the operations left abstract here.
//
// Ids (def_id, sym_id): -2 not registered; -1 registered while no module was
// current (no stored reference can name it); 0 and above the index in the
// module's definition or symbol list; below -2 (definitions only) entered in
// the current module's definition list at index -id-3 without being counted
// as registered yet.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/clinkedlists.h"
#include "base/globtype.h"
#include "symbols/symconst.h"
#include "symbols/symtable.h"

class tabstractprocdef;
class tabstractvarsym;

class tdef : public TDefEntry {
public:
  explicit tdef(tdeftyp kind);
  // Clears the definition's slot in the definition list of the module it
  // was entered in, so that the list never holds a freed object.
  ~tdef() override;

  tdef(const tdef&) = delete;
  tdef& operator=(const tdef&) = delete;

  // --- Operations of every definition.  Those marked "abstract" report the
  // abstract-method error until a stored class overrides them.

  // abstract: turn every reference to a symbol or definition into a stored
  // reference before writing, and back after loading.
  virtual void encode_references();
  virtual void encode_implementation_references();
  virtual void resolve_references();
  virtual void resolve_implementation_references();
  // The type's name as shown to the user; "<unknown type>" here.
  virtual std::string display_name() const;
  // enclosing_types_prefix_readable, then the type symbol's display name
  // or "<no type symbol>".
  virtual std::string readable_type_name() const;
  // The text standing for the type in mangled routine names.
  virtual std::string param_mangle_text() const;
  // abstract: the assembler name of the type information of that kind.
  virtual std::string type_info_label(trttitype rtti_kind);
  // abstract: the enclosing records and objects, outermost first, each
  // followed by ".".
  virtual std::string enclosing_types_prefix() const;
  virtual std::string enclosing_types_prefix_readable() const;
  // abstract: unit, enclosing routines and records, each followed by ".".
  virtual std::string unit_and_enclosing_prefix(bool skip_routine_params, bool readable);
  // abstract: size of a value in bytes.
  virtual int64_t byte_size() const;
  virtual int64_t size_in_bits() const;
  // abstract
  virtual int32_t natural_alignment() const;
  virtual int32_t alignment_as_field() const;
  // Also the enclosing definition's alignment when the owner table belongs
  // to another definition.
  virtual int32_t alignment_with_enclosing() const;
  // abstract
  virtual int32_t variant_type_code() const;
  // The parent of a class or object; nil here.
  virtual tdef* ancestor_def() const;
  // The definition's own table of that kind; nil here.
  virtual TSymtable* own_symtable(tgetsymtable which) const;
  // abstract
  virtual tpublishproperty can_be_published() const;
  virtual bool needs_init_final() const;
  virtual bool has_separate_init_info(bool check_parent) const;
  virtual bool has_field_layout() const;
  // Whole-program optimisation hook of class types; empty here.
  virtual void note_class_instantiation();
  // abstract: gives the definition its id in its module.
  virtual void register_with_module();
  // The definition as the class of its kind, nil when it is not one; a
  // virtual call is far cheaper than a dynamic_cast on the hot paths.
  virtual tstoreddef* as_stored_def() const { return nullptr; }
  virtual tabstractprocdef* as_abstractprocdef() const { return nullptr; }
  virtual tprocdef* as_procdef() const { return nullptr; }

  // --- Ids

  bool has_module_id() const { return def_id >= -1; }
  // The index in the module's definition list; internal error 2015102502
  // for ids -1 and -2.
  int32_t definition_list_index() const;
  // The list index as 8 upper-case hexadecimal digits, entering the
  // definition in the current module's list first when it has none
  // (internal error 2015102505 without a current module).
  std::string id_as_hex_text();

  // --- Names for messages and mangling

  // The type name of most messages: the enclosing types and the type
  // symbol's declared name, or display_name for anonymous, compiler-made
  // and routine types.  At most 255 characters.
  std::string qualified_type_name() const;
  // The same with the unit and enclosing routines in front.
  std::string fully_qualified_type_name();
  // The enclosing types and the type symbol's key (or param_mangle_text).
  std::string mangled_type_name() const;

  // --- Enclosing tables

  // Climbs from a table to the unit-level table that holds it.
  static TSymtable* unit_level_symtable(TSymtable* table);
  // From the owner outwards: without `outermost` the first table that is
  // not a record or object table, with it the outermost table reached.
  TSymtable* enclosing_symtable(bool outermost) const;
  // Where definitions derived from this one and shared between users go.
  // Meeting a table of the kind `faulty` on the way is an internal error:
  // an exception handler's table for pointer and array types, a with
  // table for routine-variable types.
  TSymtable* table_for_shared_defs(TSymtabletype faulty = exceptsymtable) const;
  // Moves the definition to the table's definition list.
  void move_to_symtable(TSymtable* table);

  tmodule* registering_module = nullptr;  // whose definition list holds it
  tsym* type_symbol = nullptr;            // the ttypesym naming it; nil when anonymous
  tdefdbgstatus debug_state = dbg_state_unused;
  tdefoptions def_options;
  tdefstates def_states;
};

class tsym : public TSymEntry {
public:
  // The position is the current source position; visibility public; not
  // registered.
  tsym(tsymtyp kind, std::string_view name);
  ~tsym() override;

  tsym(const tsym&) = delete;
  tsym& operator=(const tsym&) = delete;

  // The name at assembler level; internal error 200204171 here.
  virtual std::string linker_name() const;
  // The declared name cut before its first "$".
  virtual std::string display_name() const;
  // Empty here.
  virtual void encode_references();
  virtual void resolve_references();
  // abstract: gives the symbol its id in its module.
  virtual void register_with_module();
  // The type of a variable symbol, or the type a type symbol names; nil
  // for other symbols.
  virtual tdef* symbol_type() const;
  // The symbol as a variable of any kind, nil for other symbols.
  virtual tabstractvarsym* as_abstractvarsym() const { return nullptr; }

  bool has_module_id() const { return sym_id >= -1; }
  // One more use; with the browser switch also its position.
  void count_reference();
  void add_references(int32_t count);
  // Moves the symbol into the table's symbol list, under its key or under
  // a new key.
  void move_to_symtable(TSymtable* table);
  void move_to_symtable_renamed(TSymtable* table, std::string_view new_key);

  tfileposinfo file_pos;
  tvisibility visibility = vis_public;
  bool is_debug_written = false;
  tsymoptions sym_options;
  int32_t use_count = 0;
  std::unique_ptr<TRefLinkedList> use_list;          // nil until a use is recorded
  std::unique_ptr<std::string> deprecation_message;  // nil when there is none
};

// A shared definition's climb met a table it cannot be placed from.
inline constexpr int32_t ie_shared_def_in_faulty_table = 2015111701;
inline constexpr int32_t ie_def_freed_while_registered = 2021060101;
inline constexpr int32_t ie_def_list_index_unregistered = 2015102502;
inline constexpr int32_t ie_def_id_without_module = 2015102505;
inline constexpr int32_t ie_unit_level_table_missing = 200602034;
inline constexpr int32_t ie_unit_level_table_kind = 200602035;
inline constexpr int32_t ie_sym_linker_name = 200204171;

// A unit or namespace symbol.
inline bool is_unit_or_namespace(const tsym* sym) {
  return sym != nullptr && (sym->kind == unitsym || sym->kind == namespacesym);
}

#endif
