/*
 * Assigns physical registers of one register type to the imaginary registers of a routine by graph
 * colouring, with merging of moves and spilling to memory. During code generation the uses and
 * moves of registers are recorded in register_info, which is indexed by register number: numbers
 * below first_imaginary are physical, those from there up to max_register are imaginary.
 * allocate_registers then turns the recorded live ranges into allocation notes in the list, builds
 * the interference graph from these notes and colours it. If registers stay without a colour,
 * insert_spill_code rewrites the instructions that use them and colouring starts again; at the end
 * the list is translated to the colours. The interference bitmap exists only while
 * allocate_registers runs, and targets add spill instructions and constraints through virtual
 * hooks.
 */
#include "codegen/rgobj.h"

#include <algorithm>
#include <bitset>
#include <climits>

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "codegen/tgobj.h"
#include "symbols/symvar.h"
#include "msgidx.h"
#include "wasm/cpubase.h"

namespace {

// Marks "no register". The register table never grows beyond 65534 entries, so this value cannot
// be a valid index.
constexpr TSuperRegister no_super_register = 65535;

// A shell sort of the first `count` entries whose gaps are the largest
// power of two not above count - 1, halved down to 1.  `before(a, b)` is
// true when a belongs in front of b; an element moves towards the front
// only past elements it belongs in front of.
template <class T, class Before>
void shell_sort(T* entries, uint32_t count, Before before) {
  // Fewer than two entries need no sorting, and with count 0 the unsigned count - 1 below would
  // wrap round. For 10 entries the gaps are 8, 4, 2 and 1; halving 1 gives 0, which ends the outer
  // loop.
  if (count < 2) return;
  uint32_t gap = 1;
  while (gap * 2 <= count - 1) gap *= 2;
  for (; gap >= 1; gap /= 2) {
    for (uint32_t i = gap; i < count; ++i) {
      for (int64_t j = static_cast<int64_t>(i) - gap;
           j >= 0 && before(entries[j + gap], entries[j]); j -= gap)
        std::swap(entries[j], entries[j + gap]);
    }
  }
}

// The tables of allocators that are gone, kept for the allocators of the
// next routine (one per register type), so that their storage is not
// given back and asked for again routine by routine.  Each is empty.
struct tspare_tables {
  TReginfoArray register_info;
  TByteDynArray live_start_seen;
  TByteDynArray live_end_open;
};
constexpr size_t spare_tables_kept = 8;
// Each thread has its own stack of tables, so no locking is needed. The constructor takes the last
// entry and the destructor adds one, up to spare_tables_kept.
thread_local std::vector<tspare_tables> spare_tables;

bool is_regalloc_of_type(const tai* item, TRegisterType type) {
  return item->kind == ait_regalloc &&
         register_type_of(static_cast<const tai_regalloc*>(item)->register_) == type;
}

}  // namespace

// The range test must come first: the set is asked with an 8-bit number, and without the test 259
// would be looked up as 3.
bool cpu_register_set_contains(const tcpuregisterset& set, uint32_t n) {
  return n < static_cast<uint32_t>(cpu_register_slots) && set.contains(static_cast<uint8_t>(n));
}

// ---------------------------------------------------------------------------
// The interference bitmap

Tinterferencebitmap::Tinterferencebitmap() : blocks(2) {}

// The bits lie in leaves of 256 by 256, found by x / 256 and then y / 256, and a leaf that was
// never written means no interference. For x = 300 and y = 5 the leaf is [1][0] and the bit 5 *
// 256 + 44 = 1324, which is bit 4 of byte 165. The bitmap itself is not symmetric; add_edge writes
// both directions.
bool Tinterferencebitmap::get(TSuperRegister x, TSuperRegister y) const {
  const uint32_t block = x / 256;
  if (block > max_x_block) return false;
  const auto& leaf = blocks[block][y / 256];
  if (!leaf) return false;
  const uint32_t bit = (y % 256) * 256 + x % 256;
  return ((*leaf)[bit / 8] >> (bit % 8) & 1) != 0;
}

