#ifndef ZEK_SYMBOLS_SYMSYM_H
#define ZEK_SYMBOLS_SYMSYM_H

// Stored symbols: the base class of every symbol a compiled-unit file can
// hold (tstoredsym), with its registration in the module's symbol list, the
// common part of its unit-file record and the framing of that record as one
// entry; the hint messages of used symbols; and the symbols that name
// labels, used units, program parameters, namespace parts of dotted unit
// names and routines, plus the error symbol.
//
// Every symbol of the stored classes is created through its class-reference
// variable (clabelsym, cprocsym ...), so that the target's subclasses are
// made wherever a symbol is created or loaded:
//
//   tprocsym* sym = cprocsym->create(ctor_sym_create{}, "WriteLn");
//
// Write and load order of a symbol's entry: the common record, the class's
// own fields, the target extras, then the entry is closed with the class's
// entry number.  References are encoded before writing (encode_references)
// and resolved after the whole table is loaded (resolve_references).
//
// The end of this header brings in the neighbours the routine symbols use:
// the routine, record and object definitions, the type properties, the
// type-compatibility and parameter-list grades of symbols/defcmp.cpp, the
// assembler labels, and the variable and property symbols
// (symbols/symvar.h).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/classref.h"
#include "base/clists.h"
#include "base/globtype.h"
#include "base/settypes.h"
#include "symbols/symbase.h"
#include "symbols/symconst.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symppu.h"
#include "symbols/symtable.h"

class tmodule;
class tnode;
class TAsmLabel;
class trtti_attribute_list;
class tabstractprocdef;
class tprocdef;
class tprocvardef;
class tobjectdef;
class tparalist;
class tprocsym;
class tparavarsym;
class tpropertysym;

// ---------------------------------------------------------------------------
// Enumerations of neighbouring units that the symbols need first (the
// member lists and their order are those the units give).

// The kinds and options of routines (tproctypeoption, tprocoption) are in
// symbols/symdef_proc.h.

// The grade of a type match, in increasing order of quality.
enum tequaltype : uint8_t {
  te_incompatible,
  te_convert_operator,
  te_convert_l6,
  te_convert_l5,
  te_convert_l4,
  te_convert_l3,
  te_convert_l2,
  te_convert_l1,
  te_equal,
  te_exact,
};
// The grades are ordered: a better grade compares greater.
static_assert(te_convert_l1 < te_equal && te_convert_l6 < te_convert_l5 &&
              te_convert_operator < te_convert_l6);

// Conversion kinds of the type-conversion node.
enum tconverttype : uint8_t {
  tc_none,
  tc_equal,
  tc_not_possible,
  tc_string_2_string,
  tc_char_2_string,
  tc_char_2_chararray,
  tc_pchar_2_string,
  tc_cchar_2_pchar,
  tc_cstring_2_pchar,
  tc_cstring_2_int,
  tc_ansistring_2_pchar,
  tc_string_2_chararray,
  tc_chararray_2_string,
  tc_array_2_pointer,
  tc_pointer_2_array,
  tc_int_2_int,
  tc_int_2_bool,
  tc_bool_2_bool,
  tc_bool_2_int,
  tc_real_2_real,
  tc_int_2_real,
  tc_real_2_currency,
  tc_proc_2_procvar,
  tc_nil_2_methodprocvar,
  tc_arrayconstructor_2_set,
  tc_set_to_set,
  tc_cord_2_pointer,
  tc_intf_2_string,
  tc_intf_2_guid,
  tc_class_2_intf,
  tc_char_2_char,
  tc_dynarray_2_openarray,
  tc_pwchar_2_string,
  tc_variant_2_dynarray,
  tc_dynarray_2_variant,
  tc_variant_2_enum,
  tc_enum_2_variant,
  tc_interface_2_variant,
  tc_variant_2_interface,
  tc_array_2_dynarray,
  tc_elem_2_openarray,
  tc_arrayconstructor_2_dynarray,
  tc_arrayconstructor_2_array,
  tc_anonproc_2_funcref,
  tc_procvar_2_funcref,
};
// The order indexes the operation tables of the type-conversion node.
static_assert(tc_none == 0 && tc_int_2_int == 15 && tc_class_2_intf == 29 &&
              tc_procvar_2_funcref == 44 && sizeof(tconverttype) == 1);

