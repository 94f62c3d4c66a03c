/*
 * Works out which virtual calls and class-table slots of a linked program can be bound to one
 * routine, and carries the answer to a later compile. When gathering, gather_from_program builds a
 * tree of the created classes and their ancestors, marks the called slots, settles the slots and
 * copies the outcome by unit and class name into `units`, which write_feedback_section prints. In
 * the later run read_feedback_section fills `units` from that text and lookup_static_target
 * answers from it. Verdicts pass from decide_leaf to record_node through the class definitions
 * (vmt_slot_state and the routines in vmt_entries), so deciding must precede recording.
 */
#include "optimize/wpodevirt.h"

#include <charconv>
#include <memory>

#include "base/verbose.h"
#include "modules/fmodule.h"
#include "symbols/defcmp.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symtable.h"

namespace {

// The class object below and the section writer share this name; a section is matched to its
// component by exactly this text, so changing it orphans existing feedback files.
constexpr const char* section_name = "contextinsensitive_devirtualization";

// The comment block that opens a written section.
constexpr const char* section_comments[] = {
    "# section format:",
    "# unit1^",
    "# class1&                ; classname&",
    "# 1                      ; instantiated or not",
    "# basevmt                ; vmt type (base or some interface)",
    "# # vmt entry nr",
    "# 0                      ; vmt entry nr",
    "# staticvmtentryforslot0 ; name or routine to call instead",
    "# 5",
    "# staticvmtentryforslot5",
    "# intfvmt1",
    "# 0",
    "# staticvmtentryforslot0",
    "#",
    "# class2&",
    "# 0                      ; non-instantiated class (can be variables of this type, e.g. TObject)",
    "# basevmt",
    "# 1",
    "# staticvmtentryforslot1",
    "#",
    "# class3&                ; instantiated class without optimisable virtual methods",
    "# 1",
    "#",
    "# unit2^",
    "# 1",
    "# class3&",
    "# ...",
    "#",
    "# currently, only basevmt is supported (no interfaces yet)",
    "#",
};

// Slot states kept with each class while the tree decides.
enum : uint8_t {
  // Must stay 0: the state vectors are created and resized with zero-filled bytes, which have to
  // read as undecided.
  slot_undecided = 0,
  // The class's own vmt_entries routine is then overwritten with that target, which may belong to
  // a descendant.
  slot_single_target = 1,
  // Final for the class: decide_leaf stops there, and record_node stores nothing, so calls stay
  // virtual.
  slot_several_targets = 2,
  // Recorded under the name of the abstract-error routine instead of a real target.
  slot_never_called = 3,
};

// One gathering serves both switches, because direct calls and class-table slots are answered from
// the same records.
twpoptimizerswitches devirt_switches() {
  twpoptimizerswitches result;
  result.include(cs_wpo_devirtualize_calls);
  result.include(cs_wpo_optimize_vmts);
  return result;
}

class tprogdevirtinfoclass : public TClassOf<tprogdevirtinfo, twpocomponentbaseclass> {
public:
  twpotype component_kind() const override { return wpo_devirtualization_context_insensitive; }
  twpoptimizerswitches switches_it_collects_for() const override { return devirt_switches(); }
  twpoptimizerswitches switches_it_serves() const override { return devirt_switches(); }
  std::string feedback_section_name() const override { return section_name; }
};

const tprogdevirtinfoclass prog_devirt_info_class;

// Leaves out the other object kinds, interfaces among them, whose tables are not handled here.
bool is_class_or_object(const tobjectdef* def) {
  return def->object_kind == odt_class || def->object_kind == odt_object;
}

bool ends_with(const std::string& line, char c) { return !line.empty() && line.back() == c; }

// Called only after ends_with has found the marker, so the line holds at least that one character.
std::string without_last(const std::string& line) { return line.substr(0, line.size() - 1); }

// A slot line: a decimal number of 32 bits, nothing else.
int32_t parse_slot(const std::string& line) {
  int32_t value = 0;
  const char* first = line.data();
  const char* last = first + line.size();
  auto [end, error] = std::from_chars(first, last, value);
  // The end check refuses trailing text such as "12x", and a number too large for 32 bits fails in
  // from_chars. A minus sign does parse, so "-1" passes here and is refused by set_static_target.
  if (line.empty() || error != std::errc() || end != last) report_internal_error(ie_wpo_bad_slot);
  return value;
}

// Every loaded module, the current one included, in load order.
std::vector<tmodule*> program_modules() {
  std::vector<tmodule*> modules;
  bool current_seen = false;
  if (loaded_units != nullptr)
    for (TLinkedListItem* item = loaded_units->first; item != nullptr; item = item->next) {
      auto* module = static_cast<tmodule*>(item);
      if (module == current_module) current_seen = true;
      modules.push_back(module);
    }
  // Without this a current module that is not in the loaded list would lose its created classes
  // and called slots from the gathering.
  if (!current_seen && current_module != nullptr) modules.push_back(current_module);
  return modules;
}

// Carries each routine in the leaf's table up towards the root and settles that slot in every
// class on the way. Say A has children B and C, both overriding f, and f is called on A. If A is
// not instantiated, leaf B makes A's slot single with B.f; leaf C then finds B.f there, differs,
// and turns it to several. If A is instantiated, its own A.f already conflicts with B.f on the
// first walk.
void decide_leaf(tinheritancetreenode* leaf, void*) {
  tobjectdef* leaf_class = leaf->objdef;
  for (std::size_t i = 0; i < leaf_class->vmt_entries.size(); ++i) {
    tprocdef* target = leaf_class->vmt_entries[i].routine;
    // An empty or abstract entry is no possible target, so this leaf has no say in the slot and
    // other leaves may still settle it for the shared ancestors.
    if (target == nullptr || target->proc_options.contains(po_abstractmethod)) continue;
    const bool published = target->visibility == vis_published;
    bool conflict = false;
    tinheritancetreenode* node = leaf;
    // The root node has no class, which ends the climb.
    while (node != nullptr && node->objdef != nullptr) {
      tobjectdef* klass = node->objdef;
      // Ancestors have tables no longer than this when the slot was introduced further down, so
      // nothing above can hold it either.
      if (i >= klass->vmt_entries.size()) break;
      if (!klass->vmt_slot_state)
        klass->vmt_slot_state = std::make_unique<std::vector<uint8_t>>(klass->vmt_entries.size());
      std::vector<uint8_t>& states = *klass->vmt_slot_state;
      if (states.size() < klass->vmt_entries.size()) states.resize(klass->vmt_entries.size());
      uint8_t& state = states[i];
      // A published routine counts as called whatever the noted calls say; lookup_static_target
      // likewise leaves published slots alone.
      if (published || node->called_slots.bit_is_set(static_cast<uint32_t>(i))) {
        // The walk that set this state carried its conflict on to the called ancestors, so there
        // is nothing left to change above.
        if (state == slot_several_targets) break;
        if (state != slot_never_called) {
          // A differing routine is harmless while the class has no instances and no other leaf has
          // claimed the slot: the class's own routine can then not be reached through it. Once a
          // conflict is found it holds for the called ancestors too, since a call on them can
          // reach the same classes.
          if (conflict || (klass->vmt_entries[i].routine != target &&
                           (node->instantiated || state == slot_single_target))) {
            state = slot_several_targets;
            conflict = true;
          } else {
            state = slot_single_target;
            // Replaces the class's own routine, so that the next leaf is compared with the target
            // chosen so far and record_node later reads the final one.
            klass->vmt_entries[i].routine = target;
          }
        }
      } else {
        state = slot_never_called;
      }
      node = node->parent;
    }
  }
}

// Visits a parent before its children and leaves out the starting node, so the classless root is
// not passed to the callback.
void walk_nodes(const tinheritancetreenode& node, bool leaves_only,
                tinheritancetree::node_callback callback, void* arg) {
  for (tinheritancetreenode* child : node.children) {
    if (!leaves_only || child->children.empty()) callback(child, arg);
    walk_nodes(*child, leaves_only, callback, arg);
  }
}

// A call through a class can land in any descendant, so the slots are marked in the whole subtree.
// Ancestors stay unmarked: a slot called only on B remains uncalled in its parent A.
void mark_below(tinheritancetreenode* node, const tbitset& slots) {
  node->called_slots.merge_set(slots);
  for (tinheritancetreenode* child : node->children) mark_below(child, slots);
}

}  // namespace

