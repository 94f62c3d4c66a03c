#ifndef ZEK_OPTIMIZE_AOPT_H
#define ZEK_OPTIMIZE_AOPT_H

// The assembler-level optimizer of a routine's code list.  It runs after
// register allocation and before the WebAssembly post-processing of the
// routine: it divides the list into blocks around inline-assembler blocks
// (which it leaves alone), tables the jump labels of each block, tidies the
// register notes and, with the peephole switch, walks each block in four
// passes whose per-processor rules do nothing on this target, removing
// unreferenced labels and the alignments that no longer precede a live
// label.

#include <cstdint>
#include <set>
#include <vector>

#include "asmlists/aasmtai.h"
#include "asmlists/cgbase.h"
#include "base/classref.h"

class TAsmList;
class TAsmLabel;

// Internal errors: a jump label numbered beyond its block's table; the
// question whether an instruction overwrites a register, which a processor
// part must answer.
inline constexpr int32_t ie_aopt_label_beyond_table = 200604202;
inline constexpr int32_t ie_aopt_register_overwritten = 2016012401;

// The label placed for each number of a block's range, or nil.
struct TLabelTableItem {
  tai* placing_item = nullptr;  // not owned
};
using TLabelTable = std::vector<TLabelTableItem>;

struct TLabelInfo {
  int32_t lowest_label = 2147483647;
  int32_t highest_label = 0;
  int32_t label_count = 0;
  TLabelTable label_table;
};

// The super-registers of one register type that are allocated at a point.
class TUsedRegs {
public:
  explicit TUsedRegs(TRegisterType type) : register_type(type) {}
  TUsedRegs(TRegisterType type, const std::set<TSuperRegister>& registers)
      : register_type(type), used(registers) {}
  bool contains(TRegister reg) const;

  TRegisterType register_type;
  std::set<TSuperRegister> used;
};


inline constexpr int32_t aopt_register_type_count = 12;
using TAllUsedRegs = std::vector<TUsedRegs>;

class TAoptBase {
public:
  TAoptBase() = default;
  virtual ~TAoptBase() = default;
  // The item is an instruction one of whose operands is the register (the
  // same type and super-register) or a memory reference based on it.
  virtual bool instruction_mentions_register(TRegister reg, const tai* item) const;
  virtual bool instruction_may_change_register(const tai* item, TRegister reg) const;
  virtual TRegister full_width_register(TRegister reg) const;
  virtual bool always_true_query() const;
  // Internal error 2016012401: a processor part must answer it.
  virtual bool register_overwritten_by_instruction(TRegister reg, const tai* item) const;
  virtual bool instruction_uses_register_value(const tai* item, TRegister reg) const;
};

class TAoptBaseCpu : public TAoptBase {};

class TAOptObj : public TAoptBaseCpu {
public:
  TAOptObj(TAsmList* list, tai* start, tai* end, TLabelInfo* labels);

  virtual bool register_dies_at(TRegister reg, tai* item);
  virtual void run_pre_pass();
  virtual void run_pass_one();
  virtual void run_pass_two();
  virtual void run_post_pass();
  // The processor rules for one item; true when they changed the list.
  virtual bool rewrite_in_pre_pass(tai*& item);
  virtual bool rewrite_in_pass_one(tai*& item);
  virtual bool rewrite_in_pass_two(tai*& item);
  virtual bool rewrite_in_post_pass(tai*& item);
  virtual void unused_record_reset() {}
  virtual bool allow_jump_optimisation() const { return true; }
  virtual void annotate_register_usage() {}

  // The next (previous) item that is neither transparent nor of one of the
  // extra kinds; false with nil when there is none.
  bool next_item(tai* item, tai*& next, std::initializer_list<taitype> extra = {}) const;
  bool previous_item(tai* item, tai*& previous, std::initializer_list<taitype> extra = {}) const;
  // Navigation steps over these kinds, over labels that are no jump labels
  // and over the items between the no-propagation markers.
  static bool is_transparent_kind(taitype kind);
  static bool is_jump_label(const tai* item);

  void create_used_regs(TAllUsedRegs& regs) const;
  void clear_used_regs(TAllUsedRegs& regs) const;
  void free_used_regs(TAllUsedRegs& regs) const;
  bool reg_in_used_regs(TRegister reg, const TAllUsedRegs& regs) const;
  void include_used_reg(TRegister reg, TAllUsedRegs& regs) const;
  void exclude_used_reg(TRegister reg, TAllUsedRegs& regs) const;
  // Applies the register notes that follow the item over transparent items.
  void update_used_regs(tai* item);
  // An allocation note of the register among the notes and transparent
  // items before the next real item; nil when there is none.
  tai_regalloc* find_reg_alloc(TRegister reg, tai* start) const;

  // Jump retargeting, threading and removal for instructions marked as
  // jumps; no WebAssembly instruction is one.
  virtual bool jump_optimisations(tai*& item);
  // The item itself when it is an instruction or a label directly before
  // the block end or an instruction; otherwise the last of the
  // non-instructions after it, with their dead labels and needless
  // alignments removed.
  tai* skip_and_update_used_regs(tai* item);
  // Removes the unreferenced local jump labels of the run of alignments
  // and labels at `item`, and the alignments that precede no live label;
  // `current` moves on when it is removed.  True when anything went.
  bool strip_dead_labels(tai* item, tai*& current);

  TAsmList* list;
  TLabelInfo* label_info;
  tai* block_start;
  tai* block_end;
  tai* pass_one_restart = nullptr;
  TAllUsedRegs used_regs;
  bool block_changed = false;

private:
  void run_repeated_pass(int32_t rounds, bool jumps, bool (TAOptObj::*rule)(tai*&));
  tai* next_linked(tai* item) const;
};

struct ctor_asmoptimizer_create {};
class TAsmOptimizer;
using TAsmOptimizerClass =
    TClassObject<TAsmOptimizer, TClassCtor<ctor_asmoptimizer_create, TAsmOptimizer, TAsmList*>>;

class TAsmOptimizer : public TAOptObj {
public:
  TAsmOptimizer(ctor_asmoptimizer_create, TAsmList* list);
  ~TAsmOptimizer() override;

  void optimise_list();
  void prepare_block();
  void find_block_labels();
  void build_label_table();
  void clear_label_info();

  TLabelInfo own_labels;
  TAllUsedRegs second_used_regs;
};

// The WebAssembly optimizer: no processor rules of its own.
class TCpuAsmOptimizer : public TAsmOptimizer {
public:
  using TAsmOptimizer::TAsmOptimizer;
};

struct ctor_asmscheduler_create {};
class TAsmScheduler;
using TAsmSchedulerClass =
    TClassObject<TAsmScheduler, TClassCtor<ctor_asmscheduler_create, TAsmScheduler, TAsmList*>>;

class TAsmScheduler : public TAOptObj {
public:
  TAsmScheduler(ctor_asmscheduler_create, TAsmList* list);
  // Reorders at the item; false steps on to the next item.
  virtual bool schedule_item(tai*& item);
  void schedule_all_blocks();
};

// The optimizer class run_peephole_optimizer makes (the WebAssembly one)
// and the scheduler class (none: no target installs one).
extern const TAsmOptimizerClass* asm_optimizer_class;
extern const TAsmSchedulerClass* asm_scheduler_class;

void run_peephole_optimizer(TAsmList* code);
// Without a scheduler class, as on every target here, nothing happens.
void run_instruction_scheduler(TAsmList* code);

#endif
