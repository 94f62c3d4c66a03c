// Assignability, variable states and register restrictions: the checks the
// node classes apply to expressions that are written, read, passed by
// reference or have their address taken.

#include "nodes/htypechk.h"

#include <string>
#include <vector>

#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "nodes/compinnr.h"
#include "nodes/nbas.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncnv.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/nutils.h"
#include "symbols/defcmp.h"
#include "symbols/defutil.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

bool in_delphi_mode() { return active_settings.mode_switch_set.contains(m_delphi); }

// The kinds whose var_state and register_class this code tracks. absolutevarsym is left out: the
// assignability walk accepts it, but state changes and register limits pass it by.
bool is_plain_variable_kind(tsymtyp kind) {
  return kind == staticvarsym || kind == localvarsym || kind == paravarsym;
}

// Whether n / 8 is a power of two (0 is not).
bool byte_count_is_power_of_two(int64_t bits) {
  // 24 bits are 3 bytes, and 3 & 2 is 2, so the answer is no; 32 bits are 4 bytes, and 4 & 3 is 0,
  // so it is yes. The division drops odd bits (12 counts as 1 byte), which is why callers test
  // bits % 8 first.
  const int64_t bytes = bits / 8;
  return bytes > 0 && (bytes & (bytes - 1)) == 0;
}

// A bit-packed value that neither starts on a byte boundary nor has the
// width of a whole number of bytes that is a power of two.
bool unaddressable_bitpacked(int64_t bit_offset, int64_t bit_size, bool ordinal) {
  if (bit_offset % 8 != 0) return true;
  if (bit_size % 8 != 0) return true;
  // At bit offset 16, an ordinal of 24 bits is refused while a 24-bit record passes: the width
  // rule binds ordinals only.
  return ordinal && !byte_count_is_power_of_two(bit_size);
}

// One check of one expression. run moves inwards from the outer node, and conversions collects
// each type conversion it marks, so that check_assignable can take the marks back. The pointers
// own nothing; the nodes belong to the tree.
struct tassignable_walk {
  tassignable_options options;
  bool report;
  int32_t plain_message;
  std::vector<ttypeconvnode*> conversions;

  bool fail(const tnode* at, int32_t number) {
    if (report) emit_message_guarded_at(at->fileposinfo, number);
    return false;
  }
  bool fail_plain(const tnode* at) { return fail(at, plain_message); }

  // The owner structure of a final field and whether it is a static one.
  bool final_is_writable(const tsym* sym) {
    // A static field is loaded as a staticvarsym that points back to its field, and the owner is
    // taken from that field. A static variable without one keeps its own kind and so counts as
    // static.
    const tsym* field = sym;
    if (sym->kind == staticvarsym) {
      if (auto* stored = static_cast<const tstaticvarsym*>(sym)->field_symbol) field = stored;
    }
    const bool is_static = field->sym_options.contains(sp_static) || field->kind != fieldvarsym;
    const tprocdef* routine = current_procinfo != nullptr ? current_procinfo->procdef : nullptr;
    if (routine == nullptr || field->owner == nullptr) return false;
    // The struct must be the very one that declares the field, so a constructor of a descendant
    // does not pass. Static fields need the class constructor, the others an instance constructor.
    if (static_cast<const tdef*>(routine->owning_struct) != field->owner->def_owner) return false;
    return routine->proc_type == (is_static ? potype_class_constructor : potype_constructor);
  }

  // Variables and fields of kind const, constref and final.
  bool check_constant(const tnode* at, const tabstractvarsym* var) {
    if (options.contains(asg_constant)) return true;
    if (at->nodetype == loadn &&
        static_cast<const tloadnode*>(at)->loadnodeflags.contains(loadnf_isinternal_ignoreconst))
      return true;
    // A final field is open inside its own constructor and otherwise gives 4113; const and
    // constref have no such exception and give 4032.
    if (var->var_kind == vs_final) {
      if (final_is_writable(var)) return true;
      return fail(at, 4113);
    }
    return fail(at, 4032);
  }

  bool loop_counter_error(const tnode* at, const tsym* sym) {
    if (report) emit_message_guarded_at_1arg(at->fileposinfo, 3208, sym->display_name());
    return false;
  }

  bool bitpacked_error(const tnode* at) {
    return fail(at, options.contains(asg_property) ? 3223 : 3221);
  }

  bool run(tnode* start);
};

