// The class-table builder: slots, override and overload checks, interface
// mappings, interface table pointers and the layout record "$VMTDEF".

#include "tables/nobj.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/clists.h"
#include "base/comphook.h"
#include "base/cutils.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "msgidx.h"
#include "parser/pdecsub.h"
#include "parser/ptype.h"
#include "symbols/defcmp.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"
#include "symbols/symglobals.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace {

// The names of the visibilities in messages, in tvisibility order.
std::string visibility_name(tvisibility visibility) {
  static const char* const names[] = {"hidden",    "strict private", "private", "strict protected",
                                      "protected", "public",         "published"};
  // The enum value is the index into the table, so a visibility inserted before vis_published
  // needs its name at the same position. Values past vis_published read "none" instead of indexing
  // beyond the array.
  return visibility <= vis_published ? names[visibility] : "none";
}

// The options whose difference makes an override or an interface
// implementation a different routine.
tprocoptions compared_options() {
  // Directives such as po_overridingmethod, po_overload, po_reintroduce and po_abstractmethod are
  // not in the set, so two headings may differ in them and still count as the same routine.
  tprocoptions options;
  for (tprocoption o : {po_classmethod, po_virtualmethod, po_staticmethod, po_interrupt,
                        po_iocheck, po_msgint, po_exports, po_varargs, po_explicitparaloc,
                        po_nostackframe})
    options.include(o);
  return options;
}

// A class routine may implement an interface method whether or not it is virtual itself, so
// find_implementing_routine compares without that option.
tprocoptions implementation_options() {
  tprocoptions options = compared_options();
  options.exclude(po_virtualmethod);
  return options;
}

// The product is a set intersection: options outside the given set are masked out on both sides
// before the comparison.
bool same_options_within(const tprocdef* a, const tprocdef* b, const tprocoptions& within) {
  return (a->proc_options * within) == (b->proc_options * within);
}

// Parameter lists that are equal for overriding: hidden parameters and
// univ left out.
bool parameters_equal(tprocdef* a, tprocdef* b, tcompare_paras_type kind) {
  // The grades are ordered, so te_equal and anything better passes. The caller picks with kind how
  // strictly the parameters are graded.
  tcompare_paras_options options;
  options.include(cpo_ignorehidden);
  options.include(cpo_ignoreuniv);
  return grade_parameter_lists(a->para_list, b->para_list, kind, options) >= te_equal;
}

bool is_objc_class_or_protocol(const tobjectdef* def) {
  return def->object_kind == odt_objcclass || def->object_kind == odt_objcprotocol;
}

bool is_java_kind(const tobjectdef* def) {
  return def->object_kind == odt_javaclass || def->object_kind == odt_interfacejava;
}

// Classes, the interface kinds, the Objective-C and Java kinds: an
// inherited virtual method is overridden only with "override".
bool overrides_need_directive(const tobjectdef* def) {
  switch (def->object_kind) {
    case odt_class:
    case odt_interfacecom:
    case odt_interfacecom_property:
    case odt_interfacecom_function:
    case odt_interfacecorba:
    case odt_dispinterface:
    case odt_objcclass:
    case odt_objcprotocol:
    case odt_javaclass:
    case odt_interfacejava:
    case odt_helper:
      return true;
    default:
      return false;
  }
}

// The result is a reference, so a routine without a symbol needs an empty string that outlives the
// call; the static one serves for that.
const std::string& symbol_name_of(const tprocdef* routine) {
  static const std::string none;
  return routine->proc_sym != nullptr ? routine->proc_sym->name() : none;
}

// A checked downcast: a routine without a symbol, or with a symbol of another kind, gives nullptr,
// so callers need only one test before they use the overload list.
tprocsym* proc_sym_of(const tprocdef* routine) {
  return routine->proc_sym != nullptr && routine->proc_sym->kind == procsym
             ? static_cast<tprocsym*>(routine->proc_sym)
             : nullptr;
}

// The name of the type that declares the routine, for messages.
std::string owner_type_name(const tprocdef* routine) {
  return routine->owning_struct != nullptr ? routine->owning_struct->struct_real_name
                                           : std::string();
}

// Error 5088 at every declaration of the inherited routine's symbol but the
// given routine.
void list_inherited_declarations(const tprocdef* inherited, const tprocdef* routine) {
  if (tprocsym* sym = proc_sym_of(inherited)) sym->list_declarations_except(routine);
}

// The routine's symbol takes the inherited routine's spelling (Java).
void take_spelling(tprocdef* routine, const tprocdef* inherited) {
  // The name is changed on the symbol, not on the routine, so every overload that shares the
  // symbol takes the new spelling with it.
  if (routine->proc_sym == nullptr || inherited->proc_sym == nullptr) return;
  if (routine->proc_sym->real_name != inherited->proc_sym->real_name)
    routine->proc_sym->set_declared_name(inherited->proc_sym->real_name);
}

