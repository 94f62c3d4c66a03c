#ifndef ZEK_SYMBOLS_SYMCONST_H
#define ZEK_SYMBOLS_SYMCONST_H

// Enumerations shared by the symbol table, the definitions and the symbols.
// Where a value is stored in a compiled-unit file its ordinal is the stored
// byte (or, for sets, the bit number), so the order of every list below is
// part of the file format: never reorder, only append where a list says so.

#include <cstdint>

#include "base/settypes.h"

// Kinds of type definitions (TDefEntry.kind).
enum tdeftyp : uint8_t {
  abstractdef,
  arraydef,
  recorddef,
  pointerdef,
  orddef,
  stringdef,
  enumdef,
  procdef,
  objectdef,
  errordef,
  filedef,
  formaldef,
  setdef,
  procvardef,
  floatdef,
  classrefdef,
  forwarddef,
  variantdef,
  undefineddef,
};
inline constexpr int tdeftyp_count = 19;

// Kinds of symbols (TSymEntry.kind).
enum tsymtyp : uint8_t {
  abstractsym,
  staticvarsym,
  localvarsym,
  paravarsym,
  fieldvarsym,
  typesym,
  procsym,
  unitsym,
  constsym,
  enumsym,
  errorsym,
  syssym,
  labelsym,
  absolutevarsym,
  propertysym,
  macrosym,
  namespacesym,
  undefinedsym,
  programparasym,
};
inline constexpr int tsymtyp_count = 19;

// Symbol options; stored as a 16-bit set.
enum tsymoption : uint8_t {
  sp_none,
  sp_static,
  sp_hint_deprecated,
  sp_hint_platform,
  sp_hint_library,
  sp_hint_unimplemented,
  sp_has_overloaded,
  sp_internal,
  sp_implicitrename,
  sp_hint_experimental,
  sp_generic_para,
  sp_has_deprecated_msg,
  sp_generic_dummy,
  sp_explicitrename,
  sp_generic_const,
  sp_generic_unnamed_type,
};
using tsymoptions = tenumset<tsymoption, 16>;

// Definition options; stored as a 16-bit set.
enum tdefoption : uint8_t {
  df_none,
  df_unique,
  df_generic,
  df_specialization,
  df_copied_def,
  df_genconstraint,
  df_not_registered_no_free,
  df_llvm_no_struct_packing,
  df_internal,
  df_has_global_ref,
  df_has_generic_fields,
  df_llvm_no_typename,
};
using tdefoptions = tenumset<tdefoption, 12>;

// Definition states; stored as an 8-bit set.
enum tdefstate : uint8_t {
  ds_none,
  ds_vmt_written,
  ds_rtti_table_used,
  ds_init_table_used,
  ds_rtti_table_written,
  ds_init_table_written,
  ds_dwarf_dbg_info_used,
  ds_dwarf_dbg_info_written,
};
using tdefstates = tenumset<tdefstate, 8>;

// Progress of a definition through the debug-information writer.
enum tdefdbgstatus : uint8_t {
  dbg_state_unused,
  dbg_state_used,
  dbg_state_writing,
  dbg_state_written,
  dbg_state_queued,
};

// Visibility of a symbol or of the members declared next; one stored byte.
enum tvisibility : uint8_t {
  vis_hidden,
  vis_strictprivate,
  vis_private,
  vis_strictprotected,
  vis_protected,
  vis_public,
  vis_published,
  vis_none,
};

// Kinds of symbol tables.
enum TSymtabletype : uint8_t {
  abstractsymtable,
  globalsymtable,
  staticsymtable,
  ObjectSymtable,
  recordsymtable,
  localsymtable,
  parasymtable,
  withsymtable,
  exceptsymtable,
  exportedmacrosymtable,
  localmacrosymtable,
  enumsymtable,
  arraysymtable,
};

// Options of a symbol table; stored as one set byte (entry 91).
enum tsymtableoption : uint8_t {
  sto_has_helper,
  sto_has_generic,
  sto_has_operator,
  sto_needs_init_final,
  sto_has_non_trivial_init,
};
using tsymtableoptions = tenumset<tsymtableoption, 5>;

// Which own table of a definition is asked for (tdef.own_symtable).
enum tgetsymtable : uint8_t { gs_none, gs_record, gs_local, gs_para };

// Management operators of records; sets of them are stored in entry 94.
enum tmanagementoperator : uint8_t {
  mop_none,
  mop_initialize,
  mop_finalize,
  mop_addref,
  mop_copy,
};
inline constexpr int tmanagementoperator_count = 5;
using tmanagementoperators = tenumset<tmanagementoperator, 5>;

// Whether a field or property of a type may stand in a published section.
enum tpublishproperty : uint8_t { pp_ignore, pp_error, pp_publish };

