#ifndef ZEK_OPTIMIZE_WPODEVIRT_H
#define ZEK_OPTIMIZE_WPODEVIRT_H

// Devirtualisation over the whole program: the component of the section
// "contextinsensitive_devirtualization".
//
// A gathering run builds the inheritance tree of every class the program
// creates or may create, marks the class-table slots called through each
// class (from the records of all modules, optimize/wpobase.h) and decides
// per class and slot: one target, several, or never called.  A using run
// reads the decisions back and answers which routine a virtual call can go
// to directly, and which routine a class-table slot holds instead (the
// abstract-method error routine for slots never called).
//
//   % contextinsensitive_devirtualization
//   UNIT^            a unit
//   TCLASS&          a class of it, then "1" or "0" (instantiated)
//   basevmt          when a slot has a target: slot number, target name, ...
//                    and an empty line closing the class

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/chashlists.h"
#include "base/clists.h"
#include "base/cstores.h"
#include "optimize/wpo.h"

class tobjectdef;

// The registered class of the devirtualisation component.
extern const twpocomponentbaseclass& tprogdevirtinfo_class;

// Internal errors of the section and of the gathering.
inline constexpr int32_t ie_wpo_duplicate_class_record = 2008100501;
inline constexpr int32_t ie_wpo_expected_unit_line = 2008100502;
inline constexpr int32_t ie_wpo_expected_class_line = 2008100503;
inline constexpr int32_t ie_wpo_bad_slot = 2008100504;
inline constexpr int32_t ie_wpo_unit_without_class = 2008100505;
inline constexpr int32_t ie_wpo_expected_basevmt = 2008100507;
inline constexpr int32_t ie_wpo_missing_target = 2008100508;
inline constexpr int32_t ie_wpo_routine_without_slot = 2008100509;
inline constexpr int32_t ie_wpo_missing_instantiated_line = 2008101901;
inline constexpr int32_t ie_wpo_created_not_class_like = 2008092102;
inline constexpr int32_t ie_wpo_created_not_class_or_object = 2008092101;
inline constexpr int32_t ie_wpo_tree_parent_mismatch = 2008092201;
inline constexpr int32_t ie_wpo_tree_root_mismatch = 2008092202;
inline constexpr int32_t ie_wpo_instantiated_not_object = 2008092401;
inline constexpr int32_t ie_wpo_classref_not_object_gathering = 2008101101;
inline constexpr int32_t ie_wpo_maybe_created_not_object = 2008101106;
inline constexpr int32_t ie_wpo_classref_not_object = 2008101401;
inline constexpr int32_t ie_wpo_class_outside_unit = 200204177;

// The largest class-table slot a section may name.
inline constexpr int32_t max_devirt_slot = 65534;

// The decisions about one class: per class-table slot, the routine that
// replaces the virtual call or the slot's contents.
class tclassdevirtinfo : public TZEHashObject {
public:
  tclassdevirtinfo(TZEHashObjectList* owner, std::string_view name, bool is_instantiated);
  ~tclassdevirtinfo() override;

  // Stores a copy of the name for the slot, growing the list to slot + 10
  // items when the slot lies beyond it.  A slot outside 0 to 65534 is
  // internal error 2008100504 (it comes from a feedback file).
  void set_static_target(int32_t slot, const std::string& name);
  // False when the slot has no target.
  bool get_static_target(int32_t slot, std::string& name) const;
  // Whether any slot has a target.
  bool has_static_targets() const;

  // Items are nil or heap copies of names (std::string), which the
  // destructor frees.
  TZEList static_targets;
  bool instantiated = false;
};

// The classes of one unit, in insertion order.
class tunitdevirtinfo : public TZEHashObject {
public:
  tunitdevirtinfo(TZEHashObjectList* owner, std::string_view name);

  // Internal error 2008100501 when the unit has a class of that name.
  tclassdevirtinfo* add_class(const std::string& name, bool is_instantiated);
  tclassdevirtinfo* find_class(const std::string& name) const;

