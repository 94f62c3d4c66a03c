// Interface thunk classes and invoke helpers.
//
// A COM or CORBA interface compiled with type information gets a hidden
// class derived from TInterfaceThunk (or from the hidden class of its
// parent interface) that implements the interface: each method packs its
// arguments into an array of TInterfaceThunk.TArgData and hands them to
// Thunk with its index in the interface's method table.  A published
// interface method also gets an invoke helper, a plain procedure that
// calls the method on an instance with arguments taken from an array of
// pointers.  Both are written as Pascal source text and read by the
// ordinary parser.

#include <string>

#include "base/globals.h"
#include "base/verbose.h"
#include "parser/pgentext.h"
#include "parser/psynth.h"
#include "scanner/scanner.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

bool is_thunked_interface(const tdef* def) {
  if (def == nullptr || def->kind != objectdef) return false;
  const auto* object = static_cast<const tobjectdef*>(def);
  return (object->object_kind == odt_interfacecom || object->object_kind == odt_interfacecorba) &&
         object->object_options.contains(oo_can_have_published);
}

bool is_function(const tprocdef* def) {
  return def->return_def != nullptr && def->return_def != void_def;
}

bool is_visible(const tparavarsym* para) {
  return !para->var_options.contains(vo_is_hidden_para);
}

bool has_real_type(const tparavarsym* para) {
  return para->var_type != nullptr && para->var_type->kind != formaldef;
}

const char* passing_mode_word(tvarspez kind) {
  switch (kind) {
    case vs_const: return "const";
    case vs_var: return "var";
    case vs_out: return "out";
    case vs_constref: return "constref";
    case vs_final: return "final";
    default: return "";
  }
}

// Calls `visit` for every routine of every routine symbol of the
// interface's own table, in symbol order.
template <typename Visit>
void for_each_own_routine(tobjectdef* interface, Visit&& visit) {
  if (interface->member_table == nullptr) return;
  TSymList* symbols = interface->member_table->sym_list;
  for (int32_t i = 0; i < symbols->count(); ++i) {
    tsym* sym = symbols->item_at(static_cast<uint64_t>(i));
    if (sym == nullptr || sym->kind != procsym) continue;
    auto* routines = static_cast<tprocsym*>(sym);
    for (int32_t j = 0; j < routines->overloads.count(); ++j) {
      tprocdef* routine = routines->overloads.item_at(j);
      if (routine != nullptr) visit(routines, routine);
    }
  }
}

// The interface and the parents whose methods its hidden class implements
// itself: the chain ends at the first parent that has a hidden class of
// its own, from which the class inherits.
template <typename Visit>
void for_each_interface_of_class(tobjectdef* interface, Visit&& visit) {
  for (tobjectdef* current = interface; current != nullptr;) {
    visit(current);
    current = parent_interface_of(current);
    if (current != nullptr && current->thunk_class_def != nullptr) break;
  }
}

// "procedure " or "function " + [class name + "."] + the routine's name,
// its parameter list and result type; returns the count of visible
// parameters.
int32_t append_thunk_heading(std::string& text, const std::string& owner_prefix,
                             const tprocdef* routine) {
  text += is_function(routine) ? "function " : "procedure ";
  text += owner_prefix;
  text += routine_name(routine);
  std::string parameters;
  int32_t count = 0;
  thunk_parameter_list(parameters, routine, count);
  text += parameters;
  if (is_function(routine)) {
    bool is_array = false;
    text += " : " + thunk_type_name(routine->return_def, false, is_array);
  }
  return count;
}

void replace_all(std::string& text, const char* what, char with) {
  for (char& c : text)
    for (const char* w = what; *w != '\0'; ++w)
      if (c == *w) c = with;
}

}  // namespace

// ---------------------------------------------------------------------------
// Names and text pieces

std::string hidden_class_name(int32_t index, const tobjectdef* interface) {
  std::string name = "_t_hidden" + std::to_string(index) + interface->display_name();
  replace_all(name, ".<>", '_');
  return name.substr(0, 255);
}

int32_t interface_vmt_offset(tobjectdef* interface) {
  int32_t offset = -1;
  for_each_own_routine(interface, [&](tprocsym*, tprocdef* routine) {
    if (offset < 0 || routine->ext_number < offset) offset = routine->ext_number;
  });
  return offset < 0 ? 0 : offset;
}

tobjectdef* parent_interface_of(const tobjectdef* interface) {
  tobjectdef* parent = interface->parent_def;
  if (parent == nullptr || parent->kind != objectdef || parent == iunknown_def) return nullptr;
  return parent;
}

