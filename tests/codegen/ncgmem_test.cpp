// Code generation of memory access on the recording target: the locations
// that address-of, dereference, field access and indexing leave, the code
// they emit on the way, the range checks of indexing and the pointer check
// of heap tracing.  Operands are leaves whose location the test sets.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "codegen/cgpass.h"
#include "codegen/nodes/ncgcon.h"
#include "codegen/nodes/ncgmem.h"
#include "hlcgobj_fixture.h"
#include "nodes/nadd.h"
#include "nodes/nmem.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "tests/nodes/system_unit_fixture.h"

namespace {

using lines_t = std::vector<std::string>;

// A value of the type whose code is already generated: its location is
// the one the test gives.
class tplaced : public ttestleaf {
public:
  // The type and expected location kind are set at construction, because a parent node may ask for
  // them before its operand's code is generated. The node type is loadn, which the optimisation
  // test below uses to recognise the plain index leaf.
  tplaced(tdef* def, const tlocation& where) : ttestleaf(ctor_node_create{}, loadn, 0), at(where) {
    resultdef = def;
    expectloc = where.kind;
  }
  // Emits nothing and just publishes the preset location, so the lines a test records come from
  // the node above the leaf and not from loading the operand.
  void generate_code() override { location = at; }
  tlocation at;
};

// Fixture for the memory access tests. A test builds a node over tplaced leaves, sets the result
// type by hand because no type-checking pass runs here, passes the node to generated(), then
// inspects its location and the lines returned by code(). Compiler globals that the tests change
// are held by the saved members at the end.
class MemoryAccessTest : public HighLevelGeneratorTest {
protected:
  void SetUp() override {
    HighLevelGeneratorTest::SetUp();
    // These must run before a test uses the tvecnode_impl, tderefnode_impl and similar pointers to
    // create nodes. The base SetUp comes first.
    init_ncgcon();
    init_ncgmem();
    alu_sint_def = int64_def;
    alu_uint_def = qword_def;
    ansistring_def = keep(cstringdef->create(ctor_def_create_ansi_string_type{}, 0, false));
    unicodestring_def = keep(cstringdef->create(ctor_def_create_unicode_string_type{}, false));
    routine.procdef = keep(cprocdef->create(ctor_def_create{}, 2, false));
    // A new list for each test, so that comparisons of the recorded lines see nothing from set-up
    // or an earlier test.
    current_asm_data->current_list = std::make_unique<TAsmList>();
    flow_control_state = tflowcontrol{};
  }
  void TearDown() override {
    // Non-null only when the test called provide_heaptrc. The table is popped before it is
    // released, so the scope stack does not keep a pointer to a freed table, and both happen
    // before the base class tears down its own state.
    if (heaptrc_table != nullptr) {
      symtable_stack->pop(heaptrc_table);
      heaptrc_table->release();
    }
    HighLevelGeneratorTest::TearDown();
  }

  // The node, owned by the test, with its code generated.
  tnode* generated(tnode* node) {
    // Ownership is taken before code generation, so a node whose generation ends in an expected
    // internal error is still freed with the fixture. Callers must therefore not delete a node
    // they passed in.
    nodes.emplace_back(node);
    generate_node_code(node);
    return node;
  }
  // The recorded lines of the code list; the list is emptied.
  lines_t code() {
    // Copies the text of the comment items in list order and skips items of other kinds. A test
    // that generates several nodes calls this between them, so that each set of lines belongs to
    // one node.
    lines_t result;
    TAsmList* list = current_asm_data->current_list.get();
    for (auto* item = list->first; item != nullptr; item = item->next)
      if (auto* comment = dynamic_cast<tai_comment*>(item)) result.push_back(comment->text);
    // Freed only after the loop, since the loop follows the next pointers of these items. The
    // texts were copied into the result and survive.
    list->free_all_items();
    return result;
  }
  // A line shorter than the start text is no match: compare clamps the length to what the line
  // has, and the shorter piece then differs.
  static bool has_line_starting(const lines_t& lines, const std::string& start) {
    for (const std::string& line : lines)
      if (line.compare(0, start.size(), start) == 0) return true;
    return false;
  }

  // The size test in the condition comes first because the subtraction is unsigned: for a line
  // shorter than the end text it would wrap round to a huge position, and compare would throw.
  static bool has_line_ending(const lines_t& lines, const std::string& end) {
    for (const std::string& line : lines)
      if (line.size() >= end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0)
        return true;
    return false;
  }
  // The reference has a displacement but no base or index register. A register found in a node's
  // resulting reference was therefore put there by the code generator, which the tests rely on
  // when they compare with NR_NO.
  static tlocation in_memory_at(int32_t displacement, int32_t alignment = 4,
                                TCGLoc kind = LOC_REFERENCE) {
    tlocation where;
    clear_location_to_reference(where, kind, OS_32, alignment, tvolatilityset{});
    where.mem_ref.displacement = displacement;
    return where;
  }
  static tlocation in_register(TRegister reg, TCgSize size = OS_32, TCGLoc kind = LOC_REGISTER) {
    tlocation where;
    clear_location(where, kind, size);
    where.reg = reg;
    return where;
  }
  // A value known at compile time, used as an absolute address: a pointer constant such as 4096,
  // or the address of a string constant. Indexing and dereferencing add their offsets to it
  // without a register.
  static tlocation constant_location(int64_t value) {
    tlocation where;
    clear_location(where, LOC_CONSTANT, OS_32);
    where.const_value = value;
    return where;
  }
  tnode* placed(tdef* def, const tlocation& where) { return new tplaced(def, where); }
  // A LongInt constant, type-checked.
  tnode* number(int64_t value) {
    tnode* node = constant(value, longint_def);
    // Set by hand, since the nodes go straight to code generation without a type-checking pass.
    node->resultdef = longint_def;
    return node;
  }
  // A LongInt index already held in a register. The leaf has node type loadn and emits no code, so
  // the recorded lines show just what is done with the index.
  tnode* index_register(TRegister reg) { return placed(longint_def, in_register(reg)); }

