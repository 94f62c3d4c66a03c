// The array, set and routine-variable types of the type reader: static,
// dynamic, multi-dimensional and bit-packed arrays with their index types,
// sets of small ordinals and enumerations, and PROCEDURE / FUNCTION types
// with OF OBJECT and IS NESTED.  Arrays and routine types may be generic or
// specialised themselves, so both keep the parser's generic context up to
// date while their own table is on the scope stack.

#include <cstdint>
#include <cstddef>
#include <memory>
#include <vector>

#include "base/globals.h"
#include "base/verbose.h"
#include "msgidx.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nld.h"
#include "nodes/node.h"
#include "nodes/npass.h"
#include "parser/pbase.h"
#include "parser/pdecsub.h"
#include "parser/pexpr.h"
#include "parser/pgenutil.h"
#include "parser/ptype.h"
#include "scanner/scanner.h"
#include "symbols/defutil.h"
#include "symbols/symcpu.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symglobals.h"
#include "symbols/symtable.h"

namespace {

// Saves the generic context (current generic, current specialisation,
// whether a generic is being parsed) for the type being read, clears the
// two definitions, and puts all three back when the type is done.
class tgeneric_type_context {
public:
  tgeneric_type_context()
      : saved_generic_(current_generic_def),
        saved_specialization_(current_specialization_def),
        saved_parsing_generic_(parsing_generic) {
    current_generic_def = nullptr;
    current_specialization_def = nullptr;
  }
  ~tgeneric_type_context() {
    current_generic_def = saved_generic_;
    current_specialization_def = saved_specialization_;
    parsing_generic = saved_parsing_generic_;
  }
  tgeneric_type_context(const tgeneric_type_context&) = delete;
  tgeneric_type_context& operator=(const tgeneric_type_context&) = delete;

  // After the definition is made: it becomes the current specialisation or
  // generic, its own table goes on the scope stack and receives the generic
  // parameters, and the definition is generic when a generic was being
  // parsed on entry.  Unlike a record, an array or routine type inside a
  // generic leaves the enclosing generic current.
  void enter(tstoreddef* def, TSymtable* own_table, tdef* generic_def,
             TZEObjectList* generic_params) {
    if (generic_def != nullptr) {
      current_specialization_def = def;
      def->generic_def = generic_def;
    } else if (generic_params != nullptr)
      current_generic_def = def;
    symtable_stack->push(own_table);
    attach_generic_parameters(def, generic_params);
    if (saved_parsing_generic_) def->def_options.include(df_generic);
    parsing_generic = def->def_options.contains(df_generic);
    if (parsing_generic && current_generic_def == nullptr) current_generic_def = saved_generic_;
  }