const twpocomponentbaseclass& tprogdevirtinfo_class = prog_devirt_info_class;

// ---------------------------------------------------------------------------
// tclassdevirtinfo

tclassdevirtinfo::tclassdevirtinfo(TZEHashObjectList* owner, std::string_view name,
                                   bool is_instantiated)
    : TZEHashObject(owner, name), instantiated(is_instantiated) {}

// The list holds plain pointers to strings made by set_static_target, which must be freed here;
// empty slots are nil and deleting them does nothing.
tclassdevirtinfo::~tclassdevirtinfo() {
  for (int32_t i = 0; i < static_targets.count(); ++i)
    delete static_cast<std::string*>(static_targets.item_at(i));
}

// Stores its own copy of the name; setting a slot again frees the earlier name and replaces it.
void tclassdevirtinfo::set_static_target(int32_t slot, const std::string& name) {
  // The slot comes from a feedback file: a huge one must not size the
  // list, a negative one must not index it.
  if (slot < 0 || slot > max_devirt_slot) report_internal_error(ie_wpo_bad_slot);
  // Grows with slack and fills with nil, which means no static target. Slot 3 on an empty list
  // gives 13 items, so slots 4 to 12 need no further growth.
  while (slot >= static_targets.count()) {
    const int32_t grown = slot + 10;
    while (static_targets.count() < grown) static_targets.append(nullptr);
  }
  delete static_cast<std::string*>(static_targets.item_at(slot));
  static_targets.store_at(slot, new std::string(name));
}