  // The unit heaptrc with its checking routine, on the scope stack.
  void provide_heaptrc() {
    // Builds the unit by hand: symbol and definition are added to the table and linked both ways,
    // the one pointer parameter is declared, and the table is pushed last, once it is complete.
    // From then on the fixture's TearDown pops and releases it.
    heaptrc_table = new tglobalsymtable("HEAPTRC", 0);
    auto* sym = new tprocsym(ctor_sym_create{}, "ZEK_CHECKPOINTER");
    heaptrc_table->add_symbol(sym, false);
    auto* def = cprocdef->create(ctor_def_create{}, 2, false);
    heaptrc_table->add_def(def);
    def->proc_sym = sym;
    def->para_symtable->add_symbol(
        cparavarsym->create(ctor_sym_create{}, "p", 1, vs_value, void_pointer, tvaroptions{}),
        false);
    // Has to follow the adding of the parameter symbol, because the list is derived from the
    // parameter table and a call is generated from it.
    def->rebuild_param_list();
    sym->overloads.append(def);
    symtable_stack->push(heaptrc_table);
  }
  // The tests set both switches together: the global one for use of heaptrc and the local one for
  // checking pointers. The tables are separate from this, so a test can switch checks on without
  // providing the unit and provoke the internal error.
  void switch_pointer_checks_on() {
    active_settings.global_switch_set.include(cs_use_heaptrc);
    active_settings.local_switch_set.include(cs_checkpointer);
  }
  // The calls among the lines whose target's assembler name holds the
  // routine's name (letter case ignored).
  static size_t calls_of(const lines_t& lines, const std::string& routine) {
    // Both names are put in upper case before the search, because the assembler name may be
    // spelled in another case and carry other text around the routine's name. The prefix "call "
    // is compared exactly, and a line counts once however often the name occurs in it.
    size_t count = 0;
    for (const std::string& line : lines)
      if (line.compare(0, 5, "call ") == 0 &&
          upper_string(line).find(upper_string(routine)) != std::string::npos)
        ++count;
    return count;
  }

  // Two distinct fixed registers: r5 usually holds a pointer, instance or value, r6 an index.
  // Comparing a result with them tells whether the generator reused the operand's register or took
  // a new one.
  TRegister r5 = ireg(5);
  TRegister r6 = ireg(6);
  tdef* ansistring_def = nullptr;
  tdef* unicodestring_def = nullptr;
  TSymtable* heaptrc_table = nullptr;
  // Owns the nodes passed to generated() until the fixture is destroyed, so a test may go on
  // reading a node's location after generating others.
  std::vector<std::unique_ptr<tnode>> nodes;