  bool parsing_generic_on_entry() const { return saved_parsing_generic_; }

private:
  tstoreddef* saved_generic_;
  tstoreddef* saved_specialization_;
  bool saved_parsing_generic_;
};

// Whether the constant lies in low..high.
bool constant_within(Tconstexprint value, int64_t low, int64_t high) {
  return constexpr_greater_equal(value, constexpr_from_int64(low)) &&
         constexpr_less_equal(value, constexpr_from_int64(high));
}

// The bounds and index type of one index of an array being read.
struct tarray_index {
  int64_t low = 0;
  int64_t high = 0;
  tdef* index_type = nullptr;
  bool generic_range = false;
};

// One index between "[" and "]" or ",": an enumeration written in place,
// a type, or a constant range.  Bounds not known keep the values of the
// index before (0 and 0 for the first).
void read_array_index(tarray_index& index) {
  tscannerfile& scanner = *active_scanner();
  if (scanner.token == _LKLAMMER) {
    tdef* enumeration = nullptr;
    parse_anonymous_type(enumeration, false, nullptr);
    set_array_index_from_type(enumeration, index.low, index.high, index.index_type,
                              index.generic_range);
    return;
  }
  index.generic_range = false;
  std::unique_ptr<tnode> tree(parse_expression_with_assignment(true));
  tnode* node = tree.get();
  if (node->nodetype == typen) {
    set_array_index_from_type(static_cast<ttypenode*>(node)->type_def, index.low, index.high,
                              index.index_type, index.generic_range);
    return;
  }
  if (node->nodetype != rangen) {
    // An expression whose error has been reported gets no second message.
    if (node->resultdef == nullptr || node->resultdef->kind != errordef)
      emit_message(msg_sym_error_in_type_definition);
    index.index_type = error_type;
    return;
  }
  auto* range = static_cast<tbinarynode*>(node);
  if (range->flags.contains(nf_generic_para)) index.generic_range = true;
  if (range->left->nodetype == ordconstn && range->right->nodetype == ordconstn) {
    if (!def_is_integer(range->left->resultdef) || !def_is_integer(range->right->resultdef))
      insert_implicit_conversion(range->left, range->right->resultdef);
    if (range->left->nodetype != ordconstn) {
      // The conversion refused the lower bound: it has been reported.
      index.index_type = error_type;
      return;
    }
    const auto* low_node = static_cast<tordconstnode*>(range->left);
    const auto* high_node = static_cast<tordconstnode*>(range->right);
    Tconstexprint low = low_node->value;
    Tconstexprint high = high_node->value;
    if (constexpr_greater_equal(high, low)) {
      if (constexpr_less(low, constexpr_from_int64(INT32_MIN)) ||
          constexpr_greater(high, constexpr_from_int64(INT32_MAX))) {
        emit_message(msg_parser_the_range_of_the_array_is);
        low = constexpr_from_int64(0);
        high = constexpr_from_int64(0);
      }
    } else {
      if (!index.generic_range) emit_message(msg_parser_upper_bound_of_range_is_less);
      // The array goes on with the lower bound alone, or with 0 when that
      // bound is beyond the range an array index may have.
      if (constexpr_less(low, constexpr_from_int64(INT32_MIN)) ||
          constexpr_greater(low, constexpr_from_int64(INT32_MAX)))
        low = constexpr_from_int64(0);
      high = low;
    }
    index.low = low.svalue();
    index.high = high.svalue();
    if (def_is_integer(low_node->resultdef))
      int_type_for_range(low, high, index.index_type);
    else
      index.index_type = low_node->resultdef;
    return;
  }
  if (parsing_generic) {
    int_type_for_range(constexpr_from_int64(index.low), constexpr_from_int64(index.high),
                       index.index_type);
    return;
  }
  emit_message(msg_type_cant_evaluate_constant_expression);
  index.index_type = error_type;
}

// The options an array of one index gets from the reader's flags.
void mark_array(tarraydef* array, bool bit_packed, bool generic_range) {
  if (bit_packed) array->array_options.include(ado_IsBitPacked);
  if (generic_range) array->array_options.include(ado_IsGeneric);
}

}  // namespace

// ---------------------------------------------------------------------------
// Index types

void set_array_index_from_type(tdef* index_type, int64_t& low, int64_t& high, tdef*& range_def,
                               bool& generic_range) {
  switch (index_type->kind) {
    case orddef: {
      const auto* ordinal = static_cast<const torddef*>(index_type);
      switch (ordinal->ord_kind) {
        case u8bit:
        case u16bit:
        case s8bit:
        case s16bit:
        case s32bit:
        case pasbool1:
        case pasbool8:
        case pasbool16:
        case pasbool32:
        case pasbool64:
        case bool8bit:
        case bool16bit:
        case bool32bit:
        case bool64bit:
        case uchar:
        case uwidechar:
          low = static_cast<int32_t>(ordinal->low.value);
          high = static_cast<int32_t>(ordinal->high.value);
          range_def = index_type;
          return;
        default:
          emit_message_1arg(msg_parser_type_cannot_be_used_as_array,
                            index_type->qualified_type_name());
          range_def = error_type;
          return;
      }
    }
    case enumdef: {
      const auto* enumeration = static_cast<const tenumdef*>(index_type);
      if (active_settings.mode_switch_set.contains(m_zek) &&
          enumeration->root_enum()->has_value_gaps)
        emit_message(msg_type_enums_with_assignments_cannot_be_used);
      low = enumeration->min_value();
      high = enumeration->max_value();
      range_def = index_type;
      return;
    }
    case undefineddef:
      low = 0;
      high = 1;
      range_def = index_type;
      generic_range = true;
      return;
    case errordef:
      // Reported where the type was read.
      range_def = error_type;
      return;
    default:
      emit_message(msg_sym_error_in_type_definition);
      range_def = error_type;
      return;
  }
}