// The position of the class's declaration for messages about it.
tfileposinfo declaration_position(const tobjectdef* def) {
  return def->type_symbol != nullptr ? def->type_symbol->file_pos : current_source_position;
}

// Restores the structure being declared when the builder is done.
class tstructguard {
public:
  // The previous value is saved and not reset to null, so that builds may nest. Copying is deleted
  // because a second destructor would restore the same value again at a later moment.
  explicit tstructguard(tabstractrecorddef* def) : saved_(current_struct_def) {
    current_struct_def = def;
  }
  ~tstructguard() { current_struct_def = saved_; }
  tstructguard(const tstructguard&) = delete;
  tstructguard& operator=(const tstructguard&) = delete;

private:
  tabstractrecorddef* saved_;
};

}  // namespace

// ---------------------------------------------------------------------------
// The entry point and the driver

void run_vmt_builder(tobjectdef* def) {
  // The builder lives only for this call. Its results stay behind in the class definition: the
  // entries and slot numbers, the interface mappings and the grown instance size.
  TVMTBuilder builder(def);
  builder.generate_vmt();
}

TVMTBuilder::TVMTBuilder(tobjectdef* def) : class_def(def) {}

void TVMTBuilder::generate_vmt() {
  // A type without a table of its own (a copy) has nothing to lay out.
  if (class_def->member_table == nullptr) return;
  tstructguard guard(class_def);
  // The parent's entries must be in place before the class's own routines are looked at, because
  // an inherited slot keeps its number. With three inherited entries, a routine that overrides
  // entry 1 gets number 1, and the first new virtual routine gets number 3.
  if (class_def->parent_def != nullptr) class_def->take_vmt_entries_from(*class_def->parent_def);
  TDefList* defs = class_def->member_table->def_list;
  for (int32_t i = 0; i < defs->count(); ++i) {
    tdef* def = defs->item_at(i);
    if (def == nullptr || def->kind != procdef) continue;
    auto* routine = static_cast<tprocdef*>(def);
    // Routines are handled in declaration order, which fixes the numbers of new slots. Either
    // takes_over_entry has already stored the routine in an existing slot, or add_new_vmt_entry
    // checks it and appends it when it is virtual.
    bool overrides_category = false;
    if (is_new_vmt_entry(routine, overrides_category))
      add_new_vmt_entry(routine, overrides_category);
  }
  // By now the loop has settled the slot numbers and whatever calling convention, visibility or
  // overload flag a routine picks up from an inherited one.
  complete_struct_method_headings(class_def);
  build_interface_mappings();
  // Objective-C and Java kinds stop after the mapping and get no table pointers in their
  // instances. For the others sharing must run before allocation, since only an entry that ends up
  // using its own table is given a pointer field.
  if (class_def->implemented_interfaces != nullptr &&
      !class_def->implemented_interfaces->empty() && !is_objc_class_or_protocol(class_def) &&
      !is_java_kind(class_def)) {
    share_interface_tables();
    allocate_interface_tables();
  }
  // The record is built last because it reads the finished entries, one field for each slot.
  build_vmt_layout_record();
}

// ---------------------------------------------------------------------------
// Slots

bool TVMTBuilder::is_new_vmt_entry(tprocdef* routine, bool& overrides_category) {
  // True means that no existing slot was taken over, not that the routine will get one: a routine
  // that is not virtual also comes back true, and add_new_vmt_entry sorts that out.
  overrides_category = false;
  const tprocsym* sym = proc_sym_of(routine);
  bool overloaded = routine->proc_options.contains(po_overload) ||
                    (sym != nullptr && sym->overloads.count() > 1);
  // The walk ends at the first slot the routine takes over. A slot that is merely hidden reports
  // false, so one routine can hide several inherited slots on its way. The overloaded flag is
  // passed by reference and, once an inherited overload sets it, stays set for the slots that
  // follow.
  for (std::size_t i = 0; i < class_def->vmt_entries.size(); ++i) {
    tvmtentry& entry = class_def->vmt_entries[i];
    if (takes_over_entry(routine, static_cast<int32_t>(i), entry.routine, entry.visibility, true,
                         overloaded))
      return false;
  }
  // Methods that a category adds to an ancestor are not among the entries walked above. A match
  // here does not give the routine an existing slot; it only tells add_new_vmt_entry that
  // "override" has something to refer to, so no error is due.
  if (class_def->object_kind == odt_objcclass && class_def->parent_def != nullptr &&
      routine->proc_sym != nullptr) {
    tsym* found = nullptr;
    TSymtable* table = nullptr;
    if (lookup_objc_category_method(class_def->parent_def, routine->proc_sym->name(), found,
                                    table) &&
        found != nullptr && found->kind == procsym) {
      const auto* category_sym = static_cast<tprocsym*>(found);
      for (int32_t i = 0; i < category_sym->overloads.count(); ++i) {
        tprocdef* method = category_sym->overloads.item_at(i);
        if (method->owning_struct == nullptr || method->owning_struct->kind != objectdef)
          continue;
        // The first overload that belongs to an object type settles the question, since
        // matches_category_method goes through the entries of that whole category by itself.
        overrides_category =
            matches_category_method(routine, static_cast<tobjectdef*>(method->owning_struct));
        break;
      }
    }
  }
  return true;
}

