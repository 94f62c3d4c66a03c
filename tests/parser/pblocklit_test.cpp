// Block literals: the literal of a plain routine is a static variable, the
// literal of a method is built in a temp; both name an invoke routine and a
// descriptor made once per routine, with the flags of the block layout.
// The records and isa variables come from a table of the unit BLOCKRTL
// declared here from source text, as a program would declare them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "asmlists/aasmdata.h"
#include "base/comphook.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/paramgr.h"
#include "modules/fmodule.h"
#include "nodes/nbas.h"
#include "nodes/ncon.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/nobjc.h"
#include "nodes/npass.h"
#include "parser/pblocks.h"
#include "parser/pbase.h"
#include "parser/pdecsub.h"
#include "parser/psub.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tests/parser/routine_fixture.h"
#include "tests/support/internal_errors.h"
#include "tests/support/saved_global.h"
#include "wasm/cpupara.h"

namespace {

using parser_test::ProgramTest;

// These declarations give the parser the records and variables it looks up by name, so names and
// field order must agree with what the generated constants use. The record for methods has one
// field more than the static one, pv, which holds the routine value with its instance. The closing
// word begin is what ends the declaration part.
constexpr const char* blockrtl_text =
    "type\n"
    "  PtrUInt = LongWord;\n"
    "  PAnsiChar = ^AnsiChar;\n"
    "  ZEK_BLOCK_DESCRIPTOR_SIMPLE = record\n"
    "    reserved: PtrUInt; Block_size: PtrUInt; signature: PAnsiChar;\n"
    "  end;\n"
    "  PZEK_BLOCK_DESCRIPTOR_SIMPLE = ^ZEK_BLOCK_DESCRIPTOR_SIMPLE;\n"
    "  ZEK_BLOCK_LITERAL_BASE_FIELDS = record\n"
    "    isa: Pointer; flags: LongInt; reserved: LongInt; invoke: Pointer;\n"
    "    descriptor: PZEK_BLOCK_DESCRIPTOR_SIMPLE;\n"
    "  end;\n"
    "  ZEK_BLOCK_LITERAL_BASE = record base: ZEK_BLOCK_LITERAL_BASE_FIELDS; end;\n"
    "  ZEK_BLOCK_LITERAL_STATIC = record base: ZEK_BLOCK_LITERAL_BASE_FIELDS; end;\n"
    "  ZEK_BLOCK_LITERAL_COMPLEX_PROCVAR = record\n"
    "    base: ZEK_BLOCK_LITERAL_BASE_FIELDS; pv: procedure of object;\n"
    "  end;\n"
    "var\n"
    "  _NSConcreteGlobalBlock: Pointer;\n"
    "  _NSConcreteStackBlock: Pointer;\n"
    "begin";

// Each test declares routines in program P, turns one into a type-checked load node and passes it
// to build_block_literal(). The result is checked three ways: by the node tree, by the symbols
// added to P's table, and by the source text generated for the typed constants.
class BlockLiteralTest : public ProgramTest {
protected:
  void SetUp() override {
    ProgramTest::SetUp();
    open_parser_program();
    current_asm_data = &asm_data;
    // The program's main routine is being compiled.
    main_routine = new tprocdef(1, false);
    main_routine->proc_type = potype_proginit;
    info.reset(cprocinfo->create(ctor_procinfo_create{}, nullptr));
    info->procdef = main_routine;
    current_procinfo = info.get();
    // The module shares this pointer with info and does not own it here. TearDown clears it before
    // info is freed.
    program->procinfo = info.get();
    // BLOCKRTL lies between the System table and the program's.
    symtable_stack->pop(program->local_symtable);
    // The table gets P's own unit index, so its symbols belong to the same module as the program.
    // It is on top of the stack while the text is parsed, which is what makes the declarations
    // land in it. P's table then goes back on top and is searched first.
    blockrtl = new tglobalsymtable("BLOCKRTL", program->unit_index);
    symtable_stack->push(blockrtl);
    start(blockrtl_text);
    parse_declaration_part(false);
    symtable_stack->push(program->local_symtable);
  }

