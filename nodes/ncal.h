#ifndef ZEK_NODES_NCAL_H
#define ZEK_NODES_NCAL_H

// Calls and their arguments.  A call names the routine symbol it calls
// (or the routine-variable expression of an indirect call); its arguments
// form a chain of parameter nodes through right, the last argument first.
// The calls of runtime helpers that lowerings make look the helper up by
// name in the system unit.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/settypes.h"
#include "nodes/node.h"
#include "symbols/symppu.h"

class tnode_walker;
class tsym;
class tprocsym;
class TSymtable;
class tabstractprocdef;
class tdef;
class tparavarsym;
class tcallnode;
class tblocknode;
template <class T>
class TZETypedObjectList;
enum foreachnoderesult : uint8_t;
class tobjectdef;
class tspecializationcontext;

// One class of the chain the abstract-method check walks (the root
// ancestor first).
struct tobjectinfoitem {
  tobjectdef* objinfo = nullptr;
  std::unique_ptr<tobjectinfoitem> next;
};

// The parameter symbols made for the C-style variable arguments of a call.
using tvarargsparalist = std::vector<std::unique_ptr<tparavarsym>>;

// The old name of the constructor check; kept for the tests of lowerings.
inline constexpr int32_t ie_call_node_missing = 2026121256;
// A call parameter made without a value.
inline constexpr int32_t ie_callpara_without_value = 200305091;
// A managed out argument to finalise whose parameter node has no call.
inline constexpr int32_t ie_callpara_out_finalisation_without_call = 2026121520;
// A managed out open-array argument without its hidden high value.
inline constexpr int32_t ie_callpara_out_open_array_without_high = 2026121521;
// Type check or first pass called on one parameter node instead of its chain.
inline constexpr int32_t ie_callpara_check_types = 200709251;
inline constexpr int32_t ie_callpara_first_pass = 200709252;
// A parameter's back link set to a node that is not a call.
inline constexpr int32_t ie_callpara_owner_not_call = 2026033002;
// Loaded argument chain shorter / longer than the routine's parameters.
inline constexpr int32_t ie_call_chain_too_short = 200311077;
inline constexpr int32_t ie_call_chain_too_long = 200311078;
// The cleanup block's last statement cannot be reached from its head.
inline constexpr int32_t ie_call_cleanup_chain_broken = 2026071701;
// "$vmt_afterconstruction_local" missing in a class constructor.
inline constexpr int32_t ie_call_afterconstruction_missing = 2016090801;
// The method named in create_method_call_by_name is missing or not a routine.
inline constexpr int32_t ie_call_method_by_name_missing = 2011062806;
// A forced result type returned otherwise (through a hidden parameter or
// as a value) than the routine's declared result: a runtime helper's call,
// a unit routine's call.
inline constexpr int32_t ie_call_forced_result_passing_helper = 2001082911;
inline constexpr int32_t ie_call_forced_result_passing_unit = 200108291;
// The call's first pass: a hidden result argument without a result node;
// a hidden argument left without a value.
inline constexpr int32_t ie_call_funcret_missing = 200709083;
inline constexpr int32_t ie_call_hidden_without_value = 200709084;
// The self value: of a method pointer that is a call; of a class or
// static method that is not a routine definition.
inline constexpr int32_t ie_call_self_of_call = 200405121;
inline constexpr int32_t ie_call_class_method_not_procdef = 200305062;
// The class-table value: of a routine that is neither constructor nor
// destructor; of a method pointer that is a call; of a class reference to
// something other than a class; of a destructor through a class reference.
inline constexpr int32_t ie_call_vmt_not_constructor = 200305051;
inline constexpr int32_t ie_call_vmt_of_call = 200405122;
inline constexpr int32_t ie_call_vmt_classref_not_class = 200501041;
inline constexpr int32_t ie_call_vmt_classref_destructor = 2014020601;
// An argument whose formal parameter has no caller-side location.
inline constexpr int32_t ie_call_para_without_location = 200412152;
// A hidden system-call library base: no target of this system has one.
inline constexpr int32_t ie_call_syscall_lib_base = 2014040101;
// Val folded at compile time: a result that is not ordinal; a size that
// is not 1, 2, 4 or 8 bytes.
inline constexpr int32_t ie_call_val_result_not_ordinal = 2024011401;
inline constexpr int32_t ie_call_val_size = 2024011402;
// Inlining: the routine's result variable met without a result node; a
// load of a local variable of the inlined routine without its replacement.
inline constexpr int32_t ie_inline_funcret_missing = 200709081;
inline constexpr int32_t ie_inline_local_missing = 20040720;