std::string thunk_type_name(tdef* type, bool pointer_wanted, bool& is_array) {
  is_array = false;
  if (pointer_wanted && type->kind == formaldef) return "pointer";
  std::string name;
  if (type->kind == procvardef && type->type_symbol != nullptr) {
    name = type->unit_and_enclosing_prefix(false, false) + type->type_symbol->name();
  } else if (def_is_array_of_const(type)) {
    name = pointer_wanted ? "Array of TVarRec" : "Array Of Const";
    pointer_wanted = false;
    is_array = true;
  } else if (def_is_open_array(type)) {
    name = "Array of " + static_cast<tarraydef*>(type)->element_def->fully_qualified_type_name();
    pointer_wanted = false;
    is_array = true;
  } else {
    name = type->fully_qualified_type_name();
  }
  // Parameters of routine types and bounds of arrays are left out.
  std::string::size_type cut = name.find('(');
  if (cut == std::string::npos) cut = name.find('[');
  if (cut != std::string::npos) name.erase(cut);
  if (pointer_wanted) name.insert(0, "^");
  return name;
}

void thunk_parameter_list(std::string& text, const tprocdef* routine, int32_t& count) {
  text.clear();
  count = 0;
  if (routine->para_list != nullptr) {
    for (int32_t i = 0; i < routine->para_list->count(); ++i) {
      const tparavarsym* para = routine->para_list->item_at(i);
      if (!is_visible(para)) continue;
      ++count;
      if (count > 1) text += ';';
      text += passing_mode_word(para->var_kind);
      text += " p" + std::to_string(count);
      if (has_real_type(para)) {
        bool is_array = false;
        text += " : " + thunk_type_name(para->var_type, false, is_array);
      }
    }
  }
  if (!text.empty()) text = "(" + text + ")";
}

// ---------------------------------------------------------------------------
// Hidden classes

void declare_hidden_class(const std::string& name, tobjectdef* interface) {
  tobjectdef* parent = parent_interface_of(interface);
  const std::string parent_class = parent != nullptr && parent->thunk_class_def != nullptr
                                       ? parent->thunk_class_def->display_name()
                                       : "TInterfaceThunk";
  std::string text = "type \n" + name + " = class(" + parent_class + "," +
                     interface->display_name() + ")\n" + " protected \n";
  for_each_interface_of_class(interface, [&](tobjectdef* current) {
    if (current->is_open_generic()) return;
    for_each_own_routine(current, [&](tprocsym*, tprocdef* routine) {
      append_thunk_heading(text, "", routine);
      text += ";\n";
    });
  });
  if (interface_vmt_offset(interface) > 0)
    text += "public \n  function InterfaceVMTOffset : word; override;\n";
  text += " end;\n";

  tobjectdef* hidden = parse_generated_class_type(name, text);
  hidden->object_options.include(oo_can_have_published);
  if (hidden->type_symbol != nullptr && !hidden->type_symbol->has_module_id())
    hidden->type_symbol->register_with_module();
  hidden->encode_references();
  // An instance is made at run time through the class, not by this module.
  hidden->created_in_module = true;
  interface->thunk_class_def = hidden;
}

void implement_vmt_offset_function(const std::string& class_name, tobjectdef*, int32_t offset) {
  parse_generated_method_plain("function " + class_name + ".InterfaceVMTOffset : word;\n" +
                               "begin\n" + "  result:=" + std::to_string(offset) + ";\n" +
                               "end;\n");
}

void implement_thunk_method(const std::string& class_name, tobjectdef*, tprocsym*,
                            tprocdef* routine) {
  std::string text;
  const int32_t count = append_thunk_heading(text, class_name + ".", routine);
  text += ";\n";
  const std::string slots = std::to_string(count);
  text += "var \n  data : array[0.." + slots + "] of System.TInterfaceThunk.TArgData;\n";
  bool is_array = false;
  if (is_function(routine))
    text += "  res : " + thunk_type_name(routine->return_def, false, is_array) + ";\n";
  text += "begin\n";
  if (is_function(routine))
    text += "  data[0].addr:=@Res;\n  data[0].info:=TypeInfo(Res);\n";
  else
    // A procedure has no result to describe: no address and no type
    // information, so that Thunk never reads an undefined pointer.
    text += "  data[0].addr:=nil;\n  data[0].info:=nil;\n";
  text += "  data[0].idx:=-1;\n  data[0].ahigh:=-1;\n";
  int32_t k = 0;
  const tparalist* list = routine->para_list;
  for (int32_t i = 0; list != nullptr && i < list->count(); ++i) {
    const tparavarsym* para = list->item_at(i);
    if (!is_visible(para)) continue;
    ++k;
    const std::string slot = "  data[" + std::to_string(k) + "].";
    const std::string p = "p" + std::to_string(k);
    text += slot + "addr:=@" + p + ";\n";
    text += slot + "idx:=" + std::to_string(i) + ";\n";
    if (has_real_type(para))
      text += slot + "info:=TypeInfo(" + p + ");\n";
    else
      text += slot + "info:=Nil;\n";
    const bool high_follows = i + 1 < list->count() &&
                              list->item_at(i + 1)->var_options.contains(vo_is_high_para);
    if (high_follows)
      text += slot + "ahigh:=High(" + p + ");\n";
    else
      text += slot + "ahigh:=-1;\n";
  }
  text += "  Thunk(" + std::to_string(routine->ext_number) + "," + slots + ",@Data);\n";
  if (is_function(routine)) text += "  Result:=res;\n";
  text += "end;\n";
  parse_generated_method(text, true);
}

