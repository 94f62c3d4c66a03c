#ifndef ZEK_SYMBOLS_SYMDEF_PROCDEF_H
#define ZEK_SYMBOLS_SYMDEF_PROCDEF_H

// Routine definitions (tprocdef): a procedure, function, method, operator,
// constructor, destructor, property accessor or compiler-made routine.
//
// A routine definition extends its signature (tabstractprocdef) with its
// routine symbol, owning record or object, position, visibility and hints,
// its assembler name and alias names, import and message data, the local
// table, the result symbol, the kept body of inline and generic routines,
// and implementation data that exists only while the routine belongs to
// the module being compiled (a loaded routine has none).
//
//   tprocdef* def = cprocdef->create(ctor_def_create{}, 2, true);
//   def->proc_sym = sym;
//   def->full_name(false);      // "function Foo(LongInt):LongInt;"
//   def->assembler_name();      // "MYUNIT_$$_FOO$LONGINT$$LONGINT"
//
// Entry 43 after the signature part: the assembler name (po_has_mangledname),
// ext_number, the parameter table's level, the owning struct and routine
// symbol references, the position, visibility, hints, import and message
// data, then outside the checksums impl_options, the inline data and the
// alias names; the generic declaration tokens close the record.  The target
// extras close the entry; the parameter table, the local table (for a kept
// body) and the body tree follow.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/classref.h"
#include "base/clinkedlists.h"
#include "base/globals.h"
#include "base/settypes.h"
#include "symbols/symconst.h"
#include "symbols/symdef_proc.h"

class tdynamicarray;
class tlocalsymtable;
class tstoredsymtable;
class tnode;
class tparavarsym;
class tprocdef;
class tsym;
class tai;

// Options of the routine's implementation; one stored byte.
enum timplprocoption : uint8_t {
  pio_empty,
  pio_has_inlininginfo,
  pio_inline_not_possible,
  pio_nested_access,
  pio_thunk,
  pio_fastmath,
  pio_inline_forbidden,
};
using timplprocoptions = tenumset<timplprocoption, 8>;

// What a compiler-made routine is generated for; one stored byte.
enum tsynthetickind : uint8_t {
  tsk_none,
  tsk_anon_inherited,
  tsk_jvm_clone,
  tsk_record_deepcopy,
  tsk_record_initialize,
  tsk_empty,
  tsk_tcinit,
  tsk_callthrough,
  tsk_callthrough_nonabstract,
  tsk_jvm_enum_values,
  tsk_jvm_enum_valueof,
  tsk_jvm_enum_classconstr,
  tsk_jvm_enum_jumps_constr,
  tsk_jvm_enum_zekordinal,
  tsk_jvm_enum_zekvalueof,
  tsk_jvm_enum_long2set,
  tsk_jvm_enum_bitset2set,
  tsk_jvm_enum_set2Set,
  tsk_jvm_procvar_invoke,
  tsk_jvm_procvar_intconstr,
  tsk_jvm_virtual_clmethod,
  tsk_field_getter,
  tsk_field_setter,
  tsk_block_invoke_procvar,
  tsk_interface_wrapper,
  tsk_call_no_parameters,
  tsk_wasm_suspending_first,
  tsk_wasm_suspending_last,
  tsk_wasm_promising,
  tsk_invoke_helper,
};

// Flags of the routine's generated code kept with an inline body; stored
// as a 4-byte set.
using tprocinfoflags = tenumset<uint8_t, 32>;

// A symbol an anonymous routine captures, with its definition and the
// position of the first capture.
struct tcapturedsyminfo {
  tsym* sym = nullptr;
  tdef* def = nullptr;
  tfileposinfo position;
};

// Implementation data: exists only while the routine belongs to the module
// being compiled.
struct timplprocdefinfo {
  std::unique_ptr<std::string> result_name;  // an operator's declared result name
  tsym* frame_struct_var = nullptr;
  tdef* frame_struct_pointer_type = nullptr;
  tnode* frame_struct_init_tree = nullptr;  // not owned here
  tai* code_start = nullptr;
  tai* code_end = nullptr;
  void* synthetic_data = nullptr;  // kind-specific, freed by its maker
  tprocdef* personality = nullptr;
  bool captures_converted = false;
  bool has_capturer = false;
  bool is_forward = false;
  bool may_become_external = false;
  bool has_forward_declaration = false;
  bool parent_frame_use_known = false;
  std::unique_ptr<std::vector<tcapturedsyminfo>> captured_syms;
};

// The kept body of an inline or generic routine.
struct tinlininginfo {
  tnode* code = nullptr;  // owned
  tprocinfoflags flags;
};

// The message number or text of a message method.
struct tmessageinf {
  int32_t number = 0;
  std::unique_ptr<std::string> text;
};

