// The type checks of Str and Val, which become runtime-helper calls, and of
// Default, typed Reset and Rewrite, SetLength and Copy.  Each is called by
// the built-in dispatch after the arguments have been type-checked and
// answers the node's replacement, or nil with the node's result type set.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "nodes/htypechk.h"
#include "nodes/nbas.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "parser/pbase.h"
#include "symbols/defutil.h"
#include "symbols/symasm.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symglobals.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tables/ngenutil.h"

namespace {

// Internal errors of the checks.
constexpr int32_t ie_val_ordinal_kind = 200304225;
constexpr int32_t ie_val_destination_kind = 2019050515;
constexpr int32_t ie_val_wide_integer_kind = 2013032606;
constexpr int32_t ie_val_native_integer_kind = 2013032607;
constexpr int32_t ie_val_not_integer = 2020080101;
constexpr int32_t ie_default_without_type = 2012032102;
constexpr int32_t ie_default_zero_variable_kind = 201202101;
constexpr int32_t ie_typed_reset_rewrite_number = 2016101502;
constexpr int32_t ie_setlength_without_parameters = 2013112912;

// Demands that a value being read has been given one. The lengths of SetLength and the arguments
// of Copy are both marked as read with this set.
const tvarstateflags must_be_valid{vsf_must_be_valid};

// A chain of the arguments given in source order: the last one heads it.
tnode* chain_in_source_order(const std::vector<tnode*>& arguments) {
  // Each argument becomes the new head, so {a, b, c} gives the chain c, b, a. That is the order
  // chain_of reads, and the order in which the helper calls built below are handed their
  // arguments.
  tnode* chain = nullptr;
  for (tnode* value : arguments) chain = call_argument(value, chain);
  return chain;
}

// The chain nodes of a built-in's arguments, chain order (the last source
// argument first); a single argument that is not a chain counts as none.
std::vector<tcallparanode*> chain_of(const tinlinenode* node) {
  std::vector<tcallparanode*> items;
  // The test on nodetype also covers a lone argument hanging directly from the node. Callers that
  // accept one, such as check_copy and check_typed_reset_rewrite, must look at node->left
  // themselves when the list comes back empty.
  for (tnode* item = node->left; item != nullptr && item->nodetype == callparan;
       item = static_cast<tcallparanode*>(item)->right)
    items.push_back(static_cast<tcallparanode*>(item));
  return items;
}

// A missing type and the error type are treated alike, so check_str can leave quietly without
// asking such a type any further question.
bool is_error_def(const tdef* def) { return def == nullptr || def->kind == errordef; }

// The address of a table of the type's full type information.
tnode* rtti_address(tdef* def, Trttidatatype data) {
  // The table is chosen by data: Str asks for the normal and the ordinal-to-string tables of an
  // enumeration, Val for the string-to-ordinal one.
  return taddrnode_impl->create(ctor_node_create_internal{},
                                trttinode_impl->create(ctor_node_create{}, def, fullrtti, data));
}

}  // namespace

// ---------------------------------------------------------------------------
// Str