// Kinds of type information tables a definition can have a label for.
enum trttitype : uint8_t {
  fullrtti,
  initrtti,
  objcmetartti,
  objcmetarortti,
  objcclassrtti,
  objcclassrortti,
  objcprotocollist,
  objcprotocolmethodstypelist,
  objcinstancemethods,
  objcclassmethods,
  objcprotinstancemethodsopt,
  objcprotclassmethodsopt,
};

// Options of record and object types; stored as a 4-byte set.
enum tobjectoption : uint8_t {
  oo_none,
  oo_is_forward,
  oo_is_abstract,
  oo_is_sealed,
  oo_has_virtual,
  oo_has_private,
  oo_has_protected,
  oo_has_strictprivate,
  oo_has_strictprotected,
  oo_has_constructor,
  oo_has_destructor,
  oo_has_vmt,
  oo_has_msgstr,
  oo_has_msgint,
  oo_can_have_published,
  oo_has_default_property,
  oo_has_valid_guid,
  oo_has_enumerator_movenext,
  oo_has_enumerator_current,
  oo_is_external,
  oo_is_formal,
  oo_is_classhelper,
  oo_has_class_constructor,
  oo_has_class_destructor,
  oo_is_enum_class,
  oo_has_new_destructor,
  oo_is_funcref,
  oo_is_invokable,
  oo_is_capturer,
  oo_inherits_not_specialized,
};
using tobjectoptions = tenumset<tobjectoption, 30>;

// Kinds of variable symbols; one stored byte.
enum tvarspez : uint8_t { vs_value, vs_const, vs_var, vs_out, vs_constref, vs_final };

// Register class a variable may live in; one stored byte.
enum tvarregable : uint8_t { vr_none, vr_intreg, vr_fpureg, vr_mmreg, vr_addr };

// Initialisation state of a variable tracked by the type checker.
enum tvarstate : uint8_t {
  vs_none,
  vs_declared,
  vs_initialised,
  vs_read,
  vs_read_not_warned,
  vs_referred_not_inited,
  vs_written,
  vs_readwritten,
};

// Unit-file entry numbers of the symbol tables and of the definitions and
// symbols inside them.
inline constexpr uint8_t ibsymtableoptions = 91;
inline constexpr uint8_t ibrecsymtableoptions = 94;
inline constexpr uint8_t ibstartdefs = 248;
inline constexpr uint8_t ibenddefs = 249;
inline constexpr uint8_t ibstartsyms = 250;
inline constexpr uint8_t ibendsyms = 251;

inline constexpr uint8_t ibtypesym = 20;
inline constexpr uint8_t ibprocsym = 21;
inline constexpr uint8_t ibstaticvarsym = 22;
inline constexpr uint8_t ibconstsym = 23;
inline constexpr uint8_t ibenumsym = 24;
inline constexpr uint8_t ibabsolutevarsym = 26;
inline constexpr uint8_t ibpropertysym = 27;
inline constexpr uint8_t ibfieldvarsym = 28;
inline constexpr uint8_t ibunitsym = 29;
inline constexpr uint8_t iblabelsym = 30;
inline constexpr uint8_t ibsyssym = 31;
inline constexpr uint8_t ibnamespacesym = 32;
inline constexpr uint8_t iblocalvarsym = 33;
inline constexpr uint8_t ibparavarsym = 34;
inline constexpr uint8_t ibmacrosym = 35;

inline constexpr uint8_t iborddef = 40;
inline constexpr uint8_t ibpointerdef = 41;
inline constexpr uint8_t ibarraydef = 42;
inline constexpr uint8_t ibprocdef = 43;
inline constexpr uint8_t ibshortstringdef = 44;
inline constexpr uint8_t ibrecorddef = 45;
inline constexpr uint8_t ibfiledef = 46;
inline constexpr uint8_t ibformaldef = 47;
inline constexpr uint8_t ibobjectdef = 48;
inline constexpr uint8_t ibenumdef = 49;
inline constexpr uint8_t ibsetdef = 50;
inline constexpr uint8_t ibprocvardef = 51;
inline constexpr uint8_t ibfloatdef = 52;
inline constexpr uint8_t ibclassrefdef = 53;
inline constexpr uint8_t iblongstringdef = 54;
inline constexpr uint8_t ibansistringdef = 55;
inline constexpr uint8_t ibwidestringdef = 56;
inline constexpr uint8_t ibvariantdef = 57;
inline constexpr uint8_t ibundefineddef = 58;
inline constexpr uint8_t ibunicodestringdef = 59;

inline constexpr uint8_t ibfirstsym = 20;
inline constexpr uint8_t iblastsym = 35;
inline constexpr uint8_t ibfirstdef = 40;
inline constexpr uint8_t iblastdef = 59;

#endif