// The call's type check.
inline constexpr int32_t ie_call_invokable_methodpointer_set = 2021041004;
inline constexpr int32_t ie_call_procvar_defaults_missing = 200402265;
inline constexpr int32_t ie_call_default_position_missing = 200306181;
inline constexpr int32_t ie_call_default_value_missing = 200212142;
inline constexpr int32_t ie_call_method_not_class_level = 200305061;
inline constexpr int32_t ie_call_high_without_argument = 200304081;
inline constexpr int32_t ie_call_typinfo_without_argument = 200304082;
inline constexpr int32_t ie_call_parentfp_not_nested = 200309287;
inline constexpr int32_t ie_call_chain_ends_before_params = 200310052;
inline constexpr int32_t ie_call_high_not_array = 200405241;
inline constexpr int32_t ie_call_high_value_missing = 200304071;

enum tcallparaflag : uint8_t {
  cpf_is_colon_para,  // a width or precision written after a colon
  cpf_varargs_para,   // an argument of a C-style variable argument list
};
using tcallparaflags = tenumset<tcallparaflag, 8>;

// One argument: left is the value, right the next node of the chain (the
// argument written before this one), third the hidden high value of an
// out open-array argument whose elements are finalised.
class tcallparanode : public ttertiarynode {
public:
  // Internal error 200305091 for a nil value.
  tcallparanode(ctor_node_create, tnode* value, tnode* next);
  tcallparanode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tcallparanode(ctor_node_blank);
  ~tcallparanode() override;

  void write_to_unit_file(Tcompilerppufile& file) override;
  void build_deref_info() override;
  void resolve_deref_info() override;
  // Internal errors: a chain is checked and lowered only as a whole.
  tnode* first_pass() override;
  tnode* check_types() override;
  bool fields_equal(const tnode* other) const override;
  tnode* clone() const override;
  void dump_tree(std::ostream& out) const override;
  tnode* create_blank() const override;

  // The finalisation before the call of a managed value passed to an out
  // parameter (value_type: the value's type).
  virtual void finalize_managed_out_argument(tdef* value_type);

  // Type check of the chain from this node, the end of the chain first.
  void check_list_types();
  // First pass of the chain from this node, the end of the chain first.
  void first_pass_of_list();
  // Makes every argument of the chain from this node (the last argument
  // first) fit its formal parameter, which the call has set; stops at the
  // first argument whose conversion reports an error.  Internal errors
  // 2026121740 for an argument without formal parameter and 2026121741
  // for one whose call has no routine.
  void check_arguments();
  // Whether the call whose argument this is may be inlined.
  bool is_safe_for_inlining() const;
  // Whether the value contains a call of a routine with parameters in memory.
  bool contains_memory_parameter_call() const;
  void cache_memory_parameter_call();
  // Stores the back link; internal error 2026033002 for a node that is not
  // a call (nil clears it).
  void set_call_node(tcallnode* call);
  tcallnode* call_node() const { return owning_call; }
  tcallparanode* next() const { return static_cast<tcallparanode*>(right); }

  bool contains_memory_parameter_call_cached = false;
  bool followed_by_memory_parameter_call = false;
  tcallnode* owning_call = nullptr;
  tnode* parainit = nullptr;       // owned; run before the value is passed
  tnode* fparacopyback = nullptr;  // owned; run after the call returns
  tcallparaflags callparaflags;
  tparavarsym* parasym = nullptr;
  int32_t order_number = -1;
};

