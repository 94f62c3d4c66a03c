// Code generation of calls on the recording target: the order in which
// arguments are evaluated and moved to their parameters, the result of a
// call nothing uses, calls through the class table and routine variables,
// and the input/output check after a call.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "codegen/cgpass.h"
#include "codegen/nodes/ncgbas.h"
#include "codegen/nodes/ncgcal.h"
#include "codegen/nodes/ncgcon.h"
#include "hlcgobj_fixture.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncon.h"
#include "optimize/wpobase.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symvar.h"

namespace {

using lines_t = std::vector<std::string>;

// The recording parameter manager with parameters whose names begin with
// "R" in the integer registers 2, 3, ..., those whose names begin with "M"
// in an outgoing area addressed from integer register 7 rather than the
// stack (the others stay in their stack slots), every location aligned to
// 4, and every result in register 0, managed ones too.
class tcallparamanager : public trecordingparamanager {
public:
  int32_t assign_parameter_locations(tabstractprocdef* routine, tcallercallee side) override {
    const int32_t size = trecordingparamanager::assign_parameter_locations(routine, side);
    TSuperRegister next = 2;
    for (int32_t i = 0; i < routine->para_list->count(); ++i) {
      tparavarsym* parameter = routine->para_list->item_at(i);
      TCGPara& location =
          side == calleeside ? parameter->callee_location : parameter->caller_location;
      location.align_bytes = 4;
      TCGParaLocation* part = location.first_location;
      if (parameter->real_name[0] == 'M')
        part->stack_ref.index_reg = make_register(R_INTREGISTER, R_SUBNONE, 7);
      if (parameter->real_name[0] != 'R') continue;
      part->loc_kind = LOC_REGISTER;
      part->loc_reg = make_register(R_INTREGISTER, R_SUBD, next++);
    }
    store_result_location(routine, side);
    return size;
  }
  bool result_via_hidden_parameter(const tdef*, const tabstractprocdef*) override { return false; }
};

// The recording generator with the copy of a call's result recorded as a
// line of its own ("result REG -> DESTINATION").
class tcallhlcg : public ttesthlcg {
public:
  void copy_incoming_parameter_to_location(TAsmList* list, tdef*, const TCGPara& parameter,
                                           const tlocation& destination, bool) override {
    const std::string to = destination.kind == LOC_REFERENCE ? text(destination.mem_ref)
                                                              : text(destination.reg);
    list->append_item(
        new tai_comment("result " + text(parameter.first_location->loc_reg) + " -> " + to));
  }
};

class CallTest : public HighLevelGeneratorTest {
protected:
  void SetUp() override {
    HighLevelGeneratorTest::SetUp();
    current_high_level_generator = &call_generator;
    init_ncgbas();
    init_ncgcon();
    init_ncgcal();
    parameter_manager = &call_manager;
    routine.procdef = keep(cprocdef->create(ctor_def_create{}, 2, false));
  }

  // A routine of the module with the parameters (name, type) and result
  // type (nil: a procedure), its caller-side locations computed.
  tprocdef* make_routine(const std::string& name,
                         const std::vector<std::pair<std::string, tdef*>>& parameters,
                         tdef* result = nullptr) {
    tprocdef* def = keep(cprocdef->create(ctor_def_create{}, 2, false));
    add_parameters(def, parameters, result);
    def->set_assembler_name(name);
    return def;
  }
  template <class Def>
  void add_parameters(Def* def, const std::vector<std::pair<std::string, tdef*>>& parameters,
                      tdef* result) {
    uint16_t number = 1;
    for (const auto& [name, type] : parameters)
      def->para_symtable->add_symbol(
          new tparavarsym(name, number++, vs_value, type, tvaroptions{}), false);
    def->rebuild_param_list();
    def->return_def = result != nullptr ? result : void_def;
    def->compute_param_locations(callerside);
  }

