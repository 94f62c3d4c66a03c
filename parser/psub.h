#ifndef ZEK_PARSER_PSUB_H
#define ZEK_PARSER_PSUB_H

// Routine bodies: the record that carries one body through its compile
// sequence (tcgprocinfo), the reading of a body into a node tree, and the
// declaration loops of bodies, main blocks and unit interfaces.
//
// A body is compiled as soon as it is parsed when its routine is not
// nested; nested routines are compiled with their outermost routine:
//
//   info->read_body_tree();          // parse, type check, "after parsing"
//   info->compile_routine_tree();    // first pass, optimisations, code

#include <cstdint>
#include <string>
#include <vector>

#include "base/classref.h"
#include "codegen/procinfo.h"

class TAsmList;
class TDFABuilder;
class tasmnode;
class tlabelsym;
class tnode;
class tprocdef;
class tstatementnode;
class tsym;

// The named constructor of routine informations.
struct ctor_procinfo_create {};

class tcgprocinfo : public tprocinfo {
public:
  explicit tcgprocinfo(tprocinfo* parent_info = nullptr);
  tcgprocinfo(ctor_procinfo_create, tprocinfo* parent_info) : tcgprocinfo(parent_info) {}
  // Frees the tree, then the record.
  ~tcgprocinfo() override;

  // Parses the body of the routine (declarations and statements) into
  // `code`, type-checks it and writes it to the tree log "after parsing".
  void read_body_tree();
  // Compiles the body in `code`: nothing when it is nil or errors were
  // counted.
  void compile_routine_body();
  // The code-generating steps of compile_routine_body, which run only when
  // the target installed its code generators (code_generation_installed).
  // Before the tree log "right before code generation": generators, temps,
  // register allocators, variable locations and parameter loading (the
  // node weights follow).
  void prepare_code_generation(TAsmList* temp_list);
  // After it: the body's code, entry, exit and finalisation code, register
  // allocation, prologue and epilogue, and the hand-over of the code to
  // the module; generators and temps are freed.
  void generate_routine_code(TAsmList* temp_list);
  // After an abort between prepare_code_generation and the end of
  // generate_routine_code: the generators and the routine's temp generator
  // go, so that the next compile starts without them.
  void abandon_code_generation();
  // Whether a target's code generators are installed.
  static bool code_generation_installed();
  // Whether a temp generator exists (only an exception filter, compiled
  // in its parent's code, finds one).
  static bool temp_generator_exists();
  // A new temp generator becomes the current one; temps start where the
  // routine places them.
  void create_temp_generator();
  // The temp area's end raised to the local alignment.
  int32_t frame_size() override;
  // The personality routine of routines with exception tables.
  void record_exception_handling_info() override;
  // Places exit_label at the end of the list.
  virtual void place_exit_label(TAsmList* list);
  // Compiles the exception-filter routine `filter` in line with this one,
  // with code generators of its own.
  void compile_exception_filter(tcgprocinfo* filter);
  // compile_exception_filter for every nested exception filter that still
  // has its tree.
  void compile_exception_filters();

  // compile_routine_body, then the same for every nested routine that is
  // not generic, then free_code.
  void compile_routine_tree();
  // Frees `code`.
  void free_code();
  // When no error was counted: the captured variables of the nested
  // routines, then of this one, are reached through their capturers.
  void redirect_captured_variables_recursively();
  // Pushes the routine's parameter and local tables (and the scopes of its
  // structure) on symtable_stack; pop undoes it in reverse order.
  void push_routine_scopes();
  void pop_routine_scopes();
  // How many structure tables push_routine_scopes put on the stack.
  int32_t pushed_struct_scopes = 0;
  // Appends the routine's tree to "tree.log" under the title.
  void append_tree_log(const std::string& title);

  // The node-level optimisations of the body, by the optimisation switches.
  void optimise_node_tree();
  // A unit finalisation routine notes whether thread variables of the
  // module need finalising (pi_uses_threadvar).
  void check_threadvar_finalisation();
  // The first node of `code` in tree order marked as the start of user
  // code; internal error 2013111004 when there is none.
  tnode* find_user_code_entry() const;