using tcallparanodeclass = tnodeclass_of<
    tcallparanode, tnodeclass, TClassCtor<ctor_node_create, tcallparanode, tnode*, tnode*>>;
extern const tcallparanodeclass* tcallparanode_impl;

enum tcallnodeflag : uint8_t {
  cnf_typedefset,
  cnf_return_value_used,
  cnf_do_inline,
  cnf_inherited,
  cnf_anon_inherited,
  cnf_new_call,
  cnf_dispose_call,
  cnf_member_call,
  cnf_uses_varargs,
  cnf_create_failed,
  cnf_objc_processed,
  cnf_objc_id_call,
  cnf_unit_specified,
  cnf_call_never_returns,
  cnf_call_self_node_done,
  cnf_ignore_visibility,
  cnf_check_fpu_exceptions,
  cnf_ignore_devirt_wpo,
  cnf_no_convert_procvar,
};
// Stored as a 3-byte set.
using tcallnodeflags = tenumset<tcallnodeflag, 24>;
static_assert(cnf_no_convert_procvar == 18);

enum tdispcalltype : uint8_t { dct_method, dct_propget, dct_propput };

// Late-bound calls: a named argument whose name is not a string constant;
// an argument passed by value that is not 1 to 4 or 8 bytes wide.
inline constexpr int32_t ie_dispatch_argument_name = 200611041;
inline constexpr int32_t ie_dispatch_argument_size = 2007042801;
// The descriptor of a late-bound call made without a current module or
// without assembler data to hold it.
inline constexpr int32_t ie_dispatch_without_module = 2026122140;
// Objective-C calls to the superclass: "OBJC_SUPER" is not a record, or
// lacks its field "RECEIVER" or "_CLASS".
inline constexpr int32_t ie_objc_super_not_record = 2009032901;
inline constexpr int32_t ie_objc_super_receiver_missing = 2009032902;
inline constexpr int32_t ie_objc_super_class_missing = 2009032903;
inline constexpr int32_t ie_array_constructor_argument_kind = 200504041;

// A late-bound call of a method or property of a dispatch interface or a
// variant `target`: a block that fills an argument record, passes it with a
// constant call descriptor to the runtime helper and, unless result_type
// is nil or void, yields the result as an OleVariant.  The target and the
// argument chain (last argument first; freed) are taken over.  A variant
// call needs the method name, a dispatch-interface call the dispatch id.
// Error 4078 per argument whose type cannot be passed.
tnode* lower_dispatch_call(tnode* target, tnode* arguments, tdispcalltype call_type,
                           const std::string& method_name, int32_t dispatch_id,
                           tdef* result_type);
// The variant type code that describes a value of the type to the
// dispatch helpers.
uint8_t dispatch_type_code(tdef* def);
// How a type-checked argument travels in the argument record: by
// reference (as its address) or as a value widened to 32 or 64 bits.
struct tdispatchtransport {
  bool by_reference;
  tdef* field_type;
};
tdispatchtransport dispatch_argument_transport(tcallparanode* argument, bool variant_call);

struct ctor_node_create_compiler_routine_call {};
struct ctor_node_create_indirect_call {};
struct ctor_node_create_builtin_helper_call {};
struct ctor_node_create_compiler_routine_call_with_result {};
struct ctor_node_create_compiler_routine_call_typed {};
struct ctor_node_create_unit_routine_call {};
struct ctor_node_create_unit_routine_call_typed {};
struct ctor_node_create_method_call_by_name {};
struct ctor_node_create_method_call_by_name_typed {};