// ---------------------------------------------------------------------------
// Arrays

void parse_array_type(tdef*& def, bool bit_packed, tdef* generic_def,
                      TZEObjectList* generic_params) {
  auto* outer = carraydef->create(ctor_def_create{}, 0, 0, longint_def);
  def = outer;
  expect_token(_ARRAY);
  tgeneric_type_context context;
  context.enter(outer, outer->array_symtable, generic_def, generic_params);
  tarraydef* innermost = outer;
  // Every array of the chain, outermost first.
  std::vector<tarraydef*> levels{outer};

  if (!accept_token(_LECKKLAMMER)) {
    if (bit_packed) emit_message(msg_parser_dynamic_arrays_cannot_be_packed);
    outer->low_range = 0;
    outer->high_range = -1;
    outer->range_def = size_sint_def;
    outer->array_options.include(ado_IsDynamicArray);
  } else {
    tarray_index index;
    bool first = true;
    do {
      read_array_index(index);
      if (index.index_type == nullptr) index.index_type = error_type;
      const auto low = static_cast<int32_t>(index.low);
      const auto high = static_cast<int32_t>(index.high);
      if (first) {
        outer->low_range = low;
        outer->high_range = high;
        outer->range_def = index.index_type;
        first = false;
      } else {
        auto* next = carraydef->create(ctor_def_create{}, low, high, index.index_type);
        innermost->assign_element_type(next);
        symtable_stack->pop(innermost->array_symtable);
        symtable_stack->push(next->array_symtable);
        attach_generic_parameters(next, generic_params);
        if (context.parsing_generic_on_entry()) next->def_options.include(df_generic);
        innermost = next;
        levels.push_back(next);
      }
      mark_array(innermost, bit_packed, index.generic_range);
    } while (accept_token(_COMMA));
    expect_token(_RECKKLAMMER);
  }

  expect_token(_OF);
  tdef* element = nullptr;
  const tfileposinfo element_position = current_token_position;
  parse_anonymous_type(element, false, nullptr);
  if (element == nullptr) element = error_type;
  if (def_is_wasm_reference_type(element))
    emit_message_at(element_position, msg_type_webassembly_reference_in_memory);
  symtable_stack->pop(innermost->array_symtable);
  innermost->assign_element_type(element);
  if (innermost->array_options.contains(ado_IsBitPacked) && element->needs_init_final())
    emit_message(msg_type_elements_of_packed_arrays_cannot_be);
  // The outer arrays took their element before it had a size: now that it
  // has one, their own sizes are checked from the inside out.  The first
  // array too large reports error 5040; the ones around it are not
  // reported again.
  for (std::size_t i = levels.size() - 1; i > 0; --i) {
    if (levels[i]->byte_size() == -1) break;
    levels[i - 1]->assign_element_type(levels[i]);
  }
}

// ---------------------------------------------------------------------------
// Sets

