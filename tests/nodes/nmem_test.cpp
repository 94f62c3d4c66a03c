#include "nodes/nmem.h"

#include <gtest/gtest.h>

#include "msgidx.h"
#include "nodes/ncnv.h"
#include "nodes/nld.h"
#include "node_kinds_fixture.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"
#include "symbols/symtable.h"

namespace {

// Adds builders to the shared fixture. field_a and field_b belong to the record made by the latest
// two_fields call, so a test that builds several records must use them before the next call.
class NmemTest : public NodeKindsTest {
protected:
  // A record of two 4-byte fields a and b (bit-packed on request).
  trecorddef* two_fields(bool bit_packed = false) {
    auto* members = new trecordsymtable("r", 0, 1);
    // Set while the table is still empty, so that both fields are appended under bit alignment.
    if (bit_packed) members->field_alignment_setting = bit_field_alignment;
    trecorddef* def = keep(crecorddef->create(ctor_def_create{}, "r", members));
    field_a = def->append_field("a", longint_def);
    field_b = def->append_field("b", longint_def);
    return def;
  }
  // A nil constant typed as a pointer to the definition.
  tnode* typed_nil(tdef* pointed) {
    return new tvar(0, keep(cpointerdef->create(ctor_def_create{}, pointed)), niln);
  }
  tnode* address_of(tnode* operand) {
    return taddrnode_impl->create(ctor_node_create{}, operand);
  }
  // The cast is unchecked, so callers first assert that the node is a pointerconstn.
  static uint32_t pointer_value(const tnode* node) {
    return static_cast<const tpointerconstnode*>(node)->value;
  }
  tfieldvarsym* field_a = nullptr;
  tfieldvarsym* field_b = nullptr;
};

// The address of a field or element reached from nil is its offset.
TEST_F(NmemTest, AddressesReachedFromNilFoldToOffsets) {
  trecorddef* record = two_fields();
  tnode* field = address_of(tsubscriptnode_impl->create(
      ctor_node_create{}, field_b, tderefnode_impl->create(ctor_node_create{}, typed_nil(record))));
  // The check may put another node in the slot, so everything after it, the delete included, goes
  // through the slot and not through an older pointer.
  checked(field);
  ASSERT_EQ(field->nodetype, pointerconstn);
  // Field b follows the 4-byte field a, so its address from nil is 4.
  EXPECT_EQ(pointer_value(field), 4u);
  delete field;

  tarraydef* array = keep(carraydef->create(ctor_def_create{}, 1, 10, longint_def));
  array->assign_element_type(smallint_def);
  struct tcase {
    int64_t index;
    bool folds;
    uint32_t offset;
  };
  // The array starts at 1 and its elements take 2 bytes: index 3 gives (3 - 1) * 2 = 4 and index
  // 10 gives (10 - 1) * 2 = 18. Index 11 lies past the upper bound and stays an address node, so
  // its offset of 0 is not compared.
  for (const tcase& c : {tcase{3, true, 4}, tcase{10, true, 18}, tcase{11, false, 0}}) {
    SCOPED_TRACE(c.index);
    tnode* element = address_of(tvecnode_impl->create(
        ctor_node_create{}, tderefnode_impl->create(ctor_node_create{}, typed_nil(array)),
        constant(c.index, longint_def)));
    checked(element);
    if (c.folds) {
      ASSERT_EQ(element->nodetype, pointerconstn);
      EXPECT_EQ(pointer_value(element), c.offset);
    } else {
      EXPECT_EQ(element->nodetype, addrn);
    }
    delete element;
  }
}

// A field of a variable at a fixed address has a fixed address, unless it
// does not start on a byte boundary.
TEST_F(NmemTest, FieldsOfAbsoluteVariables) {
  struct tcase {
    const char* name;
    int32_t bit_offset;
    bool folds;
    uint32_t address;
  };
  const tcase cases[] = {
      {"bit 16", 16, true, 1002},
      {"bit 12", 12, false, 0},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    shown_messages.clear();
    trecorddef* record = two_fields(true);
    // Overrides the offset the record gave the field. In a bit-packed record it counts bits: 16
    // bits are 2 bytes, giving 1000 + 2 = 1002, while 12 bits end in the middle of a byte.
    field_b->field_offset = c.bit_offset;
    // Lives on the stack for one pass of the loop; the tree that loads it is deleted before the
    // pass ends.
    tabsolutevarsym place(ctor_sym_create{}, "place", record);
    place.absolute_kind = toaddr;
    place.absolute_address = 1000;
    tnode* tree = address_of(tsubscriptnode_impl->create(
        ctor_node_create{}, field_b, tloadnode_impl->create(ctor_node_create{}, &place, nullptr)));
    checked(tree);
    if (c.folds) {
      ASSERT_EQ(tree->nodetype, pointerconstn);
      EXPECT_EQ(pointer_value(tree), c.address);
      EXPECT_TRUE(shown_messages.empty());
    } else {
      // The follow-up "Variable identifier expected" stays silent.
      EXPECT_EQ(message_numbers(),
                (std::vector<int32_t>{msg_parser_the_address_cannot_be_taken_of}));
    }
    delete tree;
  }
}

TEST_F(NmemTest, AddressesOfConstantsOnlyInCompilerMadeNodes) {
  tnode* user = address_of(tstringconstnode_impl->create(ctor_node_create{}, std::string("abc")));
  checked(user);
  EXPECT_EQ(message_numbers(), (std::vector<int32_t>{msg_type_cant_take_the_address_of_constant}));
  delete user;

  shown_messages.clear();
  // The operand is the same as above; just the constructor tag differs, and it alone decides
  // whether the message appears.
  tnode* internal = taddrnode_impl->create(
      ctor_node_create_internal{}, tstringconstnode_impl->create(ctor_node_create{}, std::string("abc")));
  checked(internal);
  EXPECT_TRUE(shown_messages.empty());
  EXPECT_EQ(internal->resultdef, void_pointer);
  delete internal;
}

TEST_F(NmemTest, DereferenceNeedsAPointer) {
  tnode* good = tderefnode_impl->create(ctor_node_create{}, var(keep(cpointerdef->create(ctor_def_create{}, smallint_def))));
  checked(good);
  EXPECT_EQ(good->resultdef, smallint_def);
  EXPECT_TRUE(shown_messages.empty());
  // Writing through it marks the dereference, not the pointer.
  good->mark_written();
  EXPECT_TRUE(good->flags.contains(nf_write));
  EXPECT_FALSE(static_cast<tunarynode*>(good)->left->flags.contains(nf_write));
  delete good;

  tnode* bad = tderefnode_impl->create(ctor_node_create{}, var(longint_def));
  checked(bad);
  EXPECT_EQ(message_numbers(), (std::vector<int32_t>{msg_parser_illegal_qualifier}));
  delete bad;
}

TEST_F(NmemTest, TypedAddressesAndMultibyteOperands) {
  auto* typed = static_cast<taddrnode*>(address_of(var(ansichar_def)));
  // Must be set before the type check, which chooses between a typed pointer and the plain void
  // pointer.
  typed->addrnodeflags.include(anf_typedaddr);
  tnode* slot = typed;
  checked(slot);
  ASSERT_NE(slot->resultdef, nullptr);
  EXPECT_EQ(slot->resultdef->kind, pointerdef);
  EXPECT_FALSE(is_address_of_multibyte(slot));
  tnode* word_address = address_of(var(word_def));
  checked(word_address);
  EXPECT_EQ(word_address->resultdef, void_pointer);
  // The result type is the void pointer for word and ansichar operands alike, so the answer has to
  // come from the operand's size: 2 bytes here, 1 byte below.
  EXPECT_TRUE(is_address_of_multibyte(word_address));
  tnode* char_address = address_of(var(ansichar_def));
  checked(char_address);
  EXPECT_FALSE(is_address_of_multibyte(char_address));
  EXPECT_NE(dump(slot).find("addrnodeflags = [anf_typedaddr]"), std::string::npos);
  delete char_address;
  delete word_address;
  delete slot;
}

TEST_F(NmemTest, AddressAndDereferenceRoundTrip) {
  auto* address = static_cast<taddrnode*>(address_of(constant(1, longint_def)));
  address->addrnodeflags.include(anf_ofs);
  tnode* tree = tderefnode_impl->create(ctor_node_create{}, address);
  static_cast<tderefnode*>(tree)->derefnodeflags.include(drnf_no_checkpointer);
  // The original stays owned by the test, while the copy read back is a separate tree that frees
  // itself.
  std::unique_ptr<tnode> back = round_trip(tree);
  EXPECT_TRUE(nodes_equal(back.get(), tree));
  EXPECT_TRUE(static_cast<tderefnode*>(back.get())->derefnodeflags.contains(drnf_no_checkpointer));
  auto* stored = static_cast<taddrnode*>(static_cast<tunarynode*>(back.get())->left);
  EXPECT_TRUE(stored->addrnodeflags.contains(anf_ofs));
  EXPECT_FALSE(stored->mark_read_written);
  delete tree;
}

}  // namespace

