// Read, Write, ReadLn, WriteLn, ReadStr and WriteStr: the built-in node is
// replaced by a block that evaluates the file once, calls one runtime helper
// per value and ends with the end call of the built-in; after an error the
// replacement is an error node.

#include <memory>
#include <string>

#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "nodes/htypechk.h"
#include "nodes/nbas.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nflw.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "symbols/defutil.h"
#include "symbols/symasm.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"

namespace {

const tvarstateflags must_be_valid{vsf_must_be_valid};

// Only these three numbers count as reading. Each other number that reaches the lowering is taken
// as writing, so a new reading built-in must be added here or it gets the write helpers.
bool is_reading(int32_t number) {
  return number == in_read_x || number == in_readln_x || number == in_readstr_x;
}

bool is_string_form(int32_t number) { return number == in_writestr_x || number == in_readstr_x; }

// The mode is read from the active settings on each call, so helper names, defaults and accepted
// types follow the settings in force when the node is lowered.
bool iso_io() { return active_settings.mode_switch_set.contains(m_isolike_io); }

tnode* rtti_address(tdef* def, Trttidatatype data_type) {
  return taddrnode_impl->create(ctor_node_create_internal{},
                                trttinode_impl->create(ctor_node_create{}, def, fullrtti, data_type));
}

// A null item is accepted, so callers can test the result of next_of at the end of a chain without
// a check of their own.
bool is_colon(const tcallparanode* item) {
  return item != nullptr && item->callparaflags.contains(cpf_is_colon_para);
}

// The item itself must not be null. The result is null after the last parameter.
tcallparanode* next_of(const tcallparanode* item) { return static_cast<tcallparanode*>(item->right); }

// A helper call whose arguments are given in source order.
tnode* helper_call(const std::string& name, std::initializer_list<tnode*> arguments) {
  // Each argument is put in front of the chain, so {a, b, c} becomes c, b, a, with the last
  // argument at the head. Null arguments are dropped, which lets callers pass an optional argument
  // in its place without building a second list.
  tnode* chain = nullptr;
  for (tnode* argument : arguments)
    if (argument != nullptr) chain = tcallparanode_impl->create(ctor_node_create{}, argument, chain);
  return tcallnode_impl->create(ctor_node_create_compiler_routine_call{}, name, chain);
}

// What a value's type asks of its helper.
struct ttextiokind {
  std::string word;       // the kind word; empty: the type cannot be read or written
  // When it is null, the helper works on the variable directly. When it is set and differs from
  // the variable's type, reading goes through a temp of this type.
  tdef* helper_type = nullptr;  // T: the type a read variable must have
  bool real = false;      // width and precision apply
  bool char_array = false;
  // Set so that reading can pass the code page of the string type as an additional last argument.
  bool ansistring = false;
  bool enumeration = false;
  // The message reported when word stays empty. A type with a more exact reason for being refused
  // replaces it.
  int32_t message = msg_type_cant_read_or_write_variables_of_error_4018;
};

// The two range tests rely on the unsigned kinds and the signed kinds each standing together, in
// order of size, in tordtype.
bool is_integer_kind(const tdef* def) {
  if (def == nullptr || def->kind != orddef) return false;
  const tordtype kind = static_cast<const torddef*>(def)->ord_kind;
  return (kind >= u8bit && kind <= u64bit) || (kind >= s8bit && kind <= s64bit);
}

// The first matching branch decides, and the result drives both the helper's name and its argument
// list. A type that matches no branch, or matches one that refuses it, comes back with an empty
// word, which the caller turns into an error.
ttextiokind text_io_kind_of(tdef* def, bool reading) {
  ttextiokind kind;
  if (def_is_char_array(def) || def_is_open_char_array(def)) {
    kind.word = "pchar_as_array";
    kind.char_array = true;
  } else if (def_is_pchar(def)) {
    // A character pointer can only be written. When reading, the word stays empty and the value is
    // refused.
    if (!reading) kind.word = "pchar_as_pointer";
  } else if (is_integer_kind(def)) {
    text_io_integer_kind(def, kind.word, kind.helper_type);
  } else if (def_is_boolean(def)) {
    // Booleans also have a write form only, so Read of a Boolean variable ends in the default
    // message.
    if (!reading) {
      kind.word = "boolean";
      kind.helper_type = boolean_def;
    }
  } else if (def_is_currency(def) && def->kind == orddef) {
    kind.word = "currency";
    kind.helper_type = s64currency_def;
    kind.real = true;
  } else if (def->kind == orddef && static_cast<const torddef*>(def)->ord_kind == uchar) {
    kind.word = "char";
    kind.helper_type = ansichar_def;
  } else if (def->kind == orddef && static_cast<const torddef*>(def)->ord_kind == uwidechar) {
    kind.word = "widechar";
    kind.helper_type = widechar_def;
  } else if (def->kind == stringdef) {
    // In the ISO modes only short strings have a text form. Other strings keep an empty word and
    // bring their own message.
    if (iso_io() && !def_is_shortstring(def)) {
      kind.message = msg_type_cant_read_or_write_variables_of_error_4129;
    } else {
      kind.word = static_cast<const tstringdef*>(def)->helper_name_part();
      kind.ansistring = def_is_ansistring(def);
    }
  } else if (def_is_enum(def)) {
    if (!iso_io()) {
      kind.enumeration = true;
      kind.word = "enum";
      if (reading) {
        // The helper stores an ordinal, so its name and the temp's type must match the storage
        // size of the enumeration: a one-byte enumeration gives enum_shortint with shortint_def.
        // Writing needs no such choice, because the value is converted to longint there.
        switch (def->byte_size()) {
          case 1: kind.word += "_shortint"; kind.helper_type = shortint_def; break;
          case 2: kind.word += "_smallint"; kind.helper_type = smallint_def; break;
          case 4: kind.word += "_longint"; kind.helper_type = longint_def; break;
          default: report_internal_error(ie_textio_integer_size);
        }
      }
    }
  } else if (def_is_float(def)) {
    kind.real = true;
    if (static_cast<const tfloatdef*>(def)->float_kind == s64currency) {
      kind.word = "currency";
      kind.helper_type = s64currency_def;
    } else {
      kind.word = "float";
      kind.helper_type = s64real_def;
    }
  } else if (def->kind == variantdef) {
    kind.word = "variant";
    // The module is marked as soon as a variant is met, as a side effect of asking for its kind.
    if (current_module != nullptr) current_module->module_flags.include(mf_uses_variants);
  }
  // The suffix goes on last, when the word is complete. In an ISO mode, writing an integer of kind
  // uint uses uint_iso, while reading a short string keeps its plain word because none of the
  // reading conditions below holds for it.
  if (!kind.word.empty() && iso_io()) {
    // Reading has ISO forms only for the integers, characters and reals.
    if (!reading || kind.helper_type == s64currency_def || kind.helper_type == s64real_def ||
        kind.word == "char" || is_integer_kind(def))
      kind.word += "_iso";
  }
  return kind;
}

// Whether the values of the chain are lowered without error.
bool lower_values(tinlinenode* node, tcallparanode* file, tcallparanode* values, tstatementnode*& last,
                  bool typed) {
  return typed ? lower_typed_io_parameters(node, file, values, last)
               : lower_text_io_parameters(node, file, values, last);
}

// A procedure variable read or written stands for its call's result.
void call_procedure_variable(tnode*& value) {
  if (value->resultdef != nullptr && value->resultdef->kind == procvardef) {
    value = tcallnode_impl->create(ctor_node_create_indirect_call{}, nullptr, value);
    // The new call node has to be typed at once, since the callers look at the value's resultdef
    // right after this.
    run_type_check(value);
  }
}

}  // namespace