tnode* check_str(tinlinenode* node) {
  // For Str(x:10:2, s) the items are s, 2, 10, x: the destination at the front, the value at the
  // back. Up to the point where the helper's name is complete the node is only examined, so an
  // error return leaves its argument chain whole.
  std::vector<tcallparanode*> items = chain_of(node);
  // A colon parameter at the front means that the last source argument is a width or precision, as
  // in Str(x:5), so there is no destination even though two items were found.
  if (items.size() < 2 || items.front()->callparaflags.contains(cpf_is_colon_para)) {
    emit_message_guarded_at_1arg(node->fileposinfo,
                                 msg_parser_wrong_number_of_parameters_specified_for, "Str");
    return error_node();
  }
  tcallparanode* destination = items.front();
  tcallparanode* value = items.back();
  // Between them the colon parameters: one is the width, two are the
  // precision (nearer the destination) and the width.
  const size_t colons = items.size() - 2;
  // This limit also keeps the indexing below correct, which knows only the layouts with none, one
  // or two colon parameters.
  if (colons > 2) {
    emit_message_guarded_at_1arg(node->fileposinfo,
                                 msg_parser_wrong_number_of_parameters_specified_for, "Str");
    return error_node();
  }
  // The width is the item next to the value: index 1 of s, 10, x and index 2 of s, 2, 10, x. A
  // precision exists only together with a width, which the error report for a misplaced precision
  // relies on when it uses the width's position.
  tcallparanode* width = colons >= 1 ? items[items.size() - 2] : nullptr;
  tcallparanode* precision = colons == 2 ? items[1] : nullptr;
  tdef* destination_type = destination->left->resultdef;
  tdef* value_type = value->left->resultdef;
  // In a generic routine the operand types may not be settled yet, so the node stays in place as a
  // statement without a value, and no helper is chosen. A broken operand type takes the same way
  // out, without a message from here.
  if (in_generic_routine() || is_error_def(destination_type) || is_error_def(value_type)) {
    node->resultdef = void_def;
    return nullptr;
  }
  // Currency counts as real here, since it takes a precision as Single and Double do. It is told
  // apart again when the helper's name is chosen and when the float kind is added.
  const bool is_real = def_is_float(value_type) || def_is_currency(value_type);
  const bool is_enum = def_is_enum(value_type);
  auto report_value = [&] {
    emit_message_guarded_at_1arg(value->fileposinfo, msg_type_integer_expression_expected_but_got,
                                 value_type->qualified_type_name());
    return error_node();
  };
  if ((!def_is_string(destination_type) && !def_is_char_array(destination_type)) ||
      (!is_real && !is_enum && !def_is_ordinal(value_type)))
    return report_value();
  // The loop covers absent parameters too, as either pointer may be nil.
  for (tcallparanode* colon : {width, precision}) {
    if (colon != nullptr && !def_is_integer(colon->left->resultdef)) {
      emit_message_guarded_at_1arg(colon->fileposinfo, msg_type_integer_expression_expected_but_got,
                                   colon->left->resultdef->qualified_type_name());
      return error_node();
    }
  }
  // Only a real or currency value has decimals: Str(i:5:2, s) with an integer i is refused, while
  // Str(i:5, s) passes.
  if (precision != nullptr && !is_real) {
    emit_message_guarded_at(width->fileposinfo, msg_parser_illegal_use_of);
    return error_node();
  }
  // The helper's name.
  std::string name =
      def_is_char_array(destination_type)
          ? std::string("zek_chararray_")
          : "zek_" + std::string(static_cast<tstringdef*>(destination_type)->helper_name_part()) +
                "_";
  // The tests run from the special types to the general ones, and each adds the last part of the
  // helper's name. An ordinal that is neither enumeration, integer nor Boolean, such as a
  // character, gets through the earlier type test and is turned away at the end of this sequence.
  const bool is_currency = def_is_currency(value_type);
  const bool is_integer = !is_real && !is_enum && def_is_integer(value_type);
  if (is_real && !is_currency)
    name += "float";
  else if (is_currency)
    name += "currency";
  else if (is_enum)
    name += "enum";
  else if (is_integer)
    name += integer_helper_kind(value_type);
  else if (def_is_boolean(value_type))
    name += "bool";
  else
    return report_value();
  // The arguments in source order.
  tnode* width_value = width != nullptr ? take_value(width) : nullptr;
  tnode* precision_value = precision != nullptr ? take_value(precision) : nullptr;
  // From here on the values leave the old chain for the new call. No error return may follow,
  // because the node's own arguments are no longer complete.
  tnode* number = take_value(value);
  std::vector<tnode*> arguments;
  // A real helper receives the value, width and precision, and for the float types also the float
  // kind, so that one helper can serve several widths. The constants -32767 and -1 are passed when
  // the source gives no width or precision; the other helpers receive -1 for a missing width.
  if (is_real) {
    arguments = {number, width_value != nullptr ? width_value : longint_constant(-32767, false),
                 precision_value != nullptr ? precision_value : longint_constant(-1, false)};
    if (!is_currency)
      arguments.push_back(longint_constant(static_cast<int64_t>(float_kind_of(value_type)), true));
  } else if (is_enum) {
    // An enumeration is passed as a plain longint, so the helper gets the type's tables alongside
    // it. They are built from value_type, read before the conversion, because the converted node
    // no longer has the enumeration as its type.
    arguments = {ttypeconvnode_impl->create(ctor_node_create_internal{}, number, longint_def),
                 width_value != nullptr ? width_value : longint_constant(-1, false),
                 rtti_address(value_type, rdt_normal), rtti_address(value_type, rdt_ord2str)};
  } else {
    arguments = {number, width_value != nullptr ? width_value : longint_constant(-1, false)};
  }
  // The destination follows the formatting arguments, and for an AnsiString its code page comes
  // after it. An integer written to an AnsiString with no width thus gives number, -1,
  // destination, code page.
  arguments.push_back(take_value(destination));
  if (def_is_ansistring(destination_type))
    arguments.push_back(tordconstnode_impl->create(
        ctor_node_create{},
        constexpr_from_int64(static_cast<tstringdef*>(destination_type)->code_page_or_zero()),
        word_def, true));
  tnode* chain = chain_in_source_order(arguments);
  // The values now belong to the new call, so what is deleted is the emptied chain. Deleting it
  // before the values were taken would destroy nodes the call needs.
  delete node->take_left();
  // Only an integer conversion keeps the number of Str on the call; the other value types pass 0.
  return tcallnode_impl->create(ctor_node_create_builtin_helper_call{},
                                is_integer ? in_str_x_string : 0, name, chain);
}

