// Conversion insertion: the one routine through which the type checker
// gives an expression the type it needs, set constructors made from
// bracketed array constructors, and the conversion of C variable-argument
// and "array of const" elements to types that can be passed that way.

#include <algorithm>

#include "base/globals.h"
#include "base/verbose.h"
#include "msgidx.h"
#include "nodes/htypechk.h"
#include "nodes/nadd.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/npass.h"
#include "nodes/nset.h"
#include "nodes/nutils.h"
#include "parser/pbase.h"
#include "parser/pexpr.h"
#include "symbols/defcmp.h"
#include "symbols/defutil.h"
#include "symbols/symasm.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symlookup.h"
#include "symbols/symtable.h"

// ---------------------------------------------------------------------------
// Conversion insertion

namespace {

// Whether an expression of the type needs a conversion node to become the
// target, tested in order from the cheapest check.
bool needs_conversion_node(tnode* node, tdef* target) {
  tdef* from = node->resultdef;
  if (!types_are_equal(from, target)) return true;
  if (from->kind != target->kind) return true;
  if (accesses_unaligned_bitpacked_data(node)) return true;
  if (from->kind == arraydef && static_cast<const tarraydef*>(from)->is_vector()) return true;
  return node->block_type != bt_const &&
         ttypeconvnode::needs_conversion_for_equal_types(from, target);
}

}  // namespace

void insert_type_conversion(tnode*& node, tdef* def, tconversionmode mode) {
  if (node->resultdef == nullptr) {
    run_type_check(node);
    if (error_already_shown) return;
  }
  if (!needs_conversion_node(node, def)) {
    // A string constant keeps its own code-page type when RawByteString is
    // asked for; anything else takes the (equal) target as its type.
    if (def_is_rawbytestring(def) && node->nodetype == stringconstn) return;
    node->resultdef = def;
    return;
  }
  tnode* conversion = nullptr;
  switch (mode) {
    case cm_implicit:
      conversion = ttypeconvnode_impl->create(ctor_node_create{}, node, def);
      break;
    case cm_explicit:
      conversion = ttypeconvnode_impl->create(ctor_node_create_explicit{}, node, def);
      break;
    case cm_internal:
      conversion = ttypeconvnode_impl->create(ctor_node_create_internal{}, node, def);
      break;
  }
  // A conversion the compiler makes keeps the value as it is; any other
  // conversion to Currency wants its result in the scaled form.
  if (!conversion->flags.contains(nf_internal) && def_is_currency(def))
    conversion->flags.include(nf_is_currency);
  conversion->fileposinfo = node->fileposinfo;
  node = conversion;
  run_type_check(node);
}

void insert_implicit_conversion(tnode*& node, tdef* def) {
  insert_type_conversion(node, def, cm_implicit);
}
void insert_explicit_conversion(tnode*& node, tdef* def) {
  insert_type_conversion(node, def, cm_explicit);
}
void insert_internal_conversion(tnode*& node, tdef* def) {
  insert_type_conversion(node, def, cm_internal);
}

// ---------------------------------------------------------------------------
// Set constructors

namespace {

const tvarstateflags read_must_be_valid{vsf_must_be_valid};

// An integer constant that no set can hold: a set's elements are 0..255.
bool integer_outside_set_range(const tnode* element) {
  if (!def_is_integer(element->resultdef)) return false;
  const Tconstexprint& value = static_cast<const tordconstnode*>(element)->value;
  return value < constexpr_from_int64(0) || constexpr_from_int64(255) < value;
}

bool unicode_strings_by_default() {
  return active_settings.mode_switch_set.contains(m_default_unicodestring);
}

// The set a constructor builds: its constant part, bounds and element type.
class tsetbuilder {
public:
  explicit tsetbuilder(bool has_elements)
      : lower(constexpr_from_int64(has_elements ? INT64_MAX : 0)),
        upper(constexpr_from_int64(0)) {}

  // Bit v of the constant part; 3074 outside 0..255 and for a duplicate.
  void add_constant(int32_t v) {
    if (v < 0 || v > 255) {
      emit_message(msg_parser_range_check_error_in_set_constructor);
      return;
    }
    const Tconstexprint value = constexpr_from_int64(v);
    if (value < lower) lower = value;
    if (upper < value) upper = value;
    uint8_t& byte = bits[v / 8];
    const auto bit = static_cast<uint8_t>(1u << (v % 8));
    if ((byte & bit) != 0) emit_message(msg_parser_range_check_error_in_set_constructor);
    byte |= bit;
  }