// Leaves `name` untouched when it returns false, which covers a slot outside the list as well as
// an empty one.
bool tclassdevirtinfo::get_static_target(int32_t slot, std::string& name) const {
  if (slot < 0 || slot >= static_targets.count()) return false;
  const auto* target = static_cast<const std::string*>(static_targets.item_at(slot));
  if (target == nullptr) return false;
  name = *target;
  return true;
}

// The count alone does not tell, since growth pads the list with nil items.
bool tclassdevirtinfo::has_static_targets() const {
  for (int32_t i = 0; i < static_targets.count(); ++i)
    if (static_targets.item_at(i) != nullptr) return true;
  return false;
}

// ---------------------------------------------------------------------------
// tunitdevirtinfo

tunitdevirtinfo::tunitdevirtinfo(TZEHashObjectList* owner, std::string_view name)
    : TZEHashObject(owner, name) {}

// A class may appear once per unit; a second record would make lookups by name ambiguous. Passing
// the list to the constructor is what enters the record in it.
tclassdevirtinfo* tunitdevirtinfo::add_class(const std::string& name, bool is_instantiated) {
  if (classes.lookup(name) != nullptr) report_internal_error(ie_wpo_duplicate_class_record);
  return new tclassdevirtinfo(&classes, name, is_instantiated);
}

tclassdevirtinfo* tunitdevirtinfo::find_class(const std::string& name) const {
  return classes.lookup(name);
}

// ---------------------------------------------------------------------------
// The inheritance tree

tinheritancetreenode::tinheritancetreenode() = default;

// The bit set takes its size from the class table as it stands now, so the table must be laid out
// before the class enters the tree.
tinheritancetreenode::tinheritancetreenode(tinheritancetreenode* parent_node, tobjectdef* klass,
                                           bool is_instantiated)
    : objdef(klass),
      parent(parent_node),
      called_slots(static_cast<uint32_t>(klass->vmt_entries.size())),
      instantiated(is_instantiated) {}