// Each turn looks at one node: returning decides the whole check, and leaving the switch with
// break goes on to the inner node now in node. For r.a[3] the turns are vecn, subscriptn, loadn.
// The three seen flags record what lies outside the current node, which tells whether the whole
// value or only a part of it is wanted.
bool tassignable_walk::run(tnode* start) {
  if (start == nullptr) return false;
  if (!options.contains(asg_void) && start->resultdef != nullptr && def_is_void(start->resultdef))
    return fail_plain(start);
  bool conversion_seen = false, field_seen = false, index_seen = false;
  bool record_property = false, string_property = false;
  tnode* node = start;
  for (;;) {
    if (node == nullptr) return false;
    if (node->flags.contains(nf_isproperty)) {
      record_property = node->resultdef != nullptr && is_record_def(node->resultdef);
      string_property = node->resultdef != nullptr && def_is_string(node->resultdef);
      if (options.contains(asg_property)) {
        if (options.contains(asg_constant)) return true;
        // A property can be written as a whole but not in part. For obj.Rec.x the subscript is
        // passed first and sets field_seen, so the record-typed property then refuses; a character
        // of a string property and a converted property are refused in the same way.
        if (conversion_seen || (field_seen && record_property) ||
            (string_property && index_seen) || node->flags.contains(nf_no_lvalue))
          return fail_plain(node);
        return true;
      }
      if (string_property && index_seen) return true;
      if (options.contains(asg_address) && (node->nodetype == subscriptn || node->nodetype == vecn))
        return true;
      return fail_plain(node);
    }
    switch (node->nodetype) {
      case addn: case muln: case subn: case divn: case orn: case xorn: case andn: case notn:
        // The result of an operator has no storage of its own. The exception is a string such as
        // s1 + s2 in Delphi mode, and only for a constant use or an address.
        if (in_delphi_mode() &&
            (options.contains(asg_address) || options.contains(asg_constant)) &&
            node->resultdef != nullptr && def_is_string(node->resultdef))
          return true;
        return fail(node, 4004);
      case loadn: {
        auto* load = static_cast<tloadnode*>(node);
        tsym* sym = load->symbol;
        switch (sym->kind) {
          case staticvarsym: case localvarsym: case paravarsym: case absolutevarsym: {
            auto* var = static_cast<tabstractvarsym*>(sym);
            // Tested before the const kinds, so a running loop's counter gives 3208 whatever its
            // var_kind. A constant use passes.
            if (!options.contains(asg_constant) && var->var_options.contains(vo_is_loop_counter))
              return loop_counter_error(node, sym);
            if (var->var_kind == vs_const || var->var_kind == vs_constref ||
                var->var_kind == vs_final)
              return check_constant(node, var);
            return true;
          }
          case procsym:
            return options.contains(asg_constant) ? true : fail(node, 4004);
          case constsym: {
            const tconsttyp kind = static_cast<tconstsym*>(sym)->const_kind;
            if ((kind == constresourcestring || kind == constwresourcestring) &&
                options.contains(asg_address))
              return true;
            return fail(node, 4004);
          }
          case labelsym:
            return options.contains(asg_address) ? true : fail(node, 4004);
          default:
            return fail(node, 4004);
        }
      }
      case subscriptn: {
        auto* field = static_cast<tfieldvarsym*>(static_cast<tsubscriptnode*>(node)->field);
        tnode* record = left_of(node);
        // With asg_packed, which check_assignment_target passes, a bit-packed field can be
        // assigned to. Without it, as for a var argument or a loop variable, the field is refused
        // when it has no byte address.
        if (!field_seen && !options.contains(asg_packed) && record != nullptr &&
            record->resultdef != nullptr && def_is_bitpacked_struct(record->resultdef)) {
          const bool ordinal = field->var_type != nullptr && def_is_ordinal(field->var_type);
          const int64_t bits = ordinal ? field->packed_bit_size() : field->storage_size() * 8;
          if (unaddressable_bitpacked(field->field_offset, bits, ordinal))
            return bitpacked_error(node);
        }
        // Success here does not end the walk: the record that holds the field must pass as well.
        if (field->var_kind == vs_final && !check_constant(node, field)) return false;
        if (!field_seen && !index_seen && node->resultdef != nullptr &&
            !static_cast<tstoreddef*>(node->resultdef)->fits_integer_register())
          forbid_register_allocation_simple(node, tregableinfoflags{ra_addr_regable});
        field_seen = true;
        if (!options.contains(asg_constant) && field->var_options.contains(vo_is_loop_counter))
          return loop_counter_error(node, field);
        node = record;
        // The field lies in the instance, and the variable only holds a reference to it. A const
        // parameter of a class type therefore does not stop a write to its fields.
        if (node != nullptr && node->resultdef != nullptr &&
            (is_implicitly_dereferenced_def(node->resultdef) ||
             node->resultdef->kind == classrefdef))
          return true;
        break;
      }
      case derefn:
        return true;
      case addrn:
        return fail(node, 4031);
      case ordconstn: case realconstn:
        return fail(node, 4004);
      case typeconvn: {
        auto* conversion = static_cast<ttypeconvnode*>(node);
        conversion_seen = true;
        conversion->assignment_side = true;
        conversions.push_back(conversion);
        tdef* from = conversion->left != nullptr ? conversion->left->resultdef : nullptr;
        tdef* to = conversion->totypedef;
        // Sizes are compared only for a plain reinterpretation of a variable. Untyped, void and
        // open-array operands have no size worth comparing, and casts that the target's own checks
        // accept are exempt.
        if (!conversion->flags.contains(nf_absolute) && from != nullptr && to != nullptr &&
            !conversion->check_target_conversion() &&
            (!conversion->flags.contains(nf_explicit) ||
             !conversion->allow_target_explicit_cast()) &&
            from->kind != formaldef && !def_is_void(from) && !def_is_open_array(from) &&
            !def_is_open_array(to) && !(def_is_pointer(from) && to->kind == arraydef) &&
            !def_derives_from(from, to)) {
          const int64_t from_size = from->byte_size();
          const int64_t to_size = to->byte_size();
          if (from_size != to_size) {
            // Going from 4 bytes to 2 is accepted, but the variable's register use is restricted
            // because only part of it is accessed. Going from 2 to 4 gives 4037 with both sizes,
            // except under m_tp7.
            if (active_settings.mode_switch_set.contains(m_tp7) || to_size < from_size)
              forbid_register_allocation_simple(node, tregableinfoflags{ra_addr_regable});
            else if (report)
              emit_message_guarded_at_2args(node->fileposinfo, 4037, std::to_string(from_size),
                                            std::to_string(to_size));
          }
        }
        // Once a field or element has been picked, the conversion is only a step towards it, and
        // conversion_is_assignable, which may restrict registers, is not called.
        if (field_seen || index_seen || conversion_is_assignable(node)) {
          if (conversion->convtype == tc_pointer_2_array && to != nullptr &&
              to->kind == arraydef)
            return true;
          node = conversion->left;
          break;
        }
        return fail_plain(node);
      }
      case calln: case blockn: {
        const bool no_lvalue = node->flags.contains(nf_no_lvalue);
        const bool is_function = node->resultdef != nullptr && !def_is_void(node->resultdef);
        if ((node->nodetype == calln && is_function) || no_lvalue) {
          if (in_delphi_mode() && options.contains(asg_address) &&
              node->resultdef != nullptr && def_is_string(node->resultdef))
            return true;
          // A function result can be read as a constant, but with asg_address as well, as
          // check_addressable passes it, it is refused; the string case above is the exception.
          if (options.contains(asg_constant) && !options.contains(asg_address)) return true;
          return fail_plain(node);
        }
        if (node->nodetype == calln) return fail(node, 4004);
        // A block: its last statement's expression.
        tnode* list = left_of(node);
        if (list == nullptr) return fail(node, 4004);
        if (list->nodetype != statementn) report_internal_error(ie_block_list_not_statement);
        while (right_of(list) != nullptr) list = right_of(list);
        node = left_of(list);
        if (node == nullptr) return fail(start, 4004);
        break;
      }
      case vecn: {
        tnode* array = left_of(node);
        tnode* index = right_of(node);
        // A slice such as a[1..3] needs asg_range, which the argument checks pass and
        // check_assignment_target does not; the message points at the range itself.
        if (index != nullptr && index->nodetype == rangen && !options.contains(asg_range))
          return fail(index, 3203);
        tdef* array_def = array != nullptr ? array->resultdef : nullptr;
        if (!index_seen && !options.contains(asg_packed) && array_def != nullptr &&
            array_def->kind == arraydef) {
          auto* arr = static_cast<tarraydef*>(array_def);
          if (arr->array_options.contains(ado_IsBitPacked)) {
            const int64_t bits = arr->element_bit_size();
            const bool ordinal = arr->element_def != nullptr && def_is_ordinal(arr->element_def);
            // No offset is needed here: with a width that is a multiple of 8, each element starts
            // a whole number of bytes from the first. A 5-bit element fails the first test, a
            // 24-bit ordinal the second.
            if (bits % 8 != 0 || (ordinal && !byte_count_is_power_of_two(bits)))
              return bitpacked_error(node);
          }
        }
        index_seen = true;
        // A dynamic array variable is a reference to its elements, so they can be written even
        // when the variable is const.
        if (array_def != nullptr && def_is_dynamic_array(array_def)) return true;
        node = array;
        break;
      }
      case pointerconstn: case niln:
        if (node->resultdef != nullptr && node->resultdef->kind == arraydef) return true;
        return fail(node, 4031);
      case stringconstn: case setconstn: case arrayconstructorn: case guidconstn:
        return options.contains(asg_constant) ? true : fail(node, 4004);
      case inlinen: {
        const int32_t number = static_cast<tinlinenode*>(node)->inlinenumber;
        // These routines only wrap their operand, so the walk passes through them, and through the
        // argument node around the operand when there is one.
        if (number == in_unaligned_x || number == in_aligned_x || number == in_volatile_x) {
          node = left_of(node);
          if (node != nullptr && node->nodetype == callparan) node = left_of(node);
          break;
        }
        if (number == in_typeof_x && options.contains(asg_constant)) return true;
        return fail(node, 4004);
      }
      case asn:
        if (field_seen || index_seen) {
          node = left_of(node);
          break;
        }
        return fail_plain(node);
      case temprefn: {
        const ttempinfo* info = static_cast<ttempbasenode*>(node)->tempinfo;
        return info == nullptr || !info->flags.contains(ti_readonly);
      }
      case nothingn:
        if (current_procinfo != nullptr && current_procinfo->procdef != nullptr &&
            current_procinfo->procdef->def_options.contains(df_generic))
          return true;
        return fail(node, 4004);
      default:
        return fail(node, 4004);
    }
  }
}