  // Takes the element type from the first ordinal or enumeration seen and
  // keeps the bounds within 0..255.
  void widen_by_type(tdef* def, bool constant_element) {
    const Tconstexprint zero = constexpr_from_int64(0);
    const Tconstexprint top = constexpr_from_int64(255);
    if (def->kind == orddef) {
      const auto* ord = static_cast<const torddef*>(def);
      if (ord->high < upper && lower < ord->low) return;
      if (ord->ord_kind == uwidechar) {
        upper = top;
        lower = zero;
        if (element_def == nullptr) element_def = def;
        return;
      }
      if (upper < ord->high) upper = ord->high;
      if (ord->low < lower) lower = ord->low;
      if (element_def == nullptr)
        element_def = (top < upper || ord->low < zero) ? byte_def : def;
      if (top < upper) upper = top;
      if (lower < zero) lower = zero;
    } else if (def->kind == enumdef) {
      const auto* en = static_cast<const tenumdef*>(def);
      const Tconstexprint min = constexpr_from_int64(en->min_value());
      const Tconstexprint max = constexpr_from_int64(en->max_value());
      if (max < upper && lower < min) return;
      if (element_def == nullptr) element_def = def;
      if (upper < max) upper = max;
      if (min < lower) lower = min;
      if (constant_element) {
        if (top < upper) upper = top;
        if (lower < zero) lower = zero;
      }
    }
  }

  // A single element takes the element type, adopts a non-integer type of
  // the first element, or becomes a Byte.
  void convert_to_element_type(tnode*& element, bool first) {
    if (element_def != nullptr)
      insert_implicit_conversion(element, element_def);
    else if (!def_is_integer(element->resultdef) && first)
      element_def = element->resultdef;
    else
      insert_implicit_conversion(element, byte_def);
  }

  tconstsetbytes bits{};
  Tconstexprint lower;
  Tconstexprint upper;
  tdef* element_def = nullptr;
};

// A WideChar end becomes an AnsiChar (outside constant declarations); a
// non-constant one is a type mismatch unless strings are Unicode.
void narrow_widechar_end(tnode*& end) {
  if (!def_is_widechar(end->resultdef)) return;
  if (current_block_type != bt_const) insert_implicit_conversion(end, ansichar_def);
  if (end->nodetype != ordconstn && !unicode_strings_by_default())
    complain_type_mismatch(widechar_def, ansichar_def);
}

// A range after earlier elements must be of their type; integer ends fit an
// integer element type of any width, as they are converted to it.
bool range_fits_element_type(tdef* element_def, tdef* end_def) {
  return types_are_equal(element_def, end_def) ||
         (def_is_integer(element_def) && def_is_integer(end_def));
}

int32_t ordinal_value(const tnode* node) {
  return static_cast<int32_t>(constexpr_to_int64(static_cast<const tordconstnode*>(node)->value));
}

// Restores the current position when an element is done.
class tpositionguard {
public:
  tpositionguard() : saved(current_source_position) {}
  ~tpositionguard() { current_source_position = saved; }
  tpositionguard(const tpositionguard&) = delete;
  tpositionguard& operator=(const tpositionguard&) = delete;

private:
  tfileposinfo saved;
};

}  // namespace