// The definition must be an orddef of an integer kind, because it is cast without a test. Types
// that fit the native integer share the two words uint and sint; wider ones keep a word of their
// own. A signed 64-bit type gives int64 where the native integer has 32 bits, and sint where it
// has 64. The word and the helper type are set together, as the temp used for reading must match
// the helper.
void text_io_integer_kind(const tdef* def, std::string& word, tdef*& helper_type) {
  const tordtype kind = static_cast<const torddef*>(def)->ord_kind;
  if (def_is_wider_than_native_int(def)) {
    switch (kind) {
      case u16bit: word = "word"; helper_type = word_def; return;
      case u32bit: word = "longword"; helper_type = ulong_def; return;
      case u64bit: word = "qword"; helper_type = qword_def; return;
      case s16bit: word = "smallint"; helper_type = smallint_def; return;
      case s32bit: word = "longint"; helper_type = longint_def; return;
      case s64bit: word = "int64"; helper_type = int64_def; return;
      default: report_internal_error(ie_textio_ordinal_type);
    }
  }
  switch (kind) {
    case u8bit: case u16bit: case u32bit: case u64bit:
      word = "uint";
      helper_type = native_uint_def;
      return;
    case s8bit: case s16bit: case s32bit: case s64bit:
      word = "sint";
      helper_type = native_sint_def;
      return;
    default:
      report_internal_error(ie_textio_read_kind);
  }
}