// Options of the type-compatibility test; a 16-bit set.
enum tcompare_defs_option : uint8_t {
  cdo_internal,
  cdo_explicit,
  cdo_check_operator,
  cdo_allow_variant,
  cdo_parameter,
  cdo_warn_incompatible_univ,
  cdo_strict_undefined_check,
  cdo_equal_check,
  cdo_strict_genconstraint_check,
};
using tcompare_defs_options = tenumset<tcompare_defs_option, 16>;

// How strictly the kinds of two parameter lists are compared.
enum tcompare_paras_type : uint8_t { cp_none, cp_value_equal_const, cp_all, cp_procvar };

// Options of the parameter-list comparison; a 16-bit set.
enum tcompare_paras_option : uint8_t {
  cpo_allowdefaults,
  cpo_ignorehidden,
  cpo_allowconvert,
  cpo_comparedefaultvalue,
  cpo_openequalisexact,
  cpo_ignoreuniv,
  cpo_warn_incompatible_univ,
  cpo_ignorevarspez,
  cpo_ignoreframepointer,
  cpo_compilerproc,
  cpo_rtlproc,
  cpo_generic,
  cpo_ignoreself,
};
using tcompare_paras_options = tenumset<tcompare_paras_option, 16>;

// Node kinds of the syntax tree.
enum tnodetype : uint8_t {
  emptynode,
  addn,
  muln,
  subn,
  divn,
  symdifn,
  modn,
  assignn,
  loadn,
  rangen,
  ltn,
  lten,
  gtn,
  gten,
  equaln,
  unequaln,
  inn,
  orn,
  xorn,
  shrn,
  shln,
  slashn,
  andn,
  subscriptn,
  derefn,
  addrn,
  ordconstn,
  typeconvn,
  calln,
  callparan,
  realconstn,
  unaryminusn,
  unaryplusn,
  asmn,
  vecn,
  pointerconstn,
  stringconstn,
  notn,
  inlinen,
  niln,
  errorn,
  typen,
  setelementn,
  setconstn,
  blockn,
  statementn,
  ifn,
  breakn,
  continuen,
  whilerepeatn,
  forn,
  exitn,
  casen,
  labeln,
  goton,
  tryexceptn,
  raisen,
  tryfinallyn,
  onn,
  isn,
  asn,
  starstarn,
  arrayconstructorn,
  arrayconstructorrangen,
  tempcreaten,
  temprefn,
  tempdeleten,
  addoptn,
  nothingn,
  loadvmtaddrn,
  guidconstn,
  rttin,
  loadparentfpn,
  objcselectorn,
  objcprotocoln,
  specializen,
  finalizetempsn,
};

// ---------------------------------------------------------------------------
// Constructor tags of the symbol classes (see base/classref.h): `create`
// makes a new symbol, `load` reads one from a unit file.

struct ctor_sym_create {};
struct ctor_sym_load {};

// Longest name of a stored symbol; longer names are cut.
inline constexpr std::size_t max_stored_symbol_name_length = 255;

// ---------------------------------------------------------------------------
// Stored symbols

class tstoredsym : public tsym {
public:
  // A new symbol; the name is cut to 255 characters.
  tstoredsym(tsymtyp kind, std::string_view name);
  // Loads the common part of a symbol's record: name, id (the symbol takes
  // that slot of the current module's symbol list), position, visibility,
  // options, deprecation message and attribute list.
  tstoredsym(tsymtyp kind, Tcompilerppufile& ppufile);
  // Frees the attribute list.
  ~tstoredsym() override;

  // Registers the symbol when it has no id yet, then the attribute list's
  // references.
  void encode_references() override;
  void resolve_references() override;
  // Appends the symbol to its module's symbol list (the module of its
  // owner table, else the current module); -1 without any module.
  void register_with_module() override;

  // Target-specific data, the last data of the entry; none here.
  virtual void write_target_extras(Tcompilerppufile& ppufile);
  virtual void read_target_extras(Tcompilerppufile& ppufile);
  // The common part of the record.  Concrete classes write it first, then
  // their own fields, and end with close_unit_file_entry.
  virtual void write_to_unit_file(Tcompilerppufile& ppufile);
  // The argument trees of the attributes, each an entry of its own after
  // the symbol's entry.
  virtual void load_attribute_arguments(Tcompilerppufile& ppufile);
  virtual void write_attribute_arguments(Tcompilerppufile& ppufile);