// This is a trial run of takes_over_entry with update off. The slot's routine and visibility are
// handed over as local copies, so the category's table stays as it is. The routine itself can
// still change, for example by taking over the overload flag or the calling convention, and
// messages are still given.
bool TVMTBuilder::matches_category_method(tprocdef* routine, tobjectdef* category) {
  const tprocsym* sym = proc_sym_of(routine);
  bool overloaded = routine->proc_options.contains(po_overload) ||
                    (sym != nullptr && sym->overloads.count() > 1);
  for (std::size_t i = 0; i < category->vmt_entries.size(); ++i) {
    tprocdef* slot_routine = category->vmt_entries[i].routine;
    tvisibility slot_visibility = category->vmt_entries[i].visibility;
    if (slot_routine == nullptr) continue;
    if (takes_over_entry(routine, static_cast<int32_t>(i), slot_routine, slot_visibility, false,
                         overloaded))
      return true;
  }
  return false;
}

bool TVMTBuilder::takes_over_entry(tprocdef* routine, int32_t index, tprocdef*& slot_routine,
                                   tvisibility& slot_visibility, bool update, bool& overloaded) {
  tprocdef* inherited = slot_routine;
  // False means that this slot does not settle the matter and the caller goes on to the next one;
  // true means that the routine belongs in this slot. A hidden slot keeps its place in the table,
  // so later numbers do not shift, but it can no longer be matched.
  if (inherited == nullptr || slot_visibility == vis_hidden) return false;
  if (symbol_name_of(inherited) != symbol_name_of(routine)) return false;
  // An inherited routine that the class may not access counts as unrelated, even under the same
  // name: it is neither overridden nor hidden, and no message is given.
  if (inherited->owner != nullptr &&
      (inherited->owner->symtable_type == ObjectSymtable ||
       inherited->owner->symtable_type == recordsymtable) &&
      !visibility_allows_access(inherited->owner, slot_visibility, class_def))
    return false;

  // Hiding the slot: a descendant no longer sees the inherited routine.
  auto hide_slot = [&]() {
    // The result is false on purpose, so that a caller can hide the slot and return in one step
    // while the search goes on and the routine gets a slot of its own. Without update only the
    // result counts and the slot stays visible.
    if (update) slot_visibility = vis_hidden;
    return false;
  };

  // Overloading carries over from the inherited routine: the new one need not repeat the
  // directive. This must happen before the tests below, which leave the slot alone for an overload
  // with other parameters.
  if (inherited->proc_options.contains(po_overload)) {
    routine->proc_options.include(po_overload);
    overloaded = true;
  }
  // This looser grading decides whether the two headings correspond at all. The cp_all grading
  // further down is stricter, and its outcome only leads to a message.
  const bool params_equal = parameters_equal(inherited, routine, cp_none);

  // This comes before the virtual test, so a final routine is protected whether or not it is
  // virtual. Java needs no directive for a clash: equal parameters and an equal assembler name are
  // enough. The slot stays with the final routine.
  if (inherited->proc_options.contains(po_finalmethod) && params_equal &&
      (routine->proc_options.contains(po_overridingmethod) ||
       (class_def->object_kind == odt_javaclass &&
        inherited->assembler_name() == routine->assembler_name())) &&
      (class_def->object_kind == odt_class || class_def->object_kind == odt_helper ||
       class_def->object_kind == odt_javaclass)) {
    emit_message_at_1arg(routine->decl_position, msg_parser_final_method_cannot_be_overridden,
                         routine->full_name(false));
    return false;
  }

  // A routine that is not virtual has no slot to take over, so a routine of the same name simply
  // goes on.
  if (!inherited->proc_options.contains(po_virtualmethod)) return false;

  // Which directive makes an override depends on the kind. A category replaces with "reintroduce"
  // and is tested first, because overrides_need_directive does not list it. An odt_object
  // overrides with any virtual routine of the same name, while in a class the same heading without
  // "override" leads to the hiding branch.
  bool overriding;
  if (!routine->proc_options.contains(po_virtualmethod))
    overriding = false;
  else if (class_def->object_kind == odt_objccategory)
    overriding = routine->proc_options.contains(po_reintroduce);
  else if (overrides_need_directive(class_def))
    overriding = routine->proc_options.contains(po_overridingmethod);
  else
    overriding = true;

  if (!overriding) {
    // Not an override: the routine gets a slot of its own.
    if (overloaded && !params_equal) return false;
    // "reintroduce" announces the hiding, so no message is needed. An overload with different
    // parameters has left just before this and keeps the inherited slot visible, so that both
    // routines stay callable.
    if (routine->proc_options.contains(po_reintroduce) ||
        inherited->proc_options.contains(po_java_nonvirtual))
      return hide_slot();
    if (!is_objc_class_or_protocol(class_def)) {
      emit_message_at_1arg(routine->decl_position, msg_parser_an_inherited_method_is_hidden_by,
                           routine->full_name(false));
      return hide_slot();
    }
    // Only Objective-C classes and protocols get this far. There the routine takes over the slot
    // even without the directive; equal parameters are reported, as a hint for an external class
    // and as an error otherwise, but do not stop the takeover below.
    if (params_equal) {
      const bool category = is_objc_category_def(class_def);
      const std::string owner_name = owner_type_name(inherited);
      if (class_def->object_options.contains(oo_is_external)) {
        if (verbosity_accepts(vl_hint))
          emit_message_at_1arg(
              routine->decl_position,
              category ? msg_parser_replaced_methods_can_only_be_reintroduced_hint
                       : msg_parser_inherited_methods_can_only_be_overridden_hint,
              owner_name);
      } else {
        emit_message_at_1arg(routine->decl_position,
                             category ? msg_parser_replaced_methods_can_only_be_reintroduced_error
                                      : msg_parser_inherited_methods_can_only_be_overridden_error,
                             owner_name);
      }
      check_message_name(inherited, routine);
    }
    if (update) {
      // A slot that held an abstract routine now has a body, so the class has one abstract method
      // fewer. The count must be lowered while the inherited routine is still at hand, before the
      // slot is overwritten.
      if (inherited->proc_options.contains(po_abstractmethod)) --class_def->abstract_method_count;
      if (inherited->ext_number != index) report_internal_error(ie_vmt_hidden_slot_number);
      routine->ext_number = static_cast<uint16_t>(index);
      if (is_java_kind(class_def)) take_spelling(routine, inherited);
      slot_routine = routine;
    }
    return true;
  }

  // An override: it matches when the parameters and the results agree.
  const bool matches = params_equal && types_equal_or_interface_descendant(
                                           inherited->return_def, routine->return_def);
  // With "override" the search goes on, because a later slot of the same name may fit; if none
  // does, add_new_vmt_entry reports it. Kinds that need the directive leave at that first test, so
  // the messages below concern kinds that override without it, such as odt_object.
  if (!matches) {
    if (routine->proc_options.contains(po_overridingmethod)) return false;
    if (overloaded) return false;
    if (routine->proc_options.contains(po_reintroduce)) return hide_slot();
    if (class_def->object_kind == odt_object || is_objc_class_or_protocol(class_def) ||
        is_java_kind(class_def))
      emit_message_at_1arg(routine->decl_position,
                           msg_parser_function_header_doesnt_match_the_previous,
                           inherited->full_name(false));
    else
      emit_message_at_1arg(routine->decl_position, msg_parser_an_inherited_method_is_hidden_by,
                           routine->full_name(false));
    return hide_slot();
  }

  // A heading that names no calling convention takes the inherited one. This has to precede the
  // comparison below, which would otherwise report a mismatch for a heading that merely left the
  // convention out.
  if (inherited->proc_options.contains(po_hascallingconvention) &&
      !routine->proc_options.contains(po_hascallingconvention)) {
    routine->calling_convention = inherited->calling_convention;
    routine->proc_options.include(po_hascallingconvention);
  }
  tcompare_paras_options all_options;
  all_options.include(cpo_ignorehidden);
  all_options.include(cpo_ignoreuniv);
  // A difference found here is reported but does not end the takeover: the routine still gets the
  // slot and its number below.
  if (grade_parameter_lists(inherited->para_list, routine->para_list, cp_all, all_options) <
          te_equal ||
      inherited->calling_convention != routine->calling_convention ||
      inherited->proc_type != routine->proc_type ||
      !same_options_within(inherited, routine, compared_options())) {
    emit_message_at_1arg(routine->decl_position,
                         msg_parser_function_header_doesnt_match_the_previous,
                         routine->full_name(false));
    list_inherited_declarations(inherited, routine);
  }
  check_message_name(inherited, routine);

  // Visibilities compare by enum order. A private routine for a protected slot is reported, unless
  // the inherited routine was raised automatically; then the new one is raised to protected as
  // well and gets the same mark, so that its own overrides are treated alike.
  if (routine->visibility < slot_visibility) {
    if (inherited->proc_options.contains(po_auto_raised_visibility)) {
      if (update) {
        routine->visibility = slot_visibility;
        routine->proc_options.include(po_auto_raised_visibility);
      }
    } else {
      emit_message_at_4args(routine->decl_position,
                            msg_parser_virtual_method_has_a_lower_visibility,
                            routine->full_name(false), visibility_name(routine->visibility),
                            owner_type_name(inherited), visibility_name(slot_visibility));
    }
  } else if (routine->visibility > slot_visibility && update) {
    // The slot takes the wider visibility: when a public routine overrides a protected slot, the
    // entry becomes public, and later comparisons are made against that.
    slot_visibility = routine->visibility;
  }

  if (update) {
    if (routine->proc_options.contains(po_overridingmethod) &&
        inherited->proc_options.contains(po_abstractmethod))
      --class_def->abstract_method_count;
    // A routine's number must equal the index of its slot, and the old holder is checked before it
    // is replaced. Both routines then carry the same number, which is what lets a call through the
    // ancestor reach the override.
    if (inherited->ext_number != index) report_internal_error(ie_vmt_override_slot_number);
    routine->ext_number = static_cast<uint16_t>(index);
    if (is_java_kind(class_def)) take_spelling(routine, inherited);
    slot_routine = routine;
  }
  return true;
}

