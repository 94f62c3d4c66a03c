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

#include <string>

#include "codegen/procinfo.h"

class TAsmList;
class tnode;
class tprocdef;

class tcgprocinfo : public tprocinfo {
public:
  explicit tcgprocinfo(tprocinfo* parent_info = nullptr);
  // Frees the tree, then the record.
  ~tcgprocinfo() override;

  // Parses the body of the routine (declarations and statements) into
  // `code`, type-checks it and writes it to the tree log "after parsing".
  void read_body_tree();
  // Compiles the body in `code`: nothing when it is nil or errors were
  // counted.
  void compile_routine_body();
  // compile_routine_body, then the same for every nested routine that is
  // not generic, then free_code.
  void compile_routine_tree();
  // Frees `code`.
  void free_code();
  // Pushes the routine's parameter and local tables (and the scopes of its
  // structure) on symtable_stack; pop undoes it in reverse order.
  void push_routine_scopes();
  void pop_routine_scopes();
  // Appends the routine's tree to "tree.log" under the title.
  void append_tree_log(const std::string& title);

  tnode* code = nullptr;  // owned; nil when there is no body to compile
};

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
