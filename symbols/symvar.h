#ifndef ZEK_SYMBOLS_SYMVAR_H
#define ZEK_SYMBOLS_SYMVAR_H

// Variable and property symbols.
//
// Variable symbols name storage: record and object fields (tfieldvarsym),
// global and static variables with typed constants, thread variables,
// library variables and the storage of static class fields
// (tstaticvarsym), local variables (tlocalvarsym), parameters
// (tparavarsym), and variables declared "absolute" at another variable, an
// assembler name or an address (tabsolutevarsym).  Each records its type,
// kind and options, the register class the code generator may use, the
// initialisation state the data-flow checks track, and what its kind needs
// at assembler level.
//
// Property symbols (tpropertysym) name the properties of records, classes
// and interfaces: their type, the access paths that read, write and decide
// whether they are stored, an index, a default, the parameters of an array
// property and the property they redeclare.
//
// Every symbol here is created through its class-reference variable
// (cfieldvarsym, cstaticvarsym ...), so that the target's subclasses are
// made wherever a symbol is created or loaded:
//
//   tlocalvarsym* v = clocalvarsym->create(ctor_sym_create{}, "i", vs_value,
//                                          longint_def, tvaroptions());
//
// Unit-file entries: 22 static, 26 absolute, 27 property, 28 field, 33
// local and 34 parameter symbols.  The register class, the access flags
// and a parameter's state and use mark never enter the checksums, so
// changing them does not make dependent units recompile.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "asmlists/cgbase.h"
#include "base/classref.h"
#include "base/globals.h"
#include "base/settypes.h"
#include "symbols/symconst.h"
#include "symbols/symppu.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

class tparasymtable;

// ---------------------------------------------------------------------------
// Enumerations; where one is stored, its order is part of the file format.

// Options of variables; a set of 32 elements, stored in 4 bytes.
enum tvaroption : uint8_t {
  vo_none,
  vo_is_external,
  vo_is_dll_var,
  vo_is_thread_var,
  vo_has_local_copy,
  vo_is_public,
  vo_is_high_para,
  vo_is_funcret,
  vo_is_self,
  vo_is_vmt,
  vo_is_result,
  vo_is_parentfp,
  vo_is_loop_counter,
  vo_is_hidden_para,
  vo_has_explicit_paraloc,
  vo_is_syscall_lib,
  vo_has_mangledname,
  vo_is_typed_const,
  vo_is_range_check,
  vo_is_overflow_check,
  vo_is_typinfo_para,
  vo_is_weak_external,
  vo_is_first_field,
  vo_volatile,
  vo_has_section,
  vo_force_finalize,
  vo_is_default_var,
  vo_is_msgsel,
  vo_is_internal,
  vo_has_global_ref,
};
using tvaroptions = tenumset<tvaroption, 32>;

// How a variable's address is used; stored as one set byte.
enum tvarsymaccessflag : uint8_t { vsa_addr_taken, vsa_different_scope };
using tvarsymaccessflags = tenumset<tvarsymaccessflag, 8>;

// What an absolute variable is placed at; one stored byte.
enum absolutetyp : uint8_t {
  tovar,   // another variable, through an access path
  toasm,   // an assembler name
  toaddr,  // a fixed address
};

// Options of properties; stored as a 16-bit set.
enum tpropertyoption : uint8_t {
  ppo_indexed,
  ppo_defaultproperty,
  ppo_stored,
  ppo_hasparameters,
  ppo_implements,
  ppo_enumerator_current,
  ppo_overrides,
  ppo_default_is_single,
  ppo_default_is_set,
};
using tpropertyoptions = tenumset<tpropertyoption, 16>;

// The access paths of a property, in the order of access_lists.
enum tpropaccesslisttypes : uint8_t { palt_none, palt_read, palt_write, palt_stored };
inline constexpr int32_t propaccesslist_count = 4;

// ---------------------------------------------------------------------------
// Constructor tags of the named constructors beyond create and load (see
// base/classref.h).

struct ctor_sym_create_dll_var {};
struct ctor_sym_create_with_assembler_name {};
struct ctor_sym_create_for_field {};
struct ctor_sym_create_overlaying {};

// ---------------------------------------------------------------------------
// Variables