// left is the argument chain (nil: none); right the routine-variable
// expression of an indirect call.
class tcallnode : public tbinarynode {
public:
  // The general form: the routine symbol found in `table`, the expression
  // the method is called on (taken over) and the flags; without explicit
  // generic parameters.
  tcallnode(ctor_node_create, tnode* parameters, tprocsym* sym, TSymtable* table,
            tnode* method_pointer, const tcallnodeflags& call_flags);
  // The same with the explicit generic parameters written at the call
  // (taken over; may be nil), with which overload resolution specialises
  // the routine's generic overloads.
  tcallnode(ctor_node_create, tnode* parameters, tprocsym* sym, TSymtable* table,
            tnode* method_pointer, const tcallnodeflags& call_flags,
            tspecializationcontext* spec_context);
  // A call through the routine-variable expression (taken over).
  tcallnode(ctor_node_create_indirect_call, tnode* parameters, tnode* procvar);
  // A runtime helper of the system unit by name; fatal 6046 when missing.
  // The parameters are taken over also then: a caller detaches them from
  // its own fields before the call.
  tcallnode(ctor_node_create_compiler_routine_call, const std::string& name, tnode* parameters);
  tcallnode(ctor_node_create_builtin_helper_call, int32_t builtin, const std::string& name,
            tnode* parameters);
  tcallnode(ctor_node_create_compiler_routine_call_with_result, const std::string& name,
            tnode* parameters, tnode* result);
  // The typed forms force the result type; internal error 2001082911
  // (helper) or 200108291 (unit routine) when it is returned otherwise than
  // the first overload's declared result.
  tcallnode(ctor_node_create_compiler_routine_call_typed, const std::string& name,
            tnode* parameters, tdef* result_type);
  // A routine of a named unit; fatal 6046 "unit.routine" when missing.
  tcallnode(ctor_node_create_unit_routine_call, const std::string& unit_name,
            const std::string& name, tnode* parameters);
  tcallnode(ctor_node_create_unit_routine_call_typed, const std::string& unit_name,
            const std::string& name, tnode* parameters, tdef* result_type);
  // A method of the instance's type (taken over, type-checked here; for a
  // class reference, of the class it refers to) found by name without a
  // visibility check; internal error 2011062806 when missing.
  tcallnode(ctor_node_create_method_call_by_name, tnode* instance, const std::string& name,
            tnode* parameters);
  tcallnode(ctor_node_create_method_call_by_name_typed, tnode* instance,
            const std::string& name, tnode* parameters, tdef* result_type);
  tcallnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tcallnode(ctor_node_blank);
  ~tcallnode() override;

  void write_to_unit_file(Tcompilerppufile& file) override;
  void build_deref_info() override;
  void resolve_deref_info() override;
  // The arguments; the forced result type, the routine variable's result
  // type for an indirect call, else void.
  tnode* check_types() override;
  // Prepares the call for the code generator: empty calls go, hidden
  // arguments get their values, the result its temp or the assignment's
  // destination, the arguments their locations and evaluation order.
  tnode* first_pass() override;
  // Str and Val of constants at -O3 (only calls with intrinsiccode).
  tnode* try_simplify(bool for_inline) override;
  bool fields_equal(const tnode* other) const override;
  tnode* clone() const override;
  void dump_data(std::ostream& out) const override;
  tnode* create_blank() const override;

  // --- The first pass's steps
  void fill_hidden_parameters();
  tnode* build_self_value();
  tnode* build_vmt_value();
  void create_funcret_temp_if_needed();
  bool can_use_assignment_destination_as_result();
  // A load, address, type, array-constructor, temp-reference or class-table
  // node after tc_equal conversions; without register candidates, not one
  // that may live in a register.
  static bool is_simple_para_load(tnode* node, bool allow_register_candidates);
  void mark_by_reference_arguments();
  void mark_stack_parameter_use();
  void register_class_instantiation();
  TCGLoc result_location_kind() const;
  // Memory arguments by offset, then register ones by falling complexity,
  // then the rest; also called after inlined calls are expanded.
  void sort_parameters_by_location();
  virtual void build_vmt_entry_load();
  // Internal error 2014040101: no target has a system-call library base.
  virtual tnode* load_syscall_lib_base();
  // call_self_node, or error 3203 and an error node stored there.
  tnode* self_node_for_inherited();
  // Steps of the type check, the inliner and the Objective-C lowering
  // that the first pass calls.
  void maybe_load_in_temp(tnode*& expression);
  tnode* self_value_of_procvar();
  tnode* parentfp_value_of_procvar();
  // --- The type check's steps
  void insert_hidden_parameters();
  void convert_array_of_const_to_varargs();
  // The value of a hidden high argument for the argument (which may be
  // replaced: a slice by its array, a range by its start element).
  tnode* build_high_value(tnode*& argument, tdef* param_type);
  void check_abstract_methods_on_create();
  void set_up_call_self_node();
  bool needs_call_self_node() const;
  static bool is_generic_placeholder_type(const tdef* def);
  // A call of an Objective-C method becomes, in place, a call of the
  // message-send routine of the unit "OBJC" that fits it (the receiver, for
  // a call to super an OBJC_SUPER record, in the self parameter); answers
  // nil.  Fatal 3292 without the objectivec1 mode switch, fatal 6046 when
  // the routine is missing.
  virtual tnode* lower_objc_message_send();

