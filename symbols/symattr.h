#ifndef ZEK_SYMBOLS_SYMATTR_H
#define ZEK_SYMBOLS_SYMATTR_H

// Custom attributes: the bracketed attribute declarations in front of a type,
// field, property or routine.  Each attribute records the attribute class it
// instantiates, the constructor that is called, the constructor call as a
// node tree and the argument trees.  The declaration parser collects a
// pending list while it reads the attributes and binds it to the symbol or
// definition that follows; stored symbols and definitions write and load
// their lists with the unit file.
//
// Unit-file form: inside the owner's entry a 32-bit count, then per
// attribute the type-symbol reference, the constructor reference and the
// 32-bit argument count.  After the owner's entry, for every attribute in
// order, every argument as a node-tree entry of its own.  The constructor
// call is never stored.
//
// The argument trees are stored, copied and freed with the node trees' own
// operations.

#include <cstdint>
#include <vector>

#include "base/clists.h"
#include "symbols/symppu.h"

class tnode;
class tsym;
class tdef;

class trtti_attribute : public TZEObject {
public:
  trtti_attribute() = default;
  // Frees the constructor call and every argument tree.
  ~trtti_attribute() override;

  trtti_attribute(const trtti_attribute&) = delete;
  trtti_attribute& operator=(const trtti_attribute&) = delete;

  // The two references and the argument count; `arguments` gets that many
  // empty slots, filled by load_arguments.
  void load(Tcompilerppufile& ppufile);
  void write(Tcompilerppufile& ppufile) const;
  // Each argument tree as an entry of its own, in order.
  void load_arguments(Tcompilerppufile& ppufile);
  void write_arguments(Tcompilerppufile& ppufile) const;
  // Both references, and the references inside every argument tree.
  void encode_references();
  void resolve_references();

  tsym* attribute_type_sym = nullptr;  // the type symbol of the attribute class
  tderef attribute_type_sym_ref;
  // The routine definition of the constructor that is called (typed by the
  // definition base class until routine definitions exist).
  tdef* attribute_constructor = nullptr;
  tderef attribute_constructor_ref;
  tnode* constructor_call = nullptr;  // owned; never stored, nil after loading
  // The compiler-made function that constructs the attribute object for
  // the type information (typed by the definition base class); not owned,
  // never stored, nil until the module's attribute functions are made.
  tdef* constructor_routine = nullptr;
  std::vector<tnode*> arguments;      // owned argument trees
};

class trtti_attribute_list {
public:
  trtti_attribute_list() = default;
  // Frees the attributes.
  ~trtti_attribute_list();

  trtti_attribute_list(const trtti_attribute_list&) = delete;
  trtti_attribute_list& operator=(const trtti_attribute_list&) = delete;

  // The class-level operations below take the list, which may be nil where
  // a symbol or definition has no attributes.

  // Appends a new attribute holding the trees themselves (not copies).
  static void add_attribute(trtti_attribute_list* list, tsym* type_sym, tdef* constructor,
                            tnode* call, std::vector<tnode*> argument_trees);
  static void add_attribute_object(trtti_attribute_list* list, trtti_attribute* attribute);
  // 0 for a nil list or one without attributes.
  static int32_t attribute_count(const trtti_attribute_list* list);
  // Hands the pending list over to the target and marks it bound; every
  // attribute is also noted as used by the current module.  Internal
  // error 2019071001 when the target already holds a list, 2019071002 when
  // the pending list is bound already; nothing for a nil pending list.
  static void bind_pending(trtti_attribute_list*& pending, trtti_attribute_list*& target);
  // Appends deep copies of the source's attributes to the target (created
  // when nil) and marks the target bound; all the target's attributes are
  // then noted as used by the current module.  A nil source or one without
  // attributes copies nothing (the target is still created and bound).
  static void copy_into(const trtti_attribute_list* source, trtti_attribute_list*& target);
  static void encode_references(trtti_attribute_list* list);
  static void resolve_references(trtti_attribute_list* list);
  // A count below 1 gives nil.
  static trtti_attribute_list* load(Tcompilerppufile& ppufile);
  // The count 0 for a nil list or one without attributes.
  static void write(const trtti_attribute_list* list, Tcompilerppufile& ppufile);
  // The argument trees of every attribute; internal error 2019071101 for
  // a list without attributes, unless a read of the file failed before.
  static void load_arguments(trtti_attribute_list* list, Tcompilerppufile& ppufile);
  static void write_arguments(const trtti_attribute_list* list, Tcompilerppufile& ppufile);

  TZETypedObjectList<trtti_attribute>* attributes = nullptr;  // owns them; nil until the first
  bool is_bound = false;  // attached to its symbol or definition
};

// The numbers of this unit's internal errors.
inline constexpr int32_t ie_attributes_target_bound = 2019071001;
inline constexpr int32_t ie_attributes_pending_bound = 2019071002;
inline constexpr int32_t ie_attributes_arguments_missing = 2019071101;

#endif