  // A call of the routine with the arguments in source order, each bound
  // to its parameter.
  tcallnode* make_call(tabstractprocdef* def, const std::vector<tnode*>& arguments) {
    tnode* chain = nullptr;
    for (size_t i = arguments.size(); i-- > 0;)
      chain = tcallparanode_impl->create(ctor_node_create{}, arguments[i], chain);
    auto* call = static_cast<tcallnode*>(tcallnode_impl->create(
        ctor_node_create{}, chain, nullptr, nullptr, nullptr, tcallnodeflags{}));
    call->called_procdef = def;
    call->resultdef = def->return_def;
    size_t i = 0;
    for (auto* p = static_cast<tcallparanode*>(chain); p != nullptr; p = p->next(), ++i)
      p->parasym = def->para_list->item_at(static_cast<int32_t>(i));
    calls.emplace_back(call);
    return call;
  }

  tnode* constant(int64_t value) {
    tnode* node = tordconstnode_impl->create(ctor_node_create{}, Tconstexprint(value),
                                             longint_def, false);
    node->resultdef = longint_def;
    return node;
  }

  // A value of the type in a temp: the temp's reference node, its
  // location a reference into the frame.
  tnode* in_temp(tdef* def) {
    auto* create = static_cast<ttempcreatenode*>(ttempcreatenode_impl->create(
        ctor_node_create{}, def, static_cast<int32_t>(def->byte_size()), tt_persistent, false));
    creates.emplace_back(create);
    deletes.emplace_back(ttempdeletenode_impl->create(ctor_node_create{}, create));
    generate_node_code(create);
    tnode* reference = ttemprefnode_impl->create(ctor_node_create{}, create);
    reference->resultdef = def;
    current_asm_data->current_list->free_all_items();
    return reference;
  }

  // Whether a line calls the runtime routine of that name.
  static bool calls_runtime(const lines_t& lines, const std::string& name) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.rfind("call ", 0) == 0 && line.find("_" + name) != std::string::npos;
    });
  }

  lines_t code() {
    lines_t result;
    TAsmList* code_list = current_asm_data->current_list.get();
    for (auto* item = code_list->first; item != nullptr; item = item->next)
      if (auto* comment = dynamic_cast<tai_comment*>(item)) result.push_back(comment->text);
    code_list->free_all_items();
    return result;
  }
  static std::string joined(const lines_t& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
  }
  // Whether every temp of the routine has been given back.
  bool all_temps_free() const {
    for (const ttempitem* item = temps.temp_list; item != nullptr; item = item->next)
      if (item->kind != tt_free) return false;
    return true;
  }

  tcallparamanager call_manager;
  tcallhlcg call_generator;
  std::vector<std::unique_ptr<tnode>> calls;
  std::vector<std::unique_ptr<tnode>> creates;
  std::vector<std::unique_ptr<tnode>> deletes;
  tsavedglobal<const tcallnodeclass*> saved_call{tcallnode_impl};
  tsavedglobal<const tcallparanodeclass*> saved_callpara{tcallparanode_impl};
  tsavedglobal<const tordconstnodeclass*> saved_ordconst{tordconstnode_impl};
  tsavedglobal<const trealconstnodeclass*> saved_realconst{trealconstnode_impl};
  tsavedglobal<const tpointerconstnodeclass*> saved_pointerconst{tpointerconstnode_impl};
  tsavedglobal<const tstringconstnodeclass*> saved_stringconst{tstringconstnode_impl};
  tsavedglobal<const tsetconstnodeclass*> saved_setconst{tsetconstnode_impl};
  tsavedglobal<const tnilnodeclass*> saved_nil{tnilnode_impl};
  tsavedglobal<const tguidconstnodeclass*> saved_guid{tguidconstnode_impl};
  tsavedglobal<const tnothingnodeclass*> saved_nothing{tnothingnode_impl};
  tsavedglobal<const tstatementnodeclass*> saved_statement{tstatementnode_impl};
  tsavedglobal<const tblocknodeclass*> saved_block{tblocknode_impl};
  tsavedglobal<const tasmnodeclass*> saved_asm{tasmnode_impl};
  tsavedglobal<const ttempcreatenodeclass*> saved_create{ttempcreatenode_impl};
  tsavedglobal<const ttemprefnodeclass*> saved_ref{ttemprefnode_impl};
  tsavedglobal<const ttempdeletenodeclass*> saved_delete{ttempdeletenode_impl};
  tsavedglobal<const tfinalizetempsnodeclass*> saved_finalize{tfinalizetempsnode_impl};
};