  // Member initialisers run at construction, before SetUp, so these hold the values from before
  // the node classes and ALU types are replaced. Members are destroyed after TearDown and in
  // reverse order, so the nodes declared above outlive them. A global newly changed by a test or
  // by SetUp needs an entry here.
  tsavedglobal<tdef*> saved_alu_sint{alu_sint_def};
  tsavedglobal<tdef*> saved_alu_uint{alu_uint_def};
  tsavedglobal<tflowcontrol> saved_flow{flow_control_state};
  tsavedglobal<const tordconstnodeclass*> saved_ord{tordconstnode_impl};
  tsavedglobal<const trealconstnodeclass*> saved_real{trealconstnode_impl};
  tsavedglobal<const tpointerconstnodeclass*> saved_pointer{tpointerconstnode_impl};
  tsavedglobal<const tstringconstnodeclass*> saved_string{tstringconstnode_impl};
  tsavedglobal<const tsetconstnodeclass*> saved_set{tsetconstnode_impl};
  tsavedglobal<const tnilnodeclass*> saved_nil{tnilnode_impl};
  tsavedglobal<const tguidconstnodeclass*> saved_guid{tguidconstnode_impl};
  tsavedglobal<const tloadvmtaddrnodeclass*> saved_vmt{tloadvmtaddrnode_impl};
  tsavedglobal<const tloadparentfpnodeclass*> saved_parentfp{tloadparentfpnode_impl};
  tsavedglobal<const taddrnodeclass*> saved_addr{taddrnode_impl};
  tsavedglobal<const tderefnodeclass*> saved_deref{tderefnode_impl};
  tsavedglobal<const tsubscriptnodeclass*> saved_subscript{tsubscriptnode_impl};
  tsavedglobal<const tvecnodeclass*> saved_vec{tvecnode_impl};
};

// ---------------------------------------------------------------------------
// Indexing

TEST_F(MemoryAccessTest, IndexingLocations) {
  // Each case: the array, where it is, the index (a constant or a
  // register), the switches; the element's reference.
  tdef* longints_2_9 = static_array(2, 9, longint_def);
  tdef* bytes_0_9 = static_array(0, 9, byte_def);
  tdef* dynamic_longints = dynamic_array(longint_def);
  struct tcase {
    const char* name;
    tdef* array;
    tlocation where;
    int64_t constant;  // -1000: the index is r6
    bool zero_based;
    bool optimised;
    int32_t displacement;
    bool index_is_r6;   // the index register is r6 itself
    bool base_loaded;   // the base is a new register loaded from the array
    int32_t alignment;
  };
  // The displacement is (index - low bound) * element size plus the array's own. For a[5] of
  // array[2..9] that is (5 - 2) * 4 = 12; with a variable index the constant part -2 * 4 = -8
  // remains. Strings count from 1 unless zero-based: s[3] of a unicodestring gives (3 - 1) * 2 =
  // 4. For strings and dynamic arrays the 8 is where the pointer lies and is not added.
  const tcase cases[] = {
      {"a[5] of array[2..9] of LongInt", longints_2_9, in_memory_at(0), 5, false, false, 12,
       false, false, 4},
      {"a[i] of array[2..9] of LongInt", longints_2_9, in_memory_at(0), -1000, false, false, -8,
       false, false, 4},
      {"a[7] of array[0..9] of Byte at 8", bytes_0_9, in_memory_at(8), 7, false, false, 15, false,
       false, 1},
      {"a[i] of array[0..9] of Byte", bytes_0_9, in_memory_at(8), -1000, false, false, 8, true,
       false, 1},
      {"s[i] of an ansistring", ansistring_def, in_memory_at(8), -1000, false, false, -1, true,
       true, 1},
      {"s[i] of an ansistring, zero-based", ansistring_def, in_memory_at(8), -1000, true, false, 0,
       true, true, 1},
      {"s[3] of an ansistring", ansistring_def, in_memory_at(8), 3, false, false, 2, false, true,
       1},
      {"s[3] of a unicodestring", unicodestring_def, in_memory_at(8), 3, false, false, 4, false,
       true, 2},
      {"d[3] of a dynamic array", dynamic_longints, in_memory_at(8), 3, false, false, 12, false,
       true, 4},
      {"s[3] of a string constant", ansistring_def, constant_location(1000), 3, false, false, 1002,
       false, false, 1},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    // Set or cleared explicitly in each round, as the switch set is shared by the cases and would
    // otherwise carry over from the previous one.
    if (c.zero_based)
      active_settings.local_switch_set.include(cs_zerobasedstrings);
    else
      active_settings.local_switch_set.exclude(cs_zerobasedstrings);
    tnode* index = c.constant == -1000 ? index_register(r6) : number(c.constant);
    tnode* node = tvecnode_impl->create(ctor_node_create{}, placed(c.array, c.where), index);
    // The two string types are tested first because they are not array definitions; the cast to
    // tarraydef is valid just for the remaining cases.
    node->resultdef = c.array == ansistring_def       ? ansichar_def
                      : c.array == unicodestring_def ? widechar_def
                      : static_cast<tarraydef*>(c.array)->element_def;
    generated(node);
    // The lines are not looked at here; the call empties the list before the next case.
    code();
    const treference& reference = node->location.mem_ref;
    EXPECT_EQ(node->location.kind, LOC_REFERENCE);
    EXPECT_EQ(reference.displacement, c.displacement);
    EXPECT_EQ(reference.align_bytes, c.alignment);
    // With elements of one byte the index needs no scaling, so r6 is used as it is. It may end up
    // as index or as base of the reference, and either is accepted.
    if (c.index_is_r6) {
      EXPECT_EQ(reference.index_register != NR_NO ? reference.index_register
                                                  : reference.base_register,
                r6);
    }
    // The variable holds a pointer to the data, which must first be loaded into a register. That
    // register must differ from r6, or the load would destroy the index.
    if (c.base_loaded) {
      EXPECT_NE(reference.base_register, NR_NO);
      EXPECT_NE(reference.base_register, r6);
    }
    // A constant index into an array at a fixed place is folded entirely into the displacement, so
    // no register may be left in the reference.
    if (c.constant != -1000 && !c.base_loaded) {
      EXPECT_EQ(reference.base_register, NR_NO);
      EXPECT_EQ(reference.index_register, NR_NO);
    }
  }
}

TEST_F(MemoryAccessTest, VariableIndexIsScaledByTheElementSize) {
  tnode* node = tvecnode_impl->create(
      ctor_node_create{}, placed(static_array(2, 9, longint_def), in_memory_at(0)),
      index_register(r6));
  node->resultdef = longint_def;
  generated(node);
  const lines_t lines = code();
  // The index times 4 in a new register, which indexes the array.
  const TRegister scaled = node->location.mem_ref.base_register;
  ASSERT_NE(scaled, NR_NO);
  // The product must not be written back to r6, which belongs to the index operand; scaling in
  // place would change the variable's value for later uses.
  EXPECT_NE(scaled, r6);
  EXPECT_TRUE(has_line_starting(lines, "OP_IMUL")) << testing::PrintToString(lines);
  // The array was placed with OS_32; the element's size comes from its own type, the signed
  // LongInt.
  EXPECT_EQ(node->location.value_size, OS_S32);
}

TEST_F(MemoryAccessTest, ConstantAddedToTheIndexMovesTheReferenceUnderOptimisation) {
  // a[i + 1] and a[i - 2] on array[2..9] of LongInt: the index is i, the
  // displacement -8 moved by the constant's elements; without the
  // optimisation the addition stays.
  struct tcase {
    tnodetype operation;
    int64_t c;
    bool optimised;
    int32_t displacement;
  };
  // With low bound 2 and 4-byte elements the base displacement is -8. Adding 1 to the index moves
  // it to -8 + 4 = -4, subtracting 2 moves it to -8 - 8 = -16.
  const tcase cases[] = {{addn, 1, true, -4}, {subn, 2, true, -16}, {addn, 1, false, -8}};
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.displacement);
    if (c.optimised)
      active_settings.optimizer_switch_set.include(cs_opt_level1);
    else
      active_settings.optimizer_switch_set.exclude(cs_opt_level1);
    tnode* sum = taddnode_impl->create(ctor_node_create{}, c.operation, index_register(r6),
                                       number(c.c));
    sum->resultdef = longint_def;
    if (!c.optimised) {
      // The unoptimised sum must be computed: a leaf stands for its result.
      delete sum;
      sum = index_register(r6);
    }
    tnode* node = tvecnode_impl->create(
        ctor_node_create{}, placed(static_array(2, 9, longint_def), in_memory_at(0)), sum);
    node->resultdef = longint_def;
    generated(node);
    code();
    EXPECT_EQ(node->location.mem_ref.displacement, c.displacement);
    // The right operand is now the loadn leaf: the addition was taken out of the tree and its
    // constant moved into the displacement, so it must not be computed as well.
    EXPECT_EQ(static_cast<tbinarynode*>(node)->right->nodetype, loadn);
  }
}

