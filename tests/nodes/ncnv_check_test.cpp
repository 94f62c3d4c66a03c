#include "nodes/ncnv.h"

#include <gtest/gtest.h>

#include "msgidx.h"
#include "node_kinds_fixture.h"
#include "nodes/nbas_temp.h"
#include "nodes/nmem.h"
#include "nodes/nutils.h"
#include "parser/pbase.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"
#include "tests/symbols/scanner_in_use.h"

namespace {

class NcnvCheckTest : public NodeKindsTest {
protected:
  // A record of the given number of Byte fields (one byte each).
  trecorddef* record_of_bytes(int32_t count) {
    auto* members = new trecordsymtable("r", 0, 1);
    trecorddef* def = keep(crecorddef->create(ctor_def_create{}, "r", members));
    for (int32_t i = 0; i < count; ++i) def->append_field("f" + std::to_string(i), byte_def);
    return def;
  }
  // A record of one LongInt field.
  trecorddef* four_byte_record() {
    auto* members = new trecordsymtable("r4", 0, 1);
    trecorddef* def = keep(crecorddef->create(ctor_def_create{}, "r4", members));
    def->append_field("a", longint_def);
    return def;
  }
  tobjectdef* object_type(tobjecttyp kind, const char* name, tobjectdef* parent = nullptr) {
    return keep(cobjectdef->create(ctor_def_create{}, kind, name, parent, false));
  }
  // A conversion made by the constructor of the form and type-checked:
  // the node itself when it stays, else what replaced it.
  tnode* convert(tnode* operand, tdef* target, tconversionmode mode) {
    const auto& made = *ttypeconvnode_impl;
    tnode* node = mode == cm_implicit   ? made.create(ctor_node_create{}, operand, target)
                  : mode == cm_explicit ? made.create(ctor_node_create_explicit{}, operand, target)
                                        : made.create(ctor_node_create_internal{}, operand, target);
    return checked(node);
  }
  static std::vector<tnodetype> statement_kinds(const tnode* block) {
    std::vector<tnodetype> kinds;
    for (tnode* s : statements(block)) kinds.push_back(s->nodetype);
    return kinds;
  }
  static tnode* statement(const tnode* block, size_t index) {
    std::vector<tnode*> list = statements(block);
    return index < list.size() ? list[index] : nullptr;
  }

