#ifndef ZEK_SYMBOLS_SYMDEF_PROC_H
#define ZEK_SYMBOLS_SYMDEF_PROC_H

// Routine signatures: the common base of routine definitions and
// routine-variable types (tabstractprocdef), and routine-variable types
// themselves (tprocvardef: procedure variables, method pointers, nested
// routine variables and block references).
//
// A signature holds the result type, its own parameter table with the
// parameters sorted by number in para_list, the kind of routine, the
// calling convention, the option set and the parameter and result
// locations of both sides of a call.  It names itself in two ways: the
// readable parameter list of messages (param_list_text) and the parameter
// part of assembler names (mangled_param_suffix).
//
// Routine-variable types are created through cprocvardef, or shared per
// signature and copy mode in the current module:
//
//   tprocvardef* type = cprocvardef->create(ctor_def_create{}, 2, true);
//   tprocvardef* shared = tprocvardef::get_shared(routine, pc_address_only);
//
// Entry 51 after the common part of every stored definition: the result
// type's reference, proc_type, calling_convention, the 8-byte option set,
// the caller-side result location with po_explicitparaloc, then the
// parameter table's level; the target extras close the entry and the
// parameter table follows as sub-entries.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "base/classref.h"
#include "base/clists.h"
#include "base/globals.h"
#include "base/settypes.h"
#include "symbols/symdef.h"
#include "symbols/symtable.h"

class THashSet;
class TCGPara;
class tnode;
class tparavarsym;
class tparasymtable;
class tprocvardef;

// ---------------------------------------------------------------------------
// Enumerations

// Kinds of routines (tabstractprocdef.proc_type); one stored byte.
enum tproctypeoption : uint8_t {
  potype_none,
  potype_proginit,
  potype_unitinit,
  potype_unitfinalize,
  potype_constructor,
  potype_destructor,
  potype_operator,
  potype_procedure,
  potype_function,
  potype_class_constructor,
  potype_class_destructor,
  potype_propgetter,
  potype_propsetter,
  potype_exceptfilter,
  potype_mainstub,
  potype_pkgstub,
  potype_libmainstub,
};

// Options of routines; stored as an 8-byte set.
enum tprocoption : uint8_t {
  po_none,
  po_classmethod,
  po_virtualmethod,
  po_abstractmethod,
  po_finalmethod,
  po_staticmethod,
  po_overridingmethod,
  po_methodpointer,
  po_interrupt,
  po_iocheck,
  po_assembler,
  po_msgstr,
  po_msgint,
  po_exports,
  po_external,
  po_overload,
  po_varargs,
  po_internconst,
  po_addressonly,
  po_public,
  po_hascallingconvention,
  po_reintroduce,
  po_explicitparaloc,
  po_nostackframe,
  po_has_mangledname,
  po_has_public_name,
  po_forward,
  po_global,
  po_syscall,
  po_syscall_legacy,
  po_syscall_basenone,
  po_syscall_basefirst,
  po_syscall_baselast,
  po_syscall_basereg,
  po_syscall_has_libsym,
  po_syscall_has_importnr,
  po_inline,
  po_compilerproc,
  po_has_importdll,
  po_has_importname,
  po_kylixlocal,
  po_dispid,
  po_weakexternal,
  po_objc,
  po_enumerator_movenext,
  po_optional,
  po_delphi_nested_cc,
  po_rtlproc,
  po_java_nonvirtual,
  po_ignore_for_overload_resolution,
  po_auto_raised_visibility,
  po_far,
  po_hasnearfarcallmodel,
  po_noreturn,
  po_is_function_ref,
  po_is_block,
  po_is_auto_getter,
  po_is_auto_setter,
  po_noinline,
  po_variadic,
  po_objc_related_result_type,
  po_anonymous,
  po_wasm_funcref,
  po_wasm_suspending,
};
inline constexpr int tprocoption_count = 64;
using tprocoptions = tenumset<tprocoption, tprocoption_count>;

// For which sides of a call locations exist; the values are bit masks
// (callbothsides = callerside | calleeside).  One stored byte.
enum tcallercallee : uint8_t { callnoside, callerside, calleeside, callbothsides };