  // The procedure info is freed before the routine it refers to. BLOCKRTL lies below P's table, so
  // P's table is popped first, BLOCKRTL is taken out and released, and P's table is pushed again
  // before the program is closed. The error count is reset so that errors counted here do not
  // carry over into later tests.
  void TearDown() override {
    if (program->procinfo == info.get()) program->procinfo = nullptr;
    info.reset();
    delete main_routine;
    symtable_stack->pop(program->local_symtable);
    symtable_stack->pop(blockrtl);
    symtable_stack->push(program->local_symtable);
    blockrtl->release();
    close_program_with_system();
    free_symtable_globals();
    compile_status.error_total = 0;
    ProgramTest::TearDown();
  }

  // Reads the program's declarations up to its statement part.
  void declare(const std::string& source) {
    start(source);
    parse_declaration_part(false);
    // A failed assertion leaves only this helper and not the test that called it, which is why the
    // tests check their looked-up symbols for null again.
    ASSERT_EQ(messages.numbers_at_levels(vl_error), std::vector<int32_t>{});
  }

  // Answers the first overload, or null when the name is missing, is not a routine or has no
  // overload. The tests declare each routine once, so the first is the only one.
  tprocdef* routine_in(TSymtable* table, const std::string& name) {
    auto* sym = dynamic_cast<tprocsym*>(find(table, name));
    if (sym == nullptr || sym->overloads.count() == 0) return nullptr;
    return sym->overloads.item_at(0);
  }

  // The type-checked load of the routine, on the instance when one is
  // given.
  tnode* routine_value(tprocdef* routine, tnode* instance = nullptr) {
    tnode* load = tloadnode_impl->create(ctor_node_create_procedure_load{}, routine->proc_sym,
                                         routine, routine->owner);
    // For a method the instance hangs on the left of the load; for a plain routine it stays null.
    // This has to be in place before the type check, which works on the finished node.
    static_cast<tloadnode*>(load)->left = instance;
    run_type_check(load);
    return load;
  }

  // The texts of the typed constants made from generated source.
  std::vector<std::string> generated_texts() const {
    // The constants are made by parsing generated source, and each such text is announced in a
    // message with this prefix. The number of texts therefore tells how many constants were built,
    // and their order tells which came first. The fixture adds vl_debug to the verbosity mask for
    // this.
    std::vector<std::string> texts;
    const std::string prefix = "Parsing internally generated code: ";
    for (const trecordedmessage& m : messages.messages)
      if (m.text.compare(0, prefix.size(), prefix) == 0) texts.push_back(m.text.substr(prefix.size()));
    return texts;
  }

  static std::string hex_id(tprocdef* def) { return def->id_as_hex_text(); }