// False is returned only after a message has been given. takes_over_entry ignores the result,
// while find_implementing_routine rejects the candidate; there the "inherited" routine is the
// interface's method.
bool TVMTBuilder::check_message_name(tprocdef* inherited, tprocdef* routine) {
  const bool inherited_has = inherited->proc_options.contains(po_msgstr);
  const bool routine_has = routine->proc_options.contains(po_msgstr);
  if (is_objc_class_or_protocol(class_def)) {
    if (!inherited_has) report_internal_error(ie_vmt_objc_without_message);
    const std::string inherited_name =
        inherited->message_info.text != nullptr ? *inherited->message_info.text : std::string();
    // An Objective-C routine without a message name takes the inherited one. The text is copied
    // into a new string, so each routine owns its own.
    if (!routine_has) {
      routine->proc_options.include(po_msgstr);
      routine->message_info.text = std::make_unique<std::string>(inherited_name);
      return true;
    }
    const std::string routine_name =
        routine->message_info.text != nullptr ? *routine->message_info.text : std::string();
    if (routine_name != inherited_name) {
      emit_message_at_2args(routine->decl_position,
                            msg_parser_message_name_in_inherited_class_is, inherited_name,
                            routine_name);
      return false;
    }
    return true;
  }
  // For the other kinds it only matters that both routines have a message string or neither has;
  // the two texts are not compared.
  if (inherited_has != routine_has) {
    emit_message_at_1arg(routine->decl_position,
                         msg_parser_function_header_doesnt_match_the_previous,
                         routine->full_name(false));
    list_inherited_declarations(inherited, routine);
    return false;
  }
  return true;
}