// ---------------------------------------------------------------------------
// Val

void val_integer_kind(const tdef* def, std::string& word) {
  if (!def_is_integer(def)) report_internal_error(ie_val_not_integer);
  const tordtype kind = static_cast<const torddef*>(def)->ord_kind;
  // A type wider than the native integer has a helper of its own, named after the exact type. With
  // a 32-bit native integer, an Int64 destination gives "int64", while a 32-bit one falls through
  // to the shared words below.
  if (def_is_wider_than_native_int(def)) {
    switch (kind) {
      case u16bit: word = "word"; return;
      case u32bit: word = "longword"; return;
      case u64bit: word = "qword"; return;
      case s16bit: word = "smallint"; return;
      case s32bit: word = "longint"; return;
      case s64bit: word = "int64"; return;
      default: report_internal_error(ie_val_wide_integer_kind);
    }
  }
  // The types that fit a native integer share one signed and one unsigned helper. The word alone
  // loses the width, which is why check_val passes the destination's size in bytes for "sint" and
  // "uint" and for no other word.
  switch (kind) {
    case u8bit: case u16bit: case u32bit: case u64bit:
      word = "uint";
      return;
    case s8bit: case s16bit: case s32bit: case s64bit:
      word = "sint";
      return;
    default:
      report_internal_error(ie_val_native_integer_kind);
  }
}

