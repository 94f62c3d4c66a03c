#ifndef ZEK_CODEGEN_RGOBJ_H
#define ZEK_CODEGEN_RGOBJ_H

// The graph-colouring register allocator of one register type.
//
// While a routine's code is generated, the allocator hands out imaginary
// (virtual) register numbers above the physical ones, records for each the
// first and the last list item that uses it and how heavily it is used,
// and records register-to-register moves.  Afterwards allocate_registers
// brackets every live range with allocation and release notes, builds the
// interference graph from them, colours it by iterated register coalescing
// (simplify, coalesce with the Briggs and George tests, freeze, spill
// selection), lets uncoloured registers live in memory and repeats, then
// rewrites every register of its type in the list to its colour.
//
//   trgobj ints(R_INTREGISTER, R_SUBNONE, {0, 2, 3}, 4, {});
//   TRegister r = ints.new_virtual_register(&list, R_SUBNONE);
//   ...                                   // instructions report their uses
//   ints.allocate_registers(&list, list.first);
//
// A register left without a colour lives in memory: every instruction that
// uses it loads it into a short-lived spill-code register before and stores
// it back after, and colouring runs again.  The final translation turns
// every imaginary register into its colour and drops the notes.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "asmlists/cgbase.h"
#include "base/clinkedlists.h"
#include "base/cstores.h"
#include "base/settypes.h"

class TAsmList;
class tai;
class tai_cpu_abstract;
enum topertype : uint8_t;

// The direction in which live ranges are recorded: forward for code that
// follows what was recorded before; backwards for code that goes in front
// of it (entry actions, variable initialisation); backwards_reinit starts
// a new backwards stretch (the entry code proper).
enum TRADirection : uint8_t { rad_forward, rad_backwards, rad_backwards_reinit };

// The flags of a super-register; bit n is value n.
enum Treginfoflag : uint8_t {
  ri_coalesced,        // merged into its alias
  ri_selected,         // pushed on the select stack
  ri_spill_helper,     // a spill-code register
  ri_has_initial_loc,  // lives in memory from the routine's start
};
using Treginfoflagset = tenumset<Treginfoflag, ri_has_initial_loc + 1>;

// Which move list holds a move.
enum Tmoveset : uint8_t {
  ms_coalesced_moves,
  ms_constrained_moves,
  ms_frozen_moves,
  ms_worklist_moves,
  ms_active_moves,
};

// One register-to-register move; numbered 1, 2, 3, ... in recording order.
class Tmoveins : public TLinkedListItem {
public:
  Tmoveset move_set = ms_worklist_moves;
  TSuperRegister source_register = 0;
  TSuperRegister destination_register = 0;
  int32_t sequence_number = 0;
};

// The moves that involve one register.  Entries 0 .. sorted_until are in
// ascending order of sequence number once a sort has run.  The capacity
// starts at 16 and doubles when an entry is added to a full list.
struct Tmovelist {
  uint32_t count = 0;
  uint32_t capacity = 0;
  uint32_t sorted_until = 0;
  std::vector<Tmoveins*> moves;  // capacity slots; the moves are not owned
};
using Pmovelist = Tmovelist*;

// The record of one super-register.
struct Treginfo {
  tai* live_start = nullptr;  // first list item that uses it
  tai* live_end = nullptr;    // last list item that uses it
  TSubRegister subregister = R_SUBNONE;
  TSuperRegister alias = 0;   // the register it was coalesced into; 65535 for physical ones
  TSuperRegister colour = 0;  // the physical register assigned
  std::unique_ptr<Tmovelist> move_list;
  // The registers it interferes with (kept for imaginary registers only).
  std::unique_ptr<Tsuperregisterworklist> adjacency;
  uint16_t degree = 0;  // 65535 for physical registers
  Treginfoflagset flags;
  int32_t weight = 0;               // saturates at 2147483647
  uint16_t real_interferences = 0;  // interferences with usable physical registers
};
using TReginfoArray = std::vector<Treginfo>;

// A sparse square bit matrix over super-registers.  Bit (x, y) lives in
// leaf blocks[x div 256][y div 256], row y mod 256, bit x mod 256; leaves
// of 8 KiB are made on the first set in them.
class Tinterferencebitmap {
public:
  using Tinterferencebitmap2 = std::array<uint8_t, 8192>;
  using Tinterferencebitmap1 = std::array<std::unique_ptr<Tinterferencebitmap2>, 256>;

