// Temporaries: where a temp may live, the locations of its references, the
// routine's implicit finally block, the copy protocol that keeps copied
// references on the copy's record, caching an expression in a temp, the
// stream form with its rebuilt initialisation, the dumps and the internal
// errors.

#include "nodes/nbas_temp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/globals.h"
#include "nodes/nbas.h"
#include "nodes/npass.h"
#include "nodes/nld.h"
#include "nodes/nutils.h"
#include "codegen/procinfo.h"
#include "symbols/symdef.h"
#include "symbols/symdef_ord.h"
#include "symbols/symglobals.h"
#include "test_node_classes.h"

namespace {

// A value leaf that type-checks to a given type.
class tvalue : public ttestleaf {
public:
  tvalue(tnodetype kind, int32_t v, tdef* def) : ttestleaf(ctor_node_create{}, kind, v), type(def) {}
  explicit tvalue(ctor_node_blank) : ttestleaf(ctor_node_blank{}) {}
  tnode* check_types() override {
    resultdef = type;
    return nullptr;
  }
  tnode* first_pass() override {
    expectloc = LOC_CONSTANT;
    return nullptr;
  }
  // The base class knows nothing of type, so it has to be carried over here; without this a copied
  // value would type-check to nullptr. The cast relies on create_blank below making a tvalue.
  tnode* clone() const override {
    auto* copy = static_cast<tvalue*>(ttestleaf::clone());
    copy->type = type;
    return copy;
  }
  tnode* create_blank() const override { return new tvalue(ctor_node_blank{}); }
  tdef* type = nullptr;
};

class NbasTempTest : public NodeTestBase {
protected:
  // Builds the type definitions the tests share, points void_def at the fixture's own void type
  // and registers the node classes that loading a stored tree needs. The base SetUp runs first, so
  // the entries made here are not overwritten by it.
  void SetUp() override {
    NodeTestBase::SetUp();
    init_symdef_ord();
    void_type.reset(corddef->create(ctor_def_create{}, uvoid, constexpr_from_int64(0),
                                    constexpr_from_int64(0), false));
    void_def = void_type.get();
    int_type.reset(corddef->create(ctor_def_create{}, s32bit, constexpr_from_int64(-2147483648LL),
                                   constexpr_from_int64(2147483647LL), false));
    real_type.reset(cfloatdef->create(ctor_def_create{}, s64real, false));
    managed_type.reset(cstringdef->create(ctor_def_create_ansi_string_type{}, uint16_t{0}, false));
    node_class_table[tempcreaten] = ttempcreatenode_impl;
    node_class_table[temprefn] = ttemprefnode_impl;
    node_class_table[tempdeleten] = ttempdeletenode_impl;
    node_class_table[blockn] = tblocknode_impl;
    node_class_table[statementn] = tstatementnode_impl;
    node_class_table[nothingn] = tnothingnode_impl;
    // mkdtemp replaces the X characters in place, so the folder name is taken from pattern after
    // the call. If it fails, the assertion leaves SetUp and folder stays empty.
    std::string pattern = (std::filesystem::temp_directory_path() / "zek-temp-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    // The overload with an error code does not throw for a file system error, so a folder that
    // cannot be removed does not keep the base TearDown from running.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    NodeTestBase::TearDown();
  }

  static ttempcreatenode* create(tdef* def, int32_t size, ttemptype type, bool reg = true) {
    return ttempcreatenode_impl->create(ctor_node_create{}, def, size, type, reg);
  }
  static ttemprefnode* ref(ttempcreatenode* c) {
    return ttemprefnode_impl->create(ctor_node_create{}, c);
  }
  static ttempdeletenode* del(ttempcreatenode* c) {
    return ttempdeletenode_impl->create(ctor_node_create{}, c);
  }
  // Makes the delete node that turns a persistent temp into a normal one. The temp must be
  // persistent: for a normal one the constructor stops with internal error 200204211.
  static ttempdeletenode* release(ttempcreatenode* c) {
    return ttempdeletenode_impl->create(ctor_node_create_release_to_normal{}, c);
  }
  // A block of the statements, in order.
  static tblocknode* block_of(const std::vector<tnode*>& statements) {
    // create_internal_block sets last to the leading empty statement, and append_statement moves
    // it on to the statement just added. The block owns the nodes handed in, so a test that puts
    // them here must not delete them itself.
    tstatementnode* last = nullptr;
    tblocknode* block = create_internal_block(last);
    for (tnode* s : statements) append_statement(last, s);
    return block;
  }
  // The statements of a block, the leading empty statement left out.
  static std::vector<tnode*> contents(tblocknode* block) {
    // The filter drops any empty statement, not just the leading one. The statements must have
    // content, as left is read unchecked, and the returned nodes still belong to the block.
    std::vector<tnode*> result;
    for (tnode* s = block->left; s != nullptr; s = static_cast<tstatementnode*>(s)->right)
      if (static_cast<tstatementnode*>(s)->left->nodetype != nothingn)
        result.push_back(static_cast<tstatementnode*>(s)->left);
    return result;
  }
  // The cast is unchecked, so the node has to be a temp create, reference or delete node.
  static ttempinfo* info(tnode* node) { return static_cast<ttempbasenode*>(node)->tempinfo; }

  tprocinfo routine;  // the routine being compiled
  std::unique_ptr<tdef> void_type, int_type, real_type, managed_type;
  std::filesystem::path folder;

private:
  // The node classes come back with the rest of the table.
  tsavedglobal<tdef*> saved_void{void_def};
  // Both savers are declared after the routine and the type definitions, so they are destroyed
  // before the objects that the globals point to during a test.
  tsavedglobal<tprocinfo*> saved_procinfo{current_procinfo, &routine};
};

// ---------------------------------------------------------------------------
// Registers, locations and the routine

TEST_F(NbasTempTest, ReferencesAreExpectedWhereTheTempMayLive) {
  struct tcase {
    const char* name;
    tdef* def;
    ttemptype type;
    bool may_be_register;
    int32_t size;
    bool in_reg;
    TCGLoc expected;
  };
  // may_be_register is what the caller asks for, in_reg what the create node grants. The 16-byte
  // integer and the managed string ask for a register and are refused, so their references are
  // expected in memory. Where a register is granted, a persistent temp gives the constant-register
  // location (LOC_CREGISTER, LOC_CFPUREGISTER) and a normal one the plain register location.
  const tcase cases[] = {
      {"persistent integer", int_type.get(), tt_persistent, true, 4, true, LOC_CREGISTER},
      {"normal integer", int_type.get(), tt_normal, true, 4, true, LOC_REGISTER},
      {"integer not allowed in a register", int_type.get(), tt_normal, false, 4,
       false, LOC_REFERENCE},
      {"integer larger than 8 bytes", int_type.get(), tt_normal, true, 16, false,
       LOC_REFERENCE},
      {"persistent real", real_type.get(), tt_persistent, true, 8, true, LOC_CFPUREGISTER},
      {"normal real", real_type.get(), tt_normal, true, 8, true, LOC_FPUREGISTER},
      {"managed string", managed_type.get(), tt_persistent, true, 4, false, LOC_REFERENCE},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    ttempcreatenode* c_node = create(c.def, c.size, c.type, c.may_be_register);
    // The delete node is there for the locations checked below and also for ownership: the temp's
    // record is freed with it, not with the create node.
    std::unique_ptr<tnode> block(block_of({c_node, ref(c_node), del(c_node)}));
    EXPECT_EQ(temp_flags_of(*c_node->tempinfo).contains(ti_may_be_in_reg), c.in_reg);
    // The unique_ptr gives up the tree during the pass and takes back whatever slot holds
    // afterwards, so a root exchanged by the pass would not be freed twice.
    tnode* slot = block.release();
    run_first_pass(slot);
    block.reset(slot);
    const std::vector<tnode*> s = contents(static_cast<tblocknode*>(block.get()));
    EXPECT_EQ(s[0]->expectloc, LOC_VOID);
    EXPECT_EQ(s[1]->expectloc, c.expected);
    EXPECT_EQ(s[1]->resultdef, c.def);
    EXPECT_EQ(s[2]->expectloc, LOC_VOID);
  }
}

TEST_F(NbasTempTest, ManagedTempsNeedAnImplicitFinallyUnlessConstant) {
  // Three temps of 4 bytes: a managed one, a managed one marked constant and a plain integer. The
  // first is the one that calls for the finally block.
  ttempcreatenode* managed = create(managed_type.get(), 4, tt_persistent);
  ttempcreatenode* constant = create(managed_type.get(), 4, tt_persistent);
  include_temp_flag(*constant->tempinfo, ti_const);
  ttempcreatenode* plain = create(int_type.get(), 4, tt_persistent);
  tnode* block = block_of({managed, constant, plain, del(managed), del(constant), del(plain)});
  run_first_pass(block);
  EXPECT_TRUE(routine.flags.contains(pi_needs_implicit_finally));
  // The constant temp counts towards the size like the others: 4 + 4 + 4 = 12.
  EXPECT_EQ(routine.estimated_temp_size, 12);
  delete block;

  // Outside a routine body there is no routine to mark.
  ttempcreatenode* second = create(managed_type.get(), 4, tt_persistent);
  tnode* managed_block = block_of({second, del(second)});
  current_procinfo = nullptr;
  run_first_pass(managed_block);
  // The pass must run to its end without a routine, which the done flag on the block shows.
  EXPECT_TRUE(managed_block->transient_flags.contains(tnf_pass1_done));
  delete managed_block;
}

// ---------------------------------------------------------------------------
// Copying

TEST_F(NbasTempTest, CopiedReferencesAndDeleteShareTheCopysRecord) {
  // Copying works through copy_link in the source record: the copied create node sets it to the
  // new record, the copied references follow it, and the copied delete node clears it. The
  // statements must therefore be copied in list order, with the create node first.
  ttempcreatenode* c = create(int_type.get(), 4, tt_persistent);
  include_temp_flag(*c->tempinfo, ti_addr_taken);
  include_temp_flag(*c->tempinfo, ti_valid);  // not one of the temp's own flags
  std::unique_ptr<tblocknode> source(block_of({c, ref(c), ref(c), del(c)}));
  std::unique_ptr<tnode> copy(source->copy_tree());
  const std::vector<tnode*> s = contents(static_cast<tblocknode*>(copy.get()));
  ttempinfo* record = info(s[0]);
  ASSERT_NE(record, c->tempinfo);
  EXPECT_EQ(record->owner, s[0]);
  EXPECT_EQ(record->temptypedef, int_type.get());
  EXPECT_EQ(record->temptype, tt_persistent);
  // ti_may_be_in_reg comes from creating the temp and ti_addr_taken from the line above the block;
  // both move to the copy, while ti_valid is left behind.
  EXPECT_EQ(temp_flags_of(*record), (ttempinfoflags{ti_may_be_in_reg, ti_addr_taken}));
  EXPECT_EQ(info(s[1]), record);
  EXPECT_EQ(info(s[2]), record);
  EXPECT_EQ(info(s[3]), record);
  // A link left behind would make the next copy of the create node fail with an internal error,
  // see MisusesStopWithTheirInternalErrors.
  EXPECT_EQ(c->tempinfo->copy_link, nullptr);
  // The copy is a whole temp of its own: it can be copied again.
  std::unique_ptr<tnode> again(copy->copy_tree());
  // Create nodes compare equal although their records are different objects.
  EXPECT_TRUE(nodes_equal(contents(source.get())[0], s[0]));
}

TEST_F(NbasTempTest, ReleaseToNormalKeepsTheLinkForExactlyOneMoreReference) {
  // The release ends the temp's persistent phase and is its one delete
  // node; the references after it use the temp as a normal one.
  ttempcreatenode* c = create(int_type.get(), 4, tt_persistent);
  // The statement indices used below are 0 create, 1 reference, 2 release, 3 and 4 the references
  // after the release.
  std::unique_ptr<tblocknode> source(block_of({c, ref(c), release(c), ref(c), ref(c)}));
  std::unique_ptr<tnode> copy(source->copy_tree());
  const std::vector<tnode*> s = contents(static_cast<tblocknode*>(copy.get()));
  ASSERT_EQ(s.size(), 5u);
  ttempinfo* record = info(s[0]);
  EXPECT_NE(record, c->tempinfo);
  EXPECT_EQ(info(s[1]), record);
  EXPECT_EQ(info(s[2]), record);
  EXPECT_TRUE(static_cast<ttempdeletenode*>(s[2])->release_to_normal);
  // The release leaves copy_link set, and the next copied reference uses it up. So index 3 still
  // reaches the new record, while index 4 finds no link and stays on the source's record.
  EXPECT_EQ(info(s[3]), record);
  EXPECT_EQ(info(s[4]), c->tempinfo);
  EXPECT_EQ(c->tempinfo->copy_link, nullptr);
}

TEST_F(NbasTempTest, ReferencesToATempOutsideTheCopyKeepTheirRecord) {
  ttempcreatenode* c = create(int_type.get(), 4, tt_normal);
  // The create and delete nodes stay in a tree that is not copied, so no link is set when the
  // reference is copied and it falls back to the record it already has.
  std::unique_ptr<tnode> outer(block_of({c, del(c)}));
  std::unique_ptr<tnode> reference(ref(c));
  std::unique_ptr<tnode> copy(reference->copy_tree());
  EXPECT_EQ(info(copy.get()), c->tempinfo);
  EXPECT_TRUE(nodes_equal(reference.get(), copy.get()));
}

// The initialisation of a temp is an assignment of the value to the temp.
TEST_F(NbasTempTest, InitialisedTempsAssignTheirValue) {
  auto* c = ttempcreatenode_impl->create(ctor_node_create_initialised{}, int_type.get(), 4,
                                         tt_persistent, true,
                                         new tvalue(ordconstn, 7, int_type.get()));
  std::unique_ptr<tnode> block(block_of({c, del(c)}));
  // tempinit is the whole assignment, with a reference to the temp on the left. Its right side is
  // the very node stored as initial_value, not a copy, so the two fields share one value.
  const tnode* init = c->tempinfo->tempinit;
  ASSERT_NE(init, nullptr);
  ASSERT_EQ(init->nodetype, assignn);
  EXPECT_EQ(static_cast<const tbinarynode*>(init)->left->nodetype, temprefn);
  EXPECT_EQ(static_cast<const tbinarynode*>(init)->right, c->initial_value);
}

TEST_F(NbasTempTest, ReferringTempTakesTheValueAsItsInitialisation) {
  tnode* value = new tvalue(loadn, 3, int_type.get());
  // Unlike an initialised temp, a referring one gets no assignment: tempinit is the value node
  // itself. The final true argument asks for a read-only reference, which appears as ti_readonly.
  auto* c = ttempcreatenode_impl->create(ctor_node_create_referring{}, int_type.get(), 4,
                                         tt_persistent, false, value, true);
  std::unique_ptr<tnode> block(block_of({c, del(c)}));
  EXPECT_EQ(c->tempinfo->tempinit, value);
  EXPECT_EQ(c->initial_value, value);
  EXPECT_TRUE(temp_flags_of(*c->tempinfo).contains(ti_reference));
  EXPECT_TRUE(temp_flags_of(*c->tempinfo).contains(ti_readonly));
}

TEST_F(NbasTempTest, KeepingNodeStoresACopy) {
  // The caller keeps ownership of the original here, in contrast to the initialised and referring
  // forms, where the value node itself ends up in the temp.
  std::unique_ptr<tnode> original(new tvalue(loadn, 5, int_type.get()));
  auto* c = ttempcreatenode_impl->create(ctor_node_create_keeping_node{}, int_type.get(), 4,
                                         tt_normal, false, original.get());
  std::unique_ptr<tnode> block(block_of({c, del(c)}));
  ASSERT_NE(c->tempinfo->kept_node, nullptr);
  EXPECT_NE(c->tempinfo->kept_node, original.get());
  EXPECT_TRUE(nodes_equal(c->tempinfo->kept_node, original.get()));
}

TEST_F(NbasTempTest, CreateNodesCompareSizeOwnFlagsTypeAndInitialisation) {
  ttempcreatenode* a = create(int_type.get(), 4, tt_normal);
  ttempcreatenode* b = create(int_type.get(), 4, tt_persistent);  // temp type is not compared
  ttempcreatenode* other_size = create(int_type.get(), 8, tt_normal);
  ttempcreatenode* other_type = create(real_type.get(), 4, tt_normal);
  ttempcreatenode* other_flags = create(int_type.get(), 4, tt_normal);
  include_temp_flag(*other_flags->tempinfo, ti_const);
  ttempcreatenode* only_valid = create(int_type.get(), 4, tt_normal);
  include_temp_flag(*only_valid->tempinfo, ti_valid);
  // The six create nodes are paired with six delete nodes in one block, so that the records are
  // freed with it.
  std::unique_ptr<tnode> block(block_of({a, b, other_size, other_type, other_flags, only_valid,
                                         del(a), del(b), del(other_size), del(other_type),
                                         del(other_flags), del(only_valid)}));
  EXPECT_TRUE(nodes_equal(a, b));
  EXPECT_TRUE(nodes_equal(a, only_valid));
  EXPECT_FALSE(nodes_equal(a, other_size));
  EXPECT_FALSE(nodes_equal(a, other_type));
  EXPECT_FALSE(nodes_equal(a, other_flags));
  // References are compared by record, not by what the record holds: a and b are equal as create
  // nodes, but references to them are not.
  std::unique_ptr<tnode> ra(ref(a)), ra2(ref(a)), rb(ref(b));
  EXPECT_TRUE(nodes_equal(ra.get(), ra2.get()));
  EXPECT_FALSE(nodes_equal(ra.get(), rb.get()));
}

// ---------------------------------------------------------------------------
// Caching an expression

TEST_F(NbasTempTest, CheapExpressionIsNotCached) {
  tnode* load = new tvalue(ordconstn, 1, int_type.get());
  tnode* node = load;
  tblocknode* block = nullptr;
  tstatementnode* last = nullptr;
  // A null result means that nothing was done: the expression stays in place and no block is
  // started, so the caller goes on with node as it was.
  EXPECT_EQ(cache_in_temp_ref_if_complex(node, block, last, 4, true), nullptr);
  EXPECT_EQ(node, load);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(last, nullptr);
  delete node;
}

// A costly expression is cached in an initialised temp: the expression
// becomes a reference to it, and the block gets the temp's creation.
TEST_F(NbasTempTest, CachingACostlyExpressionUsesAnInitialisedTemp) {
  tnode* call = new tvalue(calln, 9, int_type.get());
  // check_types is what fills in resultdef, so the expression has its type before it is cached.
  run_type_check(call);
  tnode* node = call;
  tblocknode* block = nullptr;
  tstatementnode* last = nullptr;
  // block and last go in as nullptr; the call starts the block itself and leaves last ready for
  // appending.
  ttempcreatenode* c = cache_in_temp_ref_if_complex(node, block, last, 4, true);
  ASSERT_NE(c, nullptr);
  std::unique_ptr<tnode> owned_block(block);
  std::unique_ptr<tnode> owned_node(node);
  EXPECT_EQ(node->nodetype, temprefn);
  EXPECT_EQ(contents(block), (std::vector<tnode*>{c}));
  // The call has moved from node into the temp, so the block now owns it. owned_node holds just
  // the new reference, and the two unique_ptrs do not overlap.
  EXPECT_EQ(c->initial_value, call);
  // The temp's record goes with its release.
  append_statement(last, del(c));
}

// ---------------------------------------------------------------------------
// Stream

TEST_F(NbasTempTest, StoredTempsComeBackWithTheirRecord) {
  // A type a stored reference can name: one of the module's.
  tdef* stored_type = in_module(corddef->create(ctor_def_create{}, s32bit, constexpr_from_int64(0),
                                                constexpr_from_int64(99), false));
  ttempcreatenode* c = create(stored_type, 4, tt_persistent);
  include_temp_flag(*c->tempinfo, ti_const);
  std::unique_ptr<tnode> tree(block_of({c, ref(c), release(c), ref(c)}));
  node_class_table[ordconstn] = ttestleaf_impl;
  const std::string name = (folder / "temps.zaz").string();
  {
    Tcompilerppufile file(name);
    ASSERT_TRUE(file.create_for_writing());
    // build_deref_info has to run before writing and resolve_deref_info after loading, so that the
    // temp's type can be found again. The inner scope ends the writer before the same file is
    // opened for reading.
    tree->build_deref_info();
    write_node_tree(file, tree.get());
    file.finish_and_close();
  }
  Tcompilerppufile file(name);
  ASSERT_TRUE(file.open_for_reading());
  std::unique_ptr<tnode> back(load_node_tree(file));
  back->resolve_deref_info();
  const std::vector<tnode*> s = contents(static_cast<tblocknode*>(back.get()));
  ASSERT_EQ(s.size(), 4u);
  auto* bc = static_cast<ttempcreatenode*>(s[0]);
  ttempinfo* record = bc->tempinfo;
  EXPECT_EQ(record->owner, bc);
  EXPECT_EQ(bc->size, 4);
  EXPECT_EQ(record->temptypedef, stored_type);
  EXPECT_EQ(record->temptype, tt_persistent);
  EXPECT_EQ(temp_flags_of(*record), (ttempinfoflags{ti_may_be_in_reg, ti_const}));
  // The temp had no initial value, so nothing is rebuilt for it after loading.
  EXPECT_EQ(bc->initial_value, nullptr);
  EXPECT_EQ(record->tempinit, nullptr);
  EXPECT_EQ(info(s[1]), record);
  EXPECT_EQ(info(s[2]), record);
  EXPECT_TRUE(static_cast<ttempdeletenode*>(s[2])->release_to_normal);
  // Loading ties references to the create node through its stored index, so the reference after
  // the release also reaches the loaded record.
  EXPECT_EQ(info(s[3]), record);
}

TEST_F(NbasTempTest, StoredIndexThatNamesNoCreateNodeIsRefused) {
  struct tcase {
    bool reference;
    int32_t code;
  };
  for (const tcase& t : {tcase{true, 200311075}, tcase{false, 2003110701}}) {
    SCOPED_TRACE(t.reference ? "reference" : "delete");
    // The temp node points at the block (index 1) instead of a create node.
    ttempcreatenode* c = create(int_type.get(), 4, tt_normal);
    tstatementnode* last = nullptr;
    std::unique_ptr<tblocknode> tree(create_internal_block(last));
    // The block gets its index before the others, which makes it the node that the bad temp node
    // will name.
    tree->ensure_unit_file_index();
    ttempinfo* saved_owner_record = c->tempinfo;
    tnode* temp = t.reference ? static_cast<tnode*>(ref(c)) : static_cast<tnode*>(del(c));
    // The stored form names the create node through the record's owner. Pointing owner at the
    // block makes the writer store the block's index; the cast is for that purpose, and the
    // pointer must not be used as a create node.
    c->tempinfo->owner = reinterpret_cast<ttempcreatenode*>(tree.get());
    append_statement(last, temp);
    const std::string name = (folder / "bad.zaz").string();
    {
      Tcompilerppufile file(name);
      ASSERT_TRUE(file.create_for_writing());
      tree->build_deref_info();
      write_node_tree(file, tree.get());
      file.finish_and_close();
    }
    // The owner is put back before c is destroyed.
    c->tempinfo->owner = c;
    // A delete node frees its record when destroyed. Here the record is freed by hand two lines
    // below, so the link is cut first to avoid freeing it twice.
    if (!t.reference) static_cast<ttempdeletenode*>(temp)->tempinfo = nullptr;
    // c was not put into the block, and its destructor leaves the record alone, so both are
    // deleted separately.
    delete c;
    delete saved_owner_record;
    Tcompilerppufile file(name);
    ASSERT_TRUE(file.open_for_reading());
    expect_internal_error(t.code, [&] { load_node_tree(file); });
    // The internal error leaves the load halfway, so the node index list is closed by hand before
    // the next case loads a tree.
    close_node_index_list();
  }
}

// ---------------------------------------------------------------------------
// Dumps

TEST_F(NbasTempTest, DumpsNameTypeFlagsAndRecord) {
  ttempcreatenode* c = create(int_type.get(), 4, tt_persistent);
  include_temp_flag(*c->tempinfo, ti_const);
  std::unique_ptr<tnode> block(block_of({c, del(c)}));
  std::unique_ptr<tnode> reference(ref(c));
  // Builds the address as the dump prints it after the dollar sign: 16 upper-case hex digits
  // filled with zeros, so 7F00AB10 becomes 000000007F00AB10. The width holds for the next value
  // written only.
  std::ostringstream address;
  address << std::uppercase << std::hex;
  address.width(16);
  address.fill('0');
  address << reinterpret_cast<uintptr_t>(c->tempinfo);
  // The closing quote is left off on purpose; the expectations below add it together with the text
  // that follows.
  const std::string type = int_type->readable_type_name() + " = \"" + int_type->display_name();

  std::ostringstream out;
  c->dump_data(out);
  EXPECT_EQ(out.str(), "size = 4, temptypedef = " + type + "\", tempinfo = $" + address.str() +
                           "\n[ti_may_be_in_reg,ti_const]\ntempinit =\nnil\n");
  out.str("");
  reference->dump_data(out);
  EXPECT_EQ(out.str(), "temptypedef = " + type + "\", (tempinfo = $" + address.str() +
                           " flags = [ti_may_be_in_reg,ti_const])\n");
  out.str("");
  contents(static_cast<tblocknode*>(block.get()))[1]->dump_data(out);
  EXPECT_EQ(out.str(), "release_to_normal: FALSE, temptypedef = " + type +
                           "\", temptype = tt_persistent, tempinfo = $" + address.str() + "\n");
}

// ---------------------------------------------------------------------------
// Internal errors

TEST_F(NbasTempTest, MisusesStopWithTheirInternalErrors) {
  ttempcreatenode* normal = create(int_type.get(), 4, tt_normal);
  ttempcreatenode* untyped = create(nullptr, 4, tt_normal, false);
  std::unique_ptr<tnode> block(block_of({normal, untyped, del(normal), del(untyped)}));
  expect_internal_error(200204211, [&] { release(normal); });
  std::unique_ptr<tnode> untyped_ref(ref(untyped));
  // Making a reference to an untyped temp is allowed; the error comes when the reference is
  // type-checked.
  expect_internal_error(200108233, [&] { untyped_ref->check_types(); });
  // A delete copied without its create node.
  std::unique_ptr<ttempdeletenode> lone_delete(del(normal));
  // normal has not been copied, so its record has no link for the copied delete node to follow.
  expect_internal_error(200108234, [&] { lone_delete->clone(); });
  // The delete node in the block already frees this record, so the extra one must let go of it
  // before it is destroyed.
  lone_delete->tempinfo = nullptr;
  // A create node copied twice while its first copy is still linked.
  std::unique_ptr<tnode> first(normal->clone());
  expect_internal_error(200211262, [&] { normal->clone(); });
  // No delete node was copied to clear the link, so it is cleared by hand. The record of the first
  // copy has no delete node either and is freed on the next line.
  normal->tempinfo->copy_link = nullptr;
  delete static_cast<ttempcreatenode*>(first.get())->tempinfo;
}

}  // namespace