void Tinterferencebitmap::put(TSuperRegister x, TSuperRegister y, bool value) {
  const uint32_t block = x / 256;
  if (block > max_x_block) {
    blocks.resize(block + 1);
    max_x_block = static_cast<uint8_t>(block);
  }
  auto& leaf = blocks[block][y / 256];
  if (!leaf) {
    if (max_y_block < y / 256) max_y_block = static_cast<uint8_t>(y / 256);
    // Leaves are made on first write, so sparse graphs stay small. The leaf is cleared at once,
    // because get treats each bit of an existing leaf as valid.
    leaf = std::make_unique<Tinterferencebitmap2>();
    leaf->fill(0);
  }
  const uint32_t bit = (y % 256) * 256 + x % 256;
  if (value)
    (*leaf)[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
  else
    (*leaf)[bit / 8] &= static_cast<uint8_t>(~(1u << (bit % 8)));
}

// ---------------------------------------------------------------------------
// Construction, registers and uses

trgobj::trgobj(TRegisterType type, TSubRegister default_sub, const tcpuregisterarray& usable,
               TSuperRegister first_imaginary_register, const tcpuregisterset& preserved)
    : preserved_by_routine(preserved),
      register_type(type),
      default_subregister(default_sub),
      first_imaginary(first_imaginary_register) {
  // Builds the tables for the physical registers only; imaginary ones are added by
  // new_super_register. Tables from an earlier allocator are reused for their storage. They come
  // back empty, so the resize below creates fresh entries.
  if (usable.empty()) report_internal_error(ie_rg_no_usable_registers);
  if (!spare_tables.empty()) {
    tspare_tables& spare = spare_tables.back();
    register_info = std::move(spare.register_info);
    live_start_seen.data = std::move(spare.live_start_seen);
    live_end_open.data = std::move(spare.live_end_open);
    spare_tables.pop_back();
  }
  set_live_range_direction(rad_forward);
  max_register = first_imaginary;
  info_capacity = first_imaginary;
  info_growth = 16;
  move_counter = 0;
  register_info.resize(first_imaginary);
  for (Treginfo& entry : register_info) {
    // A degree of 65535 makes a physical register count as a neighbour of high degree in
    // briggs_test, whatever the number of usable registers is.
    entry.degree = 65535;
    entry.alias = no_super_register;
  }
  // usable_count is the number of colours, so a register listed twice would promise one that does
  // not exist. The order given here is kept in usable_registers and is the order in which
  // colour_node tries them.
  for (TSuperRegister reg : usable) {
    if (reg >= first_imaginary || reg >= cpu_register_slots)
      report_internal_error(ie_rg_usable_register_not_physical);
    if (cpu_register_set_contains(usable_register_set, reg))
      report_internal_error(ie_rg_usable_register_twice);
    usable_register_set.include(static_cast<uint8_t>(reg));
    usable_registers[usable_count++] = reg;
  }
}

// The tables are emptied before they are stored, so that no entry of this routine reaches the next
// one. When enough spares are kept already, the tables are simply destroyed with the object.
trgobj::~trgobj() {
  if (spare_tables.size() >= spare_tables_kept) return;
  register_info.clear();
  live_start_seen.data.clear();
  live_end_open.data.clear();
  spare_tables.push_back(tspare_tables{std::move(register_info), std::move(live_start_seen.data),
                                       std::move(live_end_open.data)});
}

bool trgobj::is_usable_physical(TSuperRegister n) const {
  return n < first_imaginary && cpu_register_set_contains(usable_register_set, n);
}

uint16_t trgobj::adjacency_length(TSuperRegister n) const {
  const auto& adjacency = info(n).adjacency;
  return adjacency ? adjacency->count : 0;
}

// Hands out the next number and enlarges the table when needed. The steps are 16, 32, 64, 128 and
// then 256 entries, ending at 65534; comparing the remaining room with the step avoids overflow of
// the 16-bit capacity. Resizing can move the table, so a reference obtained from info() must not
// be used after a call.
TSuperRegister trgobj::new_super_register(TSubRegister sub) {
  const TSuperRegister result = max_register;
  if (static_cast<uint32_t>(max_register) + 1 > rg_register_number_limit)
    emit_message(msg_parser_procedure_too_complex_it_requires_too);
  ++max_register;
  if (max_register >= info_capacity) {
    if (65534 - info_capacity < info_growth) {
      info_capacity = 65534;
    } else {
      info_capacity = static_cast<uint16_t>(info_capacity + info_growth);
      if (info_growth < 256) info_growth = static_cast<uint16_t>(info_growth * 2);
    }
    register_info.resize(info_capacity);
  }
  register_info[result].subregister = sub;
  return result;
}

TRegister trgobj::new_virtual_register(TAsmList*, TSubRegister sub) {
  if (default_subregister == R_SUBNONE) sub = R_SUBNONE;
  return make_register(register_type, sub, new_super_register(sub));
}

// Code that needs a particular physical register announces it with this note, and the graph then
// gives the register an edge to whatever is live at the same time. It must be balanced by
// release_cpu_register, or the register counts as live to the end of the list.
void trgobj::claim_cpu_register(TAsmList* list, TRegister reg) {
  const TSuperRegister s = super_register_of(reg);
  if (s >= first_imaginary) report_internal_error(ie_rg_claim_imaginary);
  if (s < cpu_register_slots) used_in_routine.include(static_cast<uint8_t>(s));
  cpu_register_claimed = true;
  list->append_item(tai_regalloc::create_allocation(reg, nullptr));
}

void trgobj::release_cpu_register(TAsmList* list, TRegister reg) {
  if (super_register_of(reg) >= first_imaginary) report_internal_error(ie_rg_release_imaginary);
  list->append_item(tai_regalloc::create_release(reg, nullptr));
}

void trgobj::claim_cpu_register_set(TAsmList* list, const tcpuregisterset& set) {
  for (uint32_t n = 0; n < first_imaginary; ++n)
    if (cpu_register_set_contains(set, n))
      claim_cpu_register(
          list, make_register(register_type, default_subregister, static_cast<TSuperRegister>(n)));
}

void trgobj::release_cpu_register_set(TAsmList* list, const tcpuregisterset& set) {
  for (uint32_t n = 0; n < first_imaginary; ++n)
    if (cpu_register_set_contains(set, n))
      release_cpu_register(
          list, make_register(register_type, default_subregister, static_cast<TSuperRegister>(n)));
}

// Three signs count: an imaginary register was handed out, a physical one was claimed, or a
// mark-used note for a physical one was met while building the graph.
bool trgobj::registers_used() {
  return first_imaginary < max_register || markused_seen || cpu_register_claimed;
}

void trgobj::target_interference_hook(tai*) {}
void trgobj::register_constraint_hook(TRegister) {}

// Chooses how add_register_use reads the order of its calls. Forward means that code is noted in
// list order behind earlier code; backwards means that the code now generated will stand in front
// of it. A backwards stretch closes all open ends, and only rad_backwards_reinit also forgets the
// starts seen, so that a further stretch can move them again.
void trgobj::set_live_range_direction(TRADirection direction) {
  if (direction == rad_forward) {
    backwards_mode = false;
    return;
  }
  backwards_mode = true;
  // Made for max_register + 1 bits, which is never no bytes.
  if (live_start_seen.byte_count() == 0) {
    const auto bytes = static_cast<int32_t>((static_cast<uint32_t>(max_register) + 1 + 7) / 8);
    live_start_seen.resize_bytes(bytes);
    live_end_open.resize_bytes(bytes);
    return;
  }
  live_end_open.clear_all();
  if (direction == rad_backwards_reinit) live_start_seen.clear_all();
}

// Extends the live range of an imaginary register and adds to its weight, which stops at INT32_MAX
// instead of overflowing. Physical registers are ignored, since their ranges come from explicit
// claims.
void trgobj::add_register_use(tai* item, TRegister reg, int32_t weight) {
  const TSuperRegister s = super_register_of(reg);
  if (s < first_imaginary) return;
  if (s >= max_register) report_internal_error(ie_rg_use_not_handed_out);
  Treginfo& entry = info(s);
  if (weight > 0 && entry.weight > INT32_MAX - weight)
    entry.weight = INT32_MAX;
  else
    entry.weight += weight;
  if (!backwards_mode) {
    if (entry.live_start == nullptr) entry.live_start = item;
    entry.live_end = item;
    return;
  }
  // Only the first use in a backwards stretch sets the start. A register used in the body from B1
  // to B5 and then in entry code at E1 and E2 gets the range E1 to B5. The end follows later uses
  // only if the register had no end before this stretch.
  if (!live_start_seen.bit_is_set(s)) {
    live_start_seen.set_bit(s);
    entry.live_start = item;
    if (entry.live_end == nullptr) {
      live_end_open.set_bit(s);
      entry.live_end = item;
    }
  } else if (live_end_open.bit_is_set(s)) {
    entry.live_end = item;
  }
}

// Records a move as a candidate for giving both registers the same colour. The first operand is
// read as the source and the last as the destination; operands that are not both registers of one
// type are passed over.
void trgobj::add_move_instruction(tai_cpu_abstract* instruction) {
  if (instruction->operand_count == 0) return;
  const toper* source = instruction->operands[0];
  const toper* destination = instruction->operands[instruction->operand_count - 1];
  if (source == nullptr || destination == nullptr || source->op_kind != top_reg ||
      destination->op_kind != top_reg)
    return;
  if (register_type_of(source->op_reg) != register_type_of(destination->op_reg)) return;
  if (move_counter == INT32_MAX) report_internal_error(ie_rg_move_counter_exhausted);
  ++move_counter;
  auto* move = new Tmoveins();
  // The numbers rise with each move and identify it; combine sorts and searches move lists by
  // them.
  move->sequence_number = move_counter;
  move->move_set = ms_worklist_moves;
  worklist_moves.prepend_item(move);
  const TSuperRegister s = super_register_of(source->op_reg);
  const TSuperRegister d = super_register_of(destination->op_reg);
  if (s >= max_register || d >= max_register) report_internal_error(ie_rg_use_not_handed_out);
  add_to_move_list(s, move);
  // A move of a register onto itself is entered once, so that no list holds the same move twice.
  if (d != s) add_to_move_list(d, move);
  move->source_register = s;
  move->destination_register = d;
}

void trgobj::add_to_move_list(TSuperRegister n, Tmoveins* move) {
  auto& list = info(n).move_list;
  if (!list) {
    list = std::make_unique<Tmovelist>();
    list->capacity = 16;
    list->moves.resize(16);
  }
  if (list->count == list->capacity) {
    list->capacity *= 2;
    list->moves.resize(list->capacity);
  }
  list->moves[list->count++] = move;
}

void trgobj::set_live_start(TSuperRegister super_register, tai* item) {
  info(super_register).live_start = item;
}
tai* trgobj::live_start(TSuperRegister super_register) const {
  return info(super_register).live_start;
}
void trgobj::set_live_end(TSuperRegister super_register, tai* item) {
  info(super_register).live_end = item;
}
tai* trgobj::live_end(TSuperRegister super_register) const {
  return info(super_register).live_end;
}

// Ties v to u before colouring, so that v ends up with the colour of u. Registers that are neither
// imaginary nor usable are left alone without an error. A v that already has an alias is an
// internal error, and so is a physical v, whose entry starts with no_super_register as its alias.
void trgobj::make_alias(TSuperRegister u, TSuperRegister v) {
  if (!(is_imaginary(u) || is_usable_physical(u)) || !(is_imaginary(v) || is_usable_physical(v)))
    return;
  Treginfo& entry = info(v);
  if (entry.alias != 0) report_internal_error(ie_rg_alias_of_aliased);
  entry.flags.include(ri_coalesced);
  entry.alias = alias_of(u);
  coalesced_nodes.append(v);
}

// Follows the aliases to the register that stands for the whole merged group. Merging can build
// chains, for example 70 to 60 to 50, so one step is not enough. The chain ends because combine
// only links one group's representative to another's.
TSuperRegister trgobj::alias_of(TSuperRegister n) const {
  if (n >= max_register) report_internal_error(ie_rg_alias_not_handed_out);
  while (info(n).flags.contains(ri_coalesced)) n = info(n).alias;
  return n;
}

// Only undecided moves count. Once its last move is merged, constrained or frozen, a register is
// no longer held back from simplification.
bool trgobj::is_move_related(TSuperRegister n) const {
  const auto& list = info(n).move_list;
  if (!list) return false;
  for (uint32_t i = 0; i < list->count; ++i) {
    const Tmoveset set = list->moves[i]->move_set;
    if (set == ms_worklist_moves || set == ms_active_moves) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Live-range notes and the interference graph

void trgobj::insert_live_range_markers(TAsmList* list) {
  // A register without a recorded use gets no notes, so it never becomes live in the graph.
  for (uint32_t u = first_imaginary; u < max_register; ++u)
    if (info(static_cast<TSuperRegister>(u)).live_start != nullptr)
      insert_register_markers(list, static_cast<TSuperRegister>(u));
}

// Surrounds the recorded live range with an allocation and a release note. The register must have
// at least one recorded use, because the start is read without a test.
void trgobj::insert_register_markers(TAsmList* list, TSuperRegister super_register) {
  const Treginfo& entry = info(super_register);
  const TRegister reg = make_register(register_type, entry.subregister, super_register);
  tai* start = entry.live_start;
  tai* end = entry.live_end;
  auto* alloc =
      tai_regalloc::create_allocation(reg, start->kind == ait_instruction ? start : nullptr);
  auto* release = tai_regalloc::create_release(
      reg, end != nullptr && end->kind == ait_instruction ? end : nullptr);
  list->insert_item_before(alloc, start);
  // The release moves in front of other registers' allocation notes before the last use. If
  // register 40 is read last by the instruction that first writes 41, the order becomes release
  // 40, allocate 41, instruction; the two never overlap and may share a colour. The register's own
  // allocation note stops the walk, so a range of one instruction keeps its notes in order.
  tai* p = end;
  while (p != nullptr && p->previous != nullptr) {
    auto* before = static_cast<tai*>(p->previous);
    bool passes = false;
    switch (before->kind) {
      case ait_regalloc: {
        const auto* note = static_cast<const tai_regalloc*>(before);
        passes = note->action == ra_resize ||
                 (note->action == ra_alloc &&
                  (register_type_of(note->register_) != register_type ||
                   super_register_of(note->register_) != super_register));
        break;
      }
      case ait_comment:
      case ait_tempalloc:
      case ait_varloc:
        passes = true;
        break;
      default:
        break;
    }
    if (!passes) break;
    p = before;
  }
  // A sync note is itself a use that holds the register, so the release has to come behind it.
  if (p != nullptr && p->kind == ait_regalloc &&
      static_cast<const tai_regalloc*>(p)->action == ra_sync)
    p = static_cast<tai*>(p->next);
  if (p == nullptr)
    list->append_item(release);
  else
    list->insert_item_before(release, p);
}

// Walks the list once and keeps live_registers in step with the allocation notes. A pair
// interferes when one register is allocated or released while the other is live. Instructions
// create no edges here by themselves, so the notes must be in place before.
void trgobj::build_interference_graph(TAsmList*, tai* header) {
  live_registers.make_empty();
  for (tai* item = header; item != nullptr; item = static_cast<tai*>(item->next)) {
    if (item->kind == ait_instruction) {
      current_source_position = static_cast<tai_cpu_abstract*>(item)->source_position;
    } else if (is_regalloc_of_type(item, register_type)) {
      const auto* note = static_cast<const tai_regalloc*>(item);
      const TSuperRegister s = super_register_of(note->register_);
      switch (note->action) {
        case ra_alloc:
          live_registers.append(s);
          add_edges_to_live_registers(s);
          break;
        case ra_dealloc:
          live_registers.remove_register(s);
          add_edges_to_live_registers(s);
          break;
        case ra_markused:
          // A mark-used note reports a physical register that is used without being allocated. It
          // makes no edge but adds the register to those the routine uses.
          if (s < first_imaginary) {
            if (s < cpu_register_slots) used_in_routine.include(static_cast<uint8_t>(s));
            markused_seen = true;
          }
          break;
        default:
          break;
      }
      register_constraint_hook(note->register_);
    }
    target_interference_hook(item);
  }
}

void trgobj::add_edges_to_live_registers(TSuperRegister u) {
  for (uint32_t i = 0; i < live_registers.count; ++i)
    add_edge(u, alias_of(live_registers.elements[i]));
}

// Adds an undirected edge once; a register does not interfere with itself. Adjacency lists are
// kept for imaginary registers only, while edges between physical ones exist just in the bitmap.
// real_interferences counts the usable physical neighbours, the colours that are lost to the
// register for good.
void trgobj::add_edge(TSuperRegister u, TSuperRegister v) {
  if (u == v || interference_bitmap->get(v, u)) return;
  interference_bitmap->put(v, u, true);
  interference_bitmap->put(u, v, true);
  auto note_neighbour = [this](TSuperRegister a, TSuperRegister b) {
    if (!is_imaginary(a)) return;
    Treginfo& entry = info(a);
    if (!entry.adjacency) entry.adjacency = std::make_unique<Tsuperregisterworklist>();
    entry.adjacency->append(b);
    if (is_usable_physical(b)) ++entry.real_interferences;
  };
  note_neighbour(u, v);
  note_neighbour(v, u);
}

// ---------------------------------------------------------------------------
// Colouring

TLinkedList& trgobj::move_list_of_set(Tmoveset set) {
  switch (set) {
    case ms_coalesced_moves:
      return coalesced_moves;
    case ms_constrained_moves:
      return constrained_moves;
    case ms_frozen_moves:
      return frozen_moves;
    case ms_worklist_moves:
      return worklist_moves;
    case ms_active_moves:
      break;
  }
  return active_moves;
}

// The move must already be off its former list, because only the new one is known after move_set
// is overwritten.
void trgobj::put_move(Tmoveins* move, Tmoveset set) {
  move->move_set = set;
  move_list_of_set(set).prepend_item(move);
}

// Sorts the imaginary registers by what can be done with them. With k colours, a register with
// fewer than k neighbours can always be coloured after them. Those with k or more go to the spill
// list, the others to the freeze list while they have undecided moves and otherwise to the
// simplify list. Degrees are counted anew for each colouring pass.
void trgobj::make_work_lists() {
  const uint16_t k = usable_count;
  for (uint32_t i = first_imaginary; i < max_register; ++i) {
    const auto n = static_cast<TSuperRegister>(i);
    Treginfo& entry = info(n);
    entry.degree = adjacency_length(n);
    if (entry.degree >= k)
      spill_worklist.append(n);
    else if (is_move_related(n))
      freeze_worklist.append(n);
    else if (!entry.flags.contains(ri_coalesced))
      simplify_worklist.append(n);
  }
  // Longest adjacency list first.
  shell_sort(simplify_worklist.elements.data(), simplify_worklist.count,
             [this](TSuperRegister a, TSuperRegister b) {
               return adjacency_length(a) > adjacency_length(b);
             });
}

// Takes a register out of the graph by pushing it on the stack. Its edges stay in the lists for
// colour_node; only the degree of the neighbours still in the graph goes down.
void trgobj::simplify() {
  const TSuperRegister n = simplify_worklist.take_last();
  select_stack.append(n);
  info(n).flags.include(ri_selected);
  const auto& adjacency = info(n).adjacency;
  if (!adjacency) return;
  for (uint32_t i = 0; i < adjacency->count; ++i) {
    const TSuperRegister m = adjacency->elements[i];
    const Treginfoflagset& flags = info(m).flags;
    if (is_imaginary(m) && !flags.contains(ri_coalesced) && !flags.contains(ri_selected))
      decrement_degree(m);
  }
}

// Matters only at the step from k to k - 1 neighbours, where a register becomes colourable. With 8
// colours, going from 9 to 8 changes nothing, while going from 8 to 7 moves it from the spill list
// to the freeze or simplify list. A register making this step that is not on the spill list is an
// internal error.
void trgobj::decrement_degree(TSuperRegister m) {
  Treginfo& entry = info(m);
  if (entry.degree == 0) report_internal_error(ie_rg_degree_below_zero);
  const uint16_t before = entry.degree--;
  if (before != usable_count) return;
  enable_moves(m);
  if (entry.adjacency) {
    for (uint32_t i = 0; i < entry.adjacency->count; ++i) {
      const TSuperRegister n = entry.adjacency->elements[i];
      const Treginfoflagset& flags = info(n).flags;
      if (flags.contains(ri_coalesced) || flags.contains(ri_selected)) enable_moves(n);
    }
  }
  if (!spill_worklist.remove_register(m)) report_internal_error(ie_rg_not_in_spill_list);
  if (is_move_related(m))
    freeze_worklist.append(m);
  else
    simplify_worklist.append(m);
}

// Moves that coalesce had to put off get another try, because a lower degree can make the tests
// succeed. They join the end of the worklist; moves already decided are not touched.
void trgobj::enable_moves(TSuperRegister n) {
  const auto& list = info(n).move_list;
  if (!list) return;
  for (uint32_t i = 0; i < list->count; ++i) {
    Tmoveins* move = list->moves[i];
    if (move->move_set != ms_active_moves) continue;
    active_moves.unlink_item(move);
    move->move_set = ms_worklist_moves;
    worklist_moves.append_item(move);
  }
}

// Called after a move was decided. If that was the last undecided move of a register with low
// degree, the register no longer has to wait and leaves the freeze list. It must be on that list.
void trgobj::add_to_simplify_list(TSuperRegister u) {
  if (!is_imaginary(u) || is_move_related(u) || info(u).degree >= usable_count) return;
  if (!freeze_worklist.remove_register(u)) report_internal_error(ie_rg_not_in_freeze_list);
  simplify_worklist.append(u);
}

// Decides one move in one of four ways: the ends are already one register, they can never be one,
// they are merged now, or the move waits among the active ones until enable_moves or freeze_moves
// picks it up.
void trgobj::coalesce() {
  auto* move = static_cast<Tmoveins*>(worklist_moves.take_first());
  const TSuperRegister x = alias_of(move->source_register);
  const TSuperRegister y = alias_of(move->destination_register);
  TSuperRegister u = x, v = y;
  // A physical register always ends up as u, since combine keeps u and replaces v. If v is still
  // physical after this, both ends are different physical registers and cannot be merged.
  if (!is_imaginary(y)) {
    u = y;
    v = x;
  }
  if (u == v) {
    put_move(move, ms_coalesced_moves);
    add_to_simplify_list(u);
  } else if (!is_imaginary(v) || interference_bitmap->get(u, v)) {
    put_move(move, ms_constrained_moves);
    add_to_simplify_list(u);
    add_to_simplify_list(v);
  } else if (((!is_imaginary(u) && george_test(u, v)) || briggs_test(u, v)) &&
             (is_imaginary(u) || is_usable_physical(u))) {
    put_move(move, ms_coalesced_moves);
    combine(u, v);
    add_to_simplify_list(u);
  } else {
    put_move(move, ms_active_moves);
  }
}

// Allows merging v into a physical u if no neighbour of v becomes harder to colour: each must be
// physical, have a low degree, or interfere with u already. A v without neighbours passes at once.
bool trgobj::george_test(TSuperRegister u, TSuperRegister v) const {
  const auto& adjacency = info(v).adjacency;
  if (!adjacency) return true;
  for (uint32_t i = 0; i < adjacency->count; ++i) {
    const TSuperRegister t = adjacency->elements[i];
    if (info(t).flags.contains(ri_coalesced)) continue;
    if (!(!is_imaginary(t) || info(t).degree < usable_count || interference_bitmap->get(u, t)))
      return false;
  }
  return true;
}

// Allows a merge if the joint register would have fewer than k neighbours of high degree, for then
// it can still be simplified. Common neighbours count once: with k = 8, if u has 5 such neighbours
// and v has 6, of which 4 are shared, the sum is 5 + 2 = 7 and the merge is allowed.
bool trgobj::briggs_test(TSuperRegister u, TSuperRegister v) const {
  auto counted = std::make_unique<tsuperregisterset>();
  reset_super_register_set(*counted, false, max_register);
  const uint16_t k = usable_count;
  uint32_t significant = 0;
  auto plain = [this](TSuperRegister n) {
    const Treginfoflagset& flags = info(n).flags;
    return !flags.contains(ri_coalesced) && !flags.contains(ri_selected);
  };
  if (const auto& adjacency = info(u).adjacency) {
    for (uint32_t i = 0; i < adjacency->count; ++i) {
      const TSuperRegister n = adjacency->elements[i];
      if (!plain(n)) continue;
      include_in_super_register_set(*counted, n);
      if (info(n).degree >= k) ++significant;
    }
  }
  if (const auto& adjacency = info(v).adjacency) {
    for (uint32_t i = 0; i < adjacency->count; ++i) {
      const TSuperRegister n = adjacency->elements[i];
      // Merging into a physical u takes one more colour from each neighbour of v not yet
      // interfering with u. With 8 colours, a neighbour that already meets 7 usable physical
      // registers would have none left, so the merge is refused.
      if (!is_imaginary(u) && is_imaginary(n) && !interference_bitmap->get(u, n) &&
          info(n).real_interferences + 1 >= k)
        return false;
      if (!is_in_super_register_set(*counted, n) && info(n).degree >= k && plain(n))
        ++significant;
    }
  }
  return significant < k;
}

// Merges v into u: v leaves the worklists and becomes an alias, u takes over its moves, and the
// neighbours of v become neighbours of u.
void trgobj::combine(TSuperRegister u, TSuperRegister v) {
  if (!freeze_worklist.remove_register(v)) spill_worklist.remove_register(v);
  coalesced_nodes.append(v);
  info(v).flags.include(ri_coalesced);
  info(v).alias = u;

  if (const auto& list = info(u).move_list) {
    // The list is sorted again only when its unsorted tail is large enough to matter. After
    // sorting 16 moves sorted_until is 15; at 17 entries 17 < 2 * 8 is false and the list stays,
    // at 18 entries 18 < 3 * 8 sorts it again.
    if (list->count < (list->count - list->sorted_until) * 8) {
      shell_sort(list->moves.data(), list->count, [](const Tmoveins* a, const Tmoveins* b) {
        return a->sequence_number < b->sequence_number;
      });
      list->sorted_until = list->count == 0 ? 0 : list->count - 1;
    }
  }
  if (info(v).move_list) {
    // Only the entries u's list had before the merge are searched.
    const uint32_t searched = info(u).move_list ? info(u).move_list->count : 0;
    const Tmovelist& from = *info(v).move_list;
    for (uint32_t i = 0; i < from.count; ++i) {
      Tmoveins* move = from.moves[i];
      bool present = false;
      if (searched > 0) {
        const Tmovelist& into = *info(u).move_list;
        // The sorted front part is searched by halving and the tail behind it one by one. A move
        // between u and v stands in both lists, and without this search u would hold it twice.
        const uint32_t sorted_end = std::min(into.sorted_until + 1, searched);
        uint32_t low = 0, high = sorted_end;
        while (low < high) {
          const uint32_t middle = (low + high) / 2;
          if (into.moves[middle]->sequence_number < move->sequence_number)
            low = middle + 1;
          else
            high = middle;
        }
        present = low < sorted_end && into.moves[low] == move;
        for (uint32_t j = sorted_end; !present && j < searched; ++j)
          present = into.moves[j] == move;
      }
      if (!present) add_to_move_list(u, move);
    }
  }
  enable_moves(v);

  if (const auto& adjacency = info(v).adjacency) {
    for (uint32_t i = 0; i < adjacency->count; ++i) {
      const TSuperRegister t = adjacency->elements[i];
      const Treginfoflagset& flags = info(t).flags;
      if (flags.contains(ri_coalesced)) continue;
      // A neighbour of both registers had two edges that are now one, so its degree drops by one.
      // A neighbour of v alone exchanges v for u and keeps its degree, while the degree of an
      // imaginary u grows.
      if (interference_bitmap->get(t, u) && !flags.contains(ri_selected)) {
        decrement_degree(t);
        if (!is_imaginary(u) && adjacency->count >= usable_count &&
            info(t).degree > usable_count)
          enable_moves(t);
      } else {
        add_edge(t, u);
        if (is_imaginary(u) && !flags.contains(ri_selected)) ++info(u).degree;
      }
    }
  }
  // With its new neighbours u may have reached k. It then belongs on the spill list, where
  // decrement_degree expects to find it. A physical u is on neither list and stays out.
  if (info(u).degree >= usable_count && freeze_worklist.remove_register(u))
    spill_worklist.append(u);
}

// Used when nothing can be simplified or merged: the register gives up its undecided moves so that
// simplification can go on.
void trgobj::freeze() {
  const TSuperRegister u = freeze_worklist.take_last();
  simplify_worklist.append(u);
  freeze_moves(u);
}

void trgobj::freeze_moves(TSuperRegister u) {
  const auto& list = info(u).move_list;
  if (!list) return;
  const TSuperRegister alias_u = alias_of(u);
  for (uint32_t i = 0; i < list->count; ++i) {
    Tmoveins* move = list->moves[i];
    if (move->move_set != ms_worklist_moves && move->move_set != ms_active_moves) continue;
    // The other end of the move is found by comparing representatives, because either side may
    // have been merged since the move was recorded.
    const TSuperRegister v = alias_of(move->destination_register) == alias_u
                                 ? alias_of(move->source_register)
                                 : alias_of(move->destination_register);
    move_list_of_set(move->move_set).unlink_item(move);
    put_move(move, ms_frozen_moves);
    // The other end may have lost its last undecided move here. With a low degree it has nothing
    // left to wait for and can be simplified too.
    if (is_imaginary(v) && !is_move_related(v) && info(v).degree < usable_count &&
        freeze_worklist.remove_register(v))
      simplify_worklist.append(v);
  }
}

// Chooses a register to push although its degree is still too high. This is not yet a spill: its
// neighbours may end up sharing colours, and only colour_node decides. Registers made by spill
// code are avoided, since spilling them again would only create more of their kind.
void trgobj::select_spill() {
  // The longest adjacency list among the ordinary registers, the lowest
  // weight among equals.
  bool found = false;
  uint32_t chosen = 0;
  uint32_t best_length = 0;
  int32_t best_weight = INT32_MAX;
  for (uint32_t i = 0; i < spill_worklist.count; ++i) {
    const Treginfo& entry = info(spill_worklist.elements[i]);
    if (!entry.adjacency || entry.flags.contains(ri_spill_helper)) continue;
    const uint32_t length = entry.adjacency->count;
    if (length > best_length || (length == best_length && entry.weight < best_weight)) {
      found = true;
      chosen = i;
      best_length = length;
      best_weight = entry.weight;
    }
  }
  // Only spill-code registers left: the shortest list.
  if (!found) {
    best_length = 65535;
    best_weight = INT32_MAX;
    for (uint32_t i = 0; i < spill_worklist.count; ++i) {
      const Treginfo& entry = info(spill_worklist.elements[i]);
      if (!entry.adjacency) continue;
      const uint32_t length = entry.adjacency->count;
      if (length < best_length || (length == best_length && entry.weight < best_weight)) {
        chosen = i;
        best_length = length;
        best_weight = entry.weight;
      }
    }
  }
  const TSuperRegister n = spill_worklist.element_at(chosen);
  spill_worklist.remove_at(chosen);
  simplify_worklist.append(n);
  freeze_moves(n);
}

// Each register starts with its own number as colour, which is right for the physical ones. For
// imaginary ones it only means undecided; the coloured set tells the two apart.
void trgobj::reset_colours(tsuperregisterset& coloured) {
  spilled_nodes.make_empty();
  for (uint32_t i = 0; i < max_register; ++i)
    register_info[i].colour = static_cast<TSuperRegister>(i);
  reset_super_register_set(coloured, false, max_register);
  for (uint32_t i = 0; i < first_imaginary; ++i)
    include_in_super_register_set(coloured, static_cast<TSuperRegister>(i));
}

// Takes the first usable register that no coloured neighbour has: with 3, 4 and 5 usable and
// neighbours holding 3 and 5, the result is 4. Neighbours without a colour are ignored, as they
// will respect this choice when their turn comes. If none is free the register joins spilled_nodes
// and false is returned.
bool trgobj::colour_node(TSuperRegister n, tsuperregisterset& coloured) {
  std::bitset<256> taken;
  if (const auto& adjacency = info(n).adjacency) {
    for (uint32_t i = 0; i < adjacency->count; ++i) {
      const TSuperRegister a = alias_of(adjacency->elements[i]);
      if (is_in_super_register_set(coloured, a) && info(a).colour < 256)
        taken.set(info(a).colour);
    }
  }
  // The integer registers never get the locals' stack pointer.
  if (register_type == R_INTREGISTER) taken.set(super_register_of(NR_LOCAL_STACK_POINTER_REG));
  for (uint32_t i = 0; i < usable_count; ++i) {
    const TSuperRegister colour = usable_registers[i];
    if (taken.test(colour)) continue;
    info(n).colour = colour;
    include_in_super_register_set(coloured, n);
    return true;
  }
  spilled_nodes.append(n);
  return false;
}

// Colours from the top of the stack, the reverse of the order of removal. If a register made by
// spill code finds no colour, the pass starts over with all such registers first; if one fails
// even then, spilling cannot help and it is an internal error.
void trgobj::assign_colours() {
  auto coloured = std::make_unique<tsuperregisterset>();
  reset_colours(*coloured);
  bool restart = false;
  for (int64_t i = static_cast<int64_t>(select_stack.count) - 1; i >= 0; --i) {
    const TSuperRegister n = select_stack.elements[i];
    if (!colour_node(n, *coloured) && info(n).flags.contains(ri_spill_helper)) {
      restart = true;
      break;
    }
  }
  if (restart) {
    // The spill-code registers first, then the others, in the same order.
    reset_colours(*coloured);
    for (int64_t i = static_cast<int64_t>(select_stack.count) - 1; i >= 0; --i) {
      const TSuperRegister n = select_stack.elements[i];
      if (info(n).flags.contains(ri_spill_helper) && !colour_node(n, *coloured))
        report_internal_error(ie_rg_spill_helper_uncoloured);
    }
    for (int64_t i = static_cast<int64_t>(select_stack.count) - 1; i >= 0; --i) {
      const TSuperRegister n = select_stack.elements[i];
      if (!info(n).flags.contains(ri_spill_helper)) colour_node(n, *coloured);
    }
  }
  // Merged registers were never pushed. They copy the colour of their representative, which is why
  // this loop has to come last.
  for (uint32_t i = 0; i < coalesced_nodes.count; ++i) {
    const TSuperRegister n = coalesced_nodes.elements[i];
    info(n).colour = info(alias_of(n)).colour;
  }
}

// Always takes the least costly step available: simplify, then merge, then freeze, then pick a
// spill candidate. Each step may refill an earlier list, so the choice is made anew every time.
void trgobj::colour_graph(TAsmList*, tai*) {
  make_work_lists();
  select_stack.make_empty();
  while (simplify_worklist.count != 0 || worklist_moves.first != nullptr ||
         freeze_worklist.count != 0 || spill_worklist.count != 0) {
    if (simplify_worklist.count != 0)
      simplify();
    else if (worklist_moves.first != nullptr)
      coalesce();
    else if (freeze_worklist.count != 0)
      freeze();
    else
      select_spill();
  }
  assign_colours();
  // The moves are set aside and not deleted, because the registers' move lists still point at them
  // and insert_spill_code reads those lists.
  for (TLinkedList* list :
       {&worklist_moves, &active_moves, &frozen_moves, &coalesced_moves, &constrained_moves})
    move_garbage.append_list(*list);
}

// ---------------------------------------------------------------------------
// The allocation of a routine

void trgobj::allocate_registers(TAsmList* list, tai* header) {
  insert_live_range_markers(list);
  interference_bitmap = std::make_unique<Tinterferencebitmap>();
  build_interference_graph(list, header);
  if (active_settings.global_switch_set.contains(cs_no_regalloc)) {
    interference_bitmap.reset();
    return;
  }
  bool spilled_before = false;
  for (uint32_t i = first_imaginary; i < max_register; ++i) {
    const Treginfo& entry = register_info[i];
    // Some registers are spilled before the first colouring: those whose usable physical
    // neighbours already take up all colours, and those that have a home in memory and a weight of
    // at most 200.
    if (entry.real_interferences >= usable_count ||
        (entry.flags.contains(ri_has_initial_loc) && entry.weight < 201)) {
      spilled_nodes.append(static_cast<TSuperRegister>(i));
      spilled_before = true;
    }
  }
  if (spilled_before) {
    insert_spill_code(list, header);
    spilled_nodes.make_empty();
  }
  int32_t passes = 0;
  bool again = false;
  do {
    colour_graph(list, header);
    again = false;
    if (spilled_nodes.count != 0) {
      // Spilling creates new registers, so the graph is coloured again after each round. Twenty
      // rounds are accepted; one more that still spills is an internal error. If no instruction
      // had to be rewritten, the loop ends as well.
      if (++passes > 20) report_internal_error(ie_rg_too_many_spill_passes);
      again = insert_spill_code(list, header);
    }
  } while (again);
  interference_bitmap.reset();
  translate_registers(list);
  free_spill_info();
}

void trgobj::free_spill_info() { spill_info.clear(); }

// ---------------------------------------------------------------------------
// Spilling

namespace {

// Items that may stand between an instruction and the allocation markers
// bound to it.
bool is_bookkeeping_item(const tai* item) {
  return item->kind == ait_comment || item->kind == ait_tempalloc || item->kind == ait_varloc ||
         item->kind == ait_regalloc;
}

// The allocation markers just before `instruction` that are bound to it
// lose their instruction.
void unbind_markers_before(tai* instruction) {
  // Needed before an instruction is deleted, as the markers would keep a pointer to it. The walk
  // ends at the first item that is not bookkeeping.
  for (auto* before = static_cast<tai*>(instruction->previous);
       before != nullptr && is_bookkeeping_item(before);
       before = static_cast<tai*>(before->previous)) {
    if (before->kind == ait_regalloc) {
      auto* marker = static_cast<tai_regalloc*>(before);
      if (marker->instruction == instruction) marker->instruction = nullptr;
    }
  }
}

void set_entry_position() {
  if (current_procinfo != nullptr) current_source_position = current_procinfo->entry_position;
}

}  // namespace

void trgobj::grow_spill_info(uint32_t count) {
  if (spill_info.size() < count) spill_info.resize(count);
}

// Tells the allocator that the value of the register already has a place in memory. If the
// register is spilled, that place is used and no temp is reserved.
void trgobj::set_initial_spill_location(TSuperRegister super_register,
                                        const treference& reference) {
  if (super_register < first_imaginary || super_register >= max_register)
    report_internal_error(ie_rg_initial_spill_location);
  grow_spill_info(static_cast<uint32_t>(super_register) + 1);
  spill_info[super_register].location = reference;
  info(super_register).flags.include(ri_has_initial_loc);
}

TSubRegister trgobj::subregister_for_spilling(TRegister) { return default_subregister; }

bool trgobj::replace_register_by_memory(TAsmList*, tai_cpu_abstract*, TSuperRegister,
                                        const treference&) {
  return false;
}

// The target writes its instructions into a list of their own, so that the interference hook sees
// exactly the new ones before they join the routine.
void trgobj::emit_spill_load(TAsmList* list, tai* position, const treference& location,
                             TRegister spill_register, TRegister) {
  TAsmList made;
  target_spill_load(made, location, spill_register);
  for (auto* item = made.first; item != nullptr; item = item->next)
    target_interference_hook(static_cast<tai*>(item));
  list->insert_list_after(position, made);
}

void trgobj::emit_spill_store(TAsmList* list, tai* position, const treference& location,
                              TRegister spill_register, TRegister) {
  TAsmList made;
  target_spill_store(made, location, spill_register);
  for (auto* item = made.first; item != nullptr; item = item->next)
    target_interference_hook(static_cast<tai*>(item));
  list->insert_list_after(position, made);
}

// Keeps one entry per distinct register of the instruction, looked up by its representative, also
// for registers that are not spilled. Accesses add up: a register read by one operand and written
// by another ends with both flags set and gets a load and a store. Returns whether the register is
// to be spilled.
bool trgobj::note_spill_register(tspillregsinfo& regs, const tsuperregisterset& set,
                                 TRegister reg, topertype access) {
  const TSuperRegister s = alias_of(super_register_of(reg));
  int32_t index = 0;
  while (index < regs.count && regs.entries[index].noted_register != s) ++index;
  if (index == regs.count) {
    if (regs.count == static_cast<int32_t>(regs.entries.size()))
      report_internal_error(ie_rg_too_many_spill_registers);
    ++regs.count;
  }
  tspillregsinfo::tentry& entry = regs.entries[index];
  entry.noted_register = s;
  entry.constraints.include(subregister_for_spilling(reg));
  if (!is_in_super_register_set(set, s)) return false;
  entry.must_be_spilled = true;
  if (access == operand_read || access == operand_readwrite) entry.read = true;
  if (access == operand_write || access == operand_readwrite) entry.written = true;
  return true;
}

bool trgobj::note_operand_spill_usage(tspillregsinfo& regs, const tsuperregisterset& set,
                                      tai_cpu_abstract* instruction, int32_t operand_index) {
  const toper* operand = instruction->operands[operand_index];
  if (operand == nullptr) return false;
  if (operand->op_kind == top_reg) {
    if (register_type_of(operand->op_reg) != register_type) return false;
    return note_spill_register(regs, set, operand->op_reg,
                               instruction->operand_access(operand_index));
  }
  // Registers inside a memory operand are address registers, so only the integer and address
  // allocators look at them.
  if (operand->op_kind != top_ref ||
      (register_type != R_INTREGISTER && register_type != R_ADDRESSREGISTER))
    return false;
  bool result = false;
  for (TRegister reg : {operand->op_ref->base_register, operand->op_ref->index_register}) {
    if (reg == NR_NO || register_type_of(reg) != register_type) continue;
    if (note_spill_register(regs, set, reg,
                            instruction->reference_register_access(operand_index, reg)))
      result = true;
  }
  return result;
}

// Uses load_register for reads and writes alike; the rewrite has set it to the store register
// where the instruction only writes.
void trgobj::replace_spilled_operand_registers(const tspillregsinfo& regs,
                                               tai_cpu_abstract* instruction,
                                               int32_t operand_index) {
  toper* operand = instruction->operands[operand_index];
  if (operand == nullptr) return;
  auto replace = [&](TRegister& reg) {
    if (reg == NR_NO || register_type_of(reg) != register_type) return;
    const TSuperRegister s = alias_of(super_register_of(reg));
    for (int32_t i = 0; i < regs.count; ++i) {
      const tspillregsinfo::tentry& entry = regs.entries[i];
      if (entry.must_be_spilled && entry.noted_register == s) {
        set_super_register(reg, super_register_of(entry.load_register));
        return;
      }
    }
  };
  if (operand->op_kind == top_reg) {
    replace(operand->op_reg);
  } else if (operand->op_kind == top_ref &&
             (register_type == R_INTREGISTER || register_type == R_ADDRESSREGISTER)) {
    replace(operand->op_ref->base_register);
    replace(operand->op_ref->index_register);
  }
}

// Makes a short-lived register in place of a spilled one. It takes the highest subregister kind
// asked for, and the constraint hook is called for that kind and for each lower one in the set.
// Edges go to everything in live_registers, so that set must match the place of the instruction.
TRegister trgobj::new_spill_code_register(TAsmList*, const TSubRegisterSet& constraints) {
  TSubRegister sub = R_SUBNONE;
  for (int32_t candidate = R_SUBMETASTRING; candidate > R_SUBNONE; --candidate) {
    if (constraints.contains(static_cast<TSubRegister>(candidate))) {
      sub = static_cast<TSubRegister>(candidate);
      break;
    }
  }
  const TSuperRegister s = new_super_register(sub);
  live_registers.append(s);
  add_edges_to_live_registers(s);
  register_constraint_hook(make_register(register_type, sub, s));
  for (int32_t lower = static_cast<int32_t>(sub) - 1; lower >= R_SUBNONE; --lower)
    if (constraints.contains(static_cast<TSubRegister>(lower)))
      register_constraint_hook(make_register(register_type, static_cast<TSubRegister>(lower), s));
  return make_register(register_type, sub, s);
}

// add_register_use must have noted the new register before, since the markers are placed from its
// live range.
void trgobj::release_spill_code_register(TAsmList* list, TRegister reg) {
  const TSuperRegister s = super_register_of(reg);
  live_registers.remove_register(s);
  insert_register_markers(list, s);
}

// Replaces the spilled registers of one instruction by short-lived ones, with loads before it and
// stores behind it. Returns true if the instruction was rewritten, which tells the caller that
// another colouring pass is needed.
bool trgobj::rewrite_instruction_for_spills(TAsmList* list, tai_cpu_abstract* instruction,
                                            const tsuperregisterset& spill_set,
                                            Tspill_temp_list& temps) {
  tspillregsinfo regs;
  bool uses_spilled = false;
  for (int32_t i = 0; i < instruction->operand_count; ++i)
    if (note_operand_spill_usage(regs, spill_set, instruction, i)) uses_spilled = true;
  if (!uses_spilled) return false;

  if (regs.count == 1 && instruction->operand_count == 2) {
    toper* first = instruction->operands[0];
    toper* second = instruction->operands[1];
    if (first != nullptr && second != nullptr && first->op_kind == top_reg &&
        second->op_kind == top_reg &&
        register_type_of(first->op_reg) == register_type_of(second->op_reg)) {
      // Both operands belong to one merged register. They are given the representative's number,
      // so that a plain move between them can be recognised and needs neither load nor store.
      set_super_register(first->op_reg, regs.entries[0].noted_register);
      set_super_register(second->op_reg, regs.entries[0].noted_register);
      // A move of the register onto itself: translation removes it.
      if (instruction->is_move_within_register_type(register_type)) return false;
    }
  }

  const Tsuperregisterworklist saved_live = live_registers;

  // The loads go after the last item before the instruction that is not
  // one of its notes; registers that it reads for the last time stay live
  // while it runs.  Reaching the head of the list puts them first.
  auto* stop = static_cast<tai*>(instruction->previous);
  while (stop != nullptr) {
    if (stop->kind == ait_regalloc) {
      const auto* marker = static_cast<const tai_regalloc*>(stop);
      if (marker->instruction != nullptr && marker->instruction != instruction) break;
      if (marker->action == ra_dealloc && marker->instruction == instruction &&
          register_type_of(marker->register_) == register_type)
        live_registers.append(alias_of(super_register_of(marker->register_)));
    } else if (stop->kind != ait_comment && stop->kind != ait_tempalloc &&
               stop->kind != ait_varloc) {
      break;
    }
    stop = static_cast<tai*>(stop->previous);
  }

  auto weight_of = [this](const tspillregsinfo::tentry& entry) {
    // The new register weighs one more than the one it replaces. Taking the minimum first keeps
    // the addition from overflowing.
    return std::min(info(entry.noted_register).weight, INT32_MAX - 1) + 1;
  };
  for (int32_t i = 0; i < regs.count; ++i) {
    tspillregsinfo::tentry& entry = regs.entries[i];
    if (!entry.must_be_spilled || !entry.read) continue;
    entry.load_register = new_spill_code_register(list, entry.constraints);
    emit_spill_load(list, stop, temps[entry.noted_register], entry.load_register,
                    make_register(register_type, info(entry.noted_register).subregister,
                                  entry.noted_register));
    info(super_register_of(entry.load_register)).flags.include(ri_spill_helper);
  }
  // Registers that are only read are released before those that are only written are created. The
  // two kinds therefore get no edge and can share a colour, so an instruction with two reads and
  // one write needs two registers and not three.
  for (int32_t i = 0; i < regs.count; ++i) {
    const tspillregsinfo::tentry& entry = regs.entries[i];
    if (!entry.must_be_spilled || !entry.read || entry.written) continue;
    add_register_use(instruction, entry.load_register, weight_of(entry));
    release_spill_code_register(list, entry.load_register);
  }
  for (int32_t i = 0; i < regs.count; ++i) {
    tspillregsinfo::tentry& entry = regs.entries[i];
    if (!entry.must_be_spilled || !entry.written) continue;
    if (!entry.read) {
      entry.store_register = new_spill_code_register(list, entry.constraints);
      info(super_register_of(entry.store_register)).flags.include(ri_spill_helper);
      entry.load_register = entry.store_register;
    } else {
      // The instruction changes the loaded value in place, so the store has to take it from the
      // same register.
      entry.store_register = entry.load_register;
    }
    add_register_use(instruction, entry.store_register, weight_of(entry));
  }

  // The stores are placed relative to the item behind the instruction, so there must be one.
  // Reading successor->previous anew for each store keeps them in order.
  if (instruction->next == nullptr) list->append_item(new tai_marker(mark_Position));
  auto* successor = instruction->next;
  for (int32_t i = 0; i < regs.count; ++i) {
    const tspillregsinfo::tentry& entry = regs.entries[i];
    if (!entry.must_be_spilled || !entry.written) continue;
    emit_spill_store(list, static_cast<tai*>(successor->previous), temps[entry.noted_register],
                     entry.store_register,
                     make_register(register_type, info(entry.noted_register).subregister,
                                   entry.noted_register));
    release_spill_code_register(list, entry.store_register);
  }

  // The additions made for this instruction are dropped; the walk in insert_spill_code goes on
  // with the set it had.
  live_registers = saved_live;
  for (int32_t i = 0; i < instruction->operand_count; ++i)
    replace_spilled_operand_registers(regs, instruction, i);
  target_interference_hook(instruction);
  return true;
}

void trgobj::allocate_spill_temp(TAsmList* list, Tspill_temp_list& temps,
                                 TSuperRegister super_register) {
  // An integer temp is at least as large as the full register, even if the register was created
  // with a smaller subregister.
  int32_t size = operand_size_bytes[operand_size_of_register(
      make_register(register_type, info(super_register).subregister, super_register))];
  if (register_type == R_INTREGISTER)
    size = std::max(size, operand_size_bytes[operand_size_of_register(
                              make_register(register_type, R_SUBNONE, super_register))]);
  current_temp_generator->reserve_temp_of_size(list, size, size, tt_noreuse,
                                               temps[super_register]);
}

// Takes a spilled register out of the graph in both directions, so that its former neighbours
// regain the room. Lists that become empty are freed, which adjacency_length reads as 0.
void trgobj::clear_interferences(TSuperRegister t) {
  std::unique_ptr<Tsuperregisterworklist>& own = info(t).adjacency;
  if (own) {
    for (uint32_t i = 0; i < own->count; ++i) {
      const TSuperRegister n = own->elements[i];
      interference_bitmap->put(t, n, false);
      interference_bitmap->put(n, t, false);
      std::unique_ptr<Tsuperregisterworklist>& theirs = info(n).adjacency;
      if (!theirs) continue;
      theirs->remove_register(t);
      if (theirs->count == 0) theirs.reset();
    }
  }
  own.reset();
}

// Gives each spilled register a place in memory and rewrites the instructions that use it. The
// graph is changed in place and not rebuilt: spilled registers lose their edges and the new ones
// get theirs while the list is walked with live_registers kept up to date.
bool trgobj::insert_spill_code(TAsmList* list, tai* header) {
  live_registers.make_empty();
  shell_sort(spilled_nodes.elements.data(), spilled_nodes.count,
             [this](TSuperRegister a, TSuperRegister b) {
               return adjacency_length(a) < adjacency_length(b);
             });
  // The selected marks belong to the last colouring; left standing, they would hide registers from
  // simplify in the next one.
  for (uint32_t i = first_imaginary; i < max_register; ++i)
    register_info[i].flags.exclude(ri_selected);

  Tspill_temp_list temps(max_register);
  auto spill_set = std::make_unique<tsuperregisterset>();
  reset_super_register_set(*spill_set, false, max_register);
  // Grown before the loop, because references into spill_info are held inside it and must not
  // move.
  grow_spill_info(max_register);
  TAsmList templist;

  const bool share_locations = active_settings.optimizer_switch_set.contains(cs_opt_level3);
  for (int64_t i = static_cast<int64_t>(spilled_nodes.count) - 1; i >= 0; --i) {
    const TSuperRegister t = spilled_nodes.elements[i];
    tspillinfo& spill = spill_info[t];
    // The neighbours are copied to row 0 of a private bitmap before the edges are cleared. The
    // sharing test, also in later passes, can then still ask whether two registers were live
    // together.
    spill.interferences = std::make_unique<Tinterferencebitmap>();
    if (const auto& adjacency = info(t).adjacency)
      for (uint32_t j = 0; j < adjacency->count; ++j) {
        const TSuperRegister n = adjacency->elements[j];
        if (interference_bitmap->get(t, n)) spill.interferences->put(0, n, true);
      }
    include_in_super_register_set(*spill_set, t);
    clear_interferences(t);

    bool needs_temp = true;
    if (info(t).flags.contains(ri_has_initial_loc)) {
      temps[t] = spill.location;
      needs_temp = false;
    }
    if (needs_temp && share_locations && info(t).move_list) {
      // A move partner spilled before and not interfering with t lends its
      // location.
      const Tmovelist& moves = *info(t).move_list;
      for (uint32_t j = 0; j < moves.count && needs_temp; ++j) {
        const Tmoveins* move = moves.moves[j];
        TSuperRegister partner = no_super_register;
        if (move->source_register == t)
          partner = alias_of(move->destination_register);
        else if (move->destination_register == t)
          partner = alias_of(move->source_register);
        if (partner == no_super_register || partner >= spill_info.size()) continue;
        const tspillinfo& other = spill_info[partner];
        // Sharing is possible only with a register that has its location already and did not
        // interfere with t; otherwise one value would overwrite the other.
        if (!other.spilled || (other.interferences && other.interferences->get(0, t))) continue;
        temps[t] = other.location;
        needs_temp = false;
      }
    }
    if (needs_temp) allocate_spill_temp(&templist, temps, t);
    spill.spilled = true;
    spill.location = temps[t];
  }
  list->insert_list_after(header, templist);

  bool result = false;
  auto* item = header;
  while (item != nullptr) {
    if (item->kind == ait_instruction) {
      auto* instruction = static_cast<tai_cpu_abstract*>(item);
      current_source_position = instruction->source_position;
      if (rewrite_instruction_for_spills(list, instruction, *spill_set, temps)) result = true;
      item = static_cast<tai*>(item->next);
      continue;
    }
    if (!is_regalloc_of_type(item, register_type)) {
      item = static_cast<tai*>(item->next);
      continue;
    }
    auto* marker = static_cast<tai_regalloc*>(item);
    // The notes of registers that stay keep live_registers current, which the new registers take
    // their edges from. The notes of spilled registers are removed, as nothing is left to
    // allocate.
    const TSuperRegister a = alias_of(super_register_of(marker->register_));
    if (!is_in_super_register_set(*spill_set, a)) {
      if (marker->action == ra_alloc)
        live_registers.append(a);
      else if (marker->action == ra_dealloc)
        live_registers.remove_register(a);
      item = static_cast<tai*>(item->next);
      continue;
    }
    if (marker->action == ra_alloc && info(a).flags.contains(ri_has_initial_loc) &&
        marker->instruction != nullptr) {
      // It loaded the register from where the register now lives.
      tai* loading = marker->instruction;
      unbind_markers_before(loading);
      list->unlink_item(loading);
      delete loading;
      info(a).weight -= 100;
    }
    // The next item is read only now: the loading instruction deleted above is often the very item
    // behind the marker.
    item = static_cast<tai*>(marker->next);
    list->unlink_item(marker);
    delete marker;
  }

  set_entry_position();
  for (uint32_t i = 0; i < spilled_nodes.count; ++i) {
    const TSuperRegister t = spilled_nodes.elements[i];
    // Done after the whole walk, so that no temp is reused while instructions still refer to it.
    // Locations that are not temps, such as a variable's own place, are not given back.
    if (current_temp_generator != nullptr && current_temp_generator->reference_is_temp(temps[t]))
      current_temp_generator->give_back_temp(list, temps[t]);
  }
  return result;
}

// ---------------------------------------------------------------------------
// Translation

void trgobj::translate_register(TRegister& reg) {
  // For a register kept outside the code list. Unlike the tolerant version in translate_registers,
  // it treats another type or an unknown number as an internal error. The result is meaningful
  // only after colouring.
  if (register_type_of(reg) != register_type) report_internal_error(ie_rg_translate_other_type);
  const TSuperRegister s = super_register_of(reg);
  if (s >= max_register) report_internal_error(ie_rg_use_not_handed_out);
  set_super_register(reg, register_info[s].colour);
}

// The result is empty for a register that was never used. A spilled one with displacement 8 reads
// "stack [base+8]", with base standing for the register's name; a negative displacement brings its
// own minus sign, as in "[base-4]".
std::string trgobj::location_text(TSuperRegister s, TSubRegister sub, bool with_prefix) {
  if (s >= max_register || live_start(s) == nullptr) return {};
  if (s < spill_info.size() && spill_info[s].spilled) {
    const treference& location = spill_info[s].location;
    std::string text = with_prefix ? "stack [" : "[";
    text += wasm_register_name(location.base_register);
    if (location.displacement >= 0) text += '+';
    text += std::to_string(location.displacement);
    text += ']';
    return text;
  }
  return (with_prefix ? "register " : "") +
         wasm_register_name(make_register(register_type, sub, register_info[s].colour));
}

void trgobj::translate_registers(TAsmList* list) {
  // A list whose registers are all physical stays as it is.
  if (max_register == first_imaginary) return;
  const bool with_source = active_settings.global_switch_set.contains(cs_asm_source);
  auto translate = [this](TRegister& reg) {
    if (register_type_of(reg) == register_type && super_register_of(reg) < max_register)
      set_super_register(reg, register_info[super_register_of(reg)].colour);
  };
  auto* item = static_cast<tai*>(list->first);
  while (item != nullptr) {
    // Fetched before the item is handled, because several cases delete it.
    auto* next = static_cast<tai*>(item->next);
    switch (item->kind) {
      case ait_instruction: {
        auto* instruction = static_cast<tai_cpu_abstract*>(item);
        current_source_position = instruction->source_position;
        for (int32_t i = 0; i < instruction->allocated_operands; ++i) {
          toper* operand = instruction->operands[i];
          if (operand == nullptr) continue;
          if (operand->op_kind == top_reg) {
            translate(operand->op_reg);
          } else if (operand->op_kind == top_ref &&
                     (register_type == R_INTREGISTER || register_type == R_ADDRESSREGISTER)) {
            translate(operand->op_ref->base_register);
            translate(operand->op_ref->index_register);
          }
        }
        // Merged registers, or two that happened to get the same colour, turn a move into one
        // without effect.
        if (instruction->is_move_within_register_type(register_type)) {
          // A move of a register onto itself: its markers lose their
          // instruction, and it goes.
          unbind_markers_before(item);
          list->unlink_item(item);
          delete item;
        }
        break;
      }
      case ait_regalloc: {
        auto* marker = static_cast<tai_regalloc*>(item);
        if (register_type_of(marker->register_) != register_type) break;
        // Such notes only guided the allocation and have no use once the colours are fixed.
        // Allocation and release notes stay, with their physical register.
        if (marker->action == ra_sync || marker->action == ra_resize ||
            marker->action == ra_markused) {
          list->unlink_item(item);
          delete item;
        } else {
          translate(marker->register_);
          const TSuperRegister colour = super_register_of(marker->register_);
          // Every colour that appears in a note counts as used by the routine, together with the
          // registers claimed directly.
          if (colour < cpu_register_slots) used_in_routine.include(static_cast<uint8_t>(colour));
        }
        break;
      }
      case ait_varloc: {
        auto* varloc = static_cast<tai_varloc*>(item);
        if (register_type_of(varloc->new_register) != register_type) break;
        if (with_source) {
          const TRegister low = varloc->new_register;
          std::string located;
          if (varloc->new_register_high != NR_NO) {
            const TRegister high = varloc->new_register_high;
            const std::string high_text =
                location_text(super_register_of(high), subregister_of(high), true);
            const std::string low_text =
                location_text(super_register_of(low), subregister_of(low), false);
            // A value in two registers is described as "high:low", and only if both halves have a
            // location.
            if (!high_text.empty() && !low_text.empty()) located = high_text + ":" + low_text;
          } else {
            located = location_text(super_register_of(low), subregister_of(low), true);
          }
          if (!located.empty())
            list->insert_item_after(
                new tai_comment("Var " + varloc->variable->real_name + " located in " + located),
                item);
          next = static_cast<tai*>(item->next);
        }
        // The note goes whether or not a comment was written for it.
        list->unlink_item(item);
        delete item;
        break;
      }
      default:
        break;
    }
    item = next;
  }
  set_entry_position();
}