namespace {

// In the TP procedure-variable modes the address of a routine variable is
// its code address, or the code field of a method pointer.
TEST_F(NmemTest, AddressesOfRoutineVariablesInTpMode) {
  active_settings.mode_switch_set.include(m_tp_procvar);
  tprocvardef* plain = keep(cprocvardef->create(ctor_def_create{}, uint8_t{2}, false));
  tnode* code = address_of(var(plain));
  checked(code);
  ASSERT_EQ(code->nodetype, typeconvn);
  // The fixture makes code_pointer the same definition as void_pointer, so this type alone would
  // not tell a code address from a plain one; the node kind and the flag do.
  EXPECT_EQ(code->resultdef, code_pointer);
  EXPECT_TRUE(code->flags.contains(nf_load_procvar));
  delete code;

  auto* members = new trecordsymtable("$methodpointer", 0, 1);
  trecorddef* method_record = keep(crecorddef->create(ctor_def_create{}, "$methodpointer", members));
  tfieldvarsym* proc = method_record->append_field("$proc", code_pointer);
  method_record->append_field("$self", void_pointer);
  // Has to be in place before the method variable's address is checked, since the expected result
  // selects a field of this very record.
  methodpointer_def = method_record;
  tprocvardef* method = keep(cprocvardef->create(ctor_def_create{}, uint8_t{2}, false));
  method->proc_options.include(po_methodpointer);
  tnode* field = address_of(var(method));
  checked(field);
  ASSERT_EQ(field->nodetype, subscriptn);
  // Both fields have the same pointer type here, so the symbol itself is compared to tell $proc
  // from $self.
  EXPECT_EQ(static_cast<tsubscriptnode*>(field)->field, proc);
  EXPECT_EQ(static_cast<tunarynode*>(field)->left->resultdef, method_record);
  delete field;
}

// The conversion of a routine to a routine variable works out its type in
// the type checker, which is not written yet.
// Outside the Turbo routine-variable modes the address of a routine is its
// conversion to the routine's own routine-variable type.
TEST_F(NmemTest, AddressOfARoutineIsItsConversion) {
  tprocdef routine_def(2, false);
  tnode* tree = address_of(new tcallvalue(0, &routine_def));
  checked(tree);
  ASSERT_EQ(tree->nodetype, typeconvn);
  EXPECT_EQ(static_cast<ttypeconvnode*>(tree)->convtype, tc_proc_2_procvar);
  ASSERT_NE(tree->resultdef, nullptr);
  EXPECT_EQ(tree->resultdef->kind, procvardef);
  delete tree;
}

}  // namespace