// Only string constants are touched; a variable that is a character array keeps its type and is
// written by the array helper.
void convert_char_array_constant_for_write(tnode*& value) {
  if (value->nodetype != stringconstn) return;
  if (def_is_char_array(value->resultdef)) {
    // A short string holds at most 255 characters, so a constant of length 255 still becomes one
    // and a constant of length 256 becomes an ansistring.
    if (static_cast<const tstringconstnode*>(value)->length < 256)
      insert_implicit_conversion(value, shortstring_def);
    else
      insert_implicit_conversion(value, ansistring_def_for_code_page());
  } else if (def_is_widechar_array(value->resultdef)) {
    insert_implicit_conversion(value, unicodestring_def);
  }
}

// Appends the statements for each value to last and returns true on error. After the first error
// the loop goes on checking the later values, so that their errors are reported too, but builds no
// more calls for them. The file's own tree stays with the caller: each helper call gets a copy.
// With no values, as in a bare WriteLn, only the end call is appended.
bool lower_text_io_parameters(tinlinenode* node, tcallparanode* file, tcallparanode* values,
                              tstatementnode*& last) {
  const int32_t number = node->inlinenumber;
  const bool reading = is_reading(number);
  const bool writing_only = number == in_write_x || number == in_writeln_x;
  bool error = false;
  tcallparanode* item = values;
  while (item != nullptr) {
    // Width and precision are separate parameters that follow their value in the chain. For
    // Write(x:8:2, y) the item is x, width is the 8, precision is the 2 and next is y.
    tcallparanode* width = is_colon(next_of(item)) ? next_of(item) : nullptr;
    tcallparanode* precision = width != nullptr && is_colon(next_of(width)) ? next_of(width) : nullptr;
    tcallparanode* next = next_of(precision != nullptr ? precision : width != nullptr ? width : item);
    tcallparanode* current = item;
    // The step to the next value comes before any check, so that each continue below moves on
    // instead of meeting the same value again.
    item = next;

    tnode*& value = current->left;
    if (value->nodetype == typen) {
      // A generic parameter type is no mistake in the source, so nothing is reported, but the
      // statement cannot be lowered either and error is still set.
      if (!is_generic_parameter_type(value->resultdef))
        emit_message_guarded_at(current->fileposinfo, msg_type_cant_read_or_write_variables_of_error_4018);
      error = true;
      continue;
    }
    call_procedure_variable(value);
    if (writing_only) convert_char_array_constant_for_write(value);
    // The value is refused without a message here if it has no type, or if its type is a generic
    // parameter. The helper can only be chosen from a concrete type.
    if (value->resultdef == nullptr || is_generic_parameter_type(value->resultdef)) {
      error = true;
      continue;
    }
    tdef* type = value->resultdef;
    const ttextiokind kind = text_io_kind_of(type, reading);
    if (kind.word.empty()) {
      emit_message_guarded_at(current->fileposinfo, kind.message);
      error = true;
      continue;
    }
    // Every written type takes a width, but only the real kinds take a precision: with an integer
    // i, Write(i:5) passes and Write(i:5:2) is refused at the 2.
    if (precision != nullptr && !kind.real) {
      emit_message_guarded_at(precision->fileposinfo, msg_parser_illegal_use_of);
      error = true;
      continue;
    }
    // A precision is only found behind a width, so this one test refuses both when reading.
    if (width != nullptr && reading) {
      emit_message_guarded_at(width->fileposinfo, msg_parser_illegal_use_of);
      error = true;
      continue;
    }
    // From here on nodes are built and values leave the chain. That work is pointless once the
    // block is going to be dropped.
    if (error) continue;

    tnode* extra_last = nullptr;
    if (kind.char_array) {
      // The helper is told whether the array's first index is zero. An open array counts as
      // zero-based; an array[1..10] passes 0 and an array[0..9] passes 1.
      const bool zero_based = def_is_open_char_array(type) || static_cast<const tarraydef*>(type)->low_range == 0;
      extra_last = tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(zero_based ? 1 : 0),
                                              boolean_def, false);
    } else if (kind.ansistring && reading) {
      extra_last = tordconstnode_impl->create(
          ctor_node_create{},
          constexpr_from_int64(static_cast<const tstringdef*>(type)->code_page_or_zero()), word_def, true);
    }
    const std::string prefix = reading ? "zek_read_text_" : "zek_write_text_";

    if (!reading) {
      tnode* width_value = width != nullptr ? take_value(width) : nullptr;
      tnode* call = nullptr;
      if (kind.real) {
        // A real kind gets a width and a precision in every case. Write(r:8) passes 8 and -1, and
        // Write(r) passes -32767 and -1.
        if (width_value == nullptr) width_value = longint_constant(-32767, false);
        tnode* precision_value = precision != nullptr ? take_value(precision) : longint_constant(-1, false);
        // Only the float helper takes the kind of the float. For currency this stays null and
        // helper_call leaves the argument out.
        tnode* float_kind = nullptr;
        if (def_is_float(type) && kind.helper_type == s64real_def)
          float_kind = longint_constant(static_cast<const tfloatdef*>(type)->float_kind, true);
        call = helper_call(prefix + kind.word, {float_kind, precision_value, width_value,
                                                file->left->copy_tree(), take_value(current)});
      } else {
        // The width used when the source gives none differs by mode, so it has to agree with the
        // _iso helper chosen by the kind word.
        if (width_value == nullptr) width_value = longint_constant(iso_io() ? -1 : 0, false);
        tnode* written = take_value(current);
        if (kind.enumeration) {
          // The helper receives the ordinal as a longint together with two type information
          // addresses, so one helper serves enumerations of every size.
          insert_internal_conversion(written, longint_def);
          call = helper_call(prefix + kind.word,
                             {rtti_address(type, rdt_normal), rtti_address(type, rdt_ord2str), width_value,
                              file->left->copy_tree(), written});
        } else {
          call = helper_call(prefix + kind.word, {width_value, file->left->copy_tree(), written, extra_last});
          // The call owns the node now. Without this reset the delete below would free a node that
          // is still in the tree.
          extra_last = nullptr;
        }
      }
      delete extra_last;
      append_statement(last, call);
      continue;
    }

    tnode* extra_first = kind.enumeration ? rtti_address(type, rdt_str2ord) : nullptr;
    // A variable whose type is not exactly the helper's is read through a temp. A 16-bit unsigned
    // variable, for example, is read as the native unsigned integer where that is larger, and the
    // assignment then narrows it. With equal types the helper gets the variable itself.
    if (kind.helper_type != nullptr && kind.helper_type != type) {
      // The variable is tested while it is still in the chain. The extra arguments belong to no
      // tree yet, so this exit has to delete them itself.
      if (!check_var_argument(value, true)) {
        delete extra_first;
        delete extra_last;
        error = true;
        continue;
      }
      tnode* variable = take_value(current);
      auto* temp = ttempcreatenode_impl->create(ctor_node_create{}, kind.helper_type,
                                                static_cast<int32_t>(kind.helper_type->byte_size()),
                                                tt_persistent, false);
      append_statement(last, temp);
      append_statement(last, helper_call(prefix + kind.word,
                                         {extra_first, file->left->copy_tree(), temp_ref(temp), extra_last}));
      tnode* read_value = temp_ref(temp);
      // An ordinal read for an enumeration is no value of the enumeration
      // by itself.
      if (kind.enumeration) insert_internal_conversion(read_value, type);
      // The variable gets the value only when it was read: a failed read
      // (under {$I-}) leaves it as it was, and the range check of the
      // assignment never sees a value that was not read.
      append_statement(last, tifnode_impl->create(
                                 ctor_node_create_internal{}, helper_call("zek_io_succeeded", {}),
                                 tassignmentnode_impl->create(ctor_node_create{}, variable, read_value),
                                 nullptr));
      // The temp is used for the last time in the assignment, so it ends here and does not live on
      // while later values are read.
      append_statement(last, ttempdeletenode_impl->create(ctor_node_create{}, temp));
    } else {
      // The helper stores what it read into the variable: no use of its
      // value before.
      set_variable_assigned(current->left);
      append_statement(last, helper_call(prefix + kind.word, {extra_first, file->left->copy_tree(),
                                                              take_value(current), extra_last}));
    }
  }
  // The caller drops the block after an error, so the end call is left out.
  if (error) return true;
  const char* end = nullptr;
  // WriteStr ends like Write and ReadStr like Read, and only ReadLn has an end helper of its own
  // for the ISO modes.
  switch (number) {
    case in_write_x: case in_writestr_x: end = "zek_write_end"; break;
    case in_writeln_x: end = "zek_writeln_end"; break;
    case in_read_x: case in_readstr_x: end = "zek_read_end"; break;
    case in_readln_x: end = iso_io() ? "zek_readln_end_iso" : "zek_readln_end"; break;
    default: report_internal_error(ie_textio_read_end_kind);
  }
  append_statement(last, helper_call(end, {file->left->copy_tree()}));
  return false;
}