TEST_F(CallTest, RegisterParametersAreMovedAfterEveryArgumentAndMemoryParameter) {
  // Memory and register parameters interleaved, in source order; the
  // memory parameters in stack slots (evaluated in place) or in an area
  // that the arguments reach only through the move.
  for (const std::string memory : {"", "M"}) {
    SCOPED_TRACE("memory parameters " + memory + "A and " + memory + "B");
    const std::string base = memory.empty() ? "[ireg1+" : "[ireg7+";
    tprocdef* routine_def = make_routine("P", {{memory + "A", longint_def},
                                               {"R1", longint_def},
                                               {memory + "B", longint_def},
                                               {"R2", longint_def}});
    tcallnode* call =
        make_call(routine_def, {constant(11), constant(22), constant(33), constant(44)});
    generate_node_code(call);
    const lines_t lines = code();
    auto index_of = [&](auto predicate, bool last) -> std::ptrdiff_t {
      std::ptrdiff_t found = -1;
      for (size_t i = 0; i < lines.size(); ++i)
        if (predicate(lines[i])) {
          found = static_cast<std::ptrdiff_t>(i);
          if (!last) break;
        }
      return found;
    };
    // Stack slots are filled where the argument is evaluated; the other
    // parameters wait in registers of their own until the move.
    auto is_memory_store = [&](const std::string& line) {
      return line.rfind("store ", 0) == 0 && line.find("-> " + base) != std::string::npos;
    };
    const std::string reg2 = trecordingcg::text(make_register(R_INTREGISTER, R_SUBD, 2));
    const std::string reg3 = trecordingcg::text(make_register(R_INTREGISTER, R_SUBD, 3));
    auto is_register_move = [&](const std::string& line) {
      return line.rfind("move ", 0) == 0 &&
             (line.ends_with("-> " + reg2) || line.ends_with("-> " + reg3));
    };
    auto is_call = [](const std::string& line) { return line == "call P"; };
    const std::ptrdiff_t first_move = index_of(is_register_move, false);
    ASSERT_GE(first_move, 0) << joined(lines);
    // Every argument's value is taken before the first register move.
    for (const char* value : {" 11 ", " 22 ", " 33 ", " 44 "}) {
      const std::ptrdiff_t at = index_of(
          [&](const std::string& line) { return line.find(value) != std::string::npos; }, false);
      EXPECT_GE(at, 0) << value << "\n" << joined(lines);
      EXPECT_LT(at, first_move) << value << "\n" << joined(lines);
    }
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), is_memory_store), 2) << joined(lines);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), is_register_move), 2) << joined(lines);
    EXPECT_LT(index_of(is_memory_store, true), first_move) << joined(lines);
    EXPECT_LT(index_of(is_register_move, true), index_of(is_call, false)) << joined(lines);
    // The register parameters keep their order: R1 -> register 2 first.
    EXPECT_TRUE(lines[index_of(is_register_move, false)].ends_with("-> " + reg2)) << joined(lines);
    EXPECT_EQ(call->location.kind, LOC_VOID);
  }
}

