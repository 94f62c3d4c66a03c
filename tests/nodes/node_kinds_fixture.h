#ifndef ZEK_TESTS_NODES_NODE_KINDS_FIXTURE_H
#define ZEK_TESTS_NODES_NODE_KINDS_FIXTURE_H

// The fixture of the node-kind tests: the predefined types the node classes
// use, the node classes themselves in the class table, a routine being
// compiled, builders for constants and typed values, and a round trip
// through a unit file's node-tree entry.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/globals.h"
#include "codegen/procinfo.h"
#include "modules/fmodule.h"
#include "nodes/nbas.h"
#include "nodes/ncal.h"
#include "nodes/ncon.h"
#include "nodes/nld.h"
#include "nodes/npass.h"
#include "parser/psystem.h"
#include "scanner/scanner.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symconstsym.h"
#include "symbols/symglobals.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "system_unit_fixture.h"
#include "test_node_classes.h"

namespace {

// A value of a given type that the passes keep; as a call it stands for an
// expression with side effects.
class tvar : public ttestleaf {
public:
  tvar(int32_t v, tdef* def, tnodetype kind = loadn)
      : ttestleaf(ctor_node_create{}, kind, v), type(def) {}
  explicit tvar(ctor_node_blank) : ttestleaf(ctor_node_blank{}) {}
  tnode* check_types() override {
    resultdef = type;
    return nullptr;
  }
  tnode* first_pass() override {
    expectloc = LOC_REFERENCE;
    return nullptr;
  }
  void mark_written() override { flags.include(nf_write); }
  tnode* clone() const override {
    auto* copy = static_cast<tvar*>(ttestleaf::clone());
    copy->type = type;
    return copy;
  }
  tnode* create_blank() const override { return new tvar(ctor_node_blank{}); }
  tdef* type = nullptr;
};

// A call that yields a value of a given type: a call node without a
// routine, told apart from others by its number.
class tcallvalue : public tcallnode {
public:
  tcallvalue(int32_t v, tdef* def)
      : tcallnode(ctor_node_create_indirect_call{}, nullptr, nullptr), id(v), type(def) {}
  explicit tcallvalue(ctor_node_blank) : tcallnode(ctor_node_blank{}) {}
  tnode* check_types() override {
    resultdef = type;
    return nullptr;
  }
  tnode* first_pass() override {
    expectloc = LOC_REFERENCE;
    return nullptr;
  }
  bool fields_equal(const tnode* other) const override {
    return tcallnode::fields_equal(other) && id == static_cast<const tcallvalue*>(other)->id;
  }
  tnode* clone() const override {
    auto* copy = static_cast<tcallvalue*>(tcallnode::clone());
    copy->id = id;
    copy->type = type;
    return copy;
  }
  tnode* create_blank() const override { return new tcallvalue(ctor_node_blank{}); }
  int32_t id = 0;
  tdef* type = nullptr;
};

class NodeKindsTest : public NodeTestBase {
protected:
  void SetUp() override {
    NodeTestBase::SetUp();
    init_symdef();
    init_symdef_ord();
    init_symdef_ptr();
    init_symdef_array();
    init_symdef_record();
    init_symdef_object();
    init_symdef_proc();
    init_symdef_procdef();
    init_symsym();
    init_symvar();
    init_symconstsym();
    // The definitions the node classes make belong to the current scope,
    // the interface table of the current module, which frees them at the
    // end; stored references can name them.
    symtable_stack = new TSymtablestack;
    scope = module->global_symtable;
    symtable_stack->push(scope);
    auto ord = [&](tordtype kind, Tconstexprint low, Tconstexprint high) {
      return keep(corddef->create(ctor_def_create{}, kind, low, high, false));
    };
    auto s = [](int64_t v) { return constexpr_from_int64(v); };
    byte_def = ord(u8bit, s(0), s(255));
    shortint_def = ord(s8bit, s(-128), s(127));
    word_def = ord(u16bit, s(0), s(65535));
    smallint_def = ord(s16bit, s(-32768), s(32767));
    ulong_def = ord(u32bit, s(0), s(4294967295LL));
    longint_def = ord(s32bit, s(-2147483648LL), s(2147483647LL));
    qword_def = ord(u64bit, s(0), constexpr_from_qword(~uint64_t{0}));
    int64_def = ord(s64bit, s(INT64_MIN), s(INT64_MAX));
    void_def = ord(uvoid, s(0), s(0));
    boolean_def = ord(pasbool1, s(0), s(1));
    ansichar_def = ord(uchar, s(0), s(255));
    s64currency_def = ord(scurrency, s(INT64_MIN), s(INT64_MAX));
    // The native integers of the 32-bit targets.
    native_sint_def = longint_def;
    native_uint_def = ulong_def;
    size_sint_def = longint_def;
    ptr_sint_def = longint_def;
    ptr_uint_def = ulong_def;
    widechar_def = ord(uwidechar, s(0), s(65535));
    shortstring_def = keep(cstringdef->create(ctor_def_create_short_string_type{}, 255, false));
    openshortstring_def = keep(cstringdef->create(ctor_def_create_short_string_type{}, 0, true));
    s64real_def = keep(cfloatdef->create(ctor_def_create{}, s64real, false));
    s32real_def = keep(cfloatdef->create(ctor_def_create{}, s32real, false));
    void_pointer = keep(cpointerdef->create(ctor_def_create{}, void_def));
    code_pointer = void_pointer;
    parentfp_void_pointer = void_pointer;
    undefined_def = keep(cundefineddef->create(ctor_def_create{}, false));
    fill_node_class_table();
    // The runtime helpers, in the current module's table standing in for
    // the system unit.
    system_unit = std::make_unique<tsystemunitfixture>(scope);
    // Shared types (pointers to a type, ...) go to the module's table.
    module->local_symtable = scope->share();
    // Every message, hints included, with its number.
    compile_status.verbosity_mask = vl_all;
    compile_status.show_message_numbers = true;
    current_procinfo = &routine;
    // Symbol uses are recorded while a source is read, as when compiling.
    install_active_scanner(&scanner);
    std::string pattern = (std::filesystem::temp_directory_path() / "zek-nodes-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    install_active_scanner(nullptr);
    system_unit.reset();
    symtable_stack->pop(scope);
    delete symtable_stack;
    symtable_stack = nullptr;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    NodeTestBase::TearDown();
  }

  // A definition of the test: one that the scope did not take (made
  // unregistered) is entered in it, which frees it with the module.
  template <typename T>
  T* keep(T* def) {
    if (def->owner == nullptr) scope->add_def(def);
    return def;
  }

  tnode* constant(int64_t value, tdef* def) {
    return tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(value), def, false);
  }
  // A load of a new local variable of the type (named by its number).
  tnode* var(tdef* def, int32_t id = 1) {
    auto* sym = new tlocalvarsym(ctor_sym_create{}, "v" + std::to_string(id), vs_value, def,
                                 tvaroptions{});
    scope->add_symbol(sym, false);
    return tloadnode_impl->create(ctor_node_create{}, sym, nullptr);
  }
  // A call that yields a value: it has side effects.
  static tnode* call_of(tdef* def, int32_t id = 9) { return new tcallvalue(id, def); }