namespace {

// An ordinal variable of another type or range than the file's ordinal
// element: the value read is assigned to it, which checks the range.
bool other_ordinal_range(tdef* variable, tdef* element) {
  // Types that are not equal always go through the assignment. For equal types the bounds decide:
  // a variable with range 0..9 and an element with range 0..255 give true, because the upper
  // bounds differ. Enumerations of equal type give false, since bounds are compared only for
  // orddef.
  if (!def_is_ordinal(variable) || !def_is_ordinal(element)) return false;
  if (!types_are_equal(variable, element)) return true;
  if (variable->kind != orddef || element->kind != orddef) return false;
  const auto* v = static_cast<const torddef*>(variable);
  const auto* e = static_cast<const torddef*>(element);
  return !(v->low == e->low) || !(v->high == e->high);
}

}  // namespace

// Each value is moved as one whole element, so the helper gets the element's size and no kind
// word. Unlike the text form, at least one value is required, and no end call follows the last
// one. It returns true on error, with the same rule of checking on without building.
bool lower_typed_io_parameters(tinlinenode* node, tcallparanode* file, tcallparanode* values,
                               tstatementnode*& last) {
  const bool reading = is_reading(node->inlinenumber);
  tdef* element = static_cast<tfiledef*>(file->left->resultdef)->element_def;
  if (values == nullptr) {
    emit_message_guarded_at_1arg(node->fileposinfo, msg_parser_wrong_number_of_parameters_specified_for,
                                 reading ? "Read" : "Write");
    return true;
  }
  const int64_t size = element != nullptr ? element->byte_size() : 0;
  const char* helper = !reading ? "zek_typed_write" : iso_io() ? "zek_typed_read_iso" : "zek_typed_read";
  bool error = false;
  tcallparanode* item = values;
  while (item != nullptr) {
    tcallparanode* current = item;
    item = next_of(item);
    if (is_colon(item)) {
      // One message stands for all the colon parameters of this value. The loop then skips them,
      // so that item is the next real value when the checking continues.
      emit_message_guarded_at(item->fileposinfo, msg_parser_illegal_use_of);
      while (is_colon(item)) item = next_of(item);
      error = true;
      continue;
    }
    tnode*& value = current->left;
    if (value->nodetype == typen) {
      emit_message_guarded_at(current->fileposinfo, msg_type_cant_read_or_write_variables_of_error_4018);
      error = true;
      continue;
    }
    call_procedure_variable(value);
    if (reading && element != nullptr && value->resultdef != nullptr &&
        ((iso_io() && !types_are_equal(value->resultdef, element)) ||
         other_ordinal_range(value->resultdef, element))) {
      // Read(f, x) is x := f^; Get(f): the element is read into a temp and
      // assigned, so that x may be of any type the element is assignable to
      // (in the ISO modes) and the assignment checks the range of an
      // ordinal x of another range than the element's.
      if (!check_var_argument(value, true)) {
        error = true;
        continue;
      }
      if (error) continue;
      // The temp has the element's type, so its storage matches the size passed to the helper
      // whatever the type of x is.
      auto* temp = ttempcreatenode_impl->create(ctor_node_create{}, element,
                                                static_cast<int32_t>(element->byte_size()),
                                                tt_persistent, false);
      append_statement(last, temp);
      append_statement(last, helper_call(helper, {longint_constant(size, true),
                                                  file->left->copy_tree(), temp_ref(temp)}));
      append_statement(last, tassignmentnode_impl->create(ctor_node_create{}, take_value(current),
                                                          temp_ref(temp)));
      append_statement(last, ttempdeletenode_impl->create(ctor_node_create{}, temp));
      continue;
    }
    // The conversion is made even after an earlier error, so that an incompatible type in a later
    // value is still reported.
    if (element != nullptr) insert_implicit_conversion(value, element);
    if (error) continue;
    // Built only after the error test, because from here on both branches hand the node over to a
    // call.
    tnode* size_value = longint_constant(size, true);
    // A plain variable is passed as it is. Anything else, such as i + 1 or a value that has just
    // been converted to the element type, is first stored in a temp, so that the helper is handed
    // stored bytes of the element's type.
    if (!reading && value->nodetype != loadn) {
      tdef* type = value->resultdef;
      auto* temp = ttempcreatenode_impl->create(ctor_node_create{}, type, static_cast<int32_t>(type->byte_size()),
                                                tt_persistent, false);
      append_statement(last, temp);
      append_statement(last, tassignmentnode_impl->create(ctor_node_create{}, temp_ref(temp), take_value(current)));
      append_statement(last, helper_call(helper, {size_value, file->left->copy_tree(), temp_ref(temp)}));
      append_statement(last, ttempdeletenode_impl->create(ctor_node_create{}, temp));
    } else {
      if (reading) set_variable_assigned(current->left);
      append_statement(last, helper_call(helper, {size_value, file->left->copy_tree(), take_value(current)}));
    }
  }
  return error;
}