TEST_F(MemoryAccessTest, BitPackedElementsOffAByteBoundaryAreBitFields) {
  // 3-bit elements: index 6 is bit 18, in the 2-byte unit at byte 2, bit 2.
  tdef* three_bits = keep(corddef->create(ctor_def_create{}, u8bit, constexpr_from_int64(0),
                                          constexpr_from_int64(7), false));
  tarraydef* packed = static_array(0, 9, three_bits);
  packed->array_options.include(ado_IsBitPacked);
  // Checked first, since the offsets below are computed from 3 bits per element.
  ASSERT_EQ(packed->element_bit_size(), 3);

  tnode* node = tvecnode_impl->create(ctor_node_create{}, placed(packed, in_memory_at(8)),
                                      number(6));
  node->resultdef = three_bits;
  generated(node);
  EXPECT_EQ(node->location.kind, LOC_SUBSETREF);
  EXPECT_EQ(node->location.sub_ref.container_ref.displacement, 8 + 2);
  EXPECT_EQ(node->location.sub_ref.start_bit, 2);
  EXPECT_EQ(node->location.sub_ref.bit_count, 3);
  EXPECT_EQ(node->location.sub_ref.bit_index_reg, NR_NO);
  code();

  // A variable index: the bit offset is computed, the unit's byte offset
  // indexes the array, the bit within the unit is a register.
  tnode* variable = tvecnode_impl->create(
      ctor_node_create{}, placed(packed, in_memory_at(8, 4, LOC_CREFERENCE)), index_register(r6));
  variable->resultdef = three_bits;
  generated(variable);
  EXPECT_EQ(variable->location.kind, LOC_CSUBSETREF);
  EXPECT_NE(variable->location.sub_ref.bit_index_reg, NR_NO);
  EXPECT_NE(variable->location.sub_ref.container_ref.base_register, NR_NO);
  // Nothing of a variable index is known beforehand and the low bound is 0, so the displacement
  // stays the array's 8 and start_bit stays 0; the position is carried by the two registers.
  EXPECT_EQ(variable->location.sub_ref.container_ref.displacement, 8);
  EXPECT_EQ(variable->location.sub_ref.start_bit, 0);
  EXPECT_EQ(variable->location.sub_ref.bit_count, 3);
  const lines_t lines = code();
  // The unit has 16 bits: masking the bit offset with 15 gives the bit within the unit, shifting
  // it right by 4 gives the unit's number. For index 6 the bit offset is 18, so the mask leaves 2
  // and the shift gives 1, the unit at byte 2.
  EXPECT_TRUE(has_line_starting(lines, "OP_AND OS_64 15")) << testing::PrintToString(lines);
  EXPECT_TRUE(has_line_starting(lines, "OP_SHR OS_32 4")) << testing::PrintToString(lines);

  // Byte-sized elements of a bit-packed array are indexed as bytes.
  tarraydef* packed_bytes = static_array(1, 9, byte_def);
  packed_bytes->array_options.include(ado_IsBitPacked);
  // The low bound is 1, so index 4 is the element at byte 3 and needs no bit field, although the
  // array is marked as bit-packed.
  tnode* bytes = tvecnode_impl->create(ctor_node_create{}, placed(packed_bytes, in_memory_at(8)),
                                       number(4));
  bytes->resultdef = byte_def;
  generated(bytes);
  EXPECT_EQ(bytes->location.kind, LOC_REFERENCE);
  EXPECT_EQ(bytes->location.mem_ref.displacement, 8 + 3);
}

TEST_F(MemoryAccessTest, RangeChecksOfDynamicArraysAndStrings) {
  // Under {$R+}: the routine that checks the index, with the array (or
  // string) first and the index second; static arrays are not checked
  // here.
  active_settings.local_switch_set.include(cs_check_range);
  struct tcase {
    const char* name;
    tdef* array;
    tdef* element;
    bool zero_based;
    bool constant_index;
    const char* routine;  // nil: no call
  };
  // The routine depends on the kind of array or string and, for strings, on the index base. A
  // constant index into a dynamic array is checked too, because the length is known only at run
  // time.
  const tcase cases[] = {
      {"dynamic array, variable index", dynamic_array(longint_def), longint_def, false, false,
       "zek_dynarray_rangecheck"},
      {"dynamic array, constant index", dynamic_array(longint_def), longint_def, false, true,
       "zek_dynarray_rangecheck"},
      {"ansistring", ansistring_def, ansichar_def, false, false, "zek_ansistr_rangecheck"},
      {"unicodestring, zero-based", unicodestring_def, widechar_def, true, true,
       "zek_unicodestr_zerobased_rangecheck"},
      {"static array", static_array(0, 3, longint_def), longint_def, false, false, nullptr},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.zero_based)
      active_settings.local_switch_set.include(cs_zerobasedstrings);
    else
      active_settings.local_switch_set.exclude(cs_zerobasedstrings);
    tnode* index = c.constant_index ? number(2) : index_register(r6);
    tnode* node = tvecnode_impl->create(ctor_node_create{}, placed(c.array, in_memory_at(8)), index);
    node->resultdef = c.element;
    generated(node);
    const lines_t lines = code();
    size_t calls = 0;
    // Counts calls to whatever routine, so that an additional call fails the test even if its name
    // is not the expected one.
    for (const std::string& line : lines) calls += line.compare(0, 5, "call ") == 0 ? 1 : 0;
    if (c.routine == nullptr) {
      EXPECT_EQ(calls, 0u) << testing::PrintToString(lines);
      continue;
    }
    EXPECT_EQ(calls, 1u);
    EXPECT_EQ(calls_of(lines, c.routine), 1u) << testing::PrintToString(lines);
    // The array's pointer and the index go to the routine's two slots.
    EXPECT_TRUE(has_line_ending(lines, "-> [ireg1+0]")) << testing::PrintToString(lines);
    // The slots are 4 bytes apart, the size of a pointer here, so the index follows directly after
    // the array's pointer. Exchanged arguments would not be noticed by this check, which looks at
    // the destinations alone.
    EXPECT_TRUE(has_line_ending(lines, "-> [ireg1+4]")) << testing::PrintToString(lines);
  }
}