  // Type-checks the tree in the slot and answers it.
  static tnode* checked(tnode*& slot) {
    run_type_check(slot);
    return slot;
  }

  // Forgets the messages shown, and that an error was, so that guarded
  // messages show again.
  void clear_messages() {
    shown_messages.clear();
    error_already_shown = false;
  }

  tarraydef* dynamic_array(tdef* element) {
    tarraydef* def = keep(carraydef->create(ctor_def_create{}, 0, -1, longint_def));
    def->array_options.include(ado_IsDynamicArray);
    def->assign_element_type(element);
    return def;
  }
  tarraydef* static_array(int32_t low, int32_t high, tdef* element) {
    tarraydef* def = keep(carraydef->create(ctor_def_create{}, low, high, longint_def));
    def->assign_element_type(element);
    return def;
  }
  tdef* pointer_to(tdef* def) { return keep(cpointerdef->create(ctor_def_create{}, def)); }
  static tnode* string_constant(const std::string& text) {
    return tstringconstnode_impl->create(ctor_node_create{}, text);
  }

  // The statements of a block, empty statements left out.
  static std::vector<tnode*> statements(const tnode* block) {
    std::vector<tnode*> found;
    EXPECT_EQ(block->nodetype, blockn);
    if (block->nodetype != blockn) return found;
    for (tnode* s = static_cast<const tunarynode*>(block)->left; s != nullptr;
         s = static_cast<tbinarynode*>(s)->right) {
      tnode* statement = static_cast<tunarynode*>(s)->left;
      if (statement != nullptr && statement->nodetype != nothingn) found.push_back(statement);
    }
    return found;
  }
  // The kinds of the nodes, each followed by a space.
  static std::string kinds(const std::vector<tnode*>& nodes) {
    std::string names;
    for (const tnode* n : nodes) names += std::string(node_type_names[n->nodetype]) + " ";
    return names;
  }
  static const tcallnode* as_call(const tnode* node) {
    EXPECT_EQ(node->nodetype, calln);
    return static_cast<const tcallnode*>(node);
  }
  // The value of an ordinal constant; a node of another kind fails the test.
  static int64_t constant_value(const tnode* node) {
    EXPECT_EQ(node->nodetype, ordconstn);
    return node->nodetype == ordconstn ? static_cast<const tordconstnode*>(node)->value.svalue()
                                       : -999999;
  }
  static tnode* left_of(const tnode* node) { return static_cast<const tunarynode*>(node)->left; }
  static tnode* right_of(const tnode* node) { return static_cast<const tbinarynode*>(node)->right; }

  std::vector<int32_t> message_numbers() const {
    std::vector<int32_t> numbers;
    for (const trecordedmessage& m : shown_messages) numbers.push_back(m.number);
    return numbers;
  }

  // The tree written to and read back from a unit file's node-tree entry.
  std::unique_ptr<tnode> round_trip(tnode* tree) {
    const std::string name = (folder / "tree.zaz").string();
    {
      Tcompilerppufile file(name);
      EXPECT_TRUE(file.create_for_writing());
      tree->build_deref_info();
      write_node_tree(file, tree);
      file.finish_and_close();
    }
    Tcompilerppufile file(name);
    EXPECT_TRUE(file.open_for_reading());
    std::unique_ptr<tnode> back(load_node_tree(file));
    back->resolve_deref_info();
    return back;
  }

  static std::string dump(const tnode* tree) {
    std::ostringstream out;
    dump_node(out, tree);
    return out.str();
  }

  tprocinfo routine;
  tscannerfile scanner;
  TSymtable* scope = nullptr;
  std::unique_ptr<tsystemunitfixture> system_unit;
  std::filesystem::path folder;

private:
  tsavedglobal<tdef* [global_def_slot_count]> saved_slots{global_def_slots};
  tsavedglobal<tdef*> saved_error_type{error_type};
  tsavedglobal<tprocinfo*> saved_procinfo{current_procinfo};
  tsavedglobal<TSymtablestack*> saved_stack{symtable_stack};
  tsavedglobal<tsettings> saved_settings{active_settings};
};

}  // namespace

#endif