// Val(s, v, code) becomes a block that calls a helper, assigns the helper's result to v and, where
// a temporary had to receive the error code, copies it to code. The inversion at the start puts
// the chain in source order, so the source text is items[0] here, unlike in the other checks,
// where the front item is the last argument.
tnode* check_val(tinlinenode* node) {
  if (node->left != nullptr && node->left->nodetype == callparan)
    invert_parameter_order(node->left);
  std::vector<tcallparanode*> items = chain_of(node);
  if (items.size() < 2) {
    emit_message_guarded_at_1arg(node->fileposinfo,
                                 msg_parser_wrong_number_of_parameters_specified_for, "Val");
    return error_node();
  }
  if (in_generic_routine()) {
    node->resultdef = void_def;
    return nullptr;
  }
  tcallparanode* source = items[0];
  tcallparanode* destination = items[1];
  tcallparanode* code = items.size() > 2 ? items[2] : nullptr;
  // The code variable must be an integer of less than 64 bits. Narrower types than the helper's
  // own code type are allowed, and are served through a temporary further down.
  if (code != nullptr &&
      (!def_is_integer(code->left->resultdef) || def_is_64bit_integer(code->left->resultdef))) {
    emit_message_guarded_at_1arg(code->fileposinfo, msg_type_integer_expression_expected_but_got,
                                 code->left->resultdef->qualified_type_name());
    return error_node();
  }
  tdef* destination_type = destination->left->resultdef;
  // The destination types admitted here must match the branches that build the helper's name. A
  // type added here without a branch there would end in an internal error.
  if (!def_is_integer(destination_type) && !def_is_currency(destination_type) &&
      !def_is_enum(destination_type) && !def_is_float(destination_type)) {
    emit_message_guarded_at(destination->fileposinfo, msg_type_integer_or_real_expression_expected);
    return error_node();
  }
  // VALSINT of the system unit is the type in which the helper delivers the error code; both its
  // size and its ordinal kind decide how the caller's variable is passed.
  tdef* valsint = lookup_system_type("VALSINT")->symbol_type();
  // The helper's name and its extra first argument.
  std::string name = "zek_val_";
  // Stays nil for currency, real and the wider integers. A Smallint that fits the native integer
  // gives "zek_val_sint_" with 2 as the extra argument; an enumeration passes its
  // string-to-ordinal table instead.
  tnode* extra = nullptr;
  if (def_is_currency(destination_type)) {
    name += "currency_";
  } else if (def_is_integer(destination_type)) {
    std::string word;
    val_integer_kind(destination_type, word);
    name += word + "_";
    if (word == "sint" || word == "uint")
      extra = longint_constant(static_cast<int64_t>(destination_type->byte_size()), true);
  } else if (def_is_enum(destination_type)) {
    name += "enum_";
    extra = rtti_address(destination_type, rdt_str2ord);
  } else if (def_is_float(destination_type)) {
    name += "real_";
  } else if (def_is_ordinal(destination_type)) {
    report_internal_error(ie_val_ordinal_kind);
  } else {
    report_internal_error(ie_val_destination_kind);
  }
  // A zero-based character array of more than 255 elements cannot fit a short string, so it goes
  // to the AnsiString helper: 300 elements select "ansistr", 80 select "shortstr". Other sources
  // that are not strings take the short-string helper as well.
  tdef* source_type = source->left->resultdef;
  if (def_is_string(source_type))
    name += static_cast<tstringdef*>(source_type)->helper_name_part();
  else if (def_is_char_array(source_type) && def_is_zero_based_array(source_type) &&
           static_cast<tarraydef*>(source_type)->element_count() > 255)
    name += "ansistr";
  else
    name += "shortstr";

  // The block, the temp's delete node (which owns the temp's record) and the
  // code variable are held until handed over: a missing helper ends the
  // compile half-way.
  tstatementnode* last = nullptr;
  std::unique_ptr<tblocknode> block(create_internal_block(last));
  std::unique_ptr<tnode> code_expression(code != nullptr ? take_value(code) : nullptr);
  ttempcreatenode* temp = nullptr;
  std::unique_ptr<tnode> temp_delete;
  tnode* code_argument = nullptr;
  // The helper writes a whole VALSINT, so a variable of another size cannot be passed directly.
  // With a 4-byte VALSINT and a Word as code, passing the Word would let the helper write 2 bytes
  // past it. A missing code argument needs the temporary too, as the helper always gets one.
  if (code_expression == nullptr ||
      code_expression->resultdef->byte_size() != valsint->byte_size()) {
    temp = ttempcreatenode_impl->create(ctor_node_create{}, valsint,
                                        static_cast<int32_t>(valsint->byte_size()), tt_persistent,
                                        false);
    // The creation must be the first statement of the block, before the call that refers to the
    // temporary.
    append_statement(last, temp);
    temp_delete.reset(ttempdeletenode_impl->create(ctor_node_create{}, temp));
    code_argument = ttemprefnode_impl->create(ctor_node_create{}, temp);
  } else {
    // Same size, so the variable itself is passed. If only the ordinal kind differs, such as
    // unsigned against signed, an internal conversion gives it the type VALSINT without moving it.
    // Releasing it here leaves code_expression empty, and temp is nil on this path, so no copy
    // back is made.
    code_argument = code_expression.release();
    if (static_cast<torddef*>(code_argument->resultdef)->ord_kind !=
        static_cast<torddef*>(valsint)->ord_kind)
      code_argument =
          ttypeconvnode_impl->create(ctor_node_create_internal{}, code_argument, valsint);
  }
  run_type_check(code_argument);
  std::vector<tnode*> arguments;
  // The extra argument comes first, then the source and the code. The destination is not among
  // them: the helper returns the number, and the assignment below stores it.
  if (extra != nullptr) arguments.push_back(extra);
  arguments.push_back(take_value(source));
  arguments.push_back(code_argument);
  tnode* chain = chain_in_source_order(arguments);
  tnode* call =
      tcallnode_impl->create(ctor_node_create_builtin_helper_call{}, in_val_x, name, chain);
  // For most destinations an ordinary conversion comes first, the kind that carries the range
  // check in lower_pred_succ, and the internal one around it fixes the final type. Enumerations
  // and the comp type go straight through the internal conversion.
  tnode* value = nullptr;
  if (def_is_enum(destination_type) ||
      (def_is_float(destination_type) && float_kind_of(destination_type) == s64comp))
    value = ttypeconvnode_impl->create(ctor_node_create_internal{}, call, destination_type);
  else
    value = ttypeconvnode_impl->create(
        ctor_node_create_internal{},
        ttypeconvnode_impl->create(ctor_node_create{}, call, destination_type), destination_type);
  append_statement(
      last, tassignmentnode_impl->create(ctor_node_create{}, take_value(destination), value));
  // The copy back comes after the call has filled the temporary and before the temporary is
  // deleted. The internal conversion cuts or widens the code to the variable's own type, for
  // example from 4 bytes to a Word.
  if (temp != nullptr) {
    if (code_expression != nullptr) {
      tdef* code_type = code_expression->resultdef;
      append_statement(
          last, tassignmentnode_impl->create(
                    ctor_node_create{}, code_expression.release(),
                    ttypeconvnode_impl->create(ctor_node_create_internal{},
                                               ttemprefnode_impl->create(ctor_node_create{}, temp),
                                               code_type)));
    }
    append_statement(last, temp_delete.release());
  }
  // The source, destination and code have moved into the block, so only the emptied chain is left
  // to delete.
  delete node->take_left();
  return block.release();
}