  TZETypedHashObjectList<tclassdevirtinfo> classes{true};
};

// One class of the inheritance tree of the created classes.
class tinheritancetreenode : public TZEObject {
public:
  // The root: no class.
  tinheritancetreenode();
  tinheritancetreenode(tinheritancetreenode* parent_node, tobjectdef* klass,
                       bool is_instantiated);
  ~tinheritancetreenode() override;
  tinheritancetreenode(const tinheritancetreenode&) = delete;
  tinheritancetreenode& operator=(const tinheritancetreenode&) = delete;

  // The child of that class, made when missing; an existing child becomes
  // instantiated when the flag is set.
  tinheritancetreenode* add_child(tobjectdef* klass, bool is_instantiated);
  tinheritancetreenode* find_child(const tobjectdef* klass) const;

  tobjectdef* objdef = nullptr;
  tinheritancetreenode* parent = nullptr;
  std::vector<tinheritancetreenode*> children;  // owned, in insertion order
  tbitset called_slots{0};
  bool instantiated = false;
};

// The classes the program creates, with their ancestors.
class tinheritancetree {
public:
  using node_callback = void (*)(tinheritancetreenode* node, void* arg);

  tinheritancetree() = default;
  tinheritancetree(const tinheritancetree&) = delete;
  tinheritancetree& operator=(const tinheritancetree&) = delete;

  tinheritancetreenode* add_instantiated_class(tdef* klass);
  void add_classref_instantiated_class(tdef* klass);
  // Instantiates the class when it is, or derives from, a class for which
  // a constructor is called through a class reference.
  void add_if_created_via_classref(tdef* klass);
  tinheritancetreenode* find_node(const tobjectdef* klass) const;
  // Ors the bits into the class's node and every node below it.
  void mark_called_slots(tinheritancetreenode* node, const tbitset& slots);
  void decide_static_targets();
  // Every node below the root, a node before its children.
  void walk_all(node_callback callback, void* arg) const;
  // Every node without children, in the same order.
  void walk_leaves(node_callback callback, void* arg) const;

  tinheritancetreenode root;
  std::vector<tobjectdef*> classref_classes;

private:
  tinheritancetreenode* add_class(tobjectdef* klass, bool is_instantiated);
};

// The devirtualisation component: read from or gathered into its section.
class tprogdevirtinfo : public twpodevirtualisationhandler {
public:
  explicit tprogdevirtinfo(ctor_wpo_component_create tag);
  ~tprogdevirtinfo() override;

  void read_feedback_section(twposectionreaderintf& reader) override;
  void write_feedback_section(twposectionwriterintf& writer) override;
  void gather_from_program() override;
  bool direct_routine_for_call(tdef* object_type, tprocdef* routine, std::string& name) override;
  bool direct_routine_for_vmt_slot(tobjectdef* klass, tprocdef* routine,
                                   std::string& name) override;

  // The name of the routine that replaces the call (for_slot false) or the
  // class-table slot (for_slot true) of the routine on the class or
  // class-reference type; false when there is none.
  bool lookup_static_target(bool for_slot, tdef* definition, tprocdef* routine,
                            std::string& name) const;
  tunitdevirtinfo* get_or_create_unit(const std::string& name);
  tunitdevirtinfo* find_unit(const std::string& name) const;
  // The unit and the class name of a class as the section names them:
  // the enclosing types and routines form a dotted prefix of the class's
  // upper-case name; a program's own classes belong to "P$".
  static void unit_and_class_names(const tobjectdef* klass, std::string& unit_name,
                                   std::string& class_name);
  // Records the decisions of a tree node.
  void record_node(tinheritancetreenode* node);

  // Owned, nil while there is no unit record.
  TZETypedHashObjectList<tunitdevirtinfo>* units = nullptr;
};

#endif