// The uninitialised-use messages: [hint][local][managed].
constexpr int32_t uninitialised_messages[2][2][2] = {
    {{5037, 5090}, {5036, 5089}},
    {{5058, 5092}, {5057, 5091}},
};

// New state of a variable: [old state][given state].
constexpr tvarstate state_transition[8][8] = {
    {vs_none, vs_declared, vs_initialised, vs_read, vs_read_not_warned, vs_referred_not_inited,
     vs_written, vs_readwritten},
    {vs_none, vs_declared, vs_initialised, vs_read, vs_read_not_warned, vs_referred_not_inited,
     vs_written, vs_readwritten},
    {vs_none, vs_initialised, vs_initialised, vs_read, vs_read, vs_read, vs_written,
     vs_readwritten},
    {vs_none, vs_read, vs_read, vs_read, vs_read, vs_read, vs_readwritten, vs_readwritten},
    {vs_none, vs_read_not_warned, vs_read, vs_read, vs_read_not_warned, vs_read_not_warned,
     vs_readwritten, vs_readwritten},
    {vs_none, vs_referred_not_inited, vs_read, vs_read, vs_read_not_warned,
     vs_referred_not_inited, vs_written, vs_readwritten},
    {vs_none, vs_written, vs_written, vs_readwritten, vs_readwritten, vs_written, vs_written,
     vs_readwritten},
    {vs_none, vs_readwritten, vs_readwritten, vs_readwritten, vs_readwritten, vs_readwritten,
     vs_readwritten, vs_readwritten},
};