// ---------------------------------------------------------------------------
// Default

tnode* default_zero_variable_load(tdef* def) {
  // Each kind that check_default sends here must be listed. Procedural variables are included for
  // those larger than one pointer, and of the object types only plain objects, since classes are
  // answered with nil.
  const bool allowed =
      def->kind == arraydef || def->kind == recorddef || def->kind == procvardef ||
      def->kind == variantdef ||
      (def->kind == objectdef && static_cast<tobjectdef*>(def)->object_kind == odt_object);
  if (!allowed) report_internal_error(ie_default_zero_variable_kind);
  // The zero variable needs a module's local symbol table to live in and a current procedure.
  // Without them the caller gets an error node and no message from here.
  if (current_procinfo == nullptr || current_module == nullptr ||
      current_module->local_symtable == nullptr)
    return error_node();
  // One variable per type is kept in the module's table, so a second Default of the same type
  // loads the variable the first one created. A nameless type with number 57 contributes "def57"
  // to the name.
  TSymtable* table = current_module->local_symtable;
  // A type without a name of its own is told apart by its number.
  const std::string type_name = def->type_symbol != nullptr ? def->type_symbol->real_name
                                                            : "def" + std::to_string(def->def_id);
  const std::string name =
      "$_" + build_assembler_name("zero", def->owner != nullptr ? def->owner : table, type_name);
  // The search leaves off the leading "$" that is passed when the symbol is created. The two forms
  // belong together: if they stopped matching, a second Default of the type would miss the
  // existing variable and add it again.
  tsym* sym = table->find_symbol(std::string_view(name).substr(1));
  if (sym == nullptr) {
    // A record whose Initialize operator runs, its own or a field's, and a
    // static array of such records have a zero variable that is
    // initialised like any other variable.
    const bool initialised_record =
        (def->kind == recorddef || def->kind == arraydef) && def_runs_initialize_operator(def);
    // An ordinary zero variable is a typed constant. One whose type runs an Initialize operator is
    // made a variable instead, because that operator has to write to it at run time.
    tvaroptions options{vo_is_default_var, vo_is_public};
    if (!initialised_record) options.include(vo_is_typed_const);
    auto* variable = cstaticvarsym->create(ctor_sym_create{}, name,
                                           initialised_record ? vs_var : vs_const, def, options);
    // Marked as initialised because no assignment to it appears in the source, and its loads would
    // otherwise count as reads of a variable without a value.
    variable->var_state = vs_initialised;
    table->add_symbol(variable, false);
    node_utilities_class->allocate_static_variable(variable);
    sym = variable;
  }
  return tloadnode_impl->create(ctor_node_create{}, sym, table);
}

