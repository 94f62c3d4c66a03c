#ifndef ZEK_TABLES_OBJCGUTL_H
#define ZEK_TABLES_OBJCGUTL_H

// The run-time metadata of the Objective-C classes, categories and
// protocols a module implements: class and metaclass records, method
// lists, instance-variable lists, protocol records and lists, category
// records and the module-level tables that list them, in the record
// families of the fragile (old) and the non-fragile ABI.  Written when a
// module compiled with the Objective-C mode switch is finished; the code
// generator also asks for the class references it uses.
//
// Everything is typed-constant data: the metadata records go into the
// module's list al_objc_data, the name and type strings and the reference
// entries into al_objc_pools.  Strings, class references and written
// protocols are pooled per module (constant pools sp_objc...), so each is
// emitted once however often it is named.
//
//   write_objc_metadata(module->global_symtable, module->local_symtable);

#include <cstdint>
#include <string_view>
#include <vector>

#include "asmlists/aasmbase.h"
#include "asmlists/aasmdata.h"
#include "base/clists.h"

class tdef;
class tobjectdef;
class trecorddef;
class TSymtable;
struct THashSetItem;

// A field of an Objective-C class without a type encoding (fragile and
// non-fragile lists), and a listed protocol that has no record.
inline constexpr int32_t ie_objc_ivar_not_encodable = 2009090601;
inline constexpr int32_t ie_objc_nf_ivar_not_encodable = 2009092301;
inline constexpr int32_t ie_objc_protocol_without_record = 2009091602;

// The writer of one module's metadata; the subclasses give the records of
// the two ABIs.
class tobjcrttiwriter : public TZEObject {
public:
  explicit tobjcrttiwriter(bool nonfragile);

  // The protocol's record; `label` becomes the symbol other records name
  // it by.  Abstract here.
  virtual void write_protocol(TAsmList& list, tobjectdef* protocol, TAsmSymbol*& label);
  // The category's record, its symbol and record type.  Abstract here.
  virtual void write_category(TAsmList& list, tobjectdef* category, TAsmSymbol*& label,
                              tdef*& record_def);
  // The class's records (with its metaclass), the class record's symbol
  // and type.  Abstract here.
  virtual void write_class(TAsmList& list, tobjectdef* class_def, TAsmSymbol*& label,
                           tdef*& record_def);
  // The module-level tables over the written classes and categories.
  // Abstract here.
  virtual void write_class_and_category_lists(TAsmList& list);

  bool abi_is_nonfragile;
  // What was written, in order; the lists own nothing.
  std::vector<tobjectdef*> class_defs;
  std::vector<tobjectdef*> category_defs;
  std::vector<tdef*> class_record_defs;
  std::vector<tdef*> category_record_defs;
  std::vector<TAsmSymbol*> class_record_labels;
  std::vector<TAsmSymbol*> category_record_labels;

protected:
  // The list of the instance or class methods a class or category
  // declares itself; nil when it declares none.
  TAsmSymbol* write_method_list(TAsmList& list, tobjectdef* def, bool class_methods);
  // The protocol's four method lists, each nil when empty: required and
  // optional instance methods, required and optional class methods.
  void write_protocol_method_lists(TAsmList& list, tobjectdef* protocol,
                                   TAsmSymbol*& required_instance, TAsmSymbol*& optional_instance,
                                   TAsmSymbol*& required_class, TAsmSymbol*& optional_class);
  // The list of the protocols a class, category or protocol implements,
  // writing each one not written yet first; nil when there are none.
  TAsmSymbol* write_protocol_list(TAsmList& list, tobjectdef* def);
};

class tobjcrttiwriter_fragile : public tobjcrttiwriter {
public:
  tobjcrttiwriter_fragile();

  void write_protocol(TAsmList& list, tobjectdef* protocol, TAsmSymbol*& label) override;
  void write_category(TAsmList& list, tobjectdef* category, TAsmSymbol*& label,
                      tdef*& record_def) override;
  void write_class(TAsmList& list, tobjectdef* class_def, TAsmSymbol*& label,
                   tdef*& record_def) override;
  void write_class_and_category_lists(TAsmList& list) override;

private:
  // The instance-variable list of the class's own fields; nil when it has
  // none.
  TAsmSymbol* write_ivar_list(TAsmList& list, tobjectdef* class_def);
};

class tobjcrttiwriter_nonfragile : public tobjcrttiwriter {
public:
  tobjcrttiwriter_nonfragile();

  void write_protocol(TAsmList& list, tobjectdef* protocol, TAsmSymbol*& label) override;
  void write_category(TAsmList& list, tobjectdef* category, TAsmSymbol*& label,
                      tdef*& record_def) override;
  void write_class(TAsmList& list, tobjectdef* class_def, TAsmSymbol*& label,
                   tdef*& record_def) override;
  void write_class_and_category_lists(TAsmList& list) override;

  // The runtime's empty method cache and table, referenced on first need.
  TAsmSymbol* empty_cache_symbol = nullptr;
  TAsmSymbol* empty_vtable_symbol = nullptr;

private:
  // The offset variables and the instance-variable list of the class's
  // own fields; nil when it has none.
  TAsmSymbol* write_ivar_list(TAsmList& list, tobjectdef* class_def);
  // The read-only part of the class or of its metaclass.
  TAsmSymbol* write_class_ro_part(TAsmList& list, tobjectdef* class_def, bool metaclass,
                                  TAsmSymbol* method_list, TAsmSymbol* protocol_list,
                                  TAsmSymbol* ivar_list);
  TAsmSymbol* cache_symbol();
  // Nil on the targets whose runtime has no method tables.
  TAsmSymbol* vtable_symbol();
};

// write_objc_metadata (declared in tables/ngenutil.h, which the module
// finisher reaches) is defined with these writers.

// Writes the classes and categories the table defines, skipping
// definitions that are no Objective-C classes, external classes and
// classes or protocols with types the runtime cannot describe (error 4092).
void objc_collect_classes(tobjcrttiwriter& writer, TAsmList& list, TSymtable* table);

// The label of the zero-terminated string in the pool, emitted into a
// section of the kind on first use; `def` is a pointer to the array of its
// characters and the zero.
void objc_string_entry(std::string_view name, TConstPoolType pool, TAsmSectiontype section,
                       TAsmSymbol*& label, tdef*& def);

// On first use of the pool entry (keyed by a class name): a pointer to the
// name's string, under a new label kept in the entry.  A class reference
// on the fragile ABI also asks the linker for the class's symbol.
void objc_class_reference_entry(THashSetItem* entry, TConstPoolType name_pool,
                                TAsmSectiontype reference_section,
                                TAsmSectiontype name_section);

// On first use of the pool entry: a pointer to the class's class record
// (the non-fragile ABI's class reference), under a new label kept in the
// entry.
void objc_superclass_reference_entry(THashSetItem* entry, tobjectdef* class_def);

// The label of the written protocol of that name; nil when not written.
TAsmSymbol* objc_find_protocol_label(std::string_view name);
// Notes the label of a protocol written now.
void objc_store_protocol_label(std::string_view name, TAsmSymbol* label);

// Installs the class references of the Objective-C metadata in
// objc_class_references, which the class-table load of an Objective-C
// class reads.
void init_objcgutl();

#endif