class tabstractvarsym : public tstoredsym {
public:
  // Computes the register class from the type while the kind and the
  // options still hold their zero values, then sets them; the state is
  // vs_declared.
  tabstractvarsym(tsymtyp kind, std::string_view name, tvarspez var_kind, tdef* type,
                  const tvaroptions& options);
  // The common record, then the variable's: kind, register class and
  // access flags (outside the checksums), type and options.  A loaded
  // variable is vs_readwritten.
  tabstractvarsym(tsymtyp kind, Tcompilerppufile& ppufile);

  tdef* symbol_type() const override { return var_type; }
  tabstractvarsym* as_abstractvarsym() const override {
    return const_cast<tabstractvarsym*>(this);
  }
  void encode_references() override;
  void resolve_references() override;
  void write_to_unit_file(Tcompilerppufile& ppufile) override;

  // Sets the type and recomputes the register class (a volatile variable
  // and one of a unit's interface table keep theirs).
  void assign_type(tdef* type);
  // The bytes the variable occupies: 0 without a type or for a static
  // array whose high bound is below its low bound.
  int64_t storage_size() const;
  // The type's size in bits; internal error 2006082010 unless it is an
  // ordinal type.
  int64_t packed_bit_size() const;
  // Whether the variable may live in a register in the routine being
  // compiled (for a parameter passed by reference: its address).
  bool is_register_candidate(bool for_reference_parameter) const;
  // The hidden high-bound parameter of an open array: the symbol of the
  // same table named "high" + this symbol's key; nil when none.
  tsym* find_high_companion() const;

  void set_address_taken(bool value);
  bool address_taken() const { return access_flags.contains(vsa_addr_taken); }
  void set_accessed_from_other_scope(bool value);
  bool accessed_from_other_scope() const { return access_flags.contains(vsa_different_scope); }

  tvaroptions var_options;
  tvarspez var_kind = vs_value;
  tvarregable register_class = vr_none;
  tvarstate var_state = vs_none;
  tvarsymaccessflags access_flags;
  tdef* var_type = nullptr;
  tderef var_type_ref;
};

// A field of a record or object.
class tfieldvarsym : public tabstractvarsym {
public:
  // The offset is -1 until the field is laid out.
  tfieldvarsym(ctor_sym_create, std::string_view name, tvarspez var_kind, tdef* type,
               tvaroptions options);
  // Entry 28: the offset, and with vo_has_mangledname the external name.
  tfieldvarsym(ctor_sym_load, Tcompilerppufile& ppufile);

  // Internal error 2014033001: no external field names on this target.
  virtual void set_external_name(const std::string& name);

  // An Objective-C instance variable: "OBJC_IVAR_$_" and the class's
  // external name, "." and the field's name.  A static field: the name of
  // its storage symbol (internal error 2007012501 when there is none).
  // Otherwise internal error 200204171.
  std::string linker_name() const override;
  void write_to_unit_file(Tcompilerppufile& ppufile) override;

  // The name to give create_for_field for this static field's storage:
  // the owner table's name in lower case, "_" and the field's key.  The
  // storage symbol's key is then "_static_" followed by it, which is what
  // linker_name looks up.
  std::string static_storage_name() const;

  int32_t field_offset = -1;      // bytes, or bits in a bit-packed record
  std::string external_name;      // only with vo_has_mangledname; at most 255 characters
  mutable std::string objc_ivar_name;  // computed on first request
};

// Local, static and parameter variables.
class tabstractnormalvarsym : public tabstractvarsym {
public:
  tabstractnormalvarsym(tsymtyp kind, std::string_view name, tvarspez var_kind, tdef* type,
                        const tvaroptions& options);
  // The variable's record, then the default value's reference.
  tabstractnormalvarsym(tsymtyp kind, Tcompilerppufile& ppufile);

  void encode_references() override;
  void resolve_references() override;
  void write_to_unit_file(Tcompilerppufile& ppufile) override;

  // Whether the variable's assembler symbol must be global.
  bool needs_global_symbol() const;
  bool is_captured() const { return capture_field != nullptr; }

  tsym* default_value = nullptr;  // a parameter's default (a constant symbol)
  tderef default_value_ref;
  // Filled by the code generator; cleared at creation and after loading.
  tlocation local_location;
  tlocation initial_location;
  // The field of the capturing object that holds the variable when an
  // anonymous routine captures it.
  tsym* capture_field = nullptr;
};