  // Writes the target extras and closes the entry with its number.
  void close_unit_file_entry(Tcompilerppufile& ppufile, uint8_t entry_number);

  // The custom attributes written in front of the declaration; nil when
  // there are none.  Owned.
  trtti_attribute_list* attribute_list = nullptr;
};

// The hint messages of a used symbol (deprecated, experimental, platform,
// library, unimplemented) at the position; the message may be nil.
// Internal error 200602051 for a nil symbol.
void report_symbol_hints(const tsym* sym, const tsymoptions& options,
                         const std::string* deprecation_message, const tfileposinfo& position);
// The same at current_source_position.
void report_symbol_hints_here(const tsym* sym, const tsymoptions& options,
                              const std::string* deprecation_message);

// ---------------------------------------------------------------------------
// The error symbol: given to identifiers that could not be resolved.  Never
// stored and never registered.

class terrorsym : public tsym {
public:
  // An error symbol with an empty name.
  terrorsym();
  // Internal error 2015101801.
  void register_with_module() override;
  // The empty name: the error type is shown without one (in the tree log,
  // say) instead of failing as an unnamed declared symbol.
  std::string display_name() const override { return real_name; }
};

// ---------------------------------------------------------------------------
// Labels

class tlabelsym : public tstoredsym {
public:
  tlabelsym(ctor_sym_create, std::string_view name);
  // Entry 30: nothing beyond the common part; a loaded label is defined,
  // unused and local.
  tlabelsym(ctor_sym_load, Tcompilerppufile& ppufile);

  // The name of the label's assembler label, created in the current
  // module's assembler data on first request (global when the label is
  // reached from another routine).
  std::string linker_name() const override;
  // Error 5016 for a label of a unit's interface table, which is not
  // written; otherwise entry 30.
  void write_to_unit_file(Tcompilerppufile& ppufile) override;

  bool is_used = false;      // the target of a goto
  bool is_defined = false;   // the label statement has been seen
  bool is_nonlocal = false;  // reached from another routine
  tnode* label_code = nullptr;  // the label node (code link); set by the label node
  // The variable holding the jump buffer of a label reached by a goto from
  // another routine; nil otherwise.  Not stored.
  tsym* jump_buffer = nullptr;
  mutable TAsmLabel* asm_label = nullptr;  // owned by the assembler data; never stored
};

// ---------------------------------------------------------------------------
// Used units

class tunitsym : public tstoredsym {
public:
  tunitsym(ctor_sym_create, std::string_view name, tmodule* unit_module);
  // Entry 29; the module is set again by the module loader.
  tunitsym(ctor_sym_load, Tcompilerppufile& ppufile);

  void write_to_unit_file(Tcompilerppufile& ppufile) override;

  tmodule* module = nullptr;  // the used unit; not stored
};

// ---------------------------------------------------------------------------
// Program parameters (the names in a program heading); never stored.

class tprogramparasym : public tstoredsym {
public:
  tprogramparasym(ctor_sym_create, std::string_view name, int32_t index);
  // Internal error 2015050102.
  tprogramparasym(ctor_sym_load, Tcompilerppufile& ppufile);

  // Internal error 2015050101.
  void write_to_unit_file(Tcompilerppufile& ppufile) override;

  int32_t param_index = 0;
};

// ---------------------------------------------------------------------------
// Namespaces: the leading parts of dotted unit names.

class tnamespacesym : public tstoredsym {
public:
  tnamespacesym(ctor_sym_create, std::string_view name);
  // Entry 32: the reference of the unit symbol.
  tnamespacesym(ctor_sym_load, Tcompilerppufile& ppufile);

  void encode_references() override;
  void resolve_references() override;
  void write_to_unit_file(Tcompilerppufile& ppufile) override;

  // A used unit whose name is this same dotted name; nil when none.
  tunitsym* unit_symbol = nullptr;
  tderef unit_symbol_ref;
};

// ---------------------------------------------------------------------------
// Routines: every overload of a routine name in one scope.

using tprocdeflist = TZETypedObjectList<tprocdef>;
using tprocsymlist = TZETypedObjectList<tprocsym>;
// Stored references, each allocated separately and owned by the routine
// symbol.
using tdereflist = TZETypedList<tderef>;