bool table_is_variable_table(const TSymtable* table) {
  return table->symtable_type == staticsymtable || table->symtable_type == localsymtable ||
         table->symtable_type == parasymtable;
}

// Whether a possibly uninitialised use of the variable may be reported.
bool use_is_reportable(const tabstractvarsym* var) {
  const TSymtable* owner = var->owner;
  if (owner == nullptr || var->var_options.contains(vo_is_external)) return false;
  if (!table_is_variable_table(owner)) return false;
  const tprocdef* routine = current_procinfo != nullptr ? current_procinfo->procdef : nullptr;
  if (routine == nullptr) return false;
  // A nested routine that uses a variable of the routine around it gets no report, since that
  // variable may have been set outside it. A static variable passes only if the static table is
  // the routine's own local_symtable.
  return owner == routine->local_symtable || owner == routine->para_symtable;
}

void report_use_before_set(tloadnode* load, tabstractvarsym* var, const tvarstateflags& flags) {
  const bool use_hints = flags.contains(vsf_use_hints);
  // Noted on the node before the return below, so the mark is also there when cs_opt_nodedfa keeps
  // this function silent.
  if (use_hints) load->loadnodeflags.include(loadnf_only_uninitialized_hint);
  if (active_settings.optimizer_switch_set.contains(cs_opt_nodedfa)) return;
  const bool managed = var->var_type != nullptr && var->var_type->needs_init_final();
  if (var->var_options.contains(vo_is_funcret)) {
    bool hint = use_hints;
    // For a managed result the hint form is kept only for strings and only if the caller asked for
    // it: with both flags a string result gives 5094, without them 5093. An unmanaged result gives
    // 5060 with use_hints, else 5059.
    if (managed && !(var->var_type != nullptr && def_is_string(var->var_type) &&
                     flags.contains(vsf_use_hint_for_string_result)))
      hint = false;
    const int32_t number = managed ? (hint ? 5094 : 5093) : (hint ? 5060 : 5059);
    emit_message_guarded_at(load->fileposinfo, number);
    return;
  }
  report_uninitialised(load->fileposinfo, use_hints,
                       load->symtable != nullptr && load->symtable->symtable_type == localsymtable,
                       managed, var->display_name());
}

}  // namespace