// Finds the file, makes sure it is evaluated once, and lets one of the two lowering functions
// append the calls for the values. The result replaces the node and belongs to the caller. Each
// early return gives an error node and leaves the cleaning up to the guards.
tnode* check_read_write(tinlinenode* node) {
  const int32_t number = node->inlinenumber;
  const bool reading = is_reading(number);
  const bool string_form = is_string_form(number);
  node->resultdef = void_def;
  // The arguments in source order; a single argument that is no chain
  // becomes one.
  tnode* arguments = node->take_left();
  if (arguments != nullptr && arguments->nodetype != callparan)
    arguments = tcallparanode_impl->create(ctor_node_create{}, arguments, nullptr);
  // The parameter chain arrives with the last argument at its head. Turning it round makes first
  // the file or string and puts each width behind its value.
  invert_parameter_order(arguments);
  auto* first = static_cast<tcallparanode*>(arguments);
  // Everything left in the chain is freed with it.
  const tnode_slot_guard<tnode> chain_guard(arguments);

  tcallparanode* file = nullptr;
  bool typed = false;
  if (string_form) {
    // The string alone is not enough: at least one value has to follow it.
    if (first == nullptr || first->right == nullptr) {
      emit_message_guarded_at_1arg(node->fileposinfo, msg_parser_wrong_number_of_parameters_specified_for,
                                   reading ? "ReadStr" : "WriteStr");
      return terrornode_impl->create(ctor_node_create{});
    }
    if (first->left->resultdef == nullptr || first->left->resultdef->kind != stringdef) {
      // The text goes back into the first parameter, which a conversion
      // would turn into a value: only a string variable can take it (a
      // constant is refused as no variable below).
      if (!reading && !is_constant_node(first->left)) {
        tdef* given = first->left->resultdef;
        tdef* expected = ansistring_def_for_code_page();
        if (given != nullptr && given->kind != errordef)
          emit_message_guarded_at_2args(first->left->fileposinfo,
                                        msg_type_incompatible_types_got_expected,
                                        def_name_for_message(given, expected),
                                        def_name_for_message(expected, given));
        return terrornode_impl->create(ctor_node_create{});
      }
      insert_implicit_conversion(first->left, ansistring_def_for_code_page());
      // The parameter node has a type of its own, which must follow the type of the converted
      // string.
      first->resultdef = first->left->resultdef;
      if (error_already_shown) return terrornode_impl->create(ctor_node_create{});
    }
    file = first;
  } else if (first != nullptr && first->left->resultdef != nullptr && first->left->resultdef->kind == filedef) {
    const tfiletyp kind = static_cast<const tfiledef*>(first->left->resultdef)->file_kind;
    if (kind == ft_untyped) {
      emit_message_guarded_at(node->fileposinfo, msg_type_cant_use_read_or_write_on);
      return terrornode_impl->create(ctor_node_create{});
    }
    if (kind == ft_typed) {
      // Line ends belong to text files, so a typed file is accepted only by Read and Write.
      if (number == in_writeln_x || number == in_readln_x) {
        emit_message_guarded_at(node->fileposinfo, msg_type_cant_use_readln_or_writeln_on);
        return terrornode_impl->create(ctor_node_create{});
      }
      typed = true;
    }
    file = first;
  }
  if (file != nullptr && is_colon(next_of(file)))
    emit_message_guarded_at(file->fileposinfo, msg_parser_illegal_use_of);

  // The block and the temp's delete node (which owns the temp's record) are
  // held until returned: a missing helper ends the compile half-way.
  tstatementnode* last = nullptr;
  std::unique_ptr<tblocknode> block(create_internal_block(last));
  ttempcreatenode* temp = nullptr;
  std::unique_ptr<tnode> temp_delete;
  // The values leave the chain, which keeps only the file parameter (or
  // nothing); they are a chain of their own, freed after the lowering took
  // what it uses.
  tcallparanode* values = nullptr;
  const tnode_slot_guard<tcallparanode> value_guard(values);
  // Creates the one temp a call may need. Its create node goes into the block at once, while its
  // delete node waits until the calls for the values have been appended. The branches below
  // exclude each other, so this runs at most once.
  auto new_temp = [&temp, &temp_delete, &last](tdef* def, bool may_be_register) {
    temp = ttempcreatenode_impl->create(ctor_node_create{}, def,
                                        static_cast<int32_t>(def->byte_size()), tt_persistent,
                                        may_be_register);
    append_statement(last, temp);
    temp_delete.reset(ttempdeletenode_impl->create(ctor_node_create{}, temp));
  };
  tnode* file_value = nullptr;
  if (string_form) {
    // The text record's type first: finding it may end the compile, and the
    // string is still the chain's until then.
    tdef* text_type = static_cast<ttypesym*>(lookup_system_type("TEXT"))->type_def;
    new_temp(text_type, false);
    values = next_of(file);
    // The link is cut because the values now have a guard of their own; left in place, both guards
    // would free the same nodes.
    file->right = nullptr;
    tnode* text = take_value(file);
    auto* string_type = static_cast<tstringdef*>(text->resultdef);
    // WriteStr only fills the string, so its old contents need not be valid and no such demand is
    // made.
    if (!reading) set_variable_state(text, vs_written, tvarstateflags{});
    // Stays null except when an ansistring is written, and helper_call then leaves the argument
    // out, so the other setup helpers get just the text record and the string.
    tnode* code_page = nullptr;
    if (!reading && def_is_ansistring(string_type))
      code_page = create_integer_constant(constexpr_from_int64(string_type->code_page));
    const std::string setup = std::string(reading ? "zek_setupreadstr_" : "zek_setupwritestr_") +
                              string_type->helper_name_part();
    append_statement(last, helper_call(setup, {temp_ref(temp), text, code_page}));
    // From here on the text record in the temp plays the part of the file, so the lowering treats
    // strings and text files alike.
    file_value = temp_ref(temp);
  } else if (file != nullptr) {
    values = next_of(file);
    file->right = nullptr;
    tnode* given = take_value(file);
    // The type is kept because the temp below is an untyped pointer, and the dereferenced value
    // has to be converted back to it.
    tdef* file_type = given->resultdef;
    set_variable_state(given, vs_readwritten, must_be_valid);
    // The file's tree is copied into each helper call. For a plain variable that does no harm, but
    // a file given as files[next()] would call next once per value, so it takes the other branch.
    if (given->nodetype == loadn) {
      file_value = given;
    } else {
      // The file is evaluated once: its address goes into a temp.
      new_temp(void_pointer, true);
      append_statement(last, tassignmentnode_impl->create(ctor_node_create{}, temp_ref(temp),
                                                          taddrnode_impl->create(ctor_node_create_internal{}, given)));
      file_value = ttypeconvnode_impl->create(ctor_node_create_internal{},
                                              tderefnode_impl->create(ctor_node_create{}, temp_ref(temp)), file_type);
    }
  } else {
    values = first;
    // The whole chain passes to values and its guard. Clearing the slot keeps the first guard from
    // freeing the same nodes again.
    arguments = nullptr;
    new_temp(void_pointer, true);
    // The standard file is fetched by a single call, and its address is kept in the temp for all
    // the helper calls that follow.
    tnode* standard_file = helper_call(reading ? "zek_get_input" : "zek_get_output", {});
    append_statement(last,
                     tassignmentnode_impl->create(ctor_node_create{}, temp_ref(temp), standard_file));
    tdef* text_type = static_cast<ttypesym*>(lookup_system_type("TEXT"))->type_def;
    file_value = ttypeconvnode_impl->create(ctor_node_create_internal{},
                                            tderefnode_impl->create(ctor_node_create{}, temp_ref(temp)), text_type);
  }
  // The lowering expects the file as a parameter node. Only copies of its tree enter the block, so
  // this original is still owned here and is freed by the guard on each way out.
  auto* file_list = static_cast<tcallparanode*>(tcallparanode_impl->create(ctor_node_create{}, file_value, nullptr));
  struct tfileguard {
    tcallparanode* list;
    ~tfileguard() { delete list; }
  } file_guard{file_list};
  // The file expression needs its type before the lowering, which reads the element type of a
  // typed file from it.
  file_list->check_list_types();

  const bool error = lower_values(node, file_list, values, last, typed);
  if (error) return terrornode_impl->create(ctor_node_create{});
  // The temp may go only after the last helper call, the end call included. A file that is a plain
  // variable made no temp, so nothing is appended for it.
  if (temp_delete != nullptr) append_statement(last, temp_delete.release());
  return block.release();
}