TEST_F(MemoryAccessTest, IndexingErrors) {
  expect_internal_error(ie_vec_callunique, [&] {
    auto* node = static_cast<tvecnode*>(tvecnode_impl->create(
        ctor_node_create{}, placed(ansistring_def, in_memory_at(8)), index_register(r6)));
    // The same ansistring operand is indexed without error in IndexingLocations, so this flag
    // alone causes the internal error: a node that still asks for a unique copy must not reach
    // code generation.
    node->vecnodeflags.include(vnf_callunique);
    node->resultdef = ansichar_def;
    generated(node);
  });
  // A constant location is accepted as the address of a string constant but not for a dynamic
  // array, whose pointer has to come from a variable or register.
  expect_internal_error(ie_vec_dynarray_location, [&] {
    tnode* node = tvecnode_impl->create(
        ctor_node_create{}, placed(dynamic_array(longint_def), constant_location(0)),
        index_register(r6));
    node->resultdef = longint_def;
    generated(node);
  });
}

// ---------------------------------------------------------------------------
// Dereference

TEST_F(MemoryAccessTest, DereferenceFoldsConstantOffsets) {
  tdef* p = pointer_to(longint_def);
  // A function and not a shared node, because each tree needs a leaf of its own; one leaf under
  // two parents would be freed twice.
  auto pointer_in_r5 = [&] { return placed(p, in_register(r5)); };
  auto offset_by = [&](tnodetype operation, tnode* a, tnode* b) {
    tnode* sum = taddnode_impl->create(ctor_node_create{}, operation, a, b);
    sum->resultdef = p;
    return sum;
  };
  struct tcase {
    const char* name;
    tnode* pointer;
    TRegister base;
    int32_t displacement;
  };
  // The constants are byte offsets at this stage and are not scaled by the element size: (p + 4)^
  // has displacement 4, not 16. An addition folds with the constant on either side, a subtraction
  // is tried with the constant on the right. With a constant pointer everything folds into the
  // displacement: 4096 + 4 = 4100.
  const tcase cases[] = {
      {"p^", pointer_in_r5(), r5, 0},
      {"(p + 4)^", offset_by(addn, pointer_in_r5(), number(4)), r5, 4},
      {"(4 + p)^", offset_by(addn, number(4), pointer_in_r5()), r5, 4},
      {"(p - 8)^", offset_by(subn, pointer_in_r5(), number(8)), r5, -8},
      {"constant pointer", placed(p, constant_location(4096)), NR_NO, 4096},
      {"(constant + 4)^", offset_by(addn, placed(p, constant_location(4096)),
                                    number(4)),
       NR_NO, 4100},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    tnode* node = tderefnode_impl->create(ctor_node_create{}, c.pointer);
    node->resultdef = longint_def;
    generated(node);
    const lines_t lines = code();
    EXPECT_EQ(node->location.kind, LOC_REFERENCE);
    EXPECT_EQ(node->location.mem_ref.base_register, c.base);
    EXPECT_EQ(node->location.mem_ref.displacement, c.displacement);
    EXPECT_EQ(node->location.mem_ref.align_bytes, 4);
    // No addition in the code.
    EXPECT_EQ(lines, lines_t{});
  }
}

TEST_F(MemoryAccessTest, DereferenceOfAPointerInMemoryLoadsIt) {
  tnode* node = tderefnode_impl->create(ctor_node_create{},
                                        placed(pointer_to(word_def), in_memory_at(12)));
  node->resultdef = word_def;
  generated(node);
  const TRegister base = node->location.mem_ref.base_register;
  ASSERT_NE(base, NR_NO);
  // Exactly one load, from the pointer variable at 12 into the new base register. The pointer is
  // moved with its own size OS_32, while the resulting location has the size and alignment of the
  // Word it points to, 2 bytes.
  EXPECT_EQ(code(), (lines_t{"load OS_32 OS_32 [12] -> " + trecordinghlcg::text(base)}));
  EXPECT_EQ(node->location.value_size, OS_16);
  EXPECT_EQ(node->location.mem_ref.align_bytes, 2);
}

TEST_F(MemoryAccessTest, PointerChecksCallTheCheckingRoutineOnce) {
  provide_heaptrc();
  tdef* p = pointer_to(longint_def);
  // Returns the lines of this dereference alone, since code() empties the list; the counts below
  // are therefore per dereference and not running totals.
  auto dereference = [&](const tlocation& where, bool no_check) {
    auto* node = static_cast<tderefnode*>(tderefnode_impl->create(ctor_node_create{}, placed(p, where)));
    if (no_check) node->derefnodeflags.include(drnf_no_checkpointer);
    node->resultdef = longint_def;
    generated(node);
    return code();
  };
  // Off: no call.
  EXPECT_EQ(calls_of(dereference(in_register(r5), false), "ZEK_CHECKPOINTER"), 0u);
  // Switched on after the first dereference, which shows that the presence of the heaptrc unit by
  // itself leads to no call.
  switch_pointer_checks_on();
  const lines_t checked = dereference(in_register(r5), false);
  EXPECT_EQ(calls_of(checked, "ZEK_CHECKPOINTER"), 1u) << testing::PrintToString(checked);
  // The address reaches the routine's parameter.
  EXPECT_TRUE(has_line_starting(checked, "address [" + trecordinghlcg::text(r5) + "+0]"))
      << testing::PrintToString(checked);
  // Generating a checked dereference also leaves a mark in the module's switches that the checking
  // routine was called.
  EXPECT_TRUE(active_settings.module_switch_set.contains(cs_checkpointer_called));
  // Not for a marked dereference, an absolute address or the system unit.
  EXPECT_EQ(calls_of(dereference(in_register(r5), true), "ZEK_CHECKPOINTER"), 0u);
  EXPECT_EQ(calls_of(dereference(constant_location(64), false), "ZEK_CHECKPOINTER"), 0u);
  // Has to stay the last case: the switch remains set and suppresses the check in whatever is
  // generated after it.
  active_settings.module_switch_set.include(cs_compilesystem);
  EXPECT_EQ(calls_of(dereference(in_register(r5), false), "ZEK_CHECKPOINTER"), 0u);
}