  tglobalsymtable* blockrtl = nullptr;
  tprocdef* main_routine = nullptr;
  std::unique_ptr<tcgprocinfo> info;
  tcpuparamanager wasm_parameters;
  // The name is declared before asm_data because members are initialised in the order of
  // declaration and the constructor of asm_data uses it.
  std::string asm_data_name = "P";
  TAsmData asm_data{ctor_asmdata_create{}, asm_data_name};
  tsavedglobal<TAsmData*> saved_asm_data{current_asm_data};
  // Members are destroyed in reverse order, so the former parameter manager is back in place
  // before wasm_parameters goes away. The same holds for saved_asm_data and asm_data above.
  tsavedglobal<tparamanager*> saved_manager{parameter_manager, &wasm_parameters};
  tsavedglobal<tprocinfo*> saved_procinfo{current_procinfo};
  tsavedglobal<tblock_type> saved_block{current_block_type};
  tsavedglobal<tfileposinfo> saved_position{current_source_position};
  tsavedglobal<int32_t> saved_verbosity{compile_status.verbosity_mask,
                                        compile_status.verbosity_mask | vl_debug};
};

TEST_F(BlockLiteralTest, PlainRoutineGetsAStaticLiteralMadeOnce) {
  declare(
      "procedure Plain(a: LongInt); cdecl; begin end;\n"
      "begin end.");
  tprocdef* plain = routine_in(program->local_symtable, "Plain");
  ASSERT_NE(plain, nullptr);
  std::unique_ptr<tnode> value(routine_value(plain));
  // The routine value stays the property of the caller: it is converted a second time further down
  // and is freed by its own pointer.
  std::unique_ptr<tnode> literal(build_block_literal(value.get()));
  EXPECT_EQ(messages.numbers_at_levels(vl_error), std::vector<int32_t>{});

  // The address of the static literal.
  ASSERT_EQ(literal->nodetype, addrn);
  const tnode* load = static_cast<tunarynode*>(literal.get())->left;
  ASSERT_EQ(load->nodetype, loadn);
  const tsym* literal_sym = loaded_symbol(load);
  EXPECT_EQ(literal_sym->real_name, "$block_literal_for_Plain");
  EXPECT_EQ(literal_sym->owner, program->local_symtable);
  EXPECT_TRUE(literal_sym->sym_options.contains(sp_internal));

  // The invoke routine calls the routine through; it takes the literal as
  // its hidden first parameter and its body reaches it as ZEK_BLOCK_SELF.
  const std::string invoke_name = "__ZEK_BLOCK_INVOKE_PLAIN_" +
                                  std::to_string(plain->owner->module_id) + "_" + hex_id(plain);
  tprocdef* invoke = routine_in(program->local_symtable, invoke_name);
  ASSERT_NE(invoke, nullptr) << invoke_name;
  EXPECT_EQ(invoke->synthetic_kind, tsk_callthrough);
  EXPECT_EQ(invoke->synthetic_data(), plain);
  EXPECT_EQ(invoke->calling_convention, pocall_cdecl);
  EXPECT_TRUE(invoke->proc_options.contains(po_is_block));
  const tsym* hidden = invoke->para_symtable->find_symbol("_block_literal");
  ASSERT_NE(hidden, nullptr);
  const auto* self_alias =
      dynamic_cast<const tabstractvarsym*>(find(invoke->local_symtable, "ZEK_BLOCK_SELF"));
  ASSERT_NE(self_alias, nullptr);
  EXPECT_EQ(self_alias->var_type, static_cast<const tabstractvarsym*>(hidden)->var_type);

  // Descriptor, then literal: a global block with a signature.
  const std::string descriptor = "__ZEK_BLOCK_DESCRIPTOR_SIMPLE_" + hex_id(invoke);
  // The value is 0x40000000 for the signature plus 0x10000000 for a global block. The generated
  // literal below shows the same number in decimal, 1342177280.
  EXPECT_EQ(block_flags(plain, invoke), 0x50000000);
  const tdef* literal_type = block_literal_record_type(plain);
  ASSERT_NE(literal_type, nullptr);
  const std::vector<std::string> texts = generated_texts();
  // The descriptor comes first because the literal takes its address by name, so it must already
  // be declared when the literal's text is parsed.
  ASSERT_EQ(texts.size(), 2u);
  // The text is compared in two halves, cut at the word signature. Block_size is the size of the
  // literal record and not of the descriptor that contains the field.
  EXPECT_EQ(texts[0].substr(0, texts[0].find("signature")),
            "(reserved: 0; Block_size: " + std::to_string(literal_type->byte_size()) + "; ");
  EXPECT_EQ(texts[0].substr(texts[0].find("signature")),
            "signature: '" + objc_method_type_encoding(invoke) + "');");
  EXPECT_EQ(texts[1], "(base: (isa        : @_NSConcreteGlobalBlock; flags     : 1342177280"
                      "; reserved  : 0; invoke    : @" +
                          invoke_name + "; descriptor: @" + descriptor + "));");

  // A second conversion finds every piece by name.
  std::unique_ptr<tnode> again(build_block_literal(value.get()));
  // Still two texts: nothing was generated again. The same literal symbol and the same invoke
  // routine are reused, so converting a routine twice does not declare a name twice.
  EXPECT_EQ(generated_texts().size(), 2u);
  EXPECT_EQ(loaded_symbol(static_cast<tunarynode*>(again.get())->left), literal_sym);
  EXPECT_EQ(routine_in(program->local_symtable, invoke_name), invoke);
}

TEST_F(BlockLiteralTest, MethodGetsALiteralInATemp) {
  declare(
      "type TObj = object procedure M(a: LongInt); end;\n"
      "procedure TObj.M(a: LongInt); begin end;\n"
      "var o: TObj;\n"
      "begin end.");
  auto* object = dynamic_cast<ttypesym*>(find(program->local_symtable, "TObj"));
  ASSERT_NE(object, nullptr);
  tprocdef* method =
      routine_in(static_cast<tabstractrecorddef*>(object->type_def)->member_table, "M");
  ASSERT_NE(method, nullptr);
  tsym* instance = find(program->local_symtable, "o");
  std::unique_ptr<tnode> value(routine_value(
      method, tloadnode_impl->create(ctor_node_create{}, instance, instance->owner)));
  std::unique_ptr<tnode> literal(build_block_literal(value.get()));
  EXPECT_EQ(messages.numbers_at_levels(vl_error), std::vector<int32_t>{});

  // A block of statements that fills a persistent temp and yields its
  // address: isa, flags, reserved, invoke, descriptor, the routine value.
  ASSERT_EQ(literal->nodetype, blockn);
  std::vector<tnode*> parts;
  // The statements form a chain: left holds the statement itself and right the next link. Empty
  // links and nothing nodes are passed over, so the indexes below count real statements only.
  for (tnode* s = static_cast<tunarynode*>(literal.get())->left; s != nullptr;
       s = static_cast<tbinarynode*>(s)->right)
    if (tnode* statement = static_cast<tunarynode*>(s)->left; statement != nullptr &&
                                                                statement->nodetype != nothingn)
      parts.push_back(statement);
  // Eight is the least possible: one to create the temp, six assignments and the address at the
  // end. The assignments must follow the creation directly, and flags is the second of them, so it
  // is parts[2].
  ASSERT_GE(parts.size(), 8u);
  EXPECT_EQ(parts.front()->nodetype, tempcreaten);
  for (size_t i = 1; i <= 6; ++i) EXPECT_EQ(parts[i]->nodetype, assignn) << i;
  EXPECT_EQ(parts.back()->nodetype, addrn);
  const tnode* flags = static_cast<tbinarynode*>(parts[2])->right;
  while (flags->nodetype == typeconvn) flags = static_cast<const tunarynode*>(flags)->left;
  ASSERT_EQ(flags->nodetype, ordconstn);
  // The bit 0x10000000 of a global block is missing, because this literal lives in a temp and not
  // in a static variable.
  EXPECT_EQ(static_cast<const tordconstnode*>(flags)->value.svalue(), 0x40000000);

  // The invoke routine calls the routine value kept in the literal; only
  // the descriptor is made from text, no static literal.
  const std::string invoke_name = "__ZEK_BLOCK_INVOKE_M_" +
                                  std::to_string(method->owner->module_id) + "_" + hex_id(method);
  tprocdef* invoke = routine_in(program->local_symtable, invoke_name);
  ASSERT_NE(invoke, nullptr) << invoke_name;
  // A method needs its instance, which a direct call to the routine could not supply. The invoke
  // routine therefore has another kind than the callthrough of a plain routine and uses a local
  // type for the routine value stored in the literal.
  EXPECT_EQ(invoke->synthetic_kind, tsk_block_invoke_procvar);
  EXPECT_NE(find(invoke->local_symtable, "__ZEK_BLOCK_INVOKE_PV_TYPE"), nullptr);
  EXPECT_EQ(block_flags(method, invoke), 0x40000000);
  const std::vector<std::string> texts = generated_texts();
  // One text only, the descriptor. The literal's fields are filled by the assignments above, since
  // the instance is known only when the program runs.
  ASSERT_EQ(texts.size(), 1u);
  const tdef* literal_type = block_literal_record_type(method);
  EXPECT_EQ(texts[0], "(reserved: 0; Block_size: " + std::to_string(literal_type->byte_size()) +
                          "; signature: '" + objc_method_type_encoding(invoke) + "');");
  EXPECT_EQ(program->local_symtable->find_symbol("block_literal_for_M"), nullptr);
}

TEST_F(BlockLiteralTest, OnlyRoutineValuesBecomeBlocks) {
  declare(
      "procedure Plain; begin end;\n"
      "var Number: LongInt;\n"
      "begin end.");
  tnode* number = tloadnode_impl->create(ctor_node_create{}, find(program->local_symtable, "Number"),
                                         program->local_symtable);
  run_type_check(number);
  std::unique_ptr<tnode> owned(number);
  // The node is a valid load, but of a variable. Anything that is not a routine value is refused
  // with an internal error and not with a message to the user, so callers have to check the node
  // first.
  expect_internal_error(2014071401, [&] { build_block_literal(number); });

  // The isa variable of a plain routine is the global block's.
  tprocdef* plain = routine_in(program->local_symtable, "Plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(block_isa_symbol(plain), find(blockrtl, "_NSConcreteGlobalBlock"));
}

}  // namespace