// A node owns its children, so destroying the root frees the whole tree; the class definitions are
// not owned.
tinheritancetreenode::~tinheritancetreenode() {
  for (tinheritancetreenode* child : children) delete child;
}

tinheritancetreenode* tinheritancetreenode::find_child(const tobjectdef* klass) const {
  for (tinheritancetreenode* child : children)
    if (child->objdef == klass) return child;
  return nullptr;
}

// Keeps the tree in step with the class hierarchy: the class's parent must be this node's class,
// and a class without a parent may only hang under the root. Adding a class again returns its node
// and can raise the instantiated flag but not clear it.
tinheritancetreenode* tinheritancetreenode::add_child(tobjectdef* klass, bool is_instantiated) {
  if (klass->parent_def != nullptr) {
    if (klass->parent_def != objdef) report_internal_error(ie_wpo_tree_parent_mismatch);
  } else if (objdef != nullptr) {
    report_internal_error(ie_wpo_tree_root_mismatch);
  }
  if (tinheritancetreenode* child = find_child(klass)) {
    child->instantiated = child->instantiated || is_instantiated;
    return child;
  }
  children.push_back(new tinheritancetreenode(this, klass, is_instantiated));
  return children.back();
}

// Adds missing ancestors first, marked as not instantiated. For C derived from B derived from A,
// adding C yields A and B without instances and C with; adding B later only raises B's flag.
tinheritancetreenode* tinheritancetree::add_class(tobjectdef* klass, bool is_instantiated) {
  tinheritancetreenode* parent_node =
      klass->parent_def != nullptr ? add_class(klass->parent_def, false) : &root;
  return parent_node->add_child(klass, is_instantiated);
}

tinheritancetreenode* tinheritancetree::add_instantiated_class(tdef* klass) {
  tobjectdef* object = as_object(klass);
  if (object == nullptr) report_internal_error(ie_wpo_instantiated_not_object);
  return add_class(object, true);
}

// Only remembered, not put into the tree: a class-reference value by itself creates no instance.
// add_if_created_via_classref compares against this list.
void tinheritancetree::add_classref_instantiated_class(tdef* klass) {
  tobjectdef* object = as_object(klass);
  if (object == nullptr) report_internal_error(ie_wpo_classref_not_object);
  classref_classes.push_back(object);
}

// Counts the class as instantiated only if it derives from a class whose reference value is
// created somewhere. The class-reference list must therefore be complete before the first call.
// One matching base is enough.
void tinheritancetree::add_if_created_via_classref(tdef* klass) {
  if (as_object(klass) == nullptr) report_internal_error(ie_wpo_maybe_created_not_object);
  for (tobjectdef* base : classref_classes)
    if (def_derives_from(klass, base)) {
      add_instantiated_class(klass);
      return;
    }
}

// Climbs the parent chain to the root, then descends one child per level. Gives nil as soon as a
// level is missing, which means that neither the class nor a descendant was added as instantiated.
tinheritancetreenode* tinheritancetree::find_node(const tobjectdef* klass) const {
  if (klass == nullptr) return nullptr;
  const tinheritancetreenode* parent_node =
      klass->parent_def != nullptr ? find_node(klass->parent_def) : &root;
  return parent_node != nullptr ? parent_node->find_child(klass) : nullptr;
}

// A nil node is accepted because calls may be noted on classes that have no place in the tree;
// they have no instances to reach.
void tinheritancetree::mark_called_slots(tinheritancetreenode* node, const tbitset& slots) {
  if (node != nullptr) mark_below(node, slots);
}

void tinheritancetree::decide_static_targets() { walk_leaves(decide_leaf, nullptr); }

void tinheritancetree::walk_all(node_callback callback, void* arg) const {
  walk_nodes(root, false, callback, arg);
}

void tinheritancetree::walk_leaves(node_callback callback, void* arg) const {
  walk_nodes(root, true, callback, arg);
}

// ---------------------------------------------------------------------------
// tprogdevirtinfo

tprogdevirtinfo::tprogdevirtinfo(ctor_wpo_component_create tag)
    : twpodevirtualisationhandler(tag) {}