class tprocdef : public tabstractprocdef {
public:
  // Level 2, not registered.
  tprocdef();
  tprocdef(uint8_t level, bool do_register);
  tprocdef(ctor_def_create, uint8_t level, bool do_register) : tprocdef(level, do_register) {}
  // Entry 43 up to the target extras; the loader reads the tables after.
  tprocdef(ctor_def_load, Tcompilerppufile& ppufile);
  ~tprocdef() override;

  tprocdef* as_procdef() const override { return const_cast<tprocdef*>(this); }

  // --- Virtual operations of routine definitions
  virtual void set_may_become_external(bool value);
  virtual tprocdef* create(uint8_t level, bool do_register) const;
  // The cached name, or the default name computed and cached.
  virtual const std::string& assembler_name();
  // For a constructor "self", for safecall "safecallresult", else the
  // result variable; false when no symbol answers.
  virtual bool result_symbol(tsym*& sym, tdef*& type) const;
  virtual bool safecall_result_symbol(tsym*& sym, tdef*& type) const;

  // The mangled name of a method of an external C++ class (Itanium ABI):
  // "_ZN" + the class and method part + "E" when the routine symbol
  // belongs to an object table (otherwise the declared name), then "v"
  // without parameters, else the code of each visible parameter with "R"
  // in front for var and out parameters.
  std::string itanium_cpp_name() const;
  // The selector symbol of a message method (po_msgstr; internal error
  // 2009030901 without one) of an Objective-C class or category; error
  // 3269 at the declaration when it is too long.
  std::string objc_message_symbol() const;

  // --- Overrides
  void encode_references() override;
  void encode_implementation_references() override;
  void resolve_references() override;
  void resolve_implementation_references() override;
  std::string display_name() const override;
  TSymtable* own_symtable(tgetsymtable which) const override;
  tstoreddef* duplicate() override;
  void write_to_unit_file(Tcompilerppufile& ppufile) override;
  bool is_method_pointer() const override;
  bool is_address_only() const override;
  tabstractprocdef* copy_as_kind(tdeftyp new_kind, tproccopytyp copy_mode,
                                 const std::string& param_prefix,
                                 bool do_register) const override;

  // Reads the parameter table, the local table and the body tree that
  // follow entry 43, then finishes loading.
  void load_tables(Tcompilerppufile& ppufile);

  // --- Implementation data (internal errors without it)
  const std::string* result_name() const;
  void set_result_name(std::unique_ptr<std::string> name);
  tnode* frame_struct_init_tree() const;
  void set_frame_struct_init_tree(tnode* tree);
  tsym* frame_struct_var() const;
  void set_frame_struct_var(tsym* sym);
  tdef* frame_struct_pointer_type() const;
  void set_frame_struct_pointer_type(tdef* def);
  tai* code_end() const;
  void set_code_end_item(tai* item);
  tai* code_start() const;
  void set_code_start_item(tai* item);
  void* synthetic_data() const;
  void set_synthetic_data(void* data);
  tprocdef* personality() const;
  void set_personality(tprocdef* routine);
  bool is_forward() const;
  void set_forward(bool value);
  bool has_forward_declaration() const;
  void set_has_forward_declaration(bool value);
  bool may_become_external() const;
  bool parent_frame_use_known() const;
  void set_parent_frame_use_known(bool value);
  bool captures_converted() const;
  void set_captures_converted(bool value);
  bool has_capturer() const;
  void set_has_capturer(bool value);
  const std::vector<tcapturedsyminfo>* captured_syms() const;
  // Nothing when the same symbol with the same definition is listed.
  void add_captured_symbol(tsym* sym, tdef* def, const tfileposinfo& position);

  bool has_empty_body() const { return impl_options.contains(pio_empty); }
  void set_has_empty_body(bool value);
  bool has_inline_tree() const { return impl_options.contains(pio_has_inlininginfo); }
  void set_has_inline_tree(bool value);
  bool has_body_tree() const;

  void make_external();
  // Internal error 2015061901 when a buffer exists.
  void create_generic_decl_token_buffer();
  // The parameter "parentfp"; internal error 200309281 without one.
  tparavarsym* parent_frame_param();
  void forget_parent_frame_param() { parent_frame_param_cache = nullptr; }

  std::string full_name(bool show_hidden) const;
  std::string full_name_with(const tprocnameoptions& options) const;

  // Internal error 200411171 when a name is set, except in mode m_mac for
  // a routine that may become external.
  void set_assembler_name(const std::string& name);
  bool is_known_by_name(const std::string& name);
  bool needs_global_symbol() const;
  void hide_symbol();