  // Two first-level blocks.
  Tinterferencebitmap();

  bool get(TSuperRegister x, TSuperRegister y) const;
  void put(TSuperRegister x, TSuperRegister y, bool value);

  uint8_t max_x_block = 1;  // highest first-level block allocated
  uint8_t max_y_block = 0;  // highest leaf index ever allocated
  std::vector<Tinterferencebitmap1> blocks;
};

// Where a spilled register lives in memory; interferences is a copy of its
// row of the interference matrix taken when it was spilled (row 0: bit
// (0, n) is an interference with n).
struct tspillinfo {
  treference location;
  bool spilled = false;
  std::unique_ptr<Tinterferencebitmap> interferences;
};

// The registers one instruction uses, collected while it is rewritten for
// spilled registers: at most four.
struct tspillregsinfo {
  struct tentry {
    TSubRegisterSet constraints;
    TSuperRegister noted_register = 65535;
    TRegister load_register = static_cast<TRegister>(-1);
    TRegister store_register = static_cast<TRegister>(-1);
    bool must_be_spilled = false;
    bool read = false;
    bool written = false;
  };
  int32_t count = 0;
  std::array<tentry, 4> entries;
};

// The location chosen for each spilled register in one spilling pass.
using Tspill_temp_list = std::vector<treference>;

// The physical register numbers of this target: a tcpuregisterset holds
// registers 0 to 3.
inline constexpr int32_t cpu_register_slots = 4;
bool cpu_register_set_contains(const tcpuregisterset& set, uint32_t n);

// Internal errors of the allocator.
inline constexpr int32_t ie_rg_no_usable_registers = 200210181;
inline constexpr int32_t ie_rg_usable_register_twice = 2025112601;
// A usable register that is not one of the physical register numbers.
inline constexpr int32_t ie_rg_usable_register_not_physical = 2026142001;
inline constexpr int32_t ie_rg_claim_imaginary = 2003121503;
inline constexpr int32_t ie_rg_release_imaginary = 2004020902;
inline constexpr int32_t ie_rg_move_counter_exhausted = 2021112701;
inline constexpr int32_t ie_rg_alias_not_handed_out = 2021121201;
// A use reported for a super-register that was never handed out.
inline constexpr int32_t ie_rg_use_not_handed_out = 2026142002;
inline constexpr int32_t ie_rg_degree_below_zero = 200312151;
inline constexpr int32_t ie_rg_not_in_spill_list = 200310145;
inline constexpr int32_t ie_rg_not_in_freeze_list = 200308161;
inline constexpr int32_t ie_rg_alias_of_aliased = 200712291;
// The division by a constant raises the same number on purpose (ie_multiplicative_inverse_zero).
inline constexpr int32_t ie_rg_spill_helper_uncoloured = 2021091001;
inline constexpr int32_t ie_rg_too_many_spill_passes = 200309041;
// Spilling and translation: one instruction uses more than four registers
// of the type; an initial spill location for a physical register or one not
// handed out; translate_register given a register of another type.
inline constexpr int32_t ie_rg_too_many_spill_registers = 2003120301;
inline constexpr int32_t ie_rg_initial_spill_location = 2020090501;
inline constexpr int32_t ie_rg_translate_other_type = 200602021;

// The target's instructions that load a spilled register from its memory
// location and store it back, appended to `list`; the target defines them.
void target_spill_load(TAsmList& list, const treference& spill_place, TRegister reg);
void target_spill_store(TAsmList& list, const treference& spill_place, TRegister reg);

// The highest super-register number the allocator hands out is 65532: the
// request for 65533 ends the compilation (message 3202).
inline constexpr uint32_t rg_register_number_limit = 65533;

class trgobj {
public:
  // An allocator of `type` whose colours are `usable` in order of
  // preference (K = their number); registers below `first_imaginary_register`
  // are physical.  An empty usable list is internal error 200210181, a
  // register named twice 2025112601.
  trgobj(TRegisterType type, TSubRegister default_sub, const tcpuregisterarray& usable,
         TSuperRegister first_imaginary_register, const tcpuregisterset& preserved);
  virtual ~trgobj();
  trgobj(const trgobj&) = delete;
  trgobj& operator=(const trgobj&) = delete;