void TVMTBuilder::add_new_vmt_entry(tprocdef* routine, bool overrides_category) {
  std::vector<tvmtentry>& entries = class_def->vmt_entries;
  // The routine took over no slot, so "override" has nothing to refer to unless a category method
  // matched. The candidates are compared in upper case, so that entries whose names differ only in
  // case are listed as hints too.
  if (!overrides_category && routine->proc_options.contains(po_overridingmethod)) {
    emit_message_at_1arg(routine->decl_position, msg_parser_there_is_no_method_in_an,
                         routine->full_name(true));
    const std::string name = upper_string(symbol_name_of(routine));
    for (const tvmtentry& entry : entries)
      if (entry.routine != nullptr && upper_string(symbol_name_of(entry.routine)) == name)
        emit_message_at_1arg(entry.routine->decl_position, msg_sym_found_declaration_hint,
                             entry.routine->full_name(false));
  }
  // Outside m_zek mode, table entries that share a symbol must all carry the overload directive.
  // After the message both routines are marked as overloads, so the same two pass this test from
  // then on.
  if (!mode_on(m_zek) && routine->proc_sym != nullptr) {
    for (const tvmtentry& entry : entries) {
      tprocdef* other = entry.routine;
      if (other == nullptr || other->proc_sym != routine->proc_sym) continue;
      if (!routine->proc_options.contains(po_overload) ||
          !other->proc_options.contains(po_overload)) {
        emit_message_at_1arg(routine->decl_position,
                             msg_parser_not_all_declarations_of_are_declared,
                             routine->proc_sym->real_name);
        routine->proc_options.include(po_overload);
        other->proc_options.include(po_overload);
      }
    }
  }
  if (routine->proc_options.contains(po_virtualmethod)) {
    // 0xFFFF stands for a routine without a number yet. A number given earlier must be the next
    // free index: with five entries, only 0xFFFF or 5 is accepted.
    if (routine->ext_number != 0xFFFF && routine->ext_number != entries.size())
      report_internal_error(ie_vmt_new_slot_numbered);
    routine->ext_number = static_cast<uint16_t>(entries.size());
    // The entry keeps a visibility of its own beside the routine's, because takes_over_entry can
    // hide or widen a slot without touching the routine that was stored there.
    entries.push_back(tvmtentry{routine, tderef(), routine->visibility});
  }
}