// ---------------------------------------------------------------------------
// Assignability

bool check_assignable(tnode* node, const tassignable_options& options, bool report) {
  // asg_constant is looked at first: check_formal_const_argument passes asg_property too and still
  // gets 4004.
  tassignable_walk walk{options, report,
                        options.contains(asg_constant)   ? 4004
                        : options.contains(asg_property) ? 4029
                                                         : 4028,
                        {}};
  const bool result = walk.run(node);
  // A failed silent trial must not leave the tree marked as the target of an assignment, since the
  // caller may go on to treat the expression otherwise.
  if (!report && !result)
    for (ttypeconvnode* conversion : walk.conversions) conversion->assignment_side = false;
  return result;
}

bool check_var_argument(tnode* expression, bool report) {
  return check_assignable(expression, tassignable_options{asg_range}, report);
}

bool check_formal_var_argument(tnode* expression, bool report) {
  return check_assignable(expression, tassignable_options{asg_void, asg_range}, report);
}

namespace {
bool is_formal_operand(const tnode* expression) {
  return expression != nullptr && expression->resultdef != nullptr &&
         expression->resultdef->kind == formaldef;
}
}  // namespace

bool check_formal_constref_argument(tnode* expression, bool report) {
  if (is_formal_operand(expression)) return true;
  return check_assignable(expression, tassignable_options{asg_void, asg_range}, report);
}

bool check_formal_const_argument(tnode* expression, bool report) {
  if (is_formal_operand(expression)) return true;
  return check_assignable(expression,
                          tassignable_options{asg_property, asg_void, asg_constant, asg_range},
                          report);
}

// asg_packed is given because a store can be made to single bits, and asg_range is left out, so a
// slice cannot be a target.
bool check_assignment_target(tnode* target, bool report) {
  return check_assignable(target, tassignable_options{asg_property, asg_packed}, report);
}

bool check_loop_variable(tnode* counter, bool report) {
  return check_assignable(counter, tassignable_options{asg_property}, report);
}

bool check_addressable(tnode* expression, bool report) {
  return check_assignable(expression, tassignable_options{asg_void, asg_constant, asg_address},
                          report);
}

// ---------------------------------------------------------------------------
// Variable states

void report_uninitialised(const tfileposinfo& position, bool use_hint, bool local, bool managed,
                          const std::string& name) {
  // The flags serve as indices 0 and 1: no hint, local, unmanaged is [0][1][0], which gives 5036.
  emit_message_guarded_at_1arg(position, uninitialised_messages[use_hint][local][managed], name);
}

// The enumerators serve directly as indices, so the rows and columns of the table must follow the
// order of tvarstate. A variable in vs_read that is given vs_written becomes vs_readwritten.
tvarstate next_variable_state(tvarstate old_state, tvarstate given) {
  return state_transition[old_state][given];
}

namespace {
// A count and not a flag, so that pauses may nest: recording resumes when the last
// tvariable_state_pause is destroyed.
int32_t variable_state_pauses = 0;
}  // namespace

tvariable_state_pause::tvariable_state_pause() { ++variable_state_pauses; }
tvariable_state_pause::~tvariable_state_pause() { --variable_state_pauses; }

namespace {

// vs_read_not_warned and vs_referred_not_inited are left out because a variable can reach both
// without having been set.
bool variable_holds_value(tvarstate state) {
  return state == vs_initialised || state == vs_written || state == vs_read ||
         state == vs_readwritten;
}

}  // namespace

