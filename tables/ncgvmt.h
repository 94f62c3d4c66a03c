#ifndef ZEK_TABLES_NCGVMT_H
#define ZEK_TABLES_NCGVMT_H

// The class-table writer: at the end of a unit (its interface table, then
// its implementation table) and of a program, write_class_tables walks the
// definitions and writes, for every class and old-style object, the
// read-only class table the runtime library reads (instance size, parent
// link, class name, message, method-name, field and interface tables,
// type information and one code address per virtual-method slot), the GUID
// data of interfaces, the method tables through which interface references
// call their implementing methods, and declares the wrapper routines those
// tables point to.
//
//   write_class_tables(module->global_symtable, true);
//
// The layout of a class table is the record "$VMTDEF" the class-table
// builder made for the type; its header follows the system unit's TVMT,
// interface entries TINTERFACEENTRY, message-string entries TMSGSTRTABLE.
// Everything the table points to goes before it into al_const; the table
// itself goes into al_globals under tobjectdef::vmt_label_name, with its
// "$indirect" cell.

#include <cstdint>
#include <string>
#include <vector>

#include "base/classref.h"
#include "base/clists.h"

class TAsmLabel;
class TAsmList;
class TImplementedInterface;
class TSymtable;
class tdef;
class tobjectdef;
class tprocdef;
class ttai_typedconstbuilder;

// Internal errors of the writer.
// A class without its "$VMTDEF" layout record.
inline constexpr int32_t ie_vmt_layout_not_record = 2015071403;
// A slot whose routine is not virtual, or has another slot number.
inline constexpr int32_t ie_vmt_slot_not_virtual = 200611082;
inline constexpr int32_t ie_vmt_slot_number_differs = 200611083;
// A published field whose type is not a class, or whose class is not in
// the field table's class list.
inline constexpr int32_t ie_published_field_not_class = 200611032;
inline constexpr int32_t ie_published_field_class_missing = 200611033;
// A system record the tables fill by field name lacks the field.
inline constexpr int32_t ie_vmt_system_record_field = 2026141401;

struct ctor_vmt_writer_create {};

// One node of the binary search tree of a class's message methods.
struct tvmtmessagenode {
  tprocdef* routine = nullptr;
  TAsmLabel* name_label = nullptr;  // string messages: the label of the name
  tvmtmessagenode* left = nullptr;
  tvmtmessagenode* right = nullptr;
};

class TVMTWriter : public TZEObject {
public:
  TVMTWriter(ctor_vmt_writer_create, tobjectdef* def);
  ~TVMTWriter() override;
  TVMTWriter(const TVMTWriter&) = delete;
  TVMTWriter& operator=(const TVMTWriter&) = delete;

  // An abstract method's own symbol gets a compiler-made body that calls
  // the system routine ABSTRACTERROR (made later, as for forward routines).
  // Routines of other types' tables that are global, routines of other
  // modules and routines routed already are left alone.
  virtual void route_abstract_method_to_error(TAsmList* list, tprocdef* routine);

  // The class table of the type (its type must have oo_has_vmt).
  void write_class_table();
  // The GUID record ("IID...") when the interface has a GUID, and the GUID
  // string ("IIDSTR..."), into the list.
  void write_interface_ids(TAsmList* list);
  // Declares the wrapper routine of every slot of every interface method
  // table the class owns.
  void create_interface_wrappers(TAsmList* list);

  // The parts of the class table.
  void write_virtual_slots(ttai_typedconstbuilder& builder);
  // Whether an empty virtual method can share "ZEK_EMPTYMETHOD": its body
  // is empty and every parameter part is passed in a register.
  bool can_use_empty_method(tprocdef* routine);
  // Each answers the label of its table, nil when the class has none.
  TAsmLabel* write_int_message_table();
  TAsmLabel* write_string_message_table();
  TAsmLabel* write_method_name_table();
  TAsmLabel* write_field_table();
  TAsmLabel* write_interface_table();
  void write_interface_entry(ttai_typedconstbuilder& builder, TImplementedInterface& entry,
                             int32_t index);
  TAsmLabel* write_interface_method_table(TImplementedInterface& entry);
  // The assembler name of the j-th wrapper of the entry's method table:
  // "WRPR" + the class's scope + the class, the interface's unit part, the
  // interface, j and the routine's assembler name; a text longer than 50
  // characters keeps 50 of them and gets "$H" and the hash of the rest.
  static std::string interface_wrapper_name(tobjectdef* klass, const TImplementedInterface& entry,
                                            int32_t index, tprocdef* routine);

  // Message methods of the class's own table into message_tree: by number
  // (po_msgint) or by name (po_msgstr); error 3145 for a duplicate.
  // Answers the number of nodes.
  int32_t collect_message_methods(bool by_name);
  void free_message_tree();

  tobjectdef* class_def;
  tvmtmessagenode* message_tree = nullptr;
  std::vector<TAsmLabel*> interface_table_labels;

protected:
  // The label of a block of read-only data the class table points to,
  // appended to al_const.
  TAsmLabel* finish_const_block(ttai_typedconstbuilder& builder, tdef* def,
                                int32_t alignment);
  // Packing of the method-name and field tables: 1, or 0 on targets that
  // need aligned data.
  static int8_t table_packing();
};

// The class object of the writer: creates writers, and tells whether class
// tables are written at all.
class TVMTWriterClass
    : public TClassObject<TVMTWriter, TClassCtor<ctor_vmt_writer_create, TVMTWriter, tobjectdef*>> {
public:
  virtual bool flag_hook() const { return true; }
};
// The writer class every class table is written with.
extern const TVMTWriterClass* vmt_writer_class;
extern const TClassOf<TVMTWriter, TVMTWriterClass> tvmtwriter_class;

// The walk over one table (records and routines' tables nested); what
// write_class_tables (tables/ngenutil.h) runs.
void write_class_tables_of_symtable(TSymtable* symtable, bool is_global);

#endif