TEST_F(MemoryAccessTest, PointerCheckWithoutHeaptrcIsAnInternalError) {
  // The unit is deliberately not provided, so the checking routine cannot be found. The error is
  // raised instead of silently leaving out the check.
  switch_pointer_checks_on();
  expect_internal_error(ie_checkpointer_missing_deref, [&] {
    tnode* node = tderefnode_impl->create(ctor_node_create{},
                                          placed(pointer_to(longint_def), in_register(r5)));
    node->resultdef = longint_def;
    generated(node);
  });
}

// ---------------------------------------------------------------------------
// Address-of

TEST_F(MemoryAccessTest, AddressOfAVariableInMemory) {
  tdef* p = pointer_to(longint_def);
  tnode* node = taddrnode_impl->create(ctor_node_create{}, placed(longint_def, in_memory_at(20)));
  node->resultdef = p;
  generated(node);
  EXPECT_EQ(node->location.kind, LOC_REGISTER);
  EXPECT_EQ(node->location.value_size, OS_32);
  // Taking the address emits one line, which computes the address of the variable without reading
  // its value.
  EXPECT_EQ(code(), (lines_t{"address [20] -> " + trecordinghlcg::text(node->location.reg)}));

  // A value in a register has no address, unless the compiler made the
  // node: then the value goes to a temp first.
  expect_internal_error(ie_addr_not_memory, [&] {
    tnode* bad = taddrnode_impl->create(ctor_node_create{}, placed(longint_def, in_register(r5)));
    bad->resultdef = p;
    generated(bad);
  });
  // Drops whatever the failed generation may have left in the list, so that the count of two lines
  // below covers the internal node alone.
  code();
  tnode* internal = taddrnode_impl->create(ctor_node_create_internal{},
                                           placed(longint_def, in_register(r5)));
  internal->resultdef = p;
  generated(internal);
  const lines_t lines = code();
  // An assertion and not an expectation, because the next lines index the vector. The order
  // matters: the value is stored in the temp before the temp's address is taken.
  ASSERT_EQ(lines.size(), 2u) << testing::PrintToString(lines);
  EXPECT_EQ(lines[0].compare(0, 6, "store "), 0);
  EXPECT_EQ(lines[1].compare(0, 8, "address "), 0);
}

// ---------------------------------------------------------------------------
// Field access

class FieldAccessTest : public MemoryAccessTest {
protected:
  trecorddef* record_of(const char* name, int8_t packing) {
    return keep(crecorddef->create(ctor_def_create{}, name, new trecordsymtable(name, packing, 1)));
  }
  tnode* field_of(tnode* record, tfieldvarsym* field) {
    // The result type is the field's, which decides the size of the resulting location. The field
    // comes before the record in this constructor.
    tnode* node = tsubscriptnode_impl->create(ctor_node_create{}, field, record);
    node->resultdef = field->var_type;
    return node;
  }
};

TEST_F(FieldAccessTest, FieldsOfRecordsInMemory) {
  trecorddef* record = record_of("R", 0);
  record->append_field("A", word_def);
  tfieldvarsym* b = record->append_field("B", word_def);
  tfieldvarsym* c = record->append_field("C", longint_def);
  // The layout is verified before it is used: the displacements expected below are these offsets
  // added to the record's 16, namely 16 + 2 = 18 and 16 + 4 = 20.
  ASSERT_EQ(b->field_offset, 2);
  ASSERT_EQ(c->field_offset, 4);
  struct tcase {
    tfieldvarsym* field;
    int32_t displacement;
    int32_t alignment;
    TCgSize size;
  };
  for (const tcase& t : {tcase{b, 18, 2, OS_16}, tcase{c, 20, 4, OS_S32}}) {
    SCOPED_TRACE(t.displacement);
    tnode* node = generated(field_of(placed(record, in_memory_at(16, 4, LOC_CREFERENCE)), t.field));
    EXPECT_EQ(node->location.kind, LOC_CREFERENCE);
    EXPECT_EQ(node->location.mem_ref.displacement, t.displacement);
    EXPECT_EQ(node->location.mem_ref.align_bytes, t.alignment);
    EXPECT_EQ(node->location.value_size, t.size);
  }
  // The list was not emptied inside the loop, so this covers both fields: selecting a field of a
  // record in memory only changes the reference and emits nothing.
  EXPECT_EQ(code(), lines_t{});
}