tprogdevirtinfo::~tprogdevirtinfo() { delete units; }

// The unit list is made on first use, so a nil `units` means nothing was gathered or read and
// lookups answer no.
tunitdevirtinfo* tprogdevirtinfo::get_or_create_unit(const std::string& name) {
  if (units == nullptr) units = new TZETypedHashObjectList<tunitdevirtinfo>(true);
  if (tunitdevirtinfo* unit = units->lookup(name)) return unit;
  return new tunitdevirtinfo(units, name);
}

tunitdevirtinfo* tprogdevirtinfo::find_unit(const std::string& name) const {
  return units != nullptr ? units->lookup(name) : nullptr;
}

// Builds the key under which a class is recorded and later looked up, so both runs must form it
// identically. Enclosing scopes are prepended while climbing: for C inside B inside A the prefix
// grows from "B." to "A.B." and the class name becomes "A.B.C".
void tprogdevirtinfo::unit_and_class_names(const tobjectdef* klass, std::string& unit_name,
                                           std::string& class_name) {
  std::string prefix;
  const TSymtable* table = klass->owner;
  while (table != nullptr && (table->symtable_type == ObjectSymtable ||
                              table->symtable_type == recordsymtable ||
                              table->symtable_type == localsymtable)) {
    prefix = table->name + "." + prefix;
    table = table->def_owner != nullptr ? table->def_owner->owner : nullptr;
  }
  if (table == nullptr ||
      (table->symtable_type != globalsymtable && table->symtable_type != staticsymtable))
    report_internal_error(ie_wpo_class_outside_unit);
  // Classes of the main program get this fixed unit name, so their keys do not depend on what the
  // program is called.
  if (main_module != nullptr && !main_module->is_unit && table == main_module->local_symtable)
    unit_name = "P$";
  else
    unit_name = table->name;
  class_name = prefix + klass->struct_name;
}

void tprogdevirtinfo::record_node(tinheritancetreenode* node) {
  tobjectdef* klass = node->objdef;
  // Such a class has neither instances nor slots, so a record would carry no information.
  if (!node->instantiated && klass->vmt_entries.empty()) return;
  std::string unit_name;
  std::string class_name;
  unit_and_class_names(klass, unit_name, class_name);
  // The record is made even when no slot is settled, because the lookup also needs the
  // instantiated flag.
  tclassdevirtinfo* record = get_or_create_unit(unit_name)->add_class(class_name, node->instantiated);
  if (klass->vmt_entries.empty() || !klass->vmt_slot_state) return;
  const std::vector<uint8_t>& states = *klass->vmt_slot_state;
  for (std::size_t i = 0; i < klass->vmt_entries.size() && i < states.size(); ++i) {
    tprocdef* routine = klass->vmt_entries[i].routine;
    if (routine == nullptr || !routine->proc_options.contains(po_virtualmethod)) continue;
    // Undecided and several-target slots are left out; a missing slot tells the later run to keep
    // the virtual dispatch.
    if (states[i] != slot_single_target && states[i] != slot_never_called) continue;
    // Slots are stored under ext_number, not the loop index, because the lookup asks with the
    // routine's ext_number.
    if (routine->ext_number == 0xFFFF) report_internal_error(ie_wpo_routine_without_slot);
    if (states[i] == slot_single_target)
      record->set_static_target(routine->ext_number, routine->assembler_name());
    else
      record->set_static_target(routine->ext_number, std::string(abstract_error_routine_name));
  }
}