// A parent-frame pointer the callee never reads, with the unused-parameter
// optimisation: in a register it is left out, in memory it still gets a
// value; under cs_asm_source each case says so.
TEST_F(CallTest, UnusedParametersAreLeftOutOrGivenAnUndefinedValue) {
  active_settings.optimizer_switch_set.include(cs_opt_unused_para);
  active_settings.global_switch_set.include(cs_asm_source);
  struct tcase {
    const char* name;
    const char* comment;
    bool stored;
  };
  for (const tcase& c : {tcase{"Rframe", "Parameter Rframe is unused", false},
                         tcase{"Mframe", "Parameter Mframe is unused, loading undefined value",
                               true}}) {
    SCOPED_TRACE(c.name);
    tprocdef* nested = keep(cprocdef->create(ctor_def_create{}, 3, false));
    nested->impl_data = std::make_unique<timplprocdefinfo>();
    nested->set_parent_frame_use_known(true);
    nested->para_symtable->add_symbol(
        new tparavarsym(c.name, 1, vs_value, void_pointer,
                        tvaroptions{vo_is_parentfp, vo_is_hidden_para}),
        false);
    add_parameters(nested, {}, nullptr);
    nested->set_assembler_name("NESTED");
    tnode* frame = in_temp(void_pointer);
    tcallnode* call = make_call(nested, {frame});
    generate_node_code(call);
    const lines_t lines = code();
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.comment), lines.end()) << joined(lines);
    // Nothing reads the frame pointer's temp; only a parameter that must
    // be there reaches its slot.
    const bool stored = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
      return line.rfind("store ", 0) == 0 && line.find("[ireg7+") != std::string::npos;
    });
    EXPECT_EQ(stored, c.stored) << joined(lines);
    EXPECT_EQ(lines.back(), "call NESTED") << joined(lines);
  }
}

TEST_F(CallTest, UnusedManagedResultIsFinalisedAndItsTempGivenBack) {
  tdef* ansistring = keep(cstringdef->create(ctor_def_create_ansi_string_type{}, 0, false));
  system_unit->refresh();
  tprocdef* function = make_routine("F", {}, ansistring);

  tcallnode* unused = make_call(function, {});
  unused->callflags.exclude(cnf_return_value_used);
  generate_node_code(unused);
  const lines_t lines = code();
  EXPECT_EQ(unused->location.kind, LOC_VOID);
  const auto call = std::find(lines.begin(), lines.end(), "call F");
  ASSERT_NE(call, lines.end()) << joined(lines);
  EXPECT_TRUE(calls_runtime(lines_t(call, lines.end()), "zek_ansistr_decr_ref")) << joined(lines);
  EXPECT_TRUE(all_temps_free());

  // A result that is used stays in its temp, not finalised.
  tcallnode* used = make_call(function, {});
  generate_node_code(used);
  const lines_t used_lines = code();
  EXPECT_EQ(used->location.kind, LOC_REFERENCE);
  EXPECT_FALSE(calls_runtime(used_lines, "zek_ansistr_decr_ref")) << joined(used_lines);
  EXPECT_FALSE(all_temps_free());
}

// The class-table layout of the tests: the routine's slot is a code
// pointer in a temp, the instance is a class value in a temp.
struct tvirtualcall {
  tcallnode* call;
  std::string slot;  // the reference text of the slot
};

class VirtualCallTest : public CallTest {
protected:
  tvirtualcall virtual_call(tprocdef* method) {
    tobjectdef* klass =
        keep(cobjectdef->create(ctor_def_create{}, odt_class, "TC", nullptr, false));
    method->proc_options.include(po_virtualmethod);
    method->owning_struct = klass;
    method->ext_number = 3;
    tcallnode* call = make_call(method, {});
    call->methodpointer = in_temp(klass);
    call->vmt_entry = in_temp(code_pointer);
    generate_node_code(call->vmt_entry);
    const std::string slot = trecordingcg::text(call->vmt_entry->location.mem_ref);
    return {call, slot};
  }
};