  // --- Fields
  std::string assembler_name_cache;
  tparavarsym* parent_frame_param_cache = nullptr;
  std::unique_ptr<timplprocdefinfo> impl_data;
  tmessageinf message_info;
  int32_t dispatch_id = 0;
  tfileposinfo decl_position;
  tsymoptions sym_options;
  std::unique_ptr<std::string> deprecation_message;
  std::unique_ptr<tdynamicarray> generic_decl_tokens;
  // Tests build routines with plain symbols, so this is not narrowed to
  // tprocsym.
  tsym* proc_sym = nullptr;
  tderef proc_sym_ref;
  TCmdStrList alias_names;
  // Owned (one reference).  A routine's own local table; a module-level
  // routine (main block, initialisation, finalisation) uses the module's
  // implementation table instead, which it does not own: releasing the
  // routine detaches it first.
  tstoredsymtable* local_symtable = nullptr;
  tsym* result_sym = nullptr;
  tderef result_sym_ref;
  tabstractrecorddef* owning_struct = nullptr;
  tderef owning_struct_ref;
  timplprocoptions impl_options;
  std::unique_ptr<std::string> import_dll;
  std::unique_ptr<std::string> import_name;
  // The section the SECTION directive names; nil when none.
  std::unique_ptr<std::string> section_name;
  std::unique_ptr<tinlininginfo> inline_info;
  uint16_t import_number = 0;
  uint16_t ext_number = 0xFFFF;
  // The invoke helper generated for a published interface method: a
  // procedure that calls the method with arguments taken from an array of
  // pointers; nil when none.  Not stored in the unit file.
  tprocdef* invoke_helper = nullptr;
  // For the Invoke method a nested routine converted to a function
  // reference became: that routine, which now only forwards its calls to
  // the method; nil otherwise.  Not stored in the unit file.
  tprocdef* wrapped_nested_routine = nullptr;
  tsynthetickind synthetic_kind = tsk_none;
  tvisibility visibility = vis_public;

private:
  timplprocdefinfo& impl_or_error(int32_t code) const;
  uint8_t loaded_level_ = 2;
};


// ---------------------------------------------------------------------------
// Class-reference variable

using tprocdefclass =
    TClassObject<tprocdef, TClassCtor<ctor_def_create, tprocdef, uint8_t, bool>,
                 TClassCtor<ctor_def_load, tprocdef, Tcompilerppufile&>>;

extern const tprocdefclass* cprocdef;
extern const TClassOf<tprocdef, tprocdefclass> tprocdef_class;

// Start-up of this unit (runs once; later calls do nothing): fills cprocdef
// when still empty and installs the loader of entry 43 in def_entry_loaders.
void init_symdef_procdef();

// The numbers of this unit's internal errors.
inline constexpr int32_t ie_captured_symbols_unavailable = 2021052601;
inline constexpr int32_t ie_impl_result_name_get = 2014010301;
inline constexpr int32_t ie_impl_result_name_set = 2014010302;
inline constexpr int32_t ie_impl_frame_init_tree_get = 2014010303;
inline constexpr int32_t ie_impl_frame_init_tree_set = 2014010306;
inline constexpr int32_t ie_impl_frame_var_get = 2014010304;
inline constexpr int32_t ie_impl_frame_var_set = 2014010319;
inline constexpr int32_t ie_impl_frame_pointer_type_get = 2014010305;
inline constexpr int32_t ie_impl_frame_pointer_type_set = 2014010320;
inline constexpr int32_t ie_impl_code_end_get = 2014010307;
inline constexpr int32_t ie_impl_code_end_set = 2014010309;
inline constexpr int32_t ie_impl_code_start_get = 2014010308;
inline constexpr int32_t ie_impl_code_start_set = 2014010318;
inline constexpr int32_t ie_impl_synthetic_data_get = 2014010310;
inline constexpr int32_t ie_impl_synthetic_data_set = 2014010311;
inline constexpr int32_t ie_impl_personality_get = 2016121704;
inline constexpr int32_t ie_impl_personality_set = 2016121705;
inline constexpr int32_t ie_impl_forward_get = 2014010312;
inline constexpr int32_t ie_impl_forward_set = 2014010315;
inline constexpr int32_t ie_impl_forward_declaration_get = 2014010313;
inline constexpr int32_t ie_impl_forward_declaration_set = 2014010316;
inline constexpr int32_t ie_impl_may_become_external_get = 2014010314;
inline constexpr int32_t ie_impl_may_become_external_set = 2014010317;
inline constexpr int32_t ie_impl_parent_frame_use_set = 2020062101;
// The capturer raises the same number on purpose (pcapturer.cpp).
inline constexpr int32_t ie_impl_captures_converted_set = 2022020502;
inline constexpr int32_t ie_impl_has_capturer_set = 2022020503;
inline constexpr int32_t ie_generic_decl_tokens_twice = 2015061901;
inline constexpr int32_t ie_parent_frame_param_missing = 200309281;
inline constexpr int32_t ie_alias_count_stored = 200711021;
inline constexpr int32_t ie_full_name_intrinsic_missing = 2016060305;
inline constexpr int32_t ie_assembler_name_after_use = 200411171;
inline constexpr int32_t ie_copy_result_owner = 2011040605;
inline constexpr int32_t ie_copy_as_kind_target = 2011040606;

#endif