// Options of the names of routines shown in messages.
enum tprocnameoption : uint8_t {
  pno_showhidden,
  pno_proctypeoption,
  pno_paranames,
  pno_ownername,
  pno_noclassmarker,
  pno_noleadingdollar,
  pno_mangledname,
  pno_noparams,
  pno_prettynames,
  // Names as written: a routine's or type's internal "$..." suffix (a
  // generic's parameter count, a specialisation's checksums, a renamed
  // duplicate) is left out; a generic type shows its parameters.
  pno_writtennames,
};
using tprocnameoptions = tenumset<tprocnameoption, 10>;

// How a signature is copied (copy_as_kind, get_shared).
enum tproccopytyp : uint8_t {
  pc_normal,
  pc_address_only,
  pc_normal_no_hidden,
  pc_normal_no_paras,
  pc_bareproc,
};

// The names of the calling conventions in messages, by tproccalloption.
const char* calling_convention_name(tproccalloption convention);

// ---------------------------------------------------------------------------
// Parameter lists

// A list of parameter symbols, not owning them.
class tparalist : public TZETypedList<tparavarsym> {
public:
  // Ascending by parameter number.
  void sort_by_number();
};

// ---------------------------------------------------------------------------
// Routine signatures

class tabstractprocdef : public tstoreddef {
public:
  // The stored-definition part of kind procdef or procvardef, a new
  // parameter table of the level (2 at unit, program or type level) and
  // an empty parameter list; a procedure without options of convention
  // pocall_none, size 4.
  tabstractprocdef(tdeftyp kind, uint8_t level, bool do_register);
  // The common part of entry 43 or 51; the parameter table is made by the
  // kinds, which store its level.
  tabstractprocdef(tdeftyp kind, Tcompilerppufile& ppufile);
  // Frees the parameter list, releases the parameter table and both
  // result locations.
  ~tabstractprocdef() override;

  tabstractprocdef* as_abstractprocdef() const override {
    return const_cast<tabstractprocdef*>(this);
  }
  void encode_references() override;
  void resolve_references() override;
  // The common part, then the signature part; the kinds close the entry.
  void write_to_unit_file(Tcompilerppufile& ppufile) override;

  // --- Operations of signatures

  virtual bool is_method_pointer() const;
  virtual bool is_address_only() const;
  // A copy as a routine definition (kind procdef) or a routine-variable
  // type (procvardef).  Parameters get `param_prefix` in front of their
  // names when it is not empty.
  virtual tabstractprocdef* copy_as_kind(tdeftyp new_kind, tproccopytyp copy_mode,
                                         const std::string& param_prefix,
                                         bool do_register) const;
  virtual bool is_plain_code_address_for_target() const;
  // Whether arguments must have exactly the parameter types; false here.
  virtual bool requires_exact_param_types() const;
  // The code-pointer type of the standard type table.
  virtual tdef* code_address_def() const;
  virtual tdef* segment_offset_address_def() const;
  // Warning 3005 ("FAR", "NEAR"): the directives do nothing here.
  virtual void handle_far_directive();
  virtual void handle_near_directive();
  virtual bool is_far_call() const;

  // po_delphi_nested_cc for a nested signature in mode m_nested_procvars.
  void apply_nested_calling_convention();
  // para_list from the parameter table, sorted by number, and the counts.
  void rebuild_param_list();
  // Whether the hidden result parameter is there exactly when the return
  // type is passed through one, and has that type, and no two parameters
  // share a number (which gives their order).  A signature read from a unit
  // file fails only when the file was damaged.
  bool parameters_fit() const;
  // "(LongInt;var Byte)" and the like; reads pno_showhidden and
  // pno_paranames.  ";VarArgs" is appended with po_varargs.
  std::string param_list_text(const tprocnameoptions& options) const;
  // "$" + each visible parameter's mangled type name, "$$" + the result's;
  // hashed into "$h" + 11 characters when longer than 12 and either longer
  // than 64 or making a name of more than 100 characters with the
  // `prefix_length` characters in front of it.
  std::string mangled_param_suffix(int32_t prefix_length) const;

  // Locations through the target's parameter manager, for the side or
  // both; each side is computed once until cleared.
  void compute_param_locations(tcallercallee side);
  void clear_param_locations(tcallercallee side);
  // Whether every type the computed locations name lives in a table of the
  // module: such locations stay valid as long as the module does.
  // A side found so once is not walked again until its locations are
  // cleared.
  bool param_locations_within_module(int32_t module_id);
  // Whether a used parameter is an open array or array of const passed by
  // value, or lives in memory on that side.
  bool has_memory_params(tcallercallee side);

