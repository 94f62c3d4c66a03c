#ifndef ZEK_TESTS_PARSER_ROUTINE_FIXTURE_H
#define ZEK_TESTS_PARSER_ROUTINE_FIXTURE_H

// What the parser tests share.  ProgramTest: a program P being compiled
// (with a System table holding the base types, where a test wants one), a
// scanner over a small source at its first token and the lookups of the
// results.  RoutineBodyTest: P's table holds the type Integer, and a routine
// of P (level 2) or P's main routine (level 1) has its declarations read.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "asmlists/aasmdata.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "nodes/node.h"
#include "parser/pbase.h"
#include "parser/pdecsub.h"
#include "parser/psub.h"
#include "parser/psystem.h"
#include "scanner/scanner.h"
#include "symbols/symconstsym.h"
#include "symbols/symcpu.h"
#include "symbols/symdef.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symglobals.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "tests/scanner/scanner_fixture.h"
#include "tests/support/saved_global.h"

namespace parser_test {

using scanner_test::default_mode;

class ProgramTest : public scanner_test::ScannerTest {
protected:
  // The symbol and node classes registered, messages shown with their
  // numbers and counted from zero, then program P opened with the System
  // table (below).
  void open_parser_program() {
    init_symbol_units();
    init_symcpu();
    init_symconstsym();
    fill_node_class_table();
    compile_status.show_message_numbers = true;
    compile_status.error_total = 0;
    create_symtable_globals();
    open_program_with_system();
  }

  // Makes program P current with the System table (the base types) and
  // P's own table on the symbol table stack.
  void open_program_with_system() {
    current_module = nullptr;
    program = new tmodule(nullptr, "P", "", false);
    current_module = program;
    program->in_interface = false;
    symtable_stack = new TSymtablestack();
    system_table = new tglobalsymtable("System", program->unit_index);
    system_unit_symtable = system_table;
    symtable_stack->push(system_table);
    create_base_types();
    program->local_symtable = new tstaticsymtable("P", static_cast<uint16_t>(program->unit_index));
    symtable_stack->push(program->local_symtable);
  }

  // Frees what open_program_with_system made.
  void close_program_with_system() {
    install_active_scanner(nullptr);
    delete symtable_stack;
    symtable_stack = nullptr;
    system_unit_symtable = nullptr;
    current_module = nullptr;
    delete program;
    program = nullptr;
    system_table->release();
    system_table = nullptr;
    clear_global_def_slots();
  }

  // A scanner over the text at its first token, in the given mode.
  tscannerfile& start(const std::string& source, const tmodeswitches& mode = default_mode) {
    active_settings.mode_switch_set = mode;
    current_module = nullptr;
    tscannerfile& s = open_text(source);
    current_module = program;
    install_active_scanner(&s);
    s.read_next_token(true);
    messages.clear();
    return s;
  }

  // The text of the fatal message that ended the action ("" when none).
  std::string fatal_of(const std::function<void()>& action) {
    EXPECT_TRUE(aborts(action));
    for (const trecordedmessage& m : messages.messages)
      if ((m.level & vl_fatal) != 0) return m.text;
    return std::string();
  }

  tsym* find(TSymtable* table, const std::string& name) {
    return table->find_symbol(TSymtable::make_key(name));
  }

  tmodule* program = nullptr;
  tglobalsymtable* system_table = nullptr;
  // An unsupported calling convention read by a test is turned into the
  // default in the directive table itself, for the rest of the run.
  tsavedglobal<troutinedirective[routine_directive_count]> saved_directives{
      routine_directive_table};
};

class RoutineBodyTest : public ProgramTest {
protected:
  void SetUp() override {
    ProgramTest::SetUp();
    init_symdef();
    init_symdef_ord();
    init_symdef_proc();
    init_symdef_procdef();
    init_symsym();
    init_symconstsym();
    create_symtable_globals();
    fill_node_class_table();
    compile_status.show_message_numbers = true;
    compile_status.error_total = 0;
    tree_log_enabled = false;
    // The assembler data a routine declaration enters its entry symbol in.
    current_asm_data = &asm_data;

    current_module = nullptr;
    program = new tmodule(nullptr, "P", "", false);
    current_module = program;
    program->in_interface = false;
    program->local_symtable = new tstaticsymtable("P", static_cast<uint16_t>(program->unit_index));
    symtable_stack = new TSymtablestack();
    symtable_stack->push(program->local_symtable);
    integer = corddef->create(ctor_def_create{}, s32bit, constexpr_from_int64(-2147483648LL),
                              constexpr_from_int64(2147483647LL), false);
    program->local_symtable->add_def(integer);
    program->local_symtable->add_symbol(ctypesym->create(ctor_sym_create{}, "Integer", integer),
                                        false);
    if (void_def == nullptr) {
      void_def = corddef->create(ctor_def_create{}, uvoid, constexpr_from_int64(0),
                                 constexpr_from_int64(0), false);
      program->local_symtable->add_def(void_def);
      own_void = true;
    }
  }

  void TearDown() override {
    drop_routine_info();
    delete routine;
    if (own_void) void_def = nullptr;
    delete symtable_stack;
    symtable_stack = nullptr;
    current_procinfo = nullptr;
    current_module = nullptr;
    delete program;
    free_symtable_globals();
    compile_status.error_total = 0;
    tree_log_enabled = false;
    ProgramTest::TearDown();
  }

  // A routine of the given lexical level (2: a routine of P; 1: a
  // module-level routine) with its routine information, made current.
  // Frees the fixture's routine information.  A routine read here hands
  // the module's current routine information back to its parent, which is
  // the fixture's own: the module forgets it first.
  void drop_routine_info() {
    if (program->procinfo == info.get()) program->procinfo = nullptr;
    info.reset();
  }
  tcgprocinfo& make_routine(uint8_t level, tproctypeoption kind = potype_procedure) {
    routine = new tprocdef(level, false);
    routine->proc_type = kind;
    routine->proc_sym = nullptr;
    info.reset(cprocinfo->create(ctor_procinfo_create{}, nullptr));
    info->procdef = routine;
    current_procinfo = info.get();
    return *info;
  }

  tdef* integer = nullptr;
  tprocdef* routine = nullptr;
  std::unique_ptr<tcgprocinfo> info;
  bool own_void = false;
  tsavedglobal<tprocinfo*> saved_procinfo{current_procinfo};
  std::string asm_data_name = "P";
  TAsmData asm_data{ctor_asmdata_create{}, asm_data_name};
  tsavedglobal<TAsmData*> saved_asm_data{current_asm_data};
  tsavedglobal<bool> saved_parsing_generic{parsing_generic};
  tsavedglobal<tfileposinfo> saved_position{current_source_position};
};

}  // namespace parser_test

#endif