// Walks from the expression to the variable beneath it and adjusts state and flags on the way,
// because writing a part may mean only reading the variable. A load moves var_state and ends the
// walk; a node kind that is not handled ends it with no state recorded.
void set_variable_state(tnode* expression, tvarstate state, const tvarstateflags& state_flags) {
  if (variable_state_pauses > 0) return;
  tvarstateflags flags = state_flags;
  // A read that needs no valid value is only a mention of the variable, so it must not move it to
  // vs_read.
  if (state == vs_read && !flags.contains(vsf_must_be_valid)) state = vs_referred_not_inited;
  tnode* node = expression;
  while (node != nullptr) {
    switch (node->nodetype) {
      case loadn: {
        auto* load = static_cast<tloadnode*>(node);
        if (flags.contains(vsf_only_when_set) &&
            (load->symbol == nullptr || !is_plain_variable_kind(load->symbol->kind) ||
             !variable_holds_value(static_cast<tabstractvarsym*>(load->symbol)->var_state)))
          return;
        if (load->left != nullptr)
          set_variable_state(load->left, vs_read, tvarstateflags{vsf_must_be_valid});
        if (load->symbol != nullptr && is_plain_variable_kind(load->symbol->kind)) {
          auto* var = static_cast<tabstractvarsym*>(load->symbol);
          tvarstate given = state;
          // The old state decides about the message. A declared local variable that is read gives
          // one message and moves to vs_read, so the next read is silent.
          if (flags.contains(vsf_must_be_valid) &&
              (var->var_state == vs_declared || var->var_state == vs_read_not_warned ||
               var->var_state == vs_referred_not_inited)) {
            if (!use_is_reportable(var)) {
              // vs_read would silence later reports; vs_read_not_warned is still among the states
              // tested above, so a reportable use can be told later.
              if (given == vs_read) given = vs_read_not_warned;
            } else {
              report_use_before_set(load, var, flags);
            }
          }
          var->var_state = next_variable_state(var->var_state, given);
        }
        if (state == vs_written)
          node->flags.include(nf_write);
        else if (state == vs_readwritten && !node->flags.contains(nf_write))
          node->flags.include(nf_modify);
        return;
      }
      case subscriptn: {
        tnode* record = left_of(node);
        // The instance is reached through the variable, so writing its field only reads the
        // variable.
        if (record != nullptr && record->resultdef != nullptr &&
            is_implicitly_dereferenced_def(record->resultdef))
          state = vs_read;
        node = record;
        break;
      }
      case derefn: {
        tnode* operand = left_of(node);
        // A dereferenced temp stands for the expression in kept_node, so the walk goes on there.
        // Other dereferences end it: memory behind a pointer has no state here.
        if (operand != nullptr && operand->nodetype == temprefn) {
          const ttempinfo* info = static_cast<ttempbasenode*>(operand)->tempinfo;
          if (info != nullptr && info->kept_node != nullptr) {
            node = info->kept_node;
            break;
          }
        }
        return;
      }
      case typeconvn: {
        const tconverttype kind = static_cast<ttypeconvnode*>(node)->convtype;
        // Here the variable's content is needed to reach the data, so even a write becomes a read
        // that requires a valid value. The conversions in the other branch yield an address and
        // drop that demand.
        if (kind == tc_pchar_2_string || kind == tc_pointer_2_array) {
          flags.include(vsf_must_be_valid);
          state = vs_read;
        } else if (kind == tc_cchar_2_pchar || kind == tc_cstring_2_pchar ||
                   kind == tc_array_2_pointer) {
          flags.exclude(vsf_must_be_valid);
        }
        node = left_of(node);
        break;
      }
      case vecn: {
        tnode* array = left_of(node);
        if (right_of(node) != nullptr)
          set_variable_state(right_of(node), vs_read, tvarstateflags{vsf_must_be_valid});
        const tdef* array_def = array != nullptr ? array->resultdef : nullptr;
        if (array_def != nullptr && is_counted_array_or_string_def(array_def)) state = vs_read;
        if (state == vs_read || state == vs_readwritten ||
            (array_def != nullptr && array_def->kind != arraydef && !def_is_string(array_def)))
          flags.include(vsf_must_be_valid);
        // Setting one element needs no earlier content: for a[i] := 5 with an array held in the
        // variable, i must be valid, while a declared a goes to vs_written without a message.
        if (state == vs_written) flags.exclude(vsf_must_be_valid);
        node = array;
        break;
      }
      case blockn:
        // A block in an expression (the explicit range check of an
        // open-array index) yields the value of its last statement.
        node = last_statement_content(node);
        break;
      case callparan:
        // Callers must pass the argument's expression, not the callparan node around it.
        report_internal_error(ie_valid_for_callpara);
      default:
        return;
    }
  }
}

// The short form for a plain write: it gives no messages, does not visit index expressions and
// leaves the node flags alone.
void set_variable_assigned(tnode* expression) {
  if (variable_state_pauses > 0) return;
  tnode* node = expression;
  while (node != nullptr) {
    switch (node->nodetype) {
      case loadn: {
        auto* load = static_cast<tloadnode*>(node);
        if (load->symbol != nullptr && is_plain_variable_kind(load->symbol->kind)) {
          auto* var = static_cast<tabstractvarsym*>(load->symbol);
          var->var_state = next_variable_state(var->var_state, vs_written);
        }
        return;
      }
      case subscriptn: {
        // A field of a class instance or an object reached through a
        // reference belongs to the instance, not to the variable.
        tnode* record = left_of(node);
        if (record == nullptr || record->resultdef == nullptr ||
            is_implicitly_dereferenced_def(record->resultdef))
          return;
        node = record;
        break;
      }
      case vecn: {
        // Only an element of an array held in the variable itself.
        tnode* array = left_of(node);
        const tdef* array_def = array != nullptr ? array->resultdef : nullptr;
        if (array_def == nullptr || is_counted_array_or_string_def(array_def) ||
            (array_def->kind != arraydef && !def_is_string(array_def)))
          return;
        node = array;
        break;
      }
      case typeconvn:
        node = left_of(node);
        break;
      default:
        return;
    }
  }
}