// Global and static variables, typed constants and the storage of static
// class fields.
class tstaticvarsym : public tabstractnormalvarsym {
public:
  tstaticvarsym(ctor_sym_create, std::string_view name, tvarspez var_kind, tdef* type,
                tvaroptions options);
  // With vo_is_dll_var.
  tstaticvarsym(ctor_sym_create_dll_var, std::string_view name, tvarspez var_kind, tdef* type);
  // Without options, then set_assembler_name.
  tstaticvarsym(ctor_sym_create_with_assembler_name, std::string_view name,
                std::string_view assembler_name, tvarspez var_kind, tdef* type);
  // The storage of a static class field: named "$_static_" + the name, of
  // the field's kind and type.
  tstaticvarsym(ctor_sym_create_for_field, std::string_view name, tfieldvarsym* field);
  // Entry 22: the assembler and section names when the options say so,
  // and the field symbol's reference.
  tstaticvarsym(ctor_sym_load, Tcompilerppufile& ppufile);

  // The assembler name, given explicitly; adds vo_has_mangledname.
  virtual void set_assembler_name(const std::string& name);
  // The name that replaces the symbol's key in the assembler name built
  // on demand; adds vo_has_mangledname.
  void set_assembler_base_name(const std::string& name);

  // The assembler name: given, or built once from "U" (or "TC" for a
  // typed constant), the owner table and the base name or key.
  std::string linker_name() const override;
  void encode_references() override;
  void resolve_references() override;
  void write_to_unit_file(Tcompilerppufile& ppufile) override;

  std::string assembler_base_name;
  mutable std::string assembler_name;
  std::string section_name;  // only with vo_has_section
  tfieldvarsym* field_symbol = nullptr;  // the static field this stores
  // The position of the program parameter the variable stands for; 0 when
  // none.  Not stored.
  int32_t program_param_index = 0;
  tderef field_symbol_ref;
};

class tlocalvarsym : public tabstractnormalvarsym {
public:
  tlocalvarsym(ctor_sym_create, std::string_view name, tvarspez var_kind, tdef* type,
               tvaroptions options);
  // Entry 33.
  tlocalvarsym(ctor_sym_load, Tcompilerppufile& ppufile);

  void write_to_unit_file(Tcompilerppufile& ppufile) override;
};

// Position numbers of the hidden parameters; written parameters have 10,
// 20, 30 ... and the bound or type information of one follows it at + 1.
// Parameters are passed in the order of their numbers.
inline constexpr uint16_t pos_block_literal = 1;
inline constexpr uint16_t pos_parentfp = 2;
inline constexpr uint16_t pos_parentfp_last = 65534;
inline constexpr uint16_t pos_self = 3;
inline constexpr uint16_t pos_result = 4;
inline constexpr uint16_t pos_result_managed = 5;
inline constexpr uint16_t pos_vmt = 6;
inline constexpr uint16_t pos_objc_self = 7;
inline constexpr uint16_t pos_objc_cmd = 8;
// The numbers are 16 bits wide, in memory and in unit files: the written
// parameters of one list number at most 65530, below the last hidden one.
inline constexpr int32_t max_declared_parameters = 6553;
// The number of the n-th written parameter (from 1); past the limit, which
// the parser reports, the last number is given again.
inline uint16_t declared_parameter_number(int32_t n) {
  return static_cast<uint16_t>(n < max_declared_parameters ? n * 10 : max_declared_parameters * 10);
}

class tparavarsym : public tabstractnormalvarsym {
public:
  // Value, const, var and constref parameters start initialised, unless
  // they are function results.
  tparavarsym(ctor_sym_create, std::string_view name, uint16_t number, tvarspez var_kind,
              tdef* type, tvaroptions options);
  // The same, made directly rather than through cparavarsym: for
  // parameter objects that never reach a unit file (the comparison lists
  // of neighbouring units' tests).
  tparavarsym(std::string_view name, uint16_t number, tvarspez var_kind, tdef* type,
              const tvaroptions& options);
  // Entry 34: the number, the univ mark, the state and use mark (outside
  // the checksums) and, with vo_has_explicit_paraloc, the caller-side
  // location.
  tparavarsym(ctor_sym_load, Tcompilerppufile& ppufile);

  void encode_references() override;
  void resolve_references() override;
  void write_to_unit_file(Tcompilerppufile& ppufile) override;

  // A value parameter that the callee must initialise and finalise, or
  // copy (an open array or array of const of a convention whose caller
  // does not copy it).
  bool needs_callee_handling() const;
  // False only for a parent-frame parameter at most initialised.
  bool counts_as_used() const;