tnode* check_default(tinlinenode* node) {
  // The argument must be a type node; the type is taken from the node itself and not from a
  // value's result type.
  tnode* argument_node = node->operand_slot();
  if (argument_node == nullptr || argument_node->nodetype != typen)
    report_internal_error(ie_default_without_type);
  tdef* def = static_cast<ttypenode*>(argument_node)->type_def;
  // Inside a generic routine the real type may still be unknown, so a nil constant carrying def as
  // its type serves for every kind. A constant declaration needs an actual value, so there the
  // answer is an error node.
  if (in_generic_routine()) {
    if (current_block_type == bt_const) return error_node();
    return tpointerconstnode_impl->create(ctor_node_create{}, 0, def);
  }
  const bool delphi = active_settings.mode_switch_set.contains(m_delphi);
  tnode* result = nullptr;
  switch (def->kind) {
    case pointerdef:
    case classrefdef:
      result = tpointerconstnode_impl->create(ctor_node_create{}, 0, def);
      break;
    case arraydef:
      if (def_is_dynamic_array(def))
        result = tpointerconstnode_impl->create(ctor_node_create{}, 0, def);
      else
        result = default_zero_variable_load(def);
      break;
    case recorddef:
    case variantdef:
      // The message does not end the check: the load is still returned, so the expression keeps
      // its type. Delphi mode skips the test, and variants are never put to it.
      if (!delphi && def->kind == recorddef && !type_supports_default_value(def))
        emit_message_at(node->fileposinfo, msg_type_this_type_is_not_supported_for);
      result = default_zero_variable_load(def);
      break;
    case objectdef:
      // Classes and other types handled through a reference default to nil; a plain object holds
      // its fields in place and needs a zeroed variable, like a record.
      if (is_implicitly_dereferenced_def(def)) {
        result = tpointerconstnode_impl->create(ctor_node_create{}, 0, def);
      } else if (static_cast<tobjectdef*>(def)->object_kind == odt_object) {
        if (!delphi && !type_supports_default_value(def))
          emit_message_at(node->fileposinfo, msg_type_this_type_is_not_supported_for);
        result = default_zero_variable_load(def);
      } else {
        emit_message_at(node->fileposinfo, msg_type_this_type_is_not_supported_for);
      }
      break;
    case orddef:
    case enumdef:
      // The range check is off because 0 may lie outside the type: Default of a subrange 1..10 is
      // still 0.
      result = tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(0), def, false);
      break;
    case stringdef:
      result = tstringconstnode_impl->create(ctor_node_create{}, std::string());
      break;
    case setdef: {
      const tconstsetbytes zero{};
      result = tsetconstnode_impl->create(ctor_node_create{}, &zero, def);
      break;
    }
    case procvardef:
      // A procedural variable of 4 bytes is a single pointer and can be nil. A larger one, such as
      // a method pointer with its code and data parts, cannot be written as one pointer constant
      // and is loaded from a zero variable.
      if (def->byte_size() == 4)
        result = tpointerconstnode_impl->create(ctor_node_create{}, 0, def);
      else
        result = default_zero_variable_load(def);
      break;
    case floatdef:
      result = trealconstnode_impl->create(ctor_node_create{}, 0.0, def);
      break;
    case undefineddef:
      // A generic named without its parameters gets both messages and, as result stays nil, an
      // error node. Another undefined type, such as a type parameter, gets a nil constant of that
      // type.
      if (def->type_symbol != nullptr && def->type_symbol->sym_options.contains(sp_generic_dummy)) {
        emit_message_at(node->fileposinfo,
                        msg_parser_generics_without_specialization_cannot_be_used);
        emit_message_at(node->fileposinfo, msg_type_type_identifier_expected);
      } else {
        result = tpointerconstnode_impl->create(ctor_node_create{}, 0, def);
      }
      break;
    default:
      emit_message_at(node->fileposinfo, msg_type_this_type_is_not_supported_for);
      break;
  }
  return result != nullptr ? result : error_node();
}

// ---------------------------------------------------------------------------
// Typed Reset and Rewrite

tnode* check_typed_reset_rewrite(tinlinenode* node) {
  // The ISO-like I/O mode selects a helper of its own for each of the four forms; the arguments
  // are the same in both modes.
  const bool iso = active_settings.mode_switch_set.contains(m_isolike_io);
  const char* name = nullptr;
  switch (node->inlinenumber) {
    case in_reset_typedfile: name = iso ? "zek_reset_typed_iso" : "zek_reset_typed"; break;
    case in_rewrite_typedfile: name = iso ? "zek_rewrite_typed_iso" : "zek_rewrite_typed"; break;
    case in_reset_typedfile_name:
      name = iso ? "zek_reset_typed_name_iso" : "zek_reset_typed_name";
      break;
    case in_rewrite_typedfile_name:
      name = iso ? "zek_rewrite_typed_name_iso" : "zek_rewrite_typed_name";
      break;
    default: report_internal_error(ie_typed_reset_rewrite_number);
  }
  // The file is the first source argument: the last node of the chain.
  std::vector<tcallparanode*> items = chain_of(node);
  tnode* file = items.empty() ? node->left : items.back()->left;
  if (file == nullptr) report_internal_error(ie_inline_argument_missing);
  // Stays 0 when the argument is not a file type or the file has no element type; a file of a
  // 12-byte record passes 12.
  int64_t element_size = 0;
  if (file->resultdef != nullptr && file->resultdef->kind == filedef &&
      static_cast<tfiledef*>(file->resultdef)->element_def != nullptr)
    element_size = static_cast<tfiledef*>(file->resultdef)->element_def->byte_size();
  // Here the existing chain is handed to the call as it is, unlike in Str and Val, which take it
  // apart. A lone argument is wrapped first, and the size is then put at the head, which makes it
  // the last argument of the helper.
  tnode* parameters = node->take_left();
  if (parameters->nodetype != callparan) parameters = call_argument(parameters, nullptr);
  return tcallnode_impl->create(ctor_node_create_compiler_routine_call{}, name,
                                call_argument(longint_constant(element_size, true), parameters));
}