  tsavedglobal<tblock_type> saved_block_type{current_block_type};
};

// Casts between ordinals and pointers: the portability hint or warning by
// the sizes, and the mark for the first pass's warning when the target is
// a signed ordinal.
TEST_F(NcnvCheckTest, OrdinalAndPointerCasts) {
  struct tcase {
    const char* name;
    tdef* from;
    tdef* to;
    tconversionmode mode;
    bool constant_operand;
    std::vector<int32_t> messages;
    bool warn_pointer_to_signed;
  };
  const std::vector<tcase> cases = {
      {"pointer to LongInt", void_pointer, longint_def, cm_explicit, false, {4055}, true},
      {"pointer to Int64", void_pointer, int64_def, cm_explicit, false, {4056}, true},
      {"pointer to LongWord", void_pointer, ulong_def, cm_explicit, false, {4055}, false},
      {"pointer to SmallInt", void_pointer, smallint_def, cm_explicit, false, {4056}, true},
      {"LongInt to pointer", longint_def, void_pointer, cm_explicit, false, {4055}, false},
      {"internal pointer to LongInt", void_pointer, longint_def, cm_internal, false, {}, false},
      {"constant to pointer", longint_def, void_pointer, cm_explicit, true, {}, false},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    shown_messages.clear();
    tnode* operand = c.constant_operand ? constant(1000, c.from) : var(c.from);
    tnode* result = convert(operand, c.to, c.mode);
    EXPECT_EQ(message_numbers(), c.messages);
    if (c.constant_operand) {
      // A constant folds into a pointer constant, without a hint.
      EXPECT_EQ(result->nodetype, pointerconstn);
      EXPECT_EQ(result->resultdef, c.to);
      delete result;
      continue;
    }
    ASSERT_EQ(result->nodetype, typeconvn);
    auto* node = static_cast<ttypeconvnode*>(result);
    EXPECT_EQ(node->resultdef, c.to);
    EXPECT_EQ(node->warn_pointer_to_signed, c.warn_pointer_to_signed);
    EXPECT_FALSE(node->transient_flags.contains(tnf_error));
    delete result;
  }
}

// An ordinal constant cast to a type of another kind is first made the
// signed integer of the target's size; a constant cast to a record is
// refused unless the compiler made it, and a size without an integer is
// refused once.
TEST_F(NcnvCheckTest, OrdinalConstantCasts) {
  struct tcase {
    const char* name;
    tdef* target;
    tconversionmode mode;
    std::vector<int32_t> messages;
    tdef* constant_type;  // the type the constant operand gets
  };
  trecorddef* record4 = four_byte_record();
  trecorddef* record3 = record_of_bytes(3);
  const std::vector<tcase> cases = {
      {"to a 4-byte record", record4, cm_explicit, {4054}, longint_def},
      {"to a 4-byte record, internal", record4, cm_internal, {}, longint_def},
      {"to a 3-byte record", record3, cm_explicit, {4054}, byte_def},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    shown_messages.clear();
    error_already_shown = false;
    tnode* result = convert(constant(5, byte_def), c.target, c.mode);
    EXPECT_EQ(message_numbers(), c.messages);
    ASSERT_EQ(result->nodetype, typeconvn);
    auto* node = static_cast<ttypeconvnode*>(result);
    EXPECT_EQ(node->resultdef, c.target);
    EXPECT_EQ(node->convtype, tc_equal);
    ASSERT_EQ(node->left->nodetype, ordconstn);
    EXPECT_EQ(node->left->resultdef, c.constant_type);
    EXPECT_EQ(static_cast<tordconstnode*>(node->left)->value.svalue(), 5);
    delete result;
  }
}

// Casts between class-like types that are not related: 4039 towards an
// interface from a non-interface, 4040 otherwise; none for related types
// or for the compiler's own casts.
TEST_F(NcnvCheckTest, CastsBetweenClassLikeTypes) {
  tobjectdef* base = object_type(odt_class, "TBase");
  tobjectdef* derived = object_type(odt_class, "TDerived", base);
  tobjectdef* other = object_type(odt_class, "TOther");
  tobjectdef* com = object_type(odt_interfacecom, "IThing");
  struct tcase {
    const char* name;
    tdef* from;
    tdef* to;
    tconversionmode mode;
    std::vector<int32_t> messages;
    const char* text;
  };
  const std::vector<tcase> cases = {
      {"unrelated classes", base, other, cm_explicit, {4040},
       "Class types \"TBase\" and \"TOther\" are not related"},
      {"class to an unrelated COM interface", base, com, cm_explicit, {4039},
       "Class or Object types \"TBase\" and \"IThing\" are not related"},
      {"COM interface to a class", com, base, cm_explicit, {4040},
       "Class types \"IThing\" and \"TBase\" are not related"},
      {"class to its descendant", base, derived, cm_explicit, {}, ""},
      {"descendant to its ancestor", derived, base, cm_explicit, {}, ""},
      {"unrelated classes, internal", base, other, cm_internal, {}, ""},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    shown_messages.clear();
    error_already_shown = false;
    tnode* result = convert(var(c.from), c.to, c.mode);
    EXPECT_EQ(message_numbers(), c.messages);
    if (!c.messages.empty()) {
      EXPECT_NE(shown_messages[0].text.find(c.text), std::string::npos) << shown_messages[0].text;
    }
    EXPECT_EQ(result->resultdef, c.to);
    delete result;
  }
}

// Under object checks a cast between classes is checked with `as` at run
// time: a variable's address, or a call's value, goes through a temp.
TEST_F(NcnvCheckTest, CheckedClassCast) {
  tobjectdef* base = object_type(odt_class, "TBase");
  tobjectdef* derived = object_type(odt_class, "TDerived", base);
  active_settings.local_switch_set.include(cs_check_object);

  tnode* block = convert(var(base), derived, cm_explicit);
  ASSERT_EQ(block->nodetype, blockn);
  ASSERT_EQ(statement_kinds(block), (std::vector<tnodetype>{tempcreaten, assignn, asn,
                                                            tempdeleten, typeconvn}));
  auto* temp = static_cast<ttempcreatenode*>(statement(block, 0));
  EXPECT_EQ(temp->tempinfo->temptypedef, void_pointer);
  EXPECT_EQ(temp->tempinfo->temptype, tt_persistent);
  auto* store = static_cast<tbinarynode*>(statement(block, 1));
  EXPECT_EQ(store->left->nodetype, temprefn);
  EXPECT_EQ(store->right->nodetype, addrn);
  auto* check = static_cast<tasnode*>(statement(block, 2));
  EXPECT_EQ(check->left->nodetype, typeconvn);
  EXPECT_EQ(static_cast<tunarynode*>(check->left)->left->nodetype, derefn);
  ASSERT_EQ(check->right->nodetype, loadvmtaddrn);
  ASSERT_EQ(static_cast<tunarynode*>(check->right)->left->nodetype, typen);
  EXPECT_EQ(static_cast<ttypenode*>(static_cast<tunarynode*>(check->right)->left)->type_def,
            derived);
  EXPECT_EQ(check->lowered_call, nullptr);
  auto* value = static_cast<ttypeconvnode*>(statement(block, 4));
  EXPECT_TRUE(value->flags.contains(nf_internal));
  EXPECT_EQ(value->totypedef, derived);
  EXPECT_EQ(block->resultdef, derived);
  delete block;

  // A call's value is stored itself.
  block = convert(call_of(base), derived, cm_explicit);
  ASSERT_EQ(block->nodetype, blockn);
  temp = static_cast<ttempcreatenode*>(statement(block, 0));
  EXPECT_EQ(temp->tempinfo->temptypedef, base);
  EXPECT_EQ(static_cast<tbinarynode*>(statement(block, 1))->right->nodetype, calln);
  EXPECT_EQ(static_cast<tasnode*>(statement(block, 2))->left->nodetype, temprefn);
  delete block;

  // The compiler's own casts, and casts without object checks, stay plain.
  tnode* plain = convert(var(base), derived, cm_internal);
  EXPECT_EQ(plain->nodetype, typeconvn);
  delete plain;
  active_settings.local_switch_set.exclude(cs_check_object);
  plain = convert(var(base), derived, cm_explicit);
  EXPECT_EQ(plain->nodetype, typeconvn);
  delete plain;
  EXPECT_TRUE(shown_messages.empty());
}

// A conversion that changes nothing disappears: the operand takes the
// target type; the address of a variable cast explicitly becomes typed.
TEST_F(NcnvCheckTest, ConversionsOfEqualTypesDisappear) {
  for (tconversionmode mode : {cm_implicit, cm_explicit, cm_internal}) {
    SCOPED_TRACE(static_cast<int>(mode));
    tnode* result = convert(var(longint_def), longint_def, mode);
    EXPECT_EQ(result->nodetype, loadn);
    EXPECT_EQ(result->resultdef, longint_def);
    delete result;
  }
  // Two definitions of AnsiString are equal but managed: the node stays.
  auto ansistring = [&] {
    return keep(cstringdef->create(ctor_def_create_ansi_string_type{}, uint16_t{65001}, false));
  };
  tdef* ansi1 = ansistring();
  tdef* ansi2 = ansistring();
  tnode* kept = convert(var(ansi1), ansi2, cm_implicit);
  EXPECT_EQ(kept->nodetype, typeconvn);
  EXPECT_EQ(kept->resultdef, ansi2);
  delete kept;
  // The very same managed definition: dropped.
  tnode* dropped = convert(var(ansi1), ansi1, cm_implicit);
  EXPECT_EQ(dropped->nodetype, loadn);
  delete dropped;

  tnode* address = taddrnode_impl->create(ctor_node_create{}, var(longint_def));
  run_type_check(address);
  tdef* address_type = address->resultdef;
  tnode* cast = convert(address, address_type, cm_explicit);
  ASSERT_EQ(cast->nodetype, addrn);
  EXPECT_TRUE(static_cast<taddrnode*>(cast)->addrnodeflags.contains(anf_typedaddr));
  delete cast;
  EXPECT_TRUE(shown_messages.empty());
}

// A user conversion operator becomes a call of it, except in constant
// declarations, where the conversion is incompatible.
TEST_F(NcnvCheckTest, UserConversionOperatorBecomesACall) {
  trecorddef* record = four_byte_record();
  auto* sym = new tprocsym(ctor_sym_create{}, "$assign");
  scope->add_symbol(sym, false);
  auto* op = keep(new tprocdef(1, false));
  op->proc_type = potype_operator;
  op->return_def = int64_def;
  op->proc_sym = sym;
  op->para_symtable->add_symbol(
      new tparavarsym(ctor_sym_create{}, "r", uint16_t{1}, vs_value, record, tvaroptions{}), false);
  op->rebuild_param_list();
  sym->overloads.append(op);

  current_block_type = bt_body;
  routine.flags = tprocinfoflags();
  // The use of the operator is recorded, which needs a scanner in use.
  tscannerinuse scanner;
  tnode* call = convert(var(record), int64_def, cm_implicit);
  ASSERT_EQ(call->nodetype, calln);
  auto* c = static_cast<tcallnode*>(call);
  EXPECT_EQ(c->called_procsym, sym);
  EXPECT_EQ(c->called_procdef, op);
  EXPECT_TRUE(routine.flags.contains(pi_do_call));
  EXPECT_TRUE(shown_messages.empty());
  delete call;

  current_block_type = bt_const;
  tnode* kept = convert(var(record), int64_def, cm_implicit);
  EXPECT_EQ(message_numbers(), (std::vector<int32_t>{4001}));
  EXPECT_EQ(kept->nodetype, typeconvn);
  EXPECT_EQ(kept->resultdef, int64_def);
  delete kept;
}

// Incompatible types without a cast: 4001, and the node keeps the target
// type.
TEST_F(NcnvCheckTest, IncompatibleTypesWithoutACast) {
  tnode* kept = convert(var(four_byte_record()), int64_def, cm_implicit);
  EXPECT_EQ(message_numbers(), (std::vector<int32_t>{4001}));
  EXPECT_EQ(kept->nodetype, typeconvn);
  EXPECT_EQ(kept->resultdef, int64_def);
  delete kept;
}

// The retyping of an absolute variable keeps the operand as it is, without
// messages even between incompatible types; a variable whose register kind
// changes may no longer live in a register.
TEST_F(NcnvCheckTest, AbsoluteRetypingKeepsTheOperand) {
  struct tcase {
    const char* name;
    tdef* from;
    tdef* to;
    bool leaves_register;
  };
  const std::vector<tcase> cases = {
      {"LongInt as Single", longint_def, s32real_def, true},
      {"LongInt as Word", longint_def, word_def, true},
      {"LongInt as LongWord", longint_def, ulong_def, false},
      {"record as LongInt", four_byte_record(), longint_def, false},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    tnode* operand = var(c.from);
    auto* sym = static_cast<tabstractvarsym*>(static_cast<tloadnode*>(operand)->symbol);
    sym->register_class = vr_intreg;
    tnode* node = ttypeconvnode_impl->create(ctor_node_create{}, operand, c.to);
    node->flags.include(nf_absolute);
    checked(node);
    ASSERT_EQ(node->nodetype, typeconvn);
    EXPECT_EQ(static_cast<ttypeconvnode*>(node)->convtype, tc_equal);
    EXPECT_EQ(node->resultdef, c.to);
    EXPECT_EQ(sym->register_class, c.leaves_register ? vr_none : vr_intreg);
    EXPECT_TRUE(shown_messages.empty());
    delete node;
  }
}

// In the routine-variable modes a routine written without arguments where
// a routine variable is expected becomes a load of the routine; one that
// does not fit is 4001 unless the conversion is a cast.
TEST_F(NcnvCheckTest, RoutineWithoutArgumentsAsRoutineValue) {
  tsavedglobal<tmodeswitches> saved_modes{active_settings.mode_switch_set};
  active_settings.mode_switch_set.include(m_tp_procvar);
  auto* sym = new tprocsym(ctor_sym_create{}, "F");
  scope->add_symbol(sym, false);
  tprocdef* function = keep(new tprocdef(1, false));
  function->return_def = longint_def;
  function->proc_sym = sym;
  sym->overloads.append(function);
  auto procvar = [&](tdef* result) {
    tprocvardef* def = keep(cprocvardef->create(ctor_def_create{}, uint8_t{1}, false));
    def->return_def = result;
    return def;
  };
  struct tcase {
    const char* name;
    tdef* target;
    tconversionmode mode;
    std::vector<int32_t> messages;
  };
  const std::vector<tcase> cases = {
      {"fitting routine variable", procvar(longint_def), cm_implicit, {}},
      {"routine variable of another result", procvar(int64_def), cm_implicit, {4001}},
      {"cast to a routine variable of another result", procvar(int64_def), cm_explicit, {}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    shown_messages.clear();
    error_already_shown = false;
    tnode* call = tcallnode_impl->create(ctor_node_create{}, nullptr, sym, scope, nullptr,
                                         tcallnodeflags{});
    tnode* result = convert(call, c.target, c.mode);
    EXPECT_EQ(message_numbers(), c.messages);
    ASSERT_EQ(result->nodetype, typeconvn);
    auto* node = static_cast<ttypeconvnode*>(result);
    EXPECT_EQ(node->convtype, tc_proc_2_procvar);
    EXPECT_EQ(node->resultdef, c.target);
    ASSERT_EQ(node->left->nodetype, loadn);
    EXPECT_EQ(static_cast<tloadnode*>(node->left)->symbol, sym);
    delete result;
  }
  // Outside those modes the call stays a call, and its value does not fit.
  active_settings.mode_switch_set.exclude(m_tp_procvar);
  shown_messages.clear();
  error_already_shown = false;
  tnode* call =
      tcallnode_impl->create(ctor_node_create{}, nullptr, sym, scope, nullptr, tcallnodeflags{});
  tnode* result = convert(call, procvar(longint_def), cm_implicit);
  EXPECT_EQ(message_numbers(), (std::vector<int32_t>{4001}));
  EXPECT_EQ(static_cast<tunarynode*>(result)->left->nodetype, calln);
  delete result;
}

}  // namespace