tnode* set_from_array_constructor(tnode* constructor, bool free_constructor) {
  if (constructor->nodetype != arrayconstructorn)
    report_internal_error(ie_set_from_non_array_constructor);
  const bool has_elements = static_cast<tbinarynode*>(constructor)->left != nullptr;
  tsetbuilder set(has_elements);
  tnode* chain = tsetconstnode_impl->create(ctor_node_create{}, nullptr, nullptr);
  // A fatal error while the elements are checked leaves the constructor
  // whole (its taken elements emptied) with the caller, and frees what was
  // built from it.
  const tnode_abort_guard chain_guard(chain);
  static_cast<tsetconstnode*>(chain)->value = std::make_unique<tconstsetbytes>();
  bool first = true;
  auto* node = static_cast<tbinarynode*>(constructor);
  while (node != nullptr && node->left != nullptr) {
    tbinarynode* item = node;
    tnode* low = item->left;
    tnode* high = nullptr;
    const tnode_abort_guard low_guard(low);
    const tnode_abort_guard high_guard(high);
    item->left = nullptr;
    if (low->nodetype == arrayconstructorrangen) {
      auto* range = static_cast<tbinarynode*>(low);
      low = range->left;
      high = range->right;
      range->left = nullptr;
      range->right = nullptr;
      delete range;
    }
    run_type_check(low);
    set_variable_state(low, vs_read, read_must_be_valid);
    if (high != nullptr) {
      run_type_check(high);
      set_variable_state(high, vs_read, read_must_be_valid);
    }
    if (error_already_shown) {
      // The walk ends here; what is left of the constructor stays with the
      // caller (or is freed here with this node's rest).
      delete low;
      delete high;
      break;
    }
    tnode* set_element = nullptr;
    {
      tpositionguard position;
      current_source_position = low->fileposinfo;
      // A procedure call has no value to be an element.
      if ((low->resultdef->kind != orddef && low->resultdef->kind != enumdef) ||
          def_is_void(low->resultdef) || (high != nullptr && def_is_void(high->resultdef))) {
        emit_message_guarded(msg_type_ordinal_expression_expected);
        delete low;
        delete high;
      } else {
        narrow_widechar_end(low);
        if (high != nullptr) {
          current_source_position = high->fileposinfo;
          narrow_widechar_end(high);
          current_source_position = low->fileposinfo;
        }
        if (high == nullptr && low->nodetype == ordconstn && integer_outside_set_range(low)) {
          // Converted to the element type first, 5000 would become 136.
          emit_message(msg_parser_range_check_error_in_set_constructor);
          delete low;
        } else if (high == nullptr && low->nodetype == ordconstn) {
          set.convert_to_element_type(low, first);
          if (!def_is_integer(low->resultdef)) set.widen_by_type(low->resultdef, true);
          set.add_constant(ordinal_value(low));
          delete low;
        } else if (high == nullptr) {
          set.widen_by_type(low->resultdef, false);
          set.convert_to_element_type(low, first);
          set_element = tsetelementnode_impl->create(ctor_node_create{}, low, nullptr);
        } else if (set.element_def != nullptr &&
                   !range_fits_element_type(set.element_def, high->resultdef)) {
          emit_message_guarded_at(high->fileposinfo, msg_type_type_conflict_between_set_elements);
          delete low;
          delete high;
        } else if (low->nodetype == ordconstn && high->nodetype == ordconstn &&
                   (integer_outside_set_range(low) || integer_outside_set_range(high))) {
          emit_message(msg_parser_range_check_error_in_set_constructor);
          delete low;
          delete high;
        } else if (low->nodetype == ordconstn && high->nodetype == ordconstn) {
          if (def_is_integer(high->resultdef)) {
            insert_implicit_conversion(high, byte_def);
            insert_implicit_conversion(low, byte_def);
          } else if (set.element_def == nullptr && first) {
            set.element_def = high->resultdef;
          }
          const Tconstexprint from = static_cast<tordconstnode*>(low)->value;
          const Tconstexprint to = static_cast<tordconstnode*>(high)->value;
          if (to < from) {
            emit_message_guarded_at(low->fileposinfo, msg_type_the_first_value_of_a_set);
          } else {
            for (int32_t v = ordinal_value(low), last = ordinal_value(high); v <= last; ++v)
              set.add_constant(v);
          }
          delete low;
          delete high;
        } else {
          set.widen_by_type(low->resultdef, false);
          insert_implicit_conversion(low, set.element_def);
          set.widen_by_type(high->resultdef, false);
          insert_implicit_conversion(high, set.element_def);
          set_element = tsetelementnode_impl->create(ctor_node_create{}, low, high);
        }
      }
    }
    low = nullptr;
    high = nullptr;
    if (set_element != nullptr)
      chain = taddnode_impl->create(ctor_node_create{}, addn, chain, set_element);
    node = static_cast<tbinarynode*>(item->right);
    first = false;
  }
  // The constructor stays one list until the walk is done, so that freeing
  // its head frees every emptied node; it is freed node by node here.
  if (free_constructor) {
    auto* rest = static_cast<tbinarynode*>(constructor);
    while (rest != nullptr) {
      auto* next = static_cast<tbinarynode*>(rest->right);
      rest->right = nullptr;
      delete rest;
      rest = next;
    }
  }
  if (has_elements && set.element_def == nullptr) set.element_def = byte_def;
  // Elements that added nothing (a reversed range, rejected elements) leave
  // the lower bound at its start value: such a set is empty, 0..0.
  if (set.upper < set.lower) set.lower = set.upper = constexpr_from_int64(0);
  tnode* bottom = chain;
  while (bottom->nodetype == addn) bottom = static_cast<tbinarynode*>(bottom)->left;
  auto* constant = static_cast<tsetconstnode*>(bottom);
  *constant->value = set.bits;
  constant->typedef_ = csetdef->create(ctor_def_create{}, set.element_def,
                                       static_cast<int32_t>(constexpr_to_int64(set.lower)),
                                       static_cast<int32_t>(constexpr_to_int64(set.upper)), true);
  constant->resultdef = constant->typedef_;
  run_type_check(chain);
  return chain;
}