TEST_F(VirtualCallTest, VirtualCallReadsTheSlotAndCallsThroughTheRegister) {
  tvirtualcall virtual_method = virtual_call(make_routine("TC_$__M", {}));
  generate_node_code(virtual_method.call);
  const lines_t lines = code();
  // "load OS_32 OS_32 [slot] -> REG", then "call REG".
  const auto load = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.rfind("load ", 0) == 0 &&
           line.find(" " + virtual_method.slot + " -> ") != std::string::npos;
  });
  ASSERT_NE(load, lines.end()) << joined(lines);
  const std::string target = load->substr(load->rfind(' ') + 1);
  EXPECT_NE(std::find(load, lines.end(), "call " + target), lines.end()) << joined(lines);
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "call TC_$__M"), lines.end()) << joined(lines);
}

// Whole-program optimisation that knows the one routine a virtual call
// reaches.
class tdevirtualisingmanager : public twpoinfomanagerbase {
public:
  bool devirtualised_call_target(tdef*, tprocdef*, std::string& name) const override {
    name = "TD_$__M";
    return true;
  }
};

TEST_F(VirtualCallTest, DevirtualisedCallGoesDirectlyToTheGivenName) {
  tdevirtualisingmanager manager_with_target;
  tsavedglobal<twpoinfomanagerbase*> saved_wpo{wpo_manager, &manager_with_target};
  tvirtualcall virtual_method = virtual_call(make_routine("TC_$__M", {}));
  generate_node_code(virtual_method.call);
  const lines_t lines = code();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "call TD_$__M"), lines.end()) << joined(lines);
}

// The input/output check after a call, by the switch, the routines'
// options and the way the routine is called.
enum tcallway { direct_call, virtual_call_way, procvar_call };
struct tiocheckcase {
  const char* name;
  bool switch_on;
  bool callee_checks;
  bool caller_checks;
  tcallway way;
  bool expect_check;
};

void PrintTo(const tiocheckcase& c, std::ostream* out) { *out << c.name; }

class IoCheckTest : public VirtualCallTest, public ::testing::WithParamInterface<tiocheckcase> {};

TEST_P(IoCheckTest, CheckFollowsOnlyDirectCallsOfCheckingRoutines) {
  const tiocheckcase& c = GetParam();
  system_unit->refresh();
  if (c.caller_checks) routine.procdef->proc_options.include(po_iocheck);
  tcallnode* call = nullptr;
  if (c.way == procvar_call) {
    auto* procvar = keep(cprocvardef->create(ctor_def_create{}, 2, false));
    add_parameters(procvar, {}, nullptr);
    if (c.callee_checks) procvar->proc_options.include(po_iocheck);
    call = make_call(procvar, {});
    call->right = in_temp(procvar);
  } else {
    tprocdef* callee = make_routine("IO", {});
    if (c.callee_checks) callee->proc_options.include(po_iocheck);
    call = c.way == virtual_call_way ? virtual_call(callee).call : make_call(callee, {});
  }
  if (c.switch_on)
    call->localswitches.include(cs_check_io);
  else
    call->localswitches.exclude(cs_check_io);
  generate_node_code(call);
  const lines_t lines = code();
  const bool checked = calls_runtime(lines, "zek_iocheck");
  EXPECT_EQ(checked, c.expect_check) << joined(lines);
  // The check comes last, after the call itself.
  if (checked) {
    EXPECT_TRUE(calls_runtime({lines.back()}, "zek_iocheck")) << joined(lines);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, IoCheckTest,
    ::testing::Values(tiocheckcase{"checked_direct", true, true, false, direct_call, true},
                      tiocheckcase{"switch_off", false, true, false, direct_call, false},
                      tiocheckcase{"callee_without_check", true, false, false, direct_call, false},
                      tiocheckcase{"caller_checks_itself", true, true, true, direct_call, false},
                      tiocheckcase{"virtual_method", true, true, false, virtual_call_way, false},
                      tiocheckcase{"routine_variable", true, true, false, procvar_call, false}),
    [](const ::testing::TestParamInfo<tiocheckcase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