TEST_F(FieldAccessTest, BitPackedFields) {
  // A 3-bit field at bit 5 is a bit field starting at bit 5; a byte-sized
  // field at bit 8 is plain memory at byte 1.
  trecorddef* record = record_of("P", bit_field_alignment);
  tdef* five_bits = keep(corddef->create(ctor_def_create{}, u8bit, constexpr_from_int64(0),
                                         constexpr_from_int64(31), false));
  tdef* three_bits = keep(corddef->create(ctor_def_create{}, u8bit, constexpr_from_int64(0),
                                          constexpr_from_int64(7), false));
  record->append_field("A", five_bits);
  tfieldvarsym* b = record->append_field("B", three_bits);
  tfieldvarsym* c = record->append_field("C", byte_def);
  // In a record packed to bits the field offsets count bits, not bytes: A takes bits 0 to 4, B
  // bits 5 to 7 and C starts at bit 8.
  ASSERT_EQ(b->field_offset, 5);
  ASSERT_EQ(c->field_offset, 8);

  tnode* small = generated(field_of(placed(record, in_memory_at(16, 4)), b));
  EXPECT_EQ(small->location.kind, LOC_SUBSETREF);
  EXPECT_EQ(small->location.sub_ref.start_bit, 5);
  EXPECT_EQ(small->location.sub_ref.bit_count, 3);
  EXPECT_EQ(small->location.sub_ref.container_ref.displacement, 16);
  // The container is read with byte alignment, although the record itself was placed with
  // alignment 4.
  EXPECT_EQ(small->location.sub_ref.container_ref.align_bytes, 1);
  EXPECT_EQ(small->location.sub_ref.bit_index_reg, NR_NO);

  tnode* whole = generated(field_of(placed(record, in_memory_at(16, 4, LOC_CREFERENCE)), c));
  EXPECT_EQ(whole->location.kind, LOC_CREFERENCE);
  // Bit offset 8 is a whole byte, so the field is an ordinary reference at 16 + 8 / 8 = 17, and it
  // stays a constant reference like its record.
  EXPECT_EQ(whole->location.mem_ref.displacement, 17);
  EXPECT_EQ(whole->location.mem_ref.align_bytes, 1);

  // A field of a bit field already in a register moves its start.
  tlocation in_bits;
  clear_location(in_bits, LOC_SUBSETREG, OS_16);
  // The record occupies 16 bits of r5 starting at bit 8. Field B begins at bit 5 of the record, so
  // it starts at bit 8 + 5 = 13 of the same register; the width becomes the field's 3 bits in
  // place of the record's 16.
  in_bits.sub_reg.container_reg = r5;
  in_bits.sub_reg.container_size = OS_32;
  in_bits.sub_reg.start_bit = 8;
  in_bits.sub_reg.bit_count = 16;
  tnode* nested = generated(field_of(placed(record, in_bits), b));
  EXPECT_EQ(nested->location.kind, LOC_SUBSETREG);
  EXPECT_EQ(nested->location.sub_reg.container_reg, r5);
  EXPECT_EQ(nested->location.sub_reg.start_bit, 13);
  EXPECT_EQ(nested->location.sub_reg.bit_count, 3);
}

TEST_F(FieldAccessTest, RecordsInRegistersGoToMemory) {
  // No record fits an integer register on these targets: a record held in
  // a register is stored into a temp, and the field is read from there.
  trecorddef* record = record_of("R", 0);
  record->append_field("A", word_def);
  tfieldvarsym* b = record->append_field("B", word_def);
  tnode* node = generated(field_of(placed(record, in_register(r5)), b));
  EXPECT_EQ(node->location.kind, LOC_REFERENCE);
  const lines_t lines = code();
  ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
  EXPECT_EQ(lines[0].compare(0, 6, "store "), 0);
  // The position of the temp is not fixed, so the comparison is relative. The record operand's
  // location now describes the temp, and B lies 2 bytes into it.
  EXPECT_EQ(node->location.mem_ref.displacement,
            static_cast<tsubscriptnode*>(node)->left->location.mem_ref.displacement + 2);
}

TEST_F(FieldAccessTest, ClassFieldsAreReachedThroughTheInstance) {
  auto* object = keep(cobjectdef->create(ctor_def_create{}, odt_class, "TC", nullptr, false));
  auto* y = new tfieldvarsym(ctor_sym_create{}, "Y", vs_value, longint_def, tvaroptions{});
  object->member_table->add_symbol(y, false);
  const int32_t offset = 8;
  // The offset is given directly, so the expected displacement does not depend on how a class lays
  // out its fields.
  y->field_offset = offset;

  // A class variable holds a pointer to the instance. With the pointer in r5 that register becomes
  // the base, and no code is needed.
  tnode* node = generated(field_of(placed(object, in_register(r5)), y));
  EXPECT_EQ(node->location.kind, LOC_REFERENCE);
  EXPECT_EQ(node->location.mem_ref.base_register, r5);
  EXPECT_EQ(node->location.mem_ref.displacement, offset);
  EXPECT_EQ(code(), lines_t{});

  // An instance in a variable is loaded first.
  tnode* loaded = generated(field_of(placed(object, in_memory_at(8)), y));
  EXPECT_NE(loaded->location.mem_ref.base_register, NR_NO);
  // This is the field's offset within the instance. The variable's own displacement, also 8, is
  // used up by the load and must not be added on top.
  EXPECT_EQ(loaded->location.mem_ref.displacement, offset);
  EXPECT_EQ(code().size(), 1u);

  // Under pointer checks the instance's address is checked once.
  provide_heaptrc();
  switch_pointer_checks_on();
  generated(field_of(placed(object, in_register(r5)), y));
  const lines_t lines = code();
  EXPECT_EQ(calls_of(lines, "ZEK_CHECKPOINTER"), 1u) << testing::PrintToString(lines);
}

// ---------------------------------------------------------------------------
// Class tables

TEST_F(MemoryAccessTest, ClassTableAddress) {
  auto* object = keep(cobjectdef->create(ctor_def_create{}, odt_class, "TC", nullptr, false));
  tdef* reference = keep(cclassrefdef->create(ctor_def_create{}, object));
  tnode* type = ttypenode_impl->create(ctor_node_create{}, object);
  tnode* node = tloadvmtaddrnode_impl->create(ctor_node_create{}, type);
  node->resultdef = reference;
  generated(node);
  EXPECT_EQ(node->location.kind, LOC_REGISTER);
  // The label's address is computed, not the contents of the table loaded, hence an "address"
  // line.
  EXPECT_EQ(code(), (lines_t{"address [" + object->vmt_label_name() + "+0] -> " +
                             trecordinghlcg::text(node->location.reg)}));

  expect_internal_error(ie_vmtaddr_not_type, [&] {
    // The operand here is an instance in a register, a loadn leaf, while the class table address
    // is taken from a type node.
    tnode* bad = tloadvmtaddrnode_impl->create(ctor_node_create{}, placed(object, in_register(r5)));
    bad->resultdef = reference;
    generated(bad);
  });
}

// The class references of a metadata writer: a cell per name, made once.
class tcellsperclass : public tobjcclassreferences {
public:
  // Records the name it was asked for and returns a data symbol whose name contains it, so the
  // test can check both the request and the cell that the generated code reads.
  TAsmSymbol* class_reference(const std::string& class_name) const override {
    names.push_back(class_name);
    return current_asm_data->reference_symbol("cell_of_" + class_name, AT_DATA);
  }
  // Mutable because the overridden method is const and still has to note the names.
  mutable std::vector<std::string> names;
};