  // The next imaginary register (the list is not used); its sub-register is
  // R_SUBNONE when the type has none.
  virtual TRegister new_virtual_register(TAsmList* list, TSubRegister sub);
  // A physical register becomes used (an allocation note is appended);
  // an imaginary one is internal error 2003121503.
  virtual void claim_cpu_register(TAsmList* list, TRegister reg);
  // A release note; an imaginary register is internal error 2004020902.
  virtual void release_cpu_register(TAsmList* list, TRegister reg);
  virtual void claim_cpu_register_set(TAsmList* list, const tcpuregisterset& set);
  virtual void release_cpu_register_set(TAsmList* list, const tcpuregisterset& set);
  // An imaginary register was handed out or a physical one claimed or
  // marked used.
  virtual bool registers_used();
  // The whole allocation of one routine's code, walking from `header`.
  virtual void allocate_registers(TAsmList* list, tai* header);
  // A target's extra interferences of an item and extra constraints of a
  // register: none.
  virtual void target_interference_hook(tai* item);
  virtual void register_constraint_hook(TRegister reg);
  // Spilling.  The sub-register a spill-code register needs for `reg`:
  // the default one.
  virtual TSubRegister subregister_for_spilling(TRegister reg);
  // A target's chance to use the location as an operand: false here (the
  // generic rewrite never asks).
  virtual bool replace_register_by_memory(TAsmList* list, tai_cpu_abstract* instruction,
                                          TSuperRegister spilled, const treference& location);
  // The target's load of `spill_register` from `location` and its store
  // back, inserted directly after `position` (nil: at the head).
  virtual void emit_spill_load(TAsmList* list, tai* position, const treference& location,
                               TRegister spill_register, TRegister spilled);
  virtual void emit_spill_store(TAsmList* list, tai* position, const treference& location,
                                TRegister spill_register, TRegister spilled);
  // Notes the registers of this type that the operand uses, with their
  // access; true when one of them is in `set`.
  virtual bool note_operand_spill_usage(tspillregsinfo& regs, const tsuperregisterset& set,
                                        tai_cpu_abstract* instruction, int32_t operand_index);
  // The operand's spilled registers become their spill-code registers.
  virtual void replace_spilled_operand_registers(const tspillregsinfo& regs,
                                                 tai_cpu_abstract* instruction,
                                                 int32_t operand_index);
  // Loads before and stores after one instruction; false when it uses no
  // register of `spill_set`.
  virtual bool rewrite_instruction_for_spills(TAsmList* list, tai_cpu_abstract* instruction,
                                              const tsuperregisterset& spill_set,
                                              Tspill_temp_list& temps);
  // One colouring pass; the registers left without a colour are in
  // spilled_nodes afterwards.
  virtual void colour_graph(TAsmList* list, tai* header);
  // A temp of the register's size that is never reused, its note in `list`.
  virtual void allocate_spill_temp(TAsmList* list, Tspill_temp_list& temps,
                                   TSuperRegister super_register);
  // Gives every register of spilled_nodes a memory location and rewrites
  // their uses; true when it made spill-code registers.
  virtual bool insert_spill_code(TAsmList* list, tai* header);

  void set_live_range_direction(TRADirection direction);
  // One use of `reg` by `item` with that weight; physical registers are
  // not recorded.
  void add_register_use(tai* item, TRegister reg, int32_t weight);
  // A register-to-register move, a coalescing candidate.  The source is the
  // instruction's first operand, the destination its last one (on this
  // target both are the first operand).
  void add_move_instruction(tai_cpu_abstract* instruction);

  void set_live_start(TSuperRegister super_register, tai* item);
  tai* live_start(TSuperRegister super_register) const;
  void set_live_end(TSuperRegister super_register, tai* item);
  tai* live_end(TSuperRegister super_register) const;
  // Forces v to be coalesced into u (both imaginary or usable physical).
  void make_alias(TSuperRegister u, TSuperRegister v);

  // Allocation and release notes around the live range of every imaginary
  // register; the release note goes before the range's last instruction.
  void insert_live_range_markers(TAsmList* list);
  void insert_register_markers(TAsmList* list, TSuperRegister super_register);
  // The interference graph from the notes between `header` and the end.
  void build_interference_graph(TAsmList* list, tai* header);
  void add_edges_to_live_registers(TSuperRegister u);
  void add_edge(TSuperRegister u, TSuperRegister v);
  // The register n was finally coalesced into; internal error 2021121201
  // for a number not handed out.
  TSuperRegister alias_of(TSuperRegister n) const;
  bool is_move_related(TSuperRegister n) const;