void implement_hidden_class(const std::string& name, tobjectdef* interface) {
  const int32_t offset = interface_vmt_offset(interface);
  if (offset > 0) implement_vmt_offset_function(name, interface, offset);
  for_each_interface_of_class(interface, [&](tobjectdef* current) {
    for_each_own_routine(current, [&](tprocsym* sym, tprocdef* routine) {
      implement_thunk_method(name, current, sym, routine);
    });
  });
}

namespace {

// Closes the context when the walk ends, also by a fatal message.
class tthunkcontextguard {
public:
  explicit tthunkcontextguard(tgeneratedcodecontext& context) : context_(context) {}
  ~tthunkcontextguard() noexcept {
    run_cleanup([this] { close_generated_code_context(context_); });
  }
  tthunkcontextguard(const tthunkcontextguard&) = delete;
  tthunkcontextguard& operator=(const tthunkcontextguard&) = delete;

private:
  tgeneratedcodecontext& context_;
};

}  // namespace

void synthesize_interface_thunk_classes(TSymtable* symtable, bool make_classes,
                                        bool make_bodies) {
  if (symtable == nullptr || counted_errors() > 0) return;
  {
    tgeneratedcodecontext context;
    open_generated_code_context("hiddenclass_impl", context);
    tthunkcontextguard close(context);
    context.new_scanner->dollar_in_identifiers = true;
    TDefList& defs = *symtable->def_list;
    // The hidden classes declared here join the list: only the
    // definitions that were there at the start are visited.
    const int32_t count = defs.count();
    for (int32_t i = 0; i < count; ++i) {
      tdef* def = defs.item_at(i);
      if (!is_thunked_interface(def)) continue;
      auto* interface = static_cast<tobjectdef*>(def);
      const std::string name = hidden_class_name(i, interface);
      if (make_classes) declare_hidden_class(name, interface);
      // An interface that joined the table after its classes were declared
      // has no class to implement.
      if (make_bodies && interface->thunk_class_def != nullptr)
        implement_hidden_class(name, interface);
    }
  }
  TDefList& defs = *symtable->def_list;
  for (int32_t i = 0; i < defs.count(); ++i) {
    tdef* def = defs.item_at(i);
    if (def->kind == objectdef) {
      auto* object = static_cast<tobjectdef*>(def);
      if (object->object_kind == odt_class && object->member_table != nullptr)
        synthesize_interface_thunk_classes(object->member_table, make_classes, make_bodies);
    } else if (def->kind == recorddef && mode_on(m_advanced_records)) {
      TSymtable* members = static_cast<tabstractrecorddef*>(def)->member_table;
      if (members != nullptr)
        synthesize_interface_thunk_classes(members, make_classes, make_bodies);
    }
  }
}

// ---------------------------------------------------------------------------
// Invoke helpers

void create_invoke_helper(const std::string& owner_name, tprocdef* method, int32_t index) {
  std::string name =
      "__invoke_helper__" + owner_name + "__" + routine_name(method) + "_" + std::to_string(index);
  replace_all(name, ".", '_');
  std::string text = "procedure " + name + "(Instance : Pointer; Args : PPointer);\n";

  std::string types;
  std::string arguments;
  int32_t k = 0;
  const tparalist* list = method->para_list;
  for (int32_t i = 0; list != nullptr && i < list->count(); ++i) {
    const tparavarsym* para = list->item_at(i);
    if (!is_visible(para)) continue;
    ++k;
    const std::string number = std::to_string(k);
    bool is_array = false;
    std::string type = thunk_type_name(para->var_type, true, is_array);
    if (is_array) {
      types += "  tpa" + number + " = " + type + ";\n";
      type = "^tpa" + number;
    }
    types += "  tp" + number + " = " + type + ";\n";
    if (k > 1) arguments += ',';
    arguments += "tp" + number + "(Args[" + number + "])^";
  }
  if (is_function(method)) {
    bool is_array = false;
    types += "  tr = " + thunk_type_name(method->return_def, true, is_array) + ";\n";
  }
  if (!types.empty()) text += "Type\n" + types;

  text += "begin\n  ";
  if (is_function(method)) text += "TR(args[0])^:=";
  text += owner_name + "(Instance)." + routine_name(method) + "(" + arguments + ");\n" + "end;\n";
  method->invoke_helper = parse_generated_method(text, true);
}
