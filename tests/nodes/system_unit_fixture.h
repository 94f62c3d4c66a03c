#ifndef ZEK_TESTS_NODES_SYSTEM_UNIT_FIXTURE_H
#define ZEK_TESTS_NODES_SYSTEM_UNIT_FIXTURE_H

// The system unit of the node tests: a table that holds a routine symbol
// for every entry of the runtime helper table, installed as the system
// unit's table while the guard lives.  A lowering that calls a helper the
// table does not list finds nothing and fails with fatal message 6046.
// Every standard type slot that is set is entered under its "$" name, and
// the character type also as "CHAR".  The named types that lowerings look
// up in the system unit are declared as the runtime library declares them
// (built from the ordinal and pointer slots, which must be set): Text,
// RawByteString, ValSInt, TMethod, TVarData, PVarData, TObject, TClass, IUnknown
// and IDispatch; the last three also fill their standard type slots when
// those are empty.
//
// Each helper symbol has one routine definition (a compiler routine) made
// from its table row: the type names resolve to the standard types and the
// named types above; "array of X" is an open array of X with its hidden
// high parameter (of a result: a dynamic array of X), and an open short
// string has one too, which carries its maximum length.  A type name the
// test has not set up makes an untyped parameter, which takes any
// argument; a result type not set up makes a procedure.  A test that sets type slots after the fixture is made calls
// refresh() to declare the helpers again against them.

#include <string>
#include <string_view>
#include <vector>

#include "nodes/nrtl.h"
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
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tests/support/saved_global.h"

namespace {

class tsystemunitfixture {
public:
  // The helpers are entered in `table` (which owns them).
  explicit tsystemunitfixture(TSymtable* table)
      : table_{table}, saved_table_{system_unit_symtable, table} {
    // A name beginning with "$" keeps its case in the key: the helpers are
    // found under their lower-case names only.
    for (const truntime_helper& helper : runtime_helper_table)
      table->add_symbol(new tprocsym(ctor_sym_create{}, "$" + std::string(helper.name)), false);
    enter_standard_types();
    enter_named_types(table);
    define_helpers();
  }

  // Enters the standard types set since the fixture was made and declares
  // every helper again against the types set now.
  void refresh() {
    enter_standard_types();
    define_helpers();
  }

private:
  void enter_standard_types() {
    for (int32_t slot = 0; slot < global_def_slot_count; ++slot) {
      if (global_def_slots[slot] == nullptr || global_def_slot_names[slot][0] == '\0') continue;
      const std::string name = "$" + std::string(global_def_slot_names[slot]);
      if (table_->find_symbol(TSymtable::make_key(name)) == nullptr)
        table_->add_symbol(new ttypesym(ctor_sym_create{}, name, global_def_slots[slot]), false);
    }
    if (ansichar_def != nullptr && table_->find_symbol("CHAR") == nullptr)
      table_->add_symbol(new ttypesym(ctor_sym_create{}, "CHAR", ansichar_def), false);
  }

  // A type the table declares under the name; nil when there is none.
  tdef* declared_type(std::string_view name) const {
    tsym* sym = table_->find_symbol(name);
    return sym != nullptr && sym->kind == typesym ? static_cast<ttypesym*>(sym)->type_def : nullptr;
  }

  // The type a helper row names; nil when the test has not set it up.
  // "array of X" is an open array of a parameter and a dynamic array of a
  // result.
  tdef* resolve(std::string_view name, bool result = false) {
    constexpr std::string_view array_of = "array of ";
    if (name.starts_with(array_of)) {
      tdef* element = resolve(name.substr(array_of.size()));
      if (element == nullptr) return nullptr;
      tarraydef* array = result ? carraydef->create(ctor_def_create{}, 0, -1, size_type())
                                : carraydef->create(ctor_def_create_open{});
      if (array->owner == nullptr) table_->add_def(array);
      if (result) array->array_options.include(ado_IsDynamicArray);
      array->element_def = element;
      array->range_def = size_type();
      return array;
    }
    struct tslotname {
      std::string_view name;
      tdef* def;
    };
    const tslotname standard[] = {
        {"SHORTSTRING", shortstring_def}, {"OPENSTRING", openshortstring_def},
        {"LONGSTRING", longstring_def},
        {"WIDESTRING", widestring_def},
        {"UNICODESTRING", unicodestring_def}, {"CHAR", ansichar_def},
        {"WIDECHAR", widechar_def},       {"BOOLEAN", boolean_def},
        {"WORD", word_def},               {"LONGINT", longint_def},
        {"SIZEINT", size_type()},         {"INT64", int64_def},
        {"QWORD", qword_def},             {"POINTER", void_pointer},
        {"CODEPOINTER", code_pointer},    {"PCHAR", char_pointer},
        {"PWIDECHAR", widechar_pointer},  {"VARIANT", variant_def},
        {"TOBJECT", tobject_def},         {"IDISPATCH", idispatch_def},
        {"IUNKNOWN", iunknown_def},       {"TGUID", tguid_def},
        {"JMP_BUF", jmp_buf_def},
    };
    for (const tslotname& s : standard)
      if (s.name == name) return s.def;
    return declared_type(name);
  }