  // The next super-register number; message 3202 (fatal) when the numbers
  // run out.
  TSuperRegister new_super_register(TSubRegister sub);

  // A register held outside the list becomes its colour; another type is
  // internal error 200602021.
  void translate_register(TRegister& reg);
  // Every register of this type in the list becomes its colour; the notes
  // go, with a "Var ... located in ..." comment for each variable-location
  // item when assembler source is asked for.
  void translate_registers(TAsmList* list);
  // The register lives in memory at `reference` from the routine's start
  // (internal error 2020090501 for a physical register or one not handed
  // out).
  void set_initial_spill_location(TSuperRegister super_register, const treference& reference);

  tcpuregisterset preserved_by_routine;
  tcpuregisterset used_in_routine;
  uint16_t info_capacity = 0;
  uint16_t info_growth = 16;
  uint16_t max_register = 0;
  TRegisterType register_type;
  TSubRegister default_subregister;
  Tsuperregisterworklist live_registers;
  Tsuperregisterworklist spilled_nodes;
  TReginfoArray register_info;
  uint16_t usable_count = 0;
  bool backwards_mode = false;
  TSuperRegister first_imaginary;
  std::array<TSuperRegister, cpu_register_slots> usable_registers{};
  tcpuregisterset usable_register_set;
  std::unique_ptr<Tinterferencebitmap> interference_bitmap;
  Tsuperregisterworklist simplify_worklist;
  Tsuperregisterworklist freeze_worklist;
  Tsuperregisterworklist spill_worklist;
  Tsuperregisterworklist coalesced_nodes;
  Tsuperregisterworklist select_stack;
  TLinkedList worklist_moves;
  TLinkedList active_moves;
  TLinkedList frozen_moves;
  TLinkedList coalesced_moves;
  TLinkedList constrained_moves;
  TLinkedList move_garbage;
  // Held in the allocator; empty (no bytes) until the first backwards use.
  tbitset live_start_seen{0};
  tbitset live_end_open{0};
  bool markused_seen = false;
  bool cpu_register_claimed = false;
  std::vector<tspillinfo> spill_info;
  int32_t move_counter = 0;

protected:
  bool is_imaginary(TSuperRegister n) const { return n >= first_imaginary; }
  bool is_usable_physical(TSuperRegister n) const;
  Treginfo& info(TSuperRegister n) { return register_info[n]; }
  const Treginfo& info(TSuperRegister n) const { return register_info[n]; }
  uint16_t adjacency_length(TSuperRegister n) const;

  // The steps of colouring.
  void make_work_lists();
  void simplify();
  void decrement_degree(TSuperRegister m);
  void enable_moves(TSuperRegister n);
  void add_to_simplify_list(TSuperRegister u);
  void coalesce();
  bool george_test(TSuperRegister u, TSuperRegister v) const;
  bool briggs_test(TSuperRegister u, TSuperRegister v) const;
  void combine(TSuperRegister u, TSuperRegister v);
  void freeze();
  void freeze_moves(TSuperRegister u);
  void select_spill();
  void assign_colours();
  void reset_colours(tsuperregisterset& coloured);
  bool colour_node(TSuperRegister n, tsuperregisterset& coloured);
  // Puts a move at the head of the list its set names.
  void put_move(Tmoveins* move, Tmoveset set);
  TLinkedList& move_list_of_set(Tmoveset set);
  void add_to_move_list(TSuperRegister n, Tmoveins* move);
  void free_spill_info();
  // Spilling helpers.
  void clear_interferences(TSuperRegister t);
  bool note_spill_register(tspillregsinfo& regs, const tsuperregisterset& set, TRegister reg,
                           topertype access);
  TRegister new_spill_code_register(TAsmList* list, const TSubRegisterSet& constraints);
  void release_spill_code_register(TAsmList* list, TRegister reg);
  void grow_spill_info(uint32_t count);
  // "register r" or "stack [base+disp]" (without the prefix when asked),
  // empty for a register that was never live.
  std::string location_text(TSuperRegister s, TSubRegister sub, bool with_prefix);
};

#endif