  // Inline eligibility and the inline copy of the body.
  // Whether `code` is small enough to be inlined without being asked to.
  bool small_enough_for_auto_inlining() const;
  // Whether the routine may be inlined; a refusal is reported (note 3123,
  // hint 3124) and marks the routine pio_inline_not_possible.
  bool check_inlining_possible();
  // Keeps a copy of `code` and of the flags with the definition.
  void store_inline_body();
  // Wraps the body with the routine's entry and exit code and its position
  // markers, and runs the first pass over the result.
  void add_entry_and_exit_code();
  // The statements at the start and at the end of the body: instance
  // creation and release of constructors and destructors, the jump-buffer
  // tests of labels reached from other routines, the capturer's creation.
  tnode* build_body_entry_block();
  tnode* build_body_exit_block();
  // Wraps a constructor's body (in place) with the completion of the
  // instance and, with `with_exception_block`, its release when the body
  // raises an exception.
  void wrap_constructor_body(tnode*& body, bool with_exception_block);

  // The position markers of the body, made by add_entry_and_exit_code in
  // this order: entry, parameter load, stack check, initialisation, exit
  // label.  The tree owns them.
  tasmnode* entry_marker = nullptr;
  tasmnode* parameter_load_marker = nullptr;
  tasmnode* stack_check_marker = nullptr;
  tasmnode* initialisation_marker = nullptr;
  tasmnode* exit_label_marker = nullptr;

  tnode* code = nullptr;  // owned; nil when there is no body to compile
  TDFABuilder* dfa_builder = nullptr;  // owned while the tree is optimised
  bool temps_finalised = false;  // the finalisation of temps and locals is in the tree
};

// The routine-information class: every routine information is created
// through it, so that a target can put its own subclass there.
//
//   tcgprocinfo* info = cprocinfo->create(ctor_procinfo_create{}, parent);
using tcgprocinfoclass =
    TClassObject<tcgprocinfo, TClassCtor<ctor_procinfo_create, tcgprocinfo, tprocinfo*>>;
extern const tcgprocinfoclass* cprocinfo;
extern const TClassOf<tcgprocinfo, tcgprocinfoclass> tcgprocinfo_class;

// Appends to the statement list the start of the frame of a label that a
// goto from another routine reaches: "zek_goto_enter" on its jump buffer.
void add_label_setjmp(tsym* label, tstatementnode*& last_statement);
// The labels of the routine's own table that gotos from other routines
// reach and that have jump buffers (with the label of a Mac Pascal
// Exit(Name) out of a nested routine), in declaration order; none in the
// exception mode that never catches.
std::vector<tlabelsym*> labels_reached_from_other_routines(tcgprocinfo* info);
// A call of the runtime helper with the jump buffer as its argument.
tnode* goto_frame_call(const char* helper, tsym* buffer);
// The routine's statements inside the loop and handler that land the gotos
// from other routines at the labels.
tnode* wrap_statements_for_gotos(tcgprocinfo* info, tnode* statements,
                                 const std::vector<tlabelsym*>& labels);
// Appends the code of the files of the routine's own frame: with
// `closing` false, setting them closed at the start; with `closing` true,
// closing those still open.  A unit's finalisation closes the files of
// the module's variables; the other module routines have no frame files.
void append_local_file_code(tprocdef* routine, tstatementnode*& last, bool closing);
// Refuses inlining of the routine for the reason: pio_inline_not_possible,
// note 3123 with the reason and hint 3124.
void refuse_inlining(tprocdef* def, const std::string& reason);

// Flags of parse_routine_declaration.
inline constexpr uint8_t prd_class_method = 1;  // CLASS preceded the heading
inline constexpr uint8_t prd_generic = 2;       // GENERIC preceded it
inline constexpr uint8_t prd_anonymous = 4;     // an anonymous routine

// Reads one routine declaration (heading, directives and body or import)
// and answers its definition; with `def` the heading is already made.
tprocdef* parse_routine_declaration(uint8_t flags, tprocdef* def = nullptr);

// Reads and compiles the body of the routine (a routine information is
// made for it, nested in `parent`); nested routines are compiled with
// their outermost routine.
void read_routine_body(tprocinfo* parent, tprocdef* def);
// The body of a routine of a specialisation, read outside any routine.
void parse_routine_for_specialization(tprocdef* def);
// Records the import of an external routine with the module: an external
// library import, or an assembler symbol the module refers to.
void record_external_routine_import(tprocdef* def);

// Creates the parse-tree log "tree.log" (empty) in the current directory;
// called at start-up when tree logging is on.
void open_tree_log();

// The declaration part and the statement part of a body; answers the
// statement tree (nil or a nothing node where the Part of the module says
// so).
tnode* parse_routine_block(bool is_library);
// The declaration loop of a body, a main block or an implementation part.
void parse_declaration_part(bool is_library);
// The declaration loop of a unit interface.
void parse_interface_declaration_part();

#endif