void tprogdevirtinfo::gather_from_program() {
  tmodule* program = current_module != nullptr ? current_module : main_module;
  if (program == nullptr || program->wpo_info == nullptr) return;
  const std::vector<tmodule*> modules = program_modules();

  // The program's record takes the classes of every module; the marks keep
  // most repeats out, and a repeat changes nothing.
  for (tmodule* module : modules) {
    if (module->wpo_info == nullptr) continue;
    // The three lists are copied because the program is itself among the modules, and noting a
    // class can extend the very list being walked.
    const std::vector<tobjectdef*> created = module->wpo_info->created_classes;
    const std::vector<tobjectdef*> classref = module->wpo_info->classref_instantiated_classes;
    const std::vector<tobjectdef*> maybe = module->wpo_info->maybe_created_classes;
    for (tobjectdef* klass : created)
      if (klass != nullptr) klass->note_class_instantiation();
    for (tobjectdef* klass : classref)
      if (klass != nullptr) klass->note_class_ref_created();
    for (tobjectdef* klass : maybe)
      if (klass != nullptr) klass->note_created_via_class_ref();
  }

  const tunitwpoinfo& info = *program->wpo_info;
  tinheritancetree tree;
  for (tobjectdef* klass : info.created_classes) {
    tree.add_instantiated_class(klass);
    if (klass->kind != objectdef) report_internal_error(ie_wpo_created_not_class_like);
    if (!is_class_or_object(klass)) report_internal_error(ie_wpo_created_not_class_or_object);
  }
  for (tobjectdef* klass : info.classref_instantiated_classes) {
    tree.add_classref_instantiated_class(klass);
    if (klass->kind != objectdef) report_internal_error(ie_wpo_classref_not_object_gathering);
  }
  // Comes after both loops above, since it tests against the complete class-reference list.
  for (tobjectdef* klass : info.maybe_created_classes) tree.add_if_created_via_classref(klass);

  // Runs only once the tree is complete: marks are pushed down to the nodes present at that
  // moment, and a node added later would miss them.
  for (tmodule* module : modules) {
    if (module->wpo_info == nullptr) continue;
    const tunitwpoinfo& record = *module->wpo_info;
    for (int32_t i = 0; i < record.called_vmt_entries.count(); ++i) {
      const tcalledvmtentries* entries = record.called_entries_at(i);
      if (entries == nullptr) continue;
      tree.mark_called_slots(tree.find_node(entries->objdef), entries->called_slots);
    }
  }

  // Must precede the recording walk, which reads the states and replaced routines this leaves in
  // the classes.
  tree.decide_static_targets();
  tree.walk_all(
      [](tinheritancetreenode* node, void* self) {
        static_cast<tprogdevirtinfo*>(self)->record_node(node);
      },
      this);
}

void tprogdevirtinfo::write_feedback_section(twposectionwriterintf& writer) {
  writer.start_section(section_name);
  // The section header is written even when there is nothing to record, without the explanatory
  // comments.
  if (units == nullptr || units->count() == 0) return;
  for (const char* line : section_comments) writer.write_section_line(line);
  for (int32_t u = 0; u < units->count(); ++u) {
    const tunitdevirtinfo* unit = units->item_at(static_cast<uint64_t>(u));
    writer.write_section_line(unit->name() + "^");
    for (int32_t c = 0; c < unit->classes.count(); ++c) {
      const tclassdevirtinfo* record = unit->classes.item_at(static_cast<uint64_t>(c));
      writer.write_section_line(record->name() + "&");
      writer.write_section_line(record->instantiated ? "1" : "0");
      if (record->has_static_targets()) {
        writer.write_section_line("basevmt");
        std::string target;
        for (int32_t slot = 0; slot < record->static_targets.count(); ++slot)
          if (record->get_static_target(slot, target)) {
            writer.write_section_line(std::to_string(slot));
            writer.write_section_line(target);
          }
      }
      // The blank line closes the class; the reader relies on it both after a slot list and
      // directly after the instantiated line.
      writer.write_section_line("");
    }
  }
}