void parse_set_type(tdef*& def) {
  expect_token(_SET);
  expect_token(_OF);
  tdef* element = nullptr;
  parse_anonymous_type(element, false, nullptr);
  def = error_type;
  if (element == nullptr) {
    emit_message(msg_sym_illegal_type_declaration_of_set_elements);
    return;
  }
  switch (element->kind) {
    case orddef: {
      auto* ordinal = static_cast<torddef*>(element);
      if (ordinal->ord_kind == uwidechar) {
        if (active_settings.mode_switch_set.contains(m_default_unicodestring)) {
          emit_message(msg_parser_reducing_widechar_set_to_single_byte);
          const auto* ansichar = static_cast<const torddef*>(ansichar_def);
          def = csetdef->create(ctor_def_create{}, ansichar_def, ansichar->low.svalue(),
                                ansichar->high.svalue(), true);
        } else {
          emit_message(msg_sym_illegal_type_declaration_of_set_elements);
        }
        return;
      }
      if (ordinal->ord_kind != uvoid && constant_within(ordinal->low, 0, 255) &&
          constant_within(ordinal->high, 0, 255)) {
        def = csetdef->create(ctor_def_create{}, element, ordinal->low.svalue(),
                              ordinal->high.svalue(), true);
        return;
      }
      emit_message(msg_sym_illegal_type_declaration_of_set_elements);
      return;
    }
    case enumdef: {
      const auto* enumeration = static_cast<const tenumdef*>(element);
      if (enumeration->min_value() >= 0 && enumeration->max_value() <= 255) {
        def = csetdef->create(ctor_def_create{}, element, enumeration->min_value(),
                              enumeration->max_value(), true);
        return;
      }
      emit_message(msg_sym_illegal_type_declaration_of_set_elements);
      return;
    }
    case undefineddef:
      // A generic parameter: the set is made when the generic is specialised.
      return;
    case errordef:
      // The element type has been reported.
      return;
    default: emit_message(msg_sym_illegal_type_declaration_of_set_elements); return;
  }
}

// ---------------------------------------------------------------------------
// Routine-variable types

tprocvardef* parse_procedure_type(tdef* generic_def, TZEObjectList* generic_params,
                                  ttypesym* declared_sym, bool register_def,
                                  bool parse_directives) {
  tscannerfile& scanner = *active_scanner();
  tgeneric_type_context context;
  const ttoken keyword = scanner.token;
  if (keyword == _PROCEDURE)
    expect_token(_PROCEDURE);
  else
    expect_token(_FUNCTION);

  auto* def = cprocvardef->create(ctor_def_create{}, 2, register_def);
  // While its parameters are read, the declared name stands for the new
  // type, so that a parameter may be of the type being declared.  A fatal
  // error on the way gives the name its type back and frees a type no
  // table owns yet.
  struct tpendingtype {
    tprocvardef* def;
    bool owned;
    ttypesym* sym;
    tdef* saved_sym_type = nullptr;
    ~tpendingtype() {
      if (sym != nullptr) {
        sym->type_def = saved_sym_type;
        def->type_symbol = nullptr;
      }
      if (!owned) return;
      if (symtable_stack != nullptr) symtable_stack->remove_all(def->para_symtable);
      delete def;
    }
  } pending{def, !register_def, declared_sym};
  if (declared_sym != nullptr) {
    pending.saved_sym_type = declared_sym->type_def;
    def->type_symbol = declared_sym;
    declared_sym->type_def = def;
  }

  context.enter(def, def->para_symtable, generic_def, generic_params);
  if (scanner.token == _LKLAMMER) parse_parameter_list(def);
  if (keyword == _FUNCTION) {
    expect_token(_COLON);
    def->proc_type = potype_function;
    def->return_def = parse_result_type(tsingletypeoptions{stoAllowSpecialization});
  } else {
    def->proc_type = potype_procedure;
  }
  if (accept_token(_OF)) {
    expect_token(_OBJECT);
    def->proc_options.include(po_methodpointer);
  } else if (active_settings.mode_switch_set.contains(m_nested_procvars) && accept_token(_IS)) {
    expect_token(_NESTED);
    def->para_symtable->symtable_level = 3;
    def->apply_nested_calling_convention();
  }
  symtable_stack->pop(def->para_symtable);

  if (parse_directives) {
    if (is_routine_directive(true)) read_procvar_directives(def);
    check_and_complete_routine_heading(
        def, thccflags{hcc_declaration, hcc_check, hcc_insert_hidden_paras});
  }

  pending.owned = false;
  return def;
}