TEST_F(MemoryAccessTest, ObjectiveCClassReferenceIsReadFromItsCell) {
  tcellsperclass cells;
  // Declared after the cells, so it is destroyed first and the global never points to a dead
  // object. It also undoes the assignment made near the end of this test.
  tsavedglobal<const tobjcclassreferences*> saved_references{objc_class_references, &cells};
  auto* object =
      keep(cobjectdef->create(ctor_def_create{}, odt_objcclass, "NSThing", nullptr, false));
  // Different from the class's own name NSThing, so the checks below show that the external name
  // selects the cell.
  object->external_name = std::make_unique<std::string>("NSExternalThing");
  tdef* reference = keep(cclassrefdef->create(ctor_def_create{}, object));
  tnode* node = tloadvmtaddrnode_impl->create(ctor_node_create{},
                                              ttypenode_impl->create(ctor_node_create{}, object));
  node->resultdef = reference;
  generated(node);
  EXPECT_EQ(node->location.kind, LOC_REGISTER);
  // The pointer held in the cell, not the address of a class table.
  EXPECT_EQ(cells.names, std::vector<std::string>{"NSExternalThing"});
  const lines_t lines = code();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].compare(0, 5, "load "), 0) << lines[0];
  EXPECT_NE(lines[0].find("[cell_of_NSExternalThing+0] -> " +
                          trecordinghlcg::text(node->location.reg)),
            std::string::npos)
      << lines[0];
  EXPECT_EQ(lines[0].find(object->vmt_label_name()), std::string::npos);

  // Without a metadata writer the class references are abstract.
  objc_class_references = &tobjcclassreferences_class;
  expect_internal_error(211, [&] {
    tnode* again = tloadvmtaddrnode_impl->create(
        ctor_node_create{}, ttypenode_impl->create(ctor_node_create{}, object));
    again->resultdef = reference;
    generated(again);
  });
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Parent frames

class ParentFrameTest : public MemoryAccessTest {
protected:
  void TearDown() override {
    // Releases the tables that routine_at created, which hold the routines' definitions, before
    // the base class tears down the state they were made under.
    for (TSymtable* table : tables) table->release();
    MemoryAccessTest::TearDown();
  }
  // A routine whose parameters are at `level`, declared in a table of the
  // level below, with its parent-frame parameter at the displacement from
  // the frame (nested routines only).
  tprocdef* routine_at(uint8_t level, int32_t parent_frame_displacement) {
    // A routine with parameters at level 2 is declared in a table of level 1. The level must be at
    // least 1, or the subtraction would wrap round in the 8-bit type.
    auto* declared_in = new tlocalsymtable(nullptr, static_cast<uint8_t>(level - 1));
    tables.push_back(declared_in);
    auto* def = cprocdef->create(ctor_def_create{}, level, false);
    declared_in->add_def(def);
    // A negative displacement stands for a routine without a parent-frame parameter, as used for
    // the outermost routine.
    if (parent_frame_displacement >= 0) {
      auto* parameter = cparavarsym->create(ctor_sym_create{}, "$parentfp", 1, vs_value,
                                            void_pointer, tvaroptions{vo_is_parentfp});
      def->para_symtable->add_symbol(parameter, false);
      // The parameter's place is given by hand, since nothing here allocates the routine's frame.
      // This is the location the generated loads read from.
      clear_location_to_reference(parameter->local_location, LOC_REFERENCE, OS_32, 4,
                                  tvolatilityset{});
      parameter->local_location.mem_ref.displacement = parent_frame_displacement;
    }
    return def;
  }
  std::vector<TSymtable*> tables;
};

TEST_F(ParentFrameTest, NestedRoutinesClimbTheChainOfParentFrames) {
  // The levels 2, 3 and 4 form the chain. The displacements 12 and 8 differ, so the recorded loads
  // show whose parent-frame parameter was read.
  tprocdef* outer = routine_at(2, -1);
  tprocdef* middle = routine_at(3, 12);
  tprocdef* inner = routine_at(4, 8);
  // The parent's record owns the nested one.
  auto middle_info = std::make_unique<trecordingprocinfo>(nullptr);
  middle_info->procdef = middle;
  // Not deleted by the test: constructing it with a parent hands it to middle_info, and it lives
  // as long as that one does.
  auto* inner_info = new trecordingprocinfo(middle_info.get());
  inner_info->procdef = inner;
  // The node is generated as part of the innermost routine, so the climb starts from its frame and
  // its parameter at 8.
  current_procinfo = inner_info;

  // Two levels up: the own parent-frame parameter, then the one the
  // parent stored in its frame.
  tnode* node = generated(tloadparentfpnode_impl->create(ctor_node_create{}, outer, lpf_forload));
  const std::string reg = trecordinghlcg::text(node->location.reg);
  EXPECT_EQ(node->location.kind, LOC_REGISTER);
  // The first load reads the inner routine's parameter at 8, which gives the middle routine's
  // frame. The second reads that frame at 12, where the middle routine keeps the frame of the
  // outer one. The same register serves for both, as the intermediate frame is not needed
  // afterwards.
  EXPECT_EQ(code(), (lines_t{"load OS_32 OS_32 [8] -> " + reg,
                             "load OS_32 OS_32 [" + reg + "+12] -> " + reg}));

  // One level up: the parameter alone.
  generated(tloadparentfpnode_impl->create(ctor_node_create{}, middle, lpf_forload));
  EXPECT_EQ(code().size(), 1u);

  // The own level: the frame pointer, without code.
  tnode* own = generated(tloadparentfpnode_impl->create(ctor_node_create{}, inner, lpf_forload));
  EXPECT_EQ(own->location.reg, inner_info->frame_pointer);
  EXPECT_EQ(code(), lines_t{});
  // Put back before the test body ends, because inner_info is destroyed with middle_info there and
  // TearDown still runs afterwards.
  current_procinfo = &routine;
}

}  // namespace