  // The signed size type of open-array bounds.
  static tdef* size_type() {
    if (size_sint_def != nullptr) return size_sint_def;
    return ptr_sint_def != nullptr ? ptr_sint_def : longint_def;
  }

  tdef* untyped() {
    if (formal_def == nullptr) {
      formal_def = cformaldef->create(ctor_def_create{}, false);
      if (formal_def->owner == nullptr) table_->add_def(formal_def);
    }
    return formal_def;
  }

  // One routine definition per helper symbol, replacing an earlier one.
  void define_helpers() {
    for (tprocdef* def : helper_defs_) {
      static_cast<tprocsym*>(def->proc_sym)->overloads.remove_first(def);
      table_->remove_def(def);  // frees it
    }
    helper_defs_.clear();
    for (const truntime_helper& helper : runtime_helper_table) {
      auto* sym = static_cast<tprocsym*>(table_->find_symbol(helper.name));
      auto* def = cprocdef->create(ctor_def_create{}, 2, false);
      table_->add_def(def);
      def->proc_sym = sym;
      def->proc_options.include(po_compilerproc);
      tdef* result = helper.result_type.empty() ? nullptr : resolve(helper.result_type, true);
      def->proc_type = result != nullptr ? potype_function : potype_procedure;
      def->return_def = result != nullptr ? result : void_def;
      uint16_t number = 0;
      for (const truntime_helper_param& p : helper.params) {
        tdef* type = resolve(p.type_name);
        def->para_symtable->add_symbol(
            cparavarsym->create(ctor_sym_create{}, std::string(p.name), ++number, p.kind,
                                type != nullptr ? type : untyped(), tvaroptions{}),
            false);
        if (type != nullptr && (type->kind == arraydef || def_is_open_shortstring(type)))
          def->para_symtable->add_symbol(
              cparavarsym->create(ctor_sym_create{}, "high" + std::string(p.name), ++number,
                                  vs_value, size_type(),
                                  tvaroptions{vo_is_hidden_para, vo_is_high_para}),
              false);
      }
      def->rebuild_param_list();
      sym->overloads.append(def);
      helper_defs_.push_back(def);
    }
  }

  // The named types of the system unit; their definitions belong to `table`.
  static void enter_named_types(TSymtable* table) {
    auto declare = [table](const char* name, tdef* def) {
      if (def->owner == nullptr) table->add_def(def);
      table->add_symbol(new ttypesym(ctor_sym_create{}, name, def), false);
      return def;
    };
    auto record = [](const char* name) {
      return crecorddef->create(ctor_def_create{}, name, new trecordsymtable(name, 0, 1));
    };
    declare("Text", cfiledef->create(ctor_def_create_text_file{}));
    // The ansi string without a code page that takes every ansi string.
    declare("RawByteString",
            cstringdef->create(ctor_def_create_ansi_string_type{}, code_page_none, false));
    // The signed integer Val reports error positions in.
    declare("ValSInt", longint_def);
    trecorddef* method = record("TMethod");
    method->append_field("Code", code_pointer);
    method->append_field("Data", void_pointer);
    declare("TMethod", method);
    // A Variant's layout: the type tag, three reserved words, 8 bytes of data.
    trecorddef* vardata = record("TVarData");
    vardata->append_field("VType", word_def);
    vardata->append_field("Res1", word_def);
    vardata->append_field("Res2", word_def);
    vardata->append_field("Res3", word_def);
    vardata->append_field("VInt64", int64_def);
    declare("TVarData", vardata);
    declare("PVarData", cpointerdef->create(ctor_def_create{}, vardata));
    tdef* object = declare(
        "TObject", cobjectdef->create(ctor_def_create{}, odt_class, "TObject", nullptr, false));
    if (tobject_def == nullptr) tobject_def = object;
    // The class reference the class-test helpers take.
    declare("TClass", cclassrefdef->create(ctor_def_create{}, object));
    tdef* unknown = declare(
        "IUnknown", cobjectdef->create(ctor_def_create{}, odt_interfacecom, "IUnknown", nullptr,
                                       false));
    if (iunknown_def == nullptr) iunknown_def = unknown;
    tdef* dispatch = declare(
        "IDispatch", cobjectdef->create(ctor_def_create{}, odt_interfacecom, "IDispatch",
                                        static_cast<tobjectdef*>(iunknown_def), false));
    if (idispatch_def == nullptr) idispatch_def = dispatch;
  }

  TSymtable* table_;
  tsavedglobal<TSymtable*> saved_table_;
  std::vector<tprocdef*> helper_defs_;
};

}  // namespace

#endif
