// The Objective-C selector and protocol expressions.

#include "nodes/nobjc.h"

#include <string>

#include "base/globals.h"
#include "base/verbose.h"
#include "msgidx.h"
#include "nodes/ncal.h"
#include "nodes/ncon.h"
#include "nodes/npass.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_proc.h"

namespace {

// Fatal outside the Objective-C mode switch; reported whatever errors came
// before.
void require_objectivec_mode() {
  if (!active_settings.mode_switch_set.contains(m_objectivec1))
    emit_message(msg_parser_this_construct_requires_the_modeswitch_objectivec1);
}

bool is_ascii_letter_or_digit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

// "add:to:" passes because its last character, at index 6, is a colon; "a:b" fails because it
// holds a colon but ends in 'b'. A leading digit is accepted.
bool is_valid_objc_selector_name(const char* characters, int32_t length) {
  if (length <= 0) return false;
  // A leading colon settles the matter here: ":a:" is refused, although the general scan below
  // would accept it since it ends in a colon.
  if (characters[0] == ':') {
    for (int32_t i = 0; i < length; ++i)
      if (characters[i] != ':') return false;
    return true;
  }
  bool has_colon = false;
  for (int32_t i = 0; i < length; ++i) {
    const char c = characters[i];
    if (c == ':')
      has_colon = true;
    else if (!is_ascii_letter_or_digit(c) && c != '_')
      return false;
  }
  return !has_colon || characters[length - 1] == ':';
}

// ---------------------------------------------------------------------------
// tobjcselectornode

tobjcselectornode::tobjcselectornode(ctor_node_create, tnode* selector)
    : tunarynode(ctor_node_create{}, objcselectorn, selector) {}

// Takes two forms of operand, told apart by the node kind after the operand's own type check: a
// loaded routine, which must be an Objective-C method, or a string constant, whose spelling is
// tested at once.
tnode* tobjcselectornode::check_types() {
  require_objectivec_mode();
  run_type_check(left);
  if (left->nodetype == loadn) {
    const tdef* def = left->resultdef;
    // The kind is tested before the cast, because a loaded symbol may just as well be a variable
    // with another sort of type.
    const bool objc_method = def != nullptr && def->kind == procdef &&
                             static_cast<const tabstractprocdef*>(def)->proc_options.contains(po_objc);
    if (!objc_method)
      emit_message_guarded_1arg(msg_type_expected_objective_c_method_but_got,
                                def != nullptr ? def->display_name() : std::string());
  } else if (left->nodetype == stringconstn) {
    const auto* text = static_cast<const tstringconstnode*>(left);
    if (!is_valid_objc_selector_name(text->char_data(), text->length)) {
      // The message quotes at most the first 255 characters of the name.
      emit_message_guarded_1arg(msg_type_invalid_selector_name,
                                text->value_as_string().substr(0, 255));
      // Leaves before resultdef is assigned, whereas the other two error branches go on and still
      // give the node the selector type.
      return nullptr;
    }
  } else {
    emit_message_guarded(msg_type_expected_objective_c_method_or_constant);
  }
  resultdef = objc_sel_def;
  return nullptr;
}

tnode* tobjcselectornode::first_pass() {
  // The node stays as it is; the pass only records that the selector will be found in memory that
  // is read and not written.
  expectloc = LOC_CREFERENCE;
  return nullptr;
}

// ---------------------------------------------------------------------------
// tobjcprotocolnode

tobjcprotocolnode::tobjcprotocolnode(ctor_node_create, tnode* protocol)
    : tunarynode(ctor_node_create{}, objcprotocoln, protocol) {}

// Both errors are reported at the operand's position. Neither ends the method, so the node has the
// protocol type afterwards in either case.
tnode* tobjcprotocolnode::check_types() {
  require_objectivec_mode();
  run_type_check(left);
  if (left->nodetype != typen) {
    emit_message_at(left->fileposinfo, msg_type_type_identifier_expected);
  } else {
    const tdef* def = left->resultdef;
    if (def == nullptr || def->kind != objectdef ||
        static_cast<const tobjectdef*>(def)->object_kind != odt_objcprotocol)
      emit_message_at_2args(left->fileposinfo, msg_type_incompatible_types_got_expected,
                            def != nullptr ? def->display_name() : std::string(), "ObjCProtocol");
  }
  resultdef = objc_protocol_def;
  return nullptr;
}

// Turns the expression into a call of OBJC_GETPROTOCOL with the protocol's name as a string
// constant. The operand's type is cast without a test, so check_types must have accepted it first.
tnode* tobjcprotocolnode::first_pass() {
  // The runtime finds the protocol by its external name.
  const auto* protocol = static_cast<const tobjectdef*>(left->resultdef);
  tnode* call = tcallnode_impl->create(
      ctor_node_create_unit_routine_call_typed{}, "OBJC", "OBJC_GETPROTOCOL",
      tcallparanode_impl->create(
          ctor_node_create{},
          tstringconstnode_impl->create(ctor_node_create{}, objc_external_name(protocol)),
          nullptr),
      resultdef);
  // The call is built after this node's own type check, so it needs one of its own before it is
  // handed back.
  run_type_check(call);
  return call;
}