  bool is_class_level() const;
  // An undefined definition, or an object definition with constraint data,
  // owned by this signature's parameter table.
  bool is_own_generic_param_type(const tdef* def) const;
  // A constructor; or a routine NEWINSTANCE of a class (see the source).
  bool creates_instance(const tnode* target_expression) const;

  uint8_t param_level() const;
  TCGPara& result_location(tcallercallee side) const;

  // --- Fields

  tdef* return_def = nullptr;  // the void type for procedures
  tderef return_def_ref;
  tparasymtable* para_symtable = nullptr;  // owned (one reference)
  tparalist* para_list = nullptr;          // owned list; parameters not owned
  tproctypeoption proc_type = potype_none;
  tproccalloption calling_convention = pocall_none;
  tprocoptions proc_options;
  int32_t caller_arg_area_size = 0;
  int32_t callee_arg_area_size = 0;
  tcallercallee locations_computed = callnoside;
  // The sides whose locations were last found to name only types of the
  // routine's module (kept from one compile to the next, see below).
  tcallercallee locations_within_module = callnoside;
  uint16_t max_param_count = 0;
  uint16_t min_param_count = 0;

protected:
  // Creates para_symtable with the level (the loaders use it).
  void create_para_symtable(uint8_t level);
  // The signature part of the entry after the common part.
  void write_signature(Tcompilerppufile& ppufile);

private:
  // Caller and callee side; on the heap because the location class is
  // declared after this header in the include order, and made on first use
  // (most routines loaded from a unit file never need them).
  mutable std::array<std::unique_ptr<TCGPara>, 2> result_locations_;
};

// ---------------------------------------------------------------------------
// Routine-variable types

class tprocvardef : public tabstractprocdef {
public:
  tprocvardef(ctor_def_create, uint8_t level, bool do_register);
  // Entry 51.  The parameter table is loaded by the entry loader after the
  // target extras (load_param_table).
  tprocvardef(ctor_def_load, Tcompilerppufile& ppufile);
  // A level-2 type that is never registered: for comparison targets that
  // never reach a unit file.
  tprocvardef();

  // One shared type per signature definition and copy mode in the current
  // module; internal error 2011081302 without a current module.
  static tprocvardef* get_shared(tabstractprocdef* signature, tproccopytyp copy_mode);
  // The same; a result without module id is marked
  // df_not_registered_no_free.
  static tprocvardef* get_shared_unowned(tabstractprocdef* signature, tproccopytyp copy_mode);

  std::string display_name() const override;
  std::string param_mangle_text() const override;
  int64_t byte_size() const override;
  TSymtable* own_symtable(tgetsymtable which) const override;
  tpublishproperty can_be_published() const override;
  tstoreddef* duplicate() override;
  void write_to_unit_file(Tcompilerppufile& ppufile) override;
  bool is_method_pointer() const override;
  bool is_address_only() const override;
  tabstractprocdef* copy_as_kind(tdeftyp new_kind, tproccopytyp copy_mode,
                                 const std::string& param_prefix,
                                 bool do_register) const override;

  // Reads the parameter table's entries.
  void load_param_table(Tcompilerppufile& ppufile);

private:
  uint8_t loaded_level_ = 2;
};

// A routine signature whose values are plain code addresses
// (tabstractprocdef.is_address_only); false for other definitions.
bool is_address_only_routine_type(const tdef* def);

// ---------------------------------------------------------------------------
// Class-reference variable

using tprocvardefclass =
    TClassObject<tprocvardef, TClassCtor<ctor_def_create, tprocvardef, uint8_t, bool>,
                 TClassCtor<ctor_def_load, tprocvardef, Tcompilerppufile&>>;

extern const tprocvardefclass* cprocvardef;
extern const TClassOf<tprocvardef, tprocvardefclass> tprocvardef_class;

// Start-up of this unit (runs once; later calls do nothing): fills
// cprocvardef when still empty, installs the loader of entry 51 in
// def_entry_loaders and answers the routine-type questions of the stored
// definitions.
void init_symdef_proc();

// The numbers of this unit's internal errors.
inline constexpr int32_t ie_default_value_kind = 2019050704;
inline constexpr int32_t ie_return_def_ref_missing = 2026121412;
inline constexpr int32_t ie_mangled_param_without_type = 2025122401;
inline constexpr int32_t ie_copy_param_symbol_kind = 201160604;
inline constexpr int32_t ie_shared_procvar_without_module = 2011081302;

#endif