// ---------------------------------------------------------------------------
// Interface mappings

void TVMTBuilder::build_interface_mappings() {
  if (class_def->implemented_interfaces == nullptr || class_def->implemented_interfaces->empty())
    return;
  const tobjecttyp kind = class_def->object_kind;
  // These kinds may leave the methods of their interfaces without a body, so there is nothing to
  // look up and no missing routine to report.
  if (kind == odt_objcprotocol || kind == odt_interfacejava ||
      (kind == odt_javaclass && class_def->object_options.contains(oo_is_abstract)))
    return;
  if (kind == odt_class) {
    for (auto& entry : *class_def->implemented_interfaces)
      map_interface_methods_recursive(entry.get(), entry->interface_def);
  } else if (kind == odt_objcclass || kind == odt_javaclass) {
    // One list serves all entries, so a protocol reached by several routes is mapped once, under
    // the entry that reaches it first. The member points to a local object and must be cleared
    // before that object goes out of scope.
    TZEObjectList handled(false);
    handled_protocols = &handled;
    for (auto& entry : *class_def->implemented_interfaces)
      map_protocol_methods_recursive(entry.get(), entry->interface_def);
    handled_protocols = nullptr;
  } else {
    report_internal_error(ie_vmt_mapping_kind);
  }
}

void TVMTBuilder::map_interface_methods_recursive(TImplementedInterface* entry,
                                                  tobjectdef* interface) {
  if (interface == nullptr) return;
  // Ancestors come first, so the implementing routines are appended in the order of the
  // interface's slots, where inherited entries also precede the new ones.
  if (interface->parent_def != nullptr)
    map_interface_methods_recursive(entry, interface->parent_def);
  map_interface_methods(entry, interface);
}

void TVMTBuilder::map_protocol_methods_recursive(TImplementedInterface* entry,
                                                 tobjectdef* protocol) {
  if (protocol == nullptr || handled_protocols->position_of(protocol) != -1) return;
  // The protocol is noted before its ancestors are visited, which ends the recursion even if a
  // protocol leads back to itself. If P and Q both inherit from R, the methods of R are mapped by
  // way of P and skipped by way of Q.
  handled_protocols->append(protocol);
  if (protocol->implemented_interfaces != nullptr)
    for (auto& inherited : *protocol->implemented_interfaces)
      map_protocol_methods_recursive(entry, inherited->interface_def);
  map_interface_methods(entry, protocol);
}

void TVMTBuilder::map_interface_methods(TImplementedInterface* entry, tobjectdef* interface) {
  if (interface->member_table == nullptr) return;
  // The resolution clauses are keyed by the interface's name as a symbol
  // key: a compiler-made interface's "$" is not part of it.
  std::string mapping_prefix = interface->member_table->name;
  if (!mapping_prefix.empty() && mapping_prefix[0] == '$') mapping_prefix.erase(0, 1);
  // The lookup key is the interface name, a dot and the method name: for an interface keyed "IFOO"
  // and a method "ADD" it is "IFOO.ADD". An empty result means that no clause renames the method.
  mapping_prefix += ".";
  TDefList* defs = interface->member_table->def_list;
  for (int32_t i = 0; i < defs->count(); ++i) {
    tdef* def = defs->item_at(i);
    if (def == nullptr || def->kind != procdef) continue;
    auto* method = static_cast<tprocdef*>(def);
    if (method->proc_sym == nullptr) continue;
    const std::string mapped =
        entry->mapped_method_name(mapping_prefix + method->proc_sym->name());
    tprocdef* found = nullptr;
    if (!mapped.empty()) found = find_implementing_routine(method, mapped);
    // The method's own name is tried when no clause exists, or when the clause belongs to an
    // ancestor of the entry's interface. A clause on the entry's own interface is binding: if its
    // routine does not fit, a routine of the method's name is not taken instead.
    if (found == nullptr && (mapped.empty() || interface != entry->interface_def))
      found = find_implementing_routine(method, method->proc_sym->name());
    if (found != nullptr) {
      // Implementing routines are recorded for every kind but Objective-C classes, where only the
      // message name has to agree with the protocol's.
      if (class_def->object_kind != odt_objcclass) {
        entry->append_implementing_routine(found);
        if (is_java_kind(class_def)) take_spelling(found, method);
      } else if (!found->proc_options.contains(po_msgstr)) {
        found->proc_options.include(po_msgstr);
        found->message_info.text = std::make_unique<std::string>(
            method->message_info.text != nullptr ? *method->message_info.text : std::string());
      } else {
        const std::string found_name =
            found->message_info.text != nullptr ? *found->message_info.text : std::string();
        const std::string method_name =
            method->message_info.text != nullptr ? *method->message_info.text : std::string();
        if (found_name != method_name)
          emit_message_at_2args(found->decl_position,
                                msg_parser_message_name_in_inherited_class_is, found_name,
                                method_name);
      }
    } else if (entry->entry_kind == etStandard && !method->proc_options.contains(po_optional)) {
      // Only a standard entry must have a routine for each method that is not optional; other
      // entries pass silently. There is no routine to point at, so the message goes to the
      // declaration of the class.
      emit_message_at_1arg(declaration_position(class_def),
                           msg_sym_no_matching_implementation_for_interface_method,
                           method->full_name(false));
    }
  }
}