  TCGPara caller_location;
  TCGPara callee_location;
  uint16_t param_number = 0;
  bool is_univ = false;
};

class tabsolutevarsym : public tabstractvarsym {
public:
  // Kind value, no options, no access path.
  tabsolutevarsym(ctor_sym_create, std::string_view name, tdef* type);
  // Placed at another variable through the access path, which it takes
  // over.
  tabsolutevarsym(ctor_sym_create_overlaying, std::string_view name, tdef* type,
                  std::unique_ptr<tpropaccesslist> access_path);
  // Entry 26: the placement and its access path, name or address.
  tabsolutevarsym(ctor_sym_load, Tcompilerppufile& ppufile);

  // toasm: the assembler name; toaddr: "$" + the address in decimal;
  // tovar: internal error 200411062.
  std::string linker_name() const override;
  void encode_references() override;
  void resolve_references() override;
  void write_to_unit_file(Tcompilerppufile& ppufile) override;

  // When placed at a variable whose path starts with a plain load: two
  // different register classes both become vr_none.
  void align_register_class();
  // The kind of the one variable a single plain load reaches; otherwise
  // this symbol's own kind.
  tsymtyp overlaid_symbol_kind() const;

  absolutetyp absolute_kind = tovar;
  std::string absolute_asm_name;  // toasm; at most 255 characters
  uint32_t absolute_address = 0;  // toaddr
  std::unique_ptr<tpropaccesslist> absolute_ref;  // tovar
};

// ---------------------------------------------------------------------------
// Properties

class tpropertysym : public tstoredsym {
public:
  tpropertysym(ctor_sym_create, std::string_view name);
  // The same with the property type, made directly rather than through
  // cpropertysym: for property objects that never reach a table (the
  // enumerator tests of neighbouring units).
  tpropertysym(std::string_view name, tdef* type);
  // Entry 27; the parameter table of an array property that redeclares
  // nothing follows it as entries of its own.
  tpropertysym(ctor_sym_load, Tcompilerppufile& ppufile);
  // Frees the access lists and releases the parameter table.
  ~tpropertysym() override;

  // Called when an accessor has been accepted; nothing here.
  virtual void on_accessor_accepted(tpropaccesslisttypes kind, tsym* sym, tdef* type,
                                    tprocdef* accessor_template);
  // A hook for the declaration parser; nothing here.
  virtual void on_accessor_parsed(tpropaccesslisttypes kind);

  void encode_references() override;
  void resolve_references() override;
  void write_to_unit_file(Tcompilerppufile& ppufile) override;

  // The access list of that kind, of this property or else of the nearest
  // property up the redeclaration chain that has one.
  bool find_access_list(tpropaccesslisttypes kind, tpropaccesslist*& list) const;
  // Checks one read, write or stored accessor: a field or global variable
  // (whose path yields `type`) or a routine matching the template; error
  // 4001 or 3061 when it does not fit.
  void set_accessor(tpropaccesslisttypes kind, tsym* sym, tdef* type, tprocdef* accessor_template);
  // Adds ppo_overrides.
  void set_overridden_property(tpropertysym* property);
  // Takes the types, index, default and options of the redeclared
  // property, shares its parameter table and gives the templates its
  // parameters (and "$index"); answers the parameter count, the index
  // included.
  uint16_t copy_from_overridden(tpropertysym* overridden, tprocdef* read_template,
                                tprocdef* write_template);
  // A copy of every parameter for each template given.
  void extend_accessor_params(tprocdef* read_template, tprocdef* write_template);
  // A "$index" value parameter of the index type numbered number*10+10 for
  // each template given; the number is counted up.
  void extend_accessor_params_with_index(uint16_t& number, tprocdef* read_template,
                                         tprocdef* write_template);

  tpropaccesslist& access_list(tpropaccesslisttypes kind) { return *access_lists[kind]; }

  // The default as a 32-bit floating-point value (ppo_default_is_single).
  float default_value_as_single() const;
  void set_default_value_single(float value);

  tpropertyoptions property_options;
  tpropertysym* overridden_property = nullptr;
  tderef overridden_property_ref;
  tdef* property_type = nullptr;
  tderef property_type_ref;
  tdef* index_type = nullptr;
  tderef index_type_ref;
  int32_t index_value = 0;
  // An ordinal, the bits of a 32-bit float, or a set of up to 32 elements.
  int32_t default_value = 0;
  std::array<std::unique_ptr<tpropaccesslist>, propaccesslist_count> access_lists;
  // The parameters of an array property; shared with the redeclared
  // property.  Released, never deleted.
  tparasymtable* param_table = nullptr;
};