  // --- Inlining: what the inliner asks of the call before, while and after
  // it expands a copy of the routine's stored body.
  // Sets cnf_do_inline for a small enough inline body, or clears it,
  // writing why when an argument or a private symbol stands in the way.
  void decide_inlining();
  // The stored body has fewer nodes than the limit of inline_depth.
  bool inline_body_small_enough() const;
  // False only for a call of an inline routine that will not be expanded.
  bool is_inlinable_or_plain() const;
  // Binds every argument to its parameter and makes the local temps.
  void prepare_inline_arguments();
  // True when a temp was made; `complex` tells whether the value is too
  // costly to be substituted more than once.
  bool bind_inline_argument(tcallparanode* argument, bool& complex);
  virtual bool inline_arg_needs_temp(tcallparanode* argument, bool const_by_reference,
                                     bool complex);
  // Binds the argument through a temp holding its address.
  virtual void inline_arg_to_temp(tcallparanode* argument);
  void create_inline_local_temp(tsym* local);
  // The walk callback for the copied body: loads of the routine's locals
  // and parameters become copies of their replacements.
  foreachnoderesult replace_inline_symbol_load(tnode*& slot, void* arg);
  // The result expression of an expanded function body that only assigns
  // its result; nil otherwise.
  tnode* find_inlined_result_statement(tnode* body);

  // The back link of every argument (nil clears them).
  void set_para_back_links(tcallnode* call);
  // Arguments whose formal parameter is unknown, or neither hidden nor
  // with a default value.
  int32_t para_count_without_defaults() const;
  // The argument of that evaluation-order number; unnumbered ones count
  // from the head of the chain.
  tcallparanode* para_by_order(int32_t n) const;
  // Appends a statement (nil: nothing) to the init or cleanup block.
  void add_init_statement(tnode* statement);
  void add_cleanup_statement(tnode* statement);

  // The value of argument `index` in source order (0 = first).
  tnode* parameter_value(int32_t index) const;
  int32_t parameter_count() const;
  // The called routine's name, or "" for an indirect call.
  std::string routine_name() const;

  int16_t para_count = -1;
  uint64_t inline_depth = 0;
  // While an inlined call is expanded: the replacement of each local symbol
  // by its index, and the statements before and after the body (blocks).
  TZETypedObjectList<tnode>* inline_locals = nullptr;  // owned
  tnode* inline_init_statements = nullptr;             // owned
  tnode* inline_cleanup_statements = nullptr;          // owned
  uint32_t pushed_para_size = 0;
  tabstractprocdef* forced_procdef = nullptr;
  tprocsym* called_procsym = nullptr;
  tderef called_procsym_ref;
  TSymtable* procsym_table = nullptr;
  tabstractprocdef* called_procdef = nullptr;
  tderef called_procdef_ref;
  tnode* methodpointer = nullptr;     // owned
  tnode* vmt_entry = nullptr;         // owned
  tnode* call_self_node = nullptr;    // owned
  tnode* call_vmt_node = nullptr;     // owned
  tnode* callinitblock = nullptr;     // owned block
  tnode* callcleanupblock = nullptr;  // owned block
  tnode* funcretnode = nullptr;       // owned
  int32_t intrinsiccode = 0;
  tdef* result_typedef = nullptr;
  tcallnodeflags callflags;
  std::unique_ptr<tvarargsparalist> varargs_paras;
  // The explicit generic parameters of the call; overload resolution
  // specialises with a copy of it.
  tspecializationcontext* spec_context = nullptr;  // owned

private:
  // Error 3026 naming `shown_name` when the arguments do not fit the
  // parameters of called_procdef (no overload resolution).
  bool check_procvar_argument_count(const char* shown_name = "<Procedure Variable>");
  bool resolve_overload(tnode*& replacement);
  void add_default_arguments();
  bool check_result_and_method(tnode*& replacement);
  tnode* build_parentfp_argument(tparavarsym* parameter);
  tnode* replace_dispatch_call();
  void add_statement_to(tnode*& block, tnode* statement, bool cleanup);
};