tprocdef* TVMTBuilder::find_implementing_routine(tprocdef* method, const std::string& name) {
  tcompare_paras_options options;
  options.include(cpo_ignorehidden);
  options.include(cpo_ignoreuniv);
  // The search starts at the class itself and climbs to its ancestors, so the nearest fitting
  // routine wins. An ancestor's symbol counts only when it is visible from the class.
  for (tobjectdef* owner = class_def; owner != nullptr; owner = owner->parent_def) {
    if (owner->member_table == nullptr) continue;
    tsym* sym = owner->member_table->find_symbol(name);
    if (sym == nullptr || sym->kind != procsym) continue;
    if (owner != class_def && !symbol_visible_from_struct(sym, class_def)) continue;
    const auto* routines = static_cast<tprocsym*>(sym);
    bool has_overload = false;
    for (int32_t i = 0; i < routines->overloads.count(); ++i) {
      tprocdef* candidate = routines->overloads.item_at(i);
      if (candidate->proc_options.contains(po_overload)) has_overload = true;
      if (candidate->proc_sym != sym) continue;
      // The order of the tests matters: check_message_name can give the candidate a message name
      // or report an error, so it comes last and sees only candidates that fit in every other
      // respect.
      if (grade_parameter_lists(method->para_list, candidate->para_list, cp_all, options) <
              te_equal ||
          type_compatibility(candidate->return_def, method->return_def, nothingn) < te_equal ||
          candidate->calling_convention != method->calling_convention ||
          candidate->proc_type != method->proc_type ||
          !same_options_within(candidate, method, implementation_options()) ||
          !check_message_name(method, candidate))
        continue;
      // A lower visibility than the method's is reported, but the candidate is still accepted.
      if (candidate->visibility < method->visibility)
        emit_message_at_2args(candidate->decl_position,
                              msg_type_the_interface_method_raises_the_visibility,
                              method->full_name(false), candidate->full_name(false));
      // The interface may be the only way the routine is called, so being mapped counts as a use
      // of its symbol.
      record_symbol_use_plain(sym);
      return candidate;
    }
    // Without an overload directive the symbol hides those of the same name further up. If the
    // class declares Foo(string) this way and its parent has the Foo(integer) that the interface
    // wants, the search ends here with no result.
    if (!has_overload) return nullptr;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Interface tables

void TVMTBuilder::share_interface_tables() {
  auto& entries = *class_def->implemented_interfaces;
  const int32_t n = static_cast<int32_t>(entries.size());
  // best: the largest table an entry's table is part of (shared count,
  // index); equal: an earlier entry with the same table.
  std::vector<std::pair<int32_t, int32_t>> best(static_cast<std::size_t>(n), {-1, -1});
  std::vector<int32_t> equal(static_cast<std::size_t>(n), -1);
  std::vector<int32_t> order(static_cast<std::size_t>(n), -1);
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = i + 1; j < n; ++j) {
      // Each pair is tested in both directions. If both hold, the tables are equal and the later
      // entry refers to the earlier one; if one holds, the entry with the smaller table notes the
      // larger. The strict comparison keeps the first of several candidates with the same count.
      int32_t count_a = 0;
      int32_t count_b = 0;
      const bool a = entries[i]->can_share_table_with(*entries[j], count_a);
      const bool b = entries[j]->can_share_table_with(*entries[i], count_b);
      if (a && b) {
        if (equal[j] == -1) equal[j] = i;
      } else if (a) {
        if (best[i].first < count_a) best[i] = {count_a, j};
      } else if (b) {
        if (best[j].first < count_b) best[j] = {count_b, i};
      }
    }
  // Each entry follows the chain to the table it ends up using: a larger
  // table, or the first of equal ones.  Larger tables only grow and equal
  // ones only go to lower indices, so the chains end.
  for (int32_t i = 0; i < n; ++i) order[i] = i;
  // Each pass moves every entry one link along, and the loop ends with a pass in which none moved.
  // If 0 leads to 1 and 1 to 2, the order goes from 0,1,2 to 1,2,2 and then 2,2,2; the third pass
  // counts three settled entries. A larger table is preferred to an equal one.
  int32_t settled = 0;
  while (settled != n) {
    settled = 0;
    for (int32_t i = 0; i < n; ++i) {
      const int32_t x = order[i];
      if (best[x].second != -1)
        order[i] = best[x].second;
      else if (equal[x] != -1)
        order[i] = equal[x];
      else
        ++settled;
    }
  }
  // An entry that refers to itself owns its table; allocate_interface_tables relies on this.
  for (int32_t i = 0; i < n; ++i) entries[i]->shared_table_entry = entries[order[i]].get();
}

void TVMTBuilder::allocate_interface_tables() {
  auto* table = static_cast<tabstractrecordsymtable*>(class_def->member_table);
  // The lower bound of 1 keeps the rounding below from dividing by zero.
  const int32_t alignment = std::max<int32_t>(1, void_pointer->natural_alignment());
  const int32_t size = static_cast<int32_t>(void_pointer->byte_size());
  for (auto& entry : *class_def->implemented_interfaces) {
    if (entry->shared_table_entry != entry.get() || entry->entry_kind != etStandard) continue;
    // The offset is the instance size rounded up to the pointer's alignment. With alignment and
    // size 4 and a data size of 10, it is (10 + 3) / 4 * 4 = 12, and the data size becomes 16,
    // where the next pointer goes.
    const int32_t offset = (table->data_size + alignment - 1) / alignment * alignment;
    entry->instance_offset = offset;
    table->data_size = offset + size;
  }
  // This needs a second pass, because the owner of a shared table can come later in the list and
  // has its offset only once the first pass is over. One step is enough, since sharing has already
  // followed the chains to their ends.
  for (auto& entry : *class_def->implemented_interfaces)
    if (entry->shared_table_entry != nullptr && entry->shared_table_entry != entry.get())
      entry->instance_offset = entry->shared_table_entry->instance_offset;
}

// ---------------------------------------------------------------------------
// The layout record

void TVMTBuilder::build_vmt_layout_record() {
  switch (class_def->object_kind) {
    case odt_interfacecom_property:
    case odt_interfacecom_function:
    case odt_cppclass:
    case odt_objcclass:
    case odt_objcprotocol:
    case odt_objccategory:
    case odt_helper:
    case odt_javaclass:
    case odt_interfacejava:
      return;
    default:
      break;
  }
  if (class_def->def_options.contains(df_generic)) return;

  // The system unit's TVMT gives a class table's header; it is checked
  // before anything is made.
  tdef* header = nullptr;
  if (class_def->object_kind == odt_class) {
    tsym* sym = lookup_system_type_if_present("TVMT");
    if (sym == nullptr) {
      emit_message_1arg(msg_unit_internal_type_was_not_found_check, "TVMT");
      return;
    }
    header = sym->symbol_type();
    // The test counts all symbols of TVMT, while the loop below reads only the leading header
    // symbols. A change to that type has to go together with both constants.
    if (header == nullptr || header->kind != recorddef ||
        static_cast<trecorddef*>(header)->member_table->sym_list->count() != tvmt_symbol_count) {
      emit_message_1arg(msg_unit_internal_type_does_not_look_as, "TVMT");
      return;
    }
  }

  auto* record = crecorddef->create(ctor_def_create_compiler_record_in{}, "$VMTDEF", int8_t{0},
                                    static_cast<int8_t>(active_settings.align_info.record_align_min),
                                    class_def->member_table);
  if (tsym* sym = record->type_symbol) sym->visibility = vis_hidden;
  switch (class_def->object_kind) {
    case odt_class: {
      TSymList* symbols = static_cast<trecorddef*>(header)->member_table->sym_list;
      for (int32_t i = 0; i < tvmt_header_symbol_count; ++i) {
        tsym* sym = symbols->item_at(static_cast<uint64_t>(i));
        // Only fields take up room in the table, so methods and properties among the header
        // symbols are passed over. The copies have no names; just their types and order matter for
        // the layout.
        if (sym->kind == fieldvarsym)
          record->append_field("", sym->symbol_type());
        else if (sym->kind != procsym && sym->kind != propertysym)
          report_internal_error(ie_vmt_header_symbol);
      }
      break;
    }
    case odt_object:
      // With 4-byte fields throughout, these three take 12 bytes and slot i starts at 12 + 4 * i,
      // so slot 2 is at 20. The interface kinds have no header, and their slot 0 is the first
      // field.
      record->append_field("vInstanceSize", size_sint_def);
      record->append_field("vInstanceSize2", size_sint_def);
      record->append_field("vParent", void_pointer);
      break;
    case odt_interfacecom:
    case odt_interfacecorba:
    case odt_dispinterface:
      break;
    default:
      report_internal_error(ie_vmt_layout_kind);
  }
  // Hidden slots get a field as well. Leaving them out would shift the later fields away from the
  // numbers stored in the routines.
  for (const tvmtentry& entry : class_def->vmt_entries)
    record->append_field("", tprocvardef::get_shared(entry.routine, pc_address_only));
  // One more code pointer follows the last slot: four entries give five fields after the header,
  // and a table without entries still has one.
  record->append_field("", code_pointer);
}