// ---------------------------------------------------------------------------
// Register restrictions

void forbid_register_allocation(tnode* expression, const tregableinfoflags& how,
                                bool records_only) {
  if (expression == nullptr) return;
  if (how.contains(ra_addr_taken)) expression->flags.include(nf_address_taken);
  tnode* node = expression;
  // This relies on the order of the node kinds: any kind up to assignn ends the walk at once.
  while (node != nullptr && node->nodetype > assignn) {
    switch (node->nodetype) {
      case loadn: {
        tsym* sym = static_cast<tloadnode*>(node)->symbol;
        if (sym == nullptr || !is_plain_variable_kind(sym->kind)) return;
        auto* var = static_cast<tabstractvarsym*>(sym);
        if (how.contains(ra_addr_taken)) var->set_address_taken(true);
        if (how.contains(ra_different_scope)) var->set_accessed_from_other_scope(true);
        // Only ever a step down: a variable already at vr_none stays there. With ra_addr_regable a
        // parameter goes to vr_addr, while a local or static variable goes to vr_none.
        if (var->register_class != vr_none &&
            (!records_only || (var->var_type != nullptr && is_record_def(var->var_type))))
          var->register_class =
              sym->kind == paravarsym && how.contains(ra_addr_regable) ? vr_addr : vr_none;
        return;
      }
      case subscriptn:
        // Access to a field restricts a record variable, but for a class instance the variable
        // holds just a reference and may keep its register.
        records_only = true;
        node = left_of(node);
        break;
      case typeconvn: {
        auto* conversion = static_cast<ttypeconvnode*>(node);
        if (conversion->convtype == tc_pointer_2_array) return;
        // In a cast such as TRec(i).lo the variable i is no record, yet its own bytes are
        // accessed, so the limit to records is lifted.
        if (conversion->totypedef != nullptr && is_record_def(conversion->totypedef))
          records_only = false;
        node = conversion->left;
        break;
      }
      case vecn: {
        tnode* array = left_of(node);
        const tdef* array_def = array != nullptr ? array->resultdef : nullptr;
        if (array_def == nullptr) return;
        const bool plain_static_array =
            array_def->kind == arraydef && !def_is_special_array(array_def);
        if (!plain_static_array && !def_is_shortstring(array_def) &&
            !def_is_longstring(array_def))
          return;
        node = array;
        break;
      }
      case temprefn: {
        ttempinfo* info = static_cast<ttempbasenode*>(node)->tempinfo;
        if (info == nullptr) return;
        if (how.contains(ra_addr_taken)) include_temp_flag(*info, ti_addr_taken);
        if (info->flags.contains(ti_may_be_in_reg) &&
            (!records_only || (info->temptypedef != nullptr && is_record_def(info->temptypedef))))
          exclude_temp_flag(*info, ti_may_be_in_reg);
        return;
      }
      default:
        return;
    }
  }
}

void forbid_register_allocation_simple(tnode* node, const tregableinfoflags& how) {
  forbid_register_allocation(node, how, false);
}

// ---------------------------------------------------------------------------
// Small tests

void mark_string_index_for_unique(tnode* target) {
  // The walk ends at the first index it meets, so in a[i][j] only the operation with j is marked.
  tnode* node = target;
  while (node != nullptr) {
    switch (node->nodetype) {
      case subscriptn: case derefn: case typeconvn:
        node = left_of(node);
        break;
      case vecn:
        static_cast<tvecnode*>(node)->vecnodeflags.include(vnf_callunique);
        return;
      default:
        return;
    }
  }
}

bool operator_allowed_on_enumerations(tnodetype kind) {
  switch (kind) {
    case ltn: case lten: case gtn: case gten: case equaln: case unequaln:
      return true;
    case addn: case subn:
      return active_settings.local_switch_set.contains(cs_allow_enum_calc);
    default:
      return false;
  }
}