void replace_array_constructor_by_set(tnode*& node) {
  node = set_from_array_constructor(node, true);
}

bool array_constructor_is_ordinal_only(const tnode* list) {
  if (list == nullptr) report_internal_error(ie_ordinal_check_without_constructor);
  const auto* constructor = static_cast<const tbinarynode*>(list);
  if (constructor->left == nullptr) {
    if (constructor->right != nullptr) report_internal_error(ie_ordinal_check_empty_with_rest);
    return true;
  }
  auto fits_in_byte_char = [](const tnode* end) {
    if (!def_is_widechar(end->resultdef)) return true;
    if (unicode_strings_by_default()) return true;
    return end->nodetype == ordconstn &&
           constexpr_to_qword(static_cast<const tordconstnode*>(end)->value) <= 255;
  };
  for (const tbinarynode* node = constructor; node != nullptr;
       node = static_cast<const tbinarynode*>(node->right)) {
    const tnode* low = node->left;
    const tnode* high = nullptr;
    if (low == nullptr) return false;
    if (low->nodetype == arrayconstructorrangen) {
      high = static_cast<const tbinarynode*>(low)->right;
      low = static_cast<const tbinarynode*>(low)->left;
    }
    const tdef* def = low->resultdef;
    if (def == nullptr) return false;
    if (def->kind == orddef || def->kind == enumdef) {
      if (!fits_in_byte_char(low)) return false;
      if (high != nullptr && high->resultdef != nullptr && !fits_in_byte_char(high)) return false;
    } else if (def->kind == stringdef) {
      if (node->left->nodetype != stringconstn) return false;
    } else {
      return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Variable-argument elements

namespace {

void wrong_type_in_array_constructor(const tnode* node) {
  emit_message_guarded_at_1arg(node->fileposinfo, msg_type_wrong_type_in_array_constructor,
                               node->resultdef->display_name());
}

}  // namespace

void convert_varargs_elements(tnode*& node, bool c_varargs) {
  if (!c_varargs) {
    insert_implicit_procvar_call(node, false);
    if (node->nodetype == stringconstn) {
      const tconststringtype kind = static_cast<tstringconstnode*>(node)->kind;
      if (kind == cst_conststring || kind == cst_shortstring || kind == cst_longstring) {
        insert_internal_conversion(node, ansistring_def_for_code_page());
        run_type_check(node);
        return;
      }
    }
  }
  tdef* def = node->resultdef;
  switch (def->kind) {
    case arraydef: {
      const tdef* element = static_cast<const tarraydef*>(def)->element_def;
      if (element != nullptr && element->kind == orddef &&
          static_cast<const torddef*>(element)->ord_kind == uchar)
        insert_internal_conversion(node, char_pointer);
      else if (element != nullptr && def_is_widechar(element))
        insert_internal_conversion(node, widechar_pointer);
      else
        wrong_type_in_array_constructor(node);
      break;
    }
    case recorddef:
      if (!c_varargs) wrong_type_in_array_constructor(node);
      break;
    case pointerdef:
      break;
    case orddef: {
      const auto* ord = static_cast<const torddef*>(def);
      if (def_is_integer(def) && def->byte_size() <= 4) {
        if (active_settings.mode_switch_set.contains(m_delphi))
          insert_internal_conversion(node, longint_def);
        else
          insert_implicit_conversion(node, longint_def);
      } else if (ord->ord_kind == uvoid) {
        wrong_type_in_array_constructor(node);
      } else if (c_varargs && def_is_currency(def) && active_settings.fpu_kind != fpu_none) {
        insert_implicit_conversion(node, s64real_def);
      }
      break;
    }
    case stringdef:
      if (c_varargs) insert_implicit_conversion(node, char_pointer);
      break;
    case enumdef:
      insert_internal_conversion(node, longint_def);
      break;
    case objectdef: {
      const auto* object = static_cast<const tobjectdef*>(def);
      if (is_objc_class_or_protocol_def(def))
        insert_implicit_conversion(node, void_pointer);
      else if (c_varargs || object->object_kind == odt_object)
        wrong_type_in_array_constructor(node);
      break;
    }
    case procvardef:
      insert_implicit_conversion(node, void_pointer);
      break;
    case floatdef:
      if (c_varargs) {
        const bool plain_constant = node->nodetype == realconstn && !node->flags.contains(nf_explicit);
        if (plain_constant)
          emit_message_at(node->fileposinfo, msg_type_converting_constant_real_value_to_double);
        if (def_is_single(def) || plain_constant) insert_implicit_conversion(node, s64real_def);
      } else {
        insert_implicit_conversion(node, s64real_def);
      }
      break;
    case classrefdef:
      if (c_varargs) insert_implicit_conversion(node, void_pointer);
      break;
    case variantdef:
      if (c_varargs) wrong_type_in_array_constructor(node);
      break;
    default:
      wrong_type_in_array_constructor(node);
      break;
  }
  run_type_check(node);
}

// ---------------------------------------------------------------------------
// Retargeting a routine-to-routine-variable conversion

namespace {

// The slot's routine-to-routine-variable conversion, or nil.
ttypeconvnode* proc_to_procvar_conversion(tnode* node) {
  if (node->nodetype != typeconvn) return nullptr;
  auto* conversion = static_cast<ttypeconvnode*>(node);
  return conversion->convtype == tc_proc_2_procvar ? conversion : nullptr;
}

// The routine type of the converted expression: the routine a load chose,
// else the expression's own routine type.
tabstractprocdef* converted_routine(tnode* operand) {
  if (operand->nodetype == loadn) {
    auto* load = static_cast<tloadnode*>(operand);
    if (load->procdef != nullptr) return load->procdef;
  }
  return is_routine_type(operand->resultdef) ? static_cast<tabstractprocdef*>(operand->resultdef)
                                             : nullptr;
}

bool routine_fits(tnode* operand, tdef* target) {
  tabstractprocdef* routine = converted_routine(operand);
  return routine != nullptr &&
         routine_matches_procvar(routine, static_cast<tabstractprocdef*>(target), false) >=
             te_convert_l1;
}

// The slot gets a new conversion of the old one's operand to the target;
// the old node goes.
void replace_by_conversion_to(tnode*& node, ttypeconvnode* old, tnode* operand, tdef* target) {
  old->left = nullptr;
  auto* conversion = static_cast<ttypeconvnode*>(
      ttypeconvnode_impl->create(ctor_node_create_proc_as_procvar{}, operand));
  conversion->totypedef = target;
  conversion->fileposinfo = old->fileposinfo;
  node = conversion;
  delete old;
  run_type_check(node);
}

}  // namespace

bool retarget_routine_to_nested_procvar(tnode*& node, tdef* def) {
  const tmodeswitches& modes = active_settings.mode_switch_set;
  if (!modes.contains(m_nested_procvars) || modes.contains(m_tp_procvar)) return false;
  if (def == nullptr || def->kind != procvardef ||
      static_cast<tabstractprocdef*>(def)->param_level() <= 2)
    return false;
  ttypeconvnode* old = proc_to_procvar_conversion(node);
  if (old == nullptr || old->resultdef == nullptr || old->resultdef->kind != procvardef ||
      static_cast<tabstractprocdef*>(old->resultdef)->param_level() > 2)
    return false;
  if (!routine_fits(old->left, def)) return false;
  replace_by_conversion_to(node, old, old->left, def);
  return true;
}

bool retarget_class_method_to_method_pointer(tnode*& node, tdef* def) {
  if (active_settings.mode_switch_set.contains(m_tp_procvar)) return false;
  if (def == nullptr || !def_is_method_pointer(def)) return false;
  ttypeconvnode* old = proc_to_procvar_conversion(node);
  if (old == nullptr || !def_is_method_pointer(old->resultdef)) return false;
  const tprocoptions& options = static_cast<tabstractprocdef*>(old->resultdef)->proc_options;
  if (!options.contains(po_classmethod) || options.contains(po_staticmethod)) return false;
  // A class method takes no instance Self, so it is graded through the
  // method-pointer type it was converted to, which does.
  if (routine_matches_procvar(static_cast<tabstractprocdef*>(old->resultdef),
                              static_cast<tabstractprocdef*>(def), false) < te_convert_l1)
    return false;
  tnode* operand = old->left;
  if (operand->nodetype == loadn) {
    auto* load = static_cast<tloadnode*>(operand);
    if (load->left == nullptr && load->symtable != nullptr && load->symtable->def_owner != nullptr) {
      // The load keeps its type, so its new base is checked here.
      tnode* base = tloadvmtaddrnode_impl->create(
          ctor_node_create{}, ttypenode_impl->create(ctor_node_create{}, load->symtable->def_owner));
      run_type_check(base);
      load->set_base_expression(base);
    }
  }
  replace_by_conversion_to(node, old, operand, def);
  return true;
}