// ---------------------------------------------------------------------------
// SetLength

tnode* check_setlength(tinlinenode* node) {
  // Set before the checks because a valid SetLength stays in the tree as a statement: nil is
  // returned and lower_setlength does the rewriting in the first pass.
  node->resultdef = void_def;
  if (node->left == nullptr) report_internal_error(ie_setlength_without_parameters);
  std::vector<tcallparanode*> items = chain_of(node);
  // Every node but the last holds a length.
  for (size_t i = 0; i + 1 < items.size(); ++i) {
    // For SetLength(a, 3, 4) the items are 4, 3, a, so the loop handles the two lengths and leaves
    // the destination alone. The conversion may replace the argument's node, so the chain node's
    // type has to be refreshed after it.
    set_variable_state(items[i]->left, vs_read, must_be_valid);
    insert_implicit_conversion(items[i]->left, native_sint_def);
    items[i]->resultdef = items[i]->left->resultdef;
  }
  if (items.size() < 2) {
    emit_message_guarded_at_1arg(node->fileposinfo,
                                 msg_parser_wrong_number_of_parameters_specified_for, "SetLength");
    return error_node();
  }
  const size_t lengths = items.size() - 1;
  tnode* destination = items.back()->left;
  check_var_argument(destination, true);
  // Marked as written only after the lengths were marked as read, so that in SetLength(s,
  // Length(s) + 1) the read of s is judged by its state before the call.
  set_variable_state(
      destination, vs_written,
      tvarstateflags{vsf_must_be_valid, vsf_use_hints, vsf_use_hint_for_string_result});
  tdef* type = destination->resultdef;
  if (def_is_dynamic_array(type)) {
    // One nested dynamic array per further length.
    tdef* level = type;
    // Two lengths run the loop once: an array of array of Integer passes, while an array of
    // Integer reaches Integer and is reported. The cast holds because level was found to be a
    // dynamic array before each step.
    for (size_t i = 1; i < lengths; ++i) {
      level = static_cast<tarraydef*>(level)->element_def;
      if (!def_is_dynamic_array(level)) {
        emit_message_guarded_at_1arg(
            node->fileposinfo, msg_parser_wrong_number_of_parameters_specified_for, "SetLength");
        return error_node();
      }
    }
    return nullptr;
  }
  if (def_is_string(type)) {
    if (lengths > 1) {
      emit_message_guarded_at(node->fileposinfo, msg_type_type_mismatch);
      return error_node();
    }
    return nullptr;
  }
  // Dynamic arrays and strings were settled above even in generic code. Any other type may become
  // one of them on specialisation, so the call is replaced by an empty internal block instead of
  // being reported.
  if (in_generic_routine()) {
    auto* block = tblocknode_impl->create(ctor_node_create{}, nullptr);
    block->flags.include(nf_internal);
    return block;
  }
  emit_message_guarded_at(node->fileposinfo, msg_type_type_mismatch);
  return error_node();
}

// ---------------------------------------------------------------------------
// Copy

void report_dynarray_copy_declaration(tinlinenode* node) {
  // Copy of a dynamic array has no system routine whose declaration could be listed, so its form
  // is spelled out by hand.
  const std::string size_name = size_sint_def->qualified_type_name();
  emit_message_at_1arg(
      node->fileposinfo, msg_sym_found_declaration_error,
      "Copy(Dynamic Array;" + size_name + "=`<low>`;" + size_name + "=`<length>`);");
}

void report_copy_overloads(tinlinenode* node, bool wrong_type, const std::string& name,
                           const tfileposinfo& position) {
  if (wrong_type)
    emit_message_guarded_at(position, msg_type_type_mismatch);
  else
    emit_message_guarded_at_1arg(position, msg_parser_wrong_number_of_parameters_specified_for,
                                 "Copy");
  // An empty name means the source type did not settle on a helper, so every form is listed;
  // otherwise only the matching one is. The main message goes to the given position, the forms to
  // the position of the built-in.
  if (name.empty()) {
    list_system_routine_forms("zek_shortstr_copy", "Copy", node->fileposinfo);
    list_system_routine_forms("zek_char_copy", "Copy", node->fileposinfo);
    list_system_routine_forms("zek_unicodestr_copy", "Copy", node->fileposinfo);
    if (target_info.flags.contains(tf_winlikewidestring))
      list_system_routine_forms("zek_widestr_copy", "Copy", node->fileposinfo);
    list_system_routine_forms("zek_ansistr_copy", "Copy", node->fileposinfo);
    report_dynarray_copy_declaration(node);
  } else if (name == "zek_dynarray_copy") {
    report_dynarray_copy_declaration(node);
  } else {
    list_system_routine_forms(name, "Copy", node->fileposinfo);
  }
}