// Whether the routine has no instance: a class or static method, an
// operator, a class constructor or destructor.
bool routine_is_class_level(const tabstractprocdef* routine);

// ---------------------------------------------------------------------------
// Class-reference variables.  They start empty; the target's
// initialisation installs its subclasses, and init_symvar fills any left
// empty with the classes of this unit.

using tfieldvarsymclass =
    TClassObject<tfieldvarsym,
                 TClassCtor<ctor_sym_create, tfieldvarsym, std::string_view, tvarspez, tdef*,
                            tvaroptions>,
                 TClassCtor<ctor_sym_load, tfieldvarsym, Tcompilerppufile&>>;
using tstaticvarsymclass = TClassObject<
    tstaticvarsym,
    TClassCtor<ctor_sym_create, tstaticvarsym, std::string_view, tvarspez, tdef*, tvaroptions>,
    TClassCtor<ctor_sym_create_dll_var, tstaticvarsym, std::string_view, tvarspez, tdef*>,
    TClassCtor<ctor_sym_create_with_assembler_name, tstaticvarsym, std::string_view,
               std::string_view, tvarspez, tdef*>,
    TClassCtor<ctor_sym_create_for_field, tstaticvarsym, std::string_view, tfieldvarsym*>,
    TClassCtor<ctor_sym_load, tstaticvarsym, Tcompilerppufile&>>;
using tlocalvarsymclass =
    TClassObject<tlocalvarsym,
                 TClassCtor<ctor_sym_create, tlocalvarsym, std::string_view, tvarspez, tdef*,
                            tvaroptions>,
                 TClassCtor<ctor_sym_load, tlocalvarsym, Tcompilerppufile&>>;
using tparavarsymclass =
    TClassObject<tparavarsym,
                 TClassCtor<ctor_sym_create, tparavarsym, std::string_view, uint16_t, tvarspez,
                            tdef*, tvaroptions>,
                 TClassCtor<ctor_sym_load, tparavarsym, Tcompilerppufile&>>;
using tabsolutevarsymclass =
    TClassObject<tabsolutevarsym,
                 TClassCtor<ctor_sym_create, tabsolutevarsym, std::string_view, tdef*>,
                 TClassCtor<ctor_sym_create_overlaying, tabsolutevarsym, std::string_view, tdef*,
                            std::unique_ptr<tpropaccesslist>>,
                 TClassCtor<ctor_sym_load, tabsolutevarsym, Tcompilerppufile&>>;
using tpropertysymclass =
    TClassObject<tpropertysym, TClassCtor<ctor_sym_create, tpropertysym, std::string_view>,
                 TClassCtor<ctor_sym_load, tpropertysym, Tcompilerppufile&>>;

extern const tfieldvarsymclass* cfieldvarsym;
extern const tstaticvarsymclass* cstaticvarsym;
extern const tlocalvarsymclass* clocalvarsym;
extern const tparavarsymclass* cparavarsym;
extern const tabsolutevarsymclass* cabsolutevarsym;
extern const tpropertysymclass* cpropertysym;

extern const TClassOf<tfieldvarsym, tfieldvarsymclass> tfieldvarsym_class;
extern const TClassOf<tstaticvarsym, tstaticvarsymclass> tstaticvarsym_class;
extern const TClassOf<tlocalvarsym, tlocalvarsymclass> tlocalvarsym_class;
extern const TClassOf<tparavarsym, tparavarsymclass> tparavarsym_class;
extern const TClassOf<tabsolutevarsym, tabsolutevarsymclass> tabsolutevarsym_class;
extern const TClassOf<tpropertysym, tpropertysymclass> tpropertysym_class;

// Start-up of the variable, property, constant, enumeration, type,
// intrinsic and macro symbol classes (runs once; later calls do nothing):
// runs init_symconstsym, fills the class-reference variables still empty
// and installs the loaders of entries 22, 26, 27, 28, 33 and 34 in
// sym_entry_loaders.
void init_symvar();


// An accessor template has no parameter table to add to.
inline constexpr int32_t ie_template_without_parameter_table = 2026031501;

// Whether the parameter is a hidden one (the compiler's own).
inline bool is_hidden(const tparavarsym* param) {
  return param->var_options.contains(vo_is_hidden_para);
}

#endif