class tprocsym : public tstoredsym {
public:
  // With the target switch ts_lowercase_proc_start the leading capitals of
  // the name are lowered first (URLDecode becomes urlDecode).
  tprocsym(ctor_sym_create, std::string_view name);
  // Entry 21: the overload references, and with sp_generic_dummy the
  // generic-overload references.
  tprocsym(ctor_sym_load, Tcompilerppufile& ppufile);
  ~tprocsym() override;

  // Error 5005 (or, for a Mac-style external, warning 5064) for every
  // overload of this scope that is still only declared.
  virtual void check_unresolved_forwards();

  // Stores the references of the overloads owned by this symbol's table
  // (and of the generic overloads) before writing.
  void encode_references() override;
  // Refills the overload lists from the stored references.
  void resolve_references() override;
  void write_to_unit_file(Tcompilerppufile& ppufile) override;

  // Error 5088 at every overload other than the given one.
  void list_declarations_except(const tprocdef* skip) const;
  // The first overload of that routine kind; nil when none.
  tprocdef* first_overload_of_kind(tproctypeoption kind) const;
  // The first overload whose options contain all the given ones.
  tprocdef* first_overload_with_options(const tprocoptions& options) const;
  // The first overload whose result and parameters match the given ones
  // (equal, or convertible with cpo_allowconvert); nil when none.
  tprocdef* match_overload_by_params(tparalist* params, tdef* result_type,
                                     const tcompare_paras_options& options) const;
  tprocdef* match_overload_by_kind_and_params(tproctypeoption kind, tparalist* params,
                                              tdef* result_type,
                                              const tcompare_paras_options& options) const;
  // The overload that fits the procedure-variable type (or the function
  // reference) best, searching the same-named methods of the parent
  // classes while nothing fits equally; nil when none fits or two fit
  // equally well.
  tprocdef* best_overload_for_procvar(tprocvardef* target) const;
  // Internal error 2022033001 unless the type is an invokable interface.
  tprocdef* best_overload_for_funcref(tobjectdef* target) const;
  // On operator symbols: the best conversion (or enumerator) operator from
  // the source to the target type, with its grade; nil when none fits.
  tprocdef* best_conversion_operator(tdef* source, tdef* target, tequaltype& grade,
                                     bool is_explicit) const;
  tprocdef* best_enumerator_operator(tdef* source, tdef* target, tequaltype& grade) const;
  // Adds a generic routine symbol to this placeholder's generic overloads;
  // internal error 2021010601 unless the symbol has sp_generic_dummy.
  void append_generic_overload(tprocsym* generic_sym);
  // Whether the generic overloads may be specialised from call arguments.
  bool may_specialize_implicitly() const;

  tprocdeflist overloads{false};  // in the order they were added; not owned
  tdereflist* overload_refs = nullptr;  // prepared for writing, or loaded
  tprocsymlist* generic_overloads = nullptr;  // placeholders only; not owned
  tdereflist* generic_overload_refs = nullptr;

private:
  // One of the two targets is given.
  tprocdef* best_overload_for(tprocvardef* procvar, tobjectdef* funcref) const;
};

// ---------------------------------------------------------------------------
// Class-reference variables of the stored symbol classes.  They start
// empty; the target's initialisation installs its subclasses, and
// init_symsym fills any left empty with the classes of this unit.

using tlabelsymclass =
    TClassObject<tlabelsym, TClassCtor<ctor_sym_create, tlabelsym, std::string_view>,
                 TClassCtor<ctor_sym_load, tlabelsym, Tcompilerppufile&>>;
using tunitsymclass =
    TClassObject<tunitsym, TClassCtor<ctor_sym_create, tunitsym, std::string_view, tmodule*>,
                 TClassCtor<ctor_sym_load, tunitsym, Tcompilerppufile&>>;
using tprogramparasymclass =
    TClassObject<tprogramparasym,
                 TClassCtor<ctor_sym_create, tprogramparasym, std::string_view, int32_t>,
                 TClassCtor<ctor_sym_load, tprogramparasym, Tcompilerppufile&>>;
using tnamespacesymclass =
    TClassObject<tnamespacesym, TClassCtor<ctor_sym_create, tnamespacesym, std::string_view>,
                 TClassCtor<ctor_sym_load, tnamespacesym, Tcompilerppufile&>>;