// Descends through fields and array elements held in place. Dynamic arrays and class instances
// answer at once, which also ends the descent for a type that refers to itself through them.
bool type_supports_default_value(const tdef* def) {
  switch (def->kind) {
    case abstractdef: case filedef: case formaldef:
      return false;
    case arraydef: {
      const auto* array = static_cast<const tarraydef*>(def);
      if (def_is_dynamic_array(def)) return true;
      return array->element_def == nullptr || type_supports_default_value(array->element_def);
    }
    case objectdef:
      if (is_implicitly_dereferenced_def(def)) return true;
      if (!is_object_def(def)) return false;
      [[fallthrough]];
    case recorddef: {
      const auto* table = static_cast<const tabstractrecorddef*>(def)->member_table;
      if (table == nullptr) return true;
      for (int64_t i = 0; i < static_cast<int64_t>(table->sym_list->count()); ++i) {
        const tsym* sym = table->sym_list->item_at(static_cast<uint64_t>(i));
        // A static field is stored apart from the value and does not count.
        if (sym->kind != fieldvarsym || sym->sym_options.contains(sp_static)) continue;
        const tdef* type = static_cast<const tfieldvarsym*>(sym)->var_type;
        if (type != nullptr && !type_supports_default_value(type)) return false;
      }
      return true;
    }
    default:
      return true;
  }
}

namespace {
bool is_sized_number(const tdef* def) {
  return (def_is_ordinal(def) || def_is_enum(def) || def_is_float(def)) && !def_is_boolean(def);
}
bool is_80bit_float(const tdef* def) {
  if (!def_is_float(def)) return false;
  const tfloattype kind = static_cast<const tfloatdef*>(def)->float_kind;
  return kind == s80real || kind == sc80real;
}
}  // namespace

void warn_conversion_size_mismatch(const tfileposinfo& position, tnode* value, tdef* target) {
  if (!active_settings.local_switch_set.contains(cs_check_ordinal_size) || target == nullptr)
    return;
  tdef* source = value != nullptr ? value->resultdef : nullptr;
  if (source == nullptr || !is_sized_number(target) || !is_sized_number(source)) return;
  if (value->nodetype == realconstn || value->nodetype == ordconstn) return;
  bool mismatch = false;
  // The two 80-bit kinds may be stored in different sizes without a loss of value. A target that
  // is not smaller can still be too narrow: a signed 4-byte source and an unsigned 4-byte target
  // differ in range, so -1 would not fit.
  if (target->byte_size() < source->byte_size())
    mismatch = !(is_80bit_float(target) && is_80bit_float(source));
  else if (!def_is_float(target) && !def_is_float(source))
    mismatch = !range_within(source, target);
  if (!mismatch) return;
  const int32_t number = active_settings.local_switch_set.contains(cs_check_range) ? 4048 : 4049;
  emit_message_at(position, number);
}

// ---------------------------------------------------------------------------
// Conversions that keep the value

bool conversion_keeps_value(const tnode* conversion) {
  const auto* node = static_cast<const ttypeconvnode*>(conversion);
  const tdef* from = node->left != nullptr ? node->left->resultdef : nullptr;
  if (from == nullptr) return false;
  const tdef* to = node->totypedef;
  if (node->convtype == tc_equal || def_is_void(from) || from->kind == formaldef) return true;
  switch (node->convtype) {
    case tc_int_2_int:
      // A bit-packed value that is not aligned has to be extracted first, so it does not count as
      // the same storage even at equal size.
      if (!accesses_unaligned_bitpacked_data(node->left) && from->byte_size() == to->byte_size())
        return true;
      return active_settings.mode_switch_set.contains(m_tp7) &&
             to->byte_size() < from->byte_size();
    case tc_int_2_bool: case tc_bool_2_bool: case tc_bool_2_int:
      return node->flags.contains(nf_explicit) && from->byte_size() == to->byte_size();
    case tc_elem_2_openarray:
      return true;
    default:
      return false;
  }
}

// Adds to conversion_keeps_value the register limits of a converted variable that is written. left
// is known to be set after a true result, since a missing one gives false.
bool conversion_is_assignable(tnode* conversion) {
  const bool result = conversion_keeps_value(conversion);
  if (!result) return result;
  auto* node = static_cast<ttypeconvnode*>(conversion);
  const tdef* from = node->left->resultdef;
  const tdef* to = node->totypedef;
  const bool open = def_is_open_array(to) || def_is_open_array(from) ||
                    def_is_array_of_const(to) || def_is_array_of_const(from);
  // An open array (a slice passed on is one) has no size of its own.
  if (open) {
    forbid_register_allocation_simple(node->left, tregableinfoflags{ra_addr_regable});
    return result;
  }
  const int64_t from_size = from->byte_size();
  const int64_t to_size = to->byte_size();
  // A signed 4-byte variable written as an unsigned one is restricted, a signed 8-byte one is not:
  // at 8 bytes no bits of a 64-bit register are left to extend.
  const bool signedness_differs = from_size == to_size && from_size < 8 &&
                                  def_is_signed(from) != def_is_signed(to);
  if (to_size < from_size || signedness_differs)
    forbid_register_allocation_simple(node->left, tregableinfoflags{ra_addr_regable});
  return result;
}