tnode* check_copy(tinlinenode* node) {
  // Copy(s, 2, 3) gives 3, 2, s, so the source is the last item. A lone argument may also hang
  // from the node without a chain, which leaves items empty, hence the separate pointer and count.
  std::vector<tcallparanode*> items = chain_of(node);
  tnode* single = node->left != nullptr && node->left->nodetype != callparan ? node->left : nullptr;
  const int32_t count = single != nullptr ? 1 : static_cast<int32_t>(items.size());
  for (tcallparanode* item : items) set_variable_state(item->left, vs_read, must_be_valid);
  if (single != nullptr) set_variable_state(single, vs_read, must_be_valid);
  if (count == 0) {
    report_copy_overloads(node, false, std::string(), node->fileposinfo);
    return error_node();
  }
  tnode* source = single != nullptr ? single : items.back()->left;
  const tfileposinfo& source_position =
      single != nullptr ? single->fileposinfo : items.back()->fileposinfo;
  tdef* type = source->resultdef;
  // The row of the source's type: the result type, the helper (the
  // dynamic-array declaration is reported under "zek_dynarray_copy") and
  // the fewest arguments.
  tdef* result = nullptr;
  std::string name;
  int32_t minimum = 2;
  // The order of the tests matters. A character array of up to 255 elements passes the second test
  // by and, unless a later one claims it, reaches the short-string row at the end, which asks only
  // for two or three arguments.
  if (def_is_ansistring(type)) {
    result = type;
    name = "zek_ansistr_copy";
  } else if ((def_is_char_array(type) && static_cast<tarraydef*>(type)->element_count() > 255) ||
             (def_is_pchar(type) &&
              active_settings.local_switch_set.contains(cs_refcountedstrings))) {
    result = ansistring_def_for_code_page();
    name = "zek_ansistr_copy";
  } else if (def_is_widestring(type)) {
    result = widestring_def;
    name = "zek_widestr_copy";
  } else if (def_is_unicodestring(type) || def_is_widechar_array(type) || def_is_pwidechar(type)) {
    result = unicodestring_def;
    name = "zek_unicodestr_copy";
  } else if (def_is_char(type)) {
    result = shortstring_def;
    name = "zek_char_copy";
  } else if (def_is_dynamic_array(type)) {
    result = type;
    name = "zek_dynarray_copy";
    minimum = 1;
  } else if (def_is_open_array(type)) {
    auto* open = static_cast<tarraydef*>(type);
    // An open array exists only as a parameter, so the result needs a type of its own: a new
    // dynamic array with the same element and index types, its bounds 0 to -1 meaning no elements
    // yet.
    tarraydef* dynamic = carraydef->create(ctor_def_create{}, 0, -1, open->range_def);
    dynamic->array_options.include(ado_IsDynamicArray);
    dynamic->assign_element_type(open->element_def);
    result = dynamic;
    name = "zek_dynarray_copy";
    minimum = 1;
  } else if (count == 2 || count == 3) {
    result = shortstring_def;
    name = "zek_shortstr_copy";
  }
  node->resultdef = result != nullptr ? result : error_type;
  // With no row found, a single argument means that its type is at fault. Four or more arguments
  // also leave result nil, but they fall to the count test below with an empty name, which lists
  // all the forms.
  if (result == nullptr && count == 1) {
    report_copy_overloads(node, true, std::string(), source_position);
    return error_node();
  }
  // The string rows need a start index, so Copy(s) is refused, while a dynamic or open array may
  // be copied whole with one argument.
  if (count < minimum || count > 3) {
    report_copy_overloads(node, false, name, node->fileposinfo);
    return error_node();
  }
  // The node stays, with its result type set, until lower_copy rewrites it in the first pass.
  return nullptr;
}

// These digits are enough to give the Double nearest to pi, the same value as the std::numbers::pi
// that lower_pi uses.
double pi_value() { return 3.141592653589793; }