using tprocsymclass =
    TClassObject<tprocsym, TClassCtor<ctor_sym_create, tprocsym, std::string_view>,
                 TClassCtor<ctor_sym_load, tprocsym, Tcompilerppufile&>>;

extern const tlabelsymclass* clabelsym;
extern const tunitsymclass* cunitsym;
extern const tprogramparasymclass* cprogramparasym;
extern const tnamespacesymclass* cnamespacesym;
extern const tprocsymclass* cprocsym;

// The class objects of this unit's own classes.
extern const TClassOf<tlabelsym, tlabelsymclass> tlabelsym_class;
extern const TClassOf<tunitsym, tunitsymclass> tunitsym_class;
extern const TClassOf<tprogramparasym, tprogramparasymclass> tprogramparasym_class;
extern const TClassOf<tnamespacesym, tnamespacesymclass> tnamespacesym_class;
extern const TClassOf<tprocsym, tprocsymclass> tprocsym_class;

// Start-up of the symbol classes (runs once; later calls do nothing):
// fills the class-reference variables still empty and installs the loaders
// of entries 21, 29, 30 and 32 in sym_entry_loaders.
void init_symsym();

// ===========================================================================
// Neighbours the symbols here use.

// --- Routine definitions

#include "symbols/symdef_procdef.h"

// The structured types (tabstractrecorddef, trecorddef) and the object
// types built on them.
#include "symbols/symdef_record.h"
#include "symbols/symdef_object.h"

// The type properties (def_is_shortstring, def_is_invokable_interface ...).
#include "symbols/defutil.h"

// --- Type compatibility (symbols/defcmp.cpp)

// The grade of using a value of def_from where def_to is expected, with the
// conversion it needs (always written) and, when only a user-defined
// conversion operator fits, that operator (written only then).
tequaltype classify_type_conversion(tdef* def_from, tdef* def_to, tnodetype from_node_kind,
                                    tconverttype& conversion, tprocdef*& operator_def,
                                    const tcompare_defs_options& options);
// classify_type_conversion with nothingn and cdo_equal_check gives at least
// te_equal.
bool types_are_equal(tdef* a, tdef* b);
// classify_type_conversion with cdo_check_operator and cdo_allow_variant.
tequaltype type_compatibility(tdef* source, tdef* target, tnodetype from_node_kind);

// --- Parameter lists (symbols/defcmp.cpp)

// The worst grade of the parameter pairs of the two lists under the compare
// kind and options; te_incompatible when a pair or the counts do not fit.
tequaltype grade_parameter_lists(tparalist* list1, tparalist* list2,
                                 tcompare_paras_type compare_kind,
                                 const tcompare_paras_options& options);
// The grade of assigning the routine (or routine variable) source to the
// routine-variable type target.
tequaltype routine_matches_procvar(tabstractprocdef* source, tabstractprocdef* target,
                                   bool check_univ);
// The same against the "INVOKE" method of the function-reference interface;
// grades above te_convert_operator become te_equal.
tequaltype routine_fits_function_reference(tabstractprocdef* source, tobjectdef* target);


// The parameter and property symbols the routine symbols work with.
#include "symbols/symvar.h"

// The numbers of this unit's internal errors.
inline constexpr int32_t ie_symbol_hints_without_symbol = 200602051;
inline constexpr int32_t ie_error_sym_registered = 2015101801;
inline constexpr int32_t ie_program_parameter_loaded = 2015050102;
inline constexpr int32_t ie_program_parameter_written = 2015050101;
inline constexpr int32_t ie_overload_refs_not_loaded = 200611031;
// The WebAssembly conversions raise the same number on purpose (ie_wasm_convert_32).
inline constexpr int32_t ie_generic_overload_refs_not_loaded = 2021010302;
inline constexpr int32_t ie_overload_refs_not_built = 2013121801;
// The WebAssembly conversions raise the same number on purpose (ie_wasm_convert_to_64).
inline constexpr int32_t ie_generic_overload_refs_not_built = 2021010301;
inline constexpr int32_t ie_funcref_overload_target_kind = 2022033001;
inline constexpr int32_t ie_generic_overload_not_dummy = 2021010601;

// Whether the symbol is a variable: global, local or a parameter.
inline bool is_variable_symbol(const tsym* sym) {
  return sym != nullptr &&
         (sym->kind == staticvarsym || sym->kind == localvarsym || sym->kind == paravarsym);
}

#endif