// Reads what write_feedback_section prints. The lines "U1^", "C1&", "1", "basevmt", "3", "X" and a
// blank give unit U1 an instantiated class C1 whose slot 3 goes to X. The section may end after a
// complete class, but a unit without a class or a slot without a target is an internal error.
void tprogdevirtinfo::read_feedback_section(twposectionreaderintf& reader) {
  std::string line;
  if (!reader.next_section_line(line)) return;
  for (;;) {
    // A unit line, then its classes.
    if (!ends_with(line, '^')) report_internal_error(ie_wpo_expected_unit_line);
    tunitdevirtinfo* unit = get_or_create_unit(without_last(line));
    if (!reader.next_section_line(line)) report_internal_error(ie_wpo_unit_without_class);
    for (;;) {
      if (!ends_with(line, '&')) report_internal_error(ie_wpo_expected_class_line);
      const std::string class_name = without_last(line);
      std::string instantiated;
      if (!reader.next_section_line(instantiated))
        report_internal_error(ie_wpo_missing_instantiated_line);
      // Anything other than "1" counts as not instantiated.
      tclassdevirtinfo* record = unit->add_class(class_name, instantiated == "1");
      if (!reader.next_section_line(line)) return;
      // A blank line here means the class has no static targets.
      if (!line.empty()) {
        if (line != "basevmt") report_internal_error(ie_wpo_expected_basevmt);
        while (reader.next_section_line(line) && !line.empty()) {
          const int32_t slot = parse_slot(line);
          std::string target;
          if (!reader.next_section_line(target) || target.empty())
            report_internal_error(ie_wpo_missing_target);
          record->set_static_target(slot, target);
        }
      }
      // The line read here is carried into the next round: a unit line leaves the inner loop,
      // anything else is taken as the next class.
      if (!reader.next_section_line(line)) return;
      if (line.empty() || ends_with(line, '^')) break;
    }
  }
}

// Answers both queries: `for_slot` asks what to place in a class table, otherwise whether a call
// can be direct. Only a true result makes `name` meaningful, since on false it may still hold the
// abstract-error name.
bool tprogdevirtinfo::lookup_static_target(bool for_slot, tdef* definition, tprocdef* routine,
                                           std::string& name) const {
  name.clear();
  if (units == nullptr || units->count() == 0 || definition == nullptr || routine == nullptr)
    return false;
  tobjectdef* klass = nullptr;
  if (definition->kind == classrefdef) {
    // A call through a class reference is judged by the class it refers to.
    klass = as_object(static_cast<tclassrefdef*>(definition)->pointed_def);
  } else if (tobjectdef* object = as_object(definition); object != nullptr && is_class_or_object(object)) {
    klass = object;
  }
  if (klass == nullptr) return false;
  if (for_slot && routine->visibility == vis_published) return false;
  const bool class_method = routine->proc_options.contains(po_classmethod);
  // The answer for a class without a record: its table slot can take the abstract-error routine,
  // as the linked program had no instance of it or of a descendant. Class methods are excepted
  // because they can be called without an instance.
  bool result = for_slot && !class_method;
  name = abstract_error_routine_name;
  std::string unit_name;
  std::string class_name;
  unit_and_class_names(klass, unit_name, class_name);
  const tunitdevirtinfo* unit = find_unit(unit_name);
  const tclassdevirtinfo* record = unit != nullptr ? unit->find_class(class_name) : nullptr;
  if (record == nullptr) return result;
  // A class that only served as an ancestor has no instances that use its table, so its slots get
  // the abstract-error routine even where a target is recorded.
  if (for_slot && !record->instantiated && !class_method) return true;
  std::string target;
  result = record->get_static_target(routine->ext_number, target);
  // A call is never bound to the abstract-method error routine: its
  // signature is not the routine's.  Such a call stays virtual.
  if (result && !for_slot && target == abstract_error_routine_name) result = false;
  if (result) name = target;
  return result;
}

// A true result needs a recorded real routine; an unrecorded class or slot leaves the call
// virtual.
bool tprogdevirtinfo::direct_routine_for_call(tdef* object_type, tprocdef* routine,
                                              std::string& name) {
  return lookup_static_target(false, object_type, routine, name);
}

// Unlike the call query, this can succeed without a recorded target, giving the abstract-error
// routine for classes that were not instantiated.
bool tprogdevirtinfo::direct_routine_for_vmt_slot(tobjectdef* klass, tprocdef* routine,
                                                  std::string& name) {
  return lookup_static_target(true, klass, routine, name);
}
