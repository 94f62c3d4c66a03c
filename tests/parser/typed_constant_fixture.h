#ifndef ZEK_TESTS_PARSER_TYPED_CONSTANT_FIXTURE_H
#define ZEK_TESTS_PARSER_TYPED_CONSTANT_FIXTURE_H

// A program with the System table in which variables are declared from a
// real VAR section and a value is read by the typed-constant builder; the
// tests read the items of the data builder's list and of the separate
// blocks.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "asmlists/aasmcnst.h"
#include "asmlists/aasmdata.h"
#include "base/verbose.h"
#include "parser/pbase.h"
#include "parser/ptconst.h"
#include "parser/pvar.h"
#include "symbols/symglobals.h"
#include "symbols/symvar.h"
#include "tests/parser/routine_fixture.h"
#include "tests/scanner/scanner_fixture.h"
#include "tests/support/list_data.h"
#include "tests/support/saved_global.h"

namespace parser_test {

class TypedConstantTest : public ProgramTest {
protected:
  void SetUp() override {
    ProgramTest::SetUp();
    open_parser_program();
    current_asm_data = &asm_data;
  }

  void TearDown() override {
    builder.reset();
    close_program_with_system();
    free_symtable_globals();
    compile_status.error_total = 0;
    ProgramTest::TearDown();
  }

  // Declares the variables of the VAR section text (without "var") and
  // answers the one named.
  tstaticvarsym* declare(const std::string& declarations, const std::string& name) {
    start(declarations + " begin");
    bool generic_seen = false;
    parse_variable_declarations(tvar_dec_options{vd_check_generic}, generic_seen);
    tsym* sym = find(program->local_symtable, name);
    EXPECT_NE(sym, nullptr) << name;
    return static_cast<tstaticvarsym*>(sym);
  }

  // Reads the value text as a value of the variable's type.
  void read_value(tstaticvarsym* sym, const std::string& value,
                  const tmodeswitches& mode = scanner_test::default_mode) {
    builder = std::make_unique<tasmlisttypedconstbuilder>(sym);
    start(value + ";", mode);
    builder->dispatch_typed_const(sym->var_type);
  }

  // The bytes of the value's data.
  std::vector<uint8_t> data_bytes() const {
    return test_support::bytes_of(builder->data_builder->list);
  }
  // The value's data items.
  std::vector<tai*> data_items() const {
    return test_support::all_items_of(builder->data_builder->list);
  }

  std::unique_ptr<tasmlisttypedconstbuilder> builder;
  std::string asm_data_name = "P";
  TAsmData asm_data{ctor_asmdata_create{}, asm_data_name};
  tsavedglobal<TAsmData*> saved_asm_data{current_asm_data};
  tsavedglobal<tblock_type> saved_block{current_block_type};
  tsavedglobal<tfileposinfo> saved_position{current_source_position};
};

}  // namespace parser_test

#endif