using tcallnodeclass = tnodeclass_of<
    tcallnode, tnodeclass,
    TClassCtor<ctor_node_create, tcallnode, tnode*, tprocsym*, TSymtable*, tnode*,
               const tcallnodeflags&>,
    TClassCtor<ctor_node_create, tcallnode, tnode*, tprocsym*, TSymtable*, tnode*,
               const tcallnodeflags&, tspecializationcontext*>,
    TClassCtor<ctor_node_create_compiler_routine_call, tcallnode, const std::string&, tnode*>,
    TClassCtor<ctor_node_create_indirect_call, tcallnode, tnode*, tnode*>,
    TClassCtor<ctor_node_create_builtin_helper_call, tcallnode, int32_t, const std::string&,
               tnode*>,
    TClassCtor<ctor_node_create_compiler_routine_call_with_result, tcallnode,
               const std::string&, tnode*, tnode*>,
    TClassCtor<ctor_node_create_compiler_routine_call_typed, tcallnode, const std::string&,
               tnode*, tdef*>,
    TClassCtor<ctor_node_create_unit_routine_call, tcallnode, const std::string&,
               const std::string&, tnode*>,
    TClassCtor<ctor_node_create_unit_routine_call_typed, tcallnode, const std::string&,
               const std::string&, tnode*, tdef*>,
    TClassCtor<ctor_node_create_method_call_by_name, tcallnode, tnode*, const std::string&,
               tnode*>,
    TClassCtor<ctor_node_create_method_call_by_name_typed, tcallnode, tnode*,
               const std::string&, tnode*, tdef*>>;
extern const tcallnodeclass* tcallnode_impl;

// Reverses an argument chain in place; answers its length.
int32_t invert_parameter_order(tnode*& chain);
// "[]" is read as the empty set; an argument of an open array or an array
// of const parameter becomes the empty array constructor instead.
void empty_set_to_array_constructor(tnode*& value, tdef* parameter_type);
void register_ncal_node_classes();

// A managed value passed to an out parameter.
bool is_managed_out_parameter(const tnode* parameter);
// The walker's visit of a call's further slots (callinitblock,
// methodpointer, funcretnode, vmt_entry, callcleanupblock) and of a
// parameter's (parainit, fparacopyback, third); true: go on with left and right.
bool walk_call_node_slots(tnode* call, tnode_walker& walker);
bool walk_callpara_node_slots(tnode* parameter, tnode_walker& walker);

// Takes the value out of the parameter node, leaving it empty.
inline tnode* take_value(tcallparanode* item) {
  tnode* value = item->left;
  item->left = nullptr;
  return value;
}

// The number of parameter nodes in the chain.
inline int32_t chain_length(const tnode* chain) {
  int32_t count = 0;
  for (const tnode* item = chain; item != nullptr && item->nodetype == callparan;
       item = static_cast<const tcallparanode*>(item)->right)
    ++count;
  return count;
}

// A parameter node of the value in front of the chain.
inline tnode* parameter(tnode* value, tnode* next) {
  return tcallparanode_impl->create(ctor_node_create{}, value, next);
}

// A call of the compiler's runtime routine of the name with the parameters.
inline tnode* helper_call(const std::string& name, tnode* chain) {
  return tcallnode_impl->create(ctor_node_create_compiler_routine_call{}, name, chain);
}

#endif
