/*
 * Implements what routines and procedural types have in common (result, parameters, options,
 * calling convention, argument locations) and, on top of it, the procedural type tprocvardef. The
 * parameter symbol table is the source: rebuild_param_list derives the sorted para_list and the
 * parameter counts from it, and the text, mangling and location code reads that list, so a changed
 * table needs a rebuild first. Argument locations are computed per side on request and remembered
 * in locations_computed. A procedural type from a unit file becomes usable in steps: construction,
 * target extras, parameter table, then resolve_references. get_shared keeps one procedural type
 * per signature and copy mode in the current module.
 */
#include "symbols/symdef_proc.h"

#include <cstring>
#include <map>
#include <memory>

#include "base/ccrc.h"
#include "base/constexp.h"
#include "base/cstores.h"
#include "base/cutils.h"
#include "base/globutil.h"
#include "base/verbose.h"
#include "base/widestr.h"
#include "codegen/paramgr.h"
#include "modules/fmodule.h"
#include "nodes/node.h"
#include "msgidx.h"
#include "symbols/defutil.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symsym.h"
#include "symbols/symvar.h"

namespace {

// The size of a code address on this target, the stored size of every
// signature.
constexpr int32_t code_address_size = 4;

// Definition texts in messages are cut to this many characters.
constexpr std::size_t max_display_name_length = 255;

// Index into result_locations_: 0 for the caller, 1 for the callee. A combined or empty side also
// gives 0, so callers pass exactly one side.
int32_t side_index(tcallercallee side) { return side == calleeside ? 1 : 0; }

// Byte i takes bits 8*i to 8*i+7, which makes the stored form independent of the host's byte
// order: bit 9 alone is stored as value 2 in byte 1. read_set64 is the exact inverse.
void write_set64(Tcompilerppufile& ppufile, unsigned long long bits) {
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
  ppufile.write_set_bytes(bytes, 7);
}

unsigned long long read_set64(Tcompilerppufile& ppufile) {
  uint8_t bytes[8] = {};
  ppufile.read_set_bytes(bytes, 7);
  unsigned long long bits = 0;
  // The byte is widened before the shift; as a plain int, shifts of 32 and more would be
  // undefined.
  for (int i = 0; i < 8; ++i) bits |= static_cast<unsigned long long>(bytes[i]) << (8 * i);
  return bits;
}

// The text of a parameter's default value in messages.
std::string default_value_text(const tconstsym* value, const tdef* param_type) {
  switch (value->const_kind) {
    case constord:
      // Booleans are stored as ordinals, so the parameter's type decides between a word and a
      // number; without a type the number is shown.
      if (param_type != nullptr && def_is_boolean(param_type))
        return value->value.ord_value.value != 0 ? "TRUE" : "FALSE";
      return constexpr_to_str(value->value.ord_value);
    case constreal: {
      std::string text = real_to_text(value->real_value());
      // Leading blanks of the formatted number are dropped; a text of blanks alone becomes empty,
      // and param_list_text then shows no default at all.
      const std::size_t first = text.find_first_not_of(' ');
      return first == std::string::npos ? std::string() : text.substr(first);
    }
    case constset:
      return "<set>";
    case constpointer:
      return std::to_string(value->value.pointer_value);
    case constnil:
      return "nil";
    case constguid:
      return guid_to_text(value->guid_value());
    case conststring:
    case constresourcestring: {
      std::string text(value->text_value());
      // Zero bytes and line breaks would split or cut the message, so each is shown as a dot.
      for (char& c : text)
        if (c == '\0' || c == '\n' || c == '\r') c = '.';
      return text;
    }
    case constwstring:
    case constwresourcestring: {
      const tcompilerwidestring* wide = value->wide_value();
      std::string text;
      const int64_t length = wide != nullptr ? widestring_length(wide) : 0;
      text.reserve(static_cast<std::size_t>(length));
      for (int64_t i = 0; i < length; ++i) {
        const tcompilerwidechar unit = widestring_char_at(wide, i);
        // Only units below 127 go into the byte string as they are; anything else becomes one dot
        // per unit. A unit of 65 gives "A", one of 233 gives a dot, and a character made of two
        // surrogate units gives two dots.
        text += unit < 127 && unit != 0 && unit != 10 && unit != 13 ? static_cast<char>(unit)
                                                                     : '.';
      }
      return text;
    }
    case constnone:
      report_internal_error(ie_default_value_kind);
  }
  return std::string();
}

// The name of a parameter's type in messages.
std::string param_type_text(const tdef* type, bool written_names) {
  const tsym* sym = type->type_symbol;
  // A missing symbol, an empty name or one starting with '$' has nothing the user wrote, so such
  // types are described by display_name instead.
  if (sym != nullptr && !sym->real_name.empty() && sym->real_name[0] != '$') {
    // A generic or a specialisation is shown by its readable name.
    if (written_names && sym->real_name.find('$') != std::string::npos &&
        (type->kind == recorddef || type->kind == objectdef))
      return type->display_name();
    return type->enclosing_types_prefix_readable() + sym->real_name;
  }
  return type->display_name();
}

// Puts the global scope stack back when making a shared type fails
// half-way; setup_reusable_def restores it otherwise.
class tstack_restorer {
public:
  // Only remembers the stack; the caller sets symtable_stack to null itself. While active is true,
  // leaving the scope by an exception puts the saved stack back.
  explicit tstack_restorer(TSymtablestack* saved) : saved_(saved) {}
  ~tstack_restorer() {
    if (active) symtable_stack = saved_;
  }
  tstack_restorer(const tstack_restorer&) = delete;
  tstack_restorer& operator=(const tstack_restorer&) = delete;
  bool active = true;

private:
  TSymtablestack* saved_;
};

}  // namespace

// The table is indexed by the enumeration's value, so its order must follow tproccalloption. The
// first entry is empty, and a value past the end also gives an empty string.
const char* calling_convention_name(tproccalloption convention) {
  static const char* const names[pocall_count] = {
      "",          "CDecl",     "CPPDecl",          "Far16",          "OldZEKCall",
      "InternProc", "SysCall",  "Pascal",           "Register",       "SafeCall",
      "StdCall",   "SoftFloat", "MWPascal",         "Interrupt",      "HardFloat",
      "SysV_ABI_Default", "SysV_ABI_CDecl", "MS_ABI_Default", "MS_ABI_CDecl", "VectorCall"};
  return convention < pocall_count ? names[convention] : "";
}

// ---------------------------------------------------------------------------
// Parameter lists

void tparalist::sort_by_number() {
  // Equal numbers compare as 0 and end up next to each other, which is what parameters_fit relies
  // on to find duplicates.
  sort_by([](void* a, void* b) -> int32_t {
    const uint16_t na = static_cast<tparavarsym*>(a)->param_number;
    const uint16_t nb = static_cast<tparavarsym*>(b)->param_number;
    return na < nb ? -1 : (na > nb ? 1 : 0);
  });
}

// ---------------------------------------------------------------------------
// tabstractprocdef: life cycle

tabstractprocdef::tabstractprocdef(tdeftyp kind, uint8_t level, bool do_register)
    : tstoreddef(kind, do_register), return_def(void_def), para_list(new tparalist) {
  // The parameter table must exist before the nested convention is applied: param_level reads the
  // level from the table and answers 2 without one, so the option would never be set.
  stored_size = code_address_size;
  create_para_symtable(level);
  apply_nested_calling_convention();
}

tabstractprocdef::tabstractprocdef(tdeftyp kind, Tcompilerppufile& ppufile)
    : tstoreddef(kind, ppufile), para_list(new tparalist) {
  // The fields are read in the order write_signature stores them, and the two must change
  // together. The result type is only a reference here; return_def is set by resolve_references.
  // No parameter table is made yet, since the level is read by the derived class.
  return_def_ref = ppufile.read_deref();
  proc_type = ppufile.read_enum(potype_libmainstub);
  calling_convention = ppufile.read_enum(pocall_vectorcall);
  proc_options = tprocoptions::from_bits(read_set64(ppufile));
  // The result location is in the file only when this option is set, so the options have to be
  // read before it. It counts as computed for the caller's side, which keeps
  // compute_param_locations from replacing it.
  if (proc_options.contains(po_explicitparaloc)) {
    result_location(callerside).read_from_unit_file(ppufile);
    locations_computed = callerside;
  }
  stored_size = code_address_size;
}

tabstractprocdef::~tabstractprocdef() {
  delete para_list;
  // The table is reference counted and may be shared with a duplicate, so it is released, not
  // deleted.
  if (para_symtable != nullptr) para_symtable->release();
}

void tabstractprocdef::create_para_symtable(uint8_t level) {
  // An earlier table loses this definition's reference first. Its symbols may go with it, so
  // para_list must be rebuilt if it was already filled.
  if (para_symtable != nullptr) para_symtable->release();
  para_symtable = new tparasymtable(this, level);
}

// Level 2 stands for a signature that is not nested; the code here treats anything above 2 as
// nested. The same value is the answer before a table exists.
uint8_t tabstractprocdef::param_level() const {
  return para_symtable != nullptr ? para_symtable->symtable_level : 2;
}

// Made on first use, so a signature whose locations are never asked for carries no location
// objects. The reference stays valid for the life of the definition, because later resets assign
// to the object instead of replacing it.
TCGPara& tabstractprocdef::result_location(tcallercallee side) const {
  std::unique_ptr<TCGPara>& location =
      result_locations_[static_cast<std::size_t>(side_index(side))];
  if (!location) location = std::make_unique<TCGPara>();
  return *location;
}

void tabstractprocdef::apply_nested_calling_convention() {
  if (param_level() > 2 && active_settings.mode_switch_set.contains(m_nested_procvars))
    proc_options.include(po_delphi_nested_cc);
}

// ---------------------------------------------------------------------------
// tabstractprocdef: unit files

void tabstractprocdef::encode_references() {
  tstoreddef::encode_references();
  // The references are encoded from the live pointers before writing; write_signature stores
  // return_def_ref, not return_def.
  return_def_ref.encode_definition(return_def);
  if (proc_options.contains(po_explicitparaloc)) result_location(callerside).store_def_reference();
  if (para_symtable != nullptr) para_symtable->encode_references();
}

void tabstractprocdef::resolve_references() {
  tstoreddef::resolve_references();
  return_def = return_def_ref.resolve_definition();
  // Procedures return the void type: no routine of a unit file lacks one.
  if (return_def == nullptr)
    report_bad_reference_data(ie_return_def_ref_missing,
                              current_module != nullptr && current_module->from_unit_file);
  // Explicit locations came with the entry and only need their types resolved. Otherwise, anything
  // computed earlier is discarded, so that the next compute_param_locations starts afresh.
  if (proc_options.contains(po_explicitparaloc)) {
    result_location(callerside).resolve_def_reference();
    locations_computed = callerside;
  } else {
    // Emptied in place; one not made yet is empty when it is.
    if (result_locations_[0]) *result_locations_[0] = TCGPara();
    locations_computed = callnoside;
  }
  // The parameter symbols are resolved before the list and the counts are built from them, since
  // the counts look at each parameter's default value.
  if (para_symtable != nullptr) para_symtable->resolve_references(false);
  rebuild_param_list();
}

void tabstractprocdef::write_to_unit_file(Tcompilerppufile& ppufile) {
  tstoreddef::write_to_unit_file(ppufile);
  write_signature(ppufile);
}

void tabstractprocdef::write_signature(Tcompilerppufile& ppufile) {
  // This order is the file format that the loading constructor expects; the result location comes
  // last because its presence depends on the options just written.
  ppufile.write_deref(return_def_ref);
  ppufile.write_byte(proc_type);
  ppufile.write_byte(calling_convention);
  write_set64(ppufile, proc_options.to_bits());
  if (proc_options.contains(po_explicitparaloc))
    result_location(callerside).write_to_unit_file(ppufile);
}

// ---------------------------------------------------------------------------
// tabstractprocdef: simple answers

bool tabstractprocdef::is_method_pointer() const { return false; }
// The base answers describe an ordinary routine: a single code address, no instance or frame
// pointer. tprocvardef overrides them from its options and level.
bool tabstractprocdef::is_address_only() const { return true; }

bool is_address_only_routine_type(const tdef* def) {
  // The cast yields null both for a null definition and for a type that is no signature, so either
  // gives false.
  const auto* signature = dynamic_cast<const tabstractprocdef*>(def);
  return signature != nullptr && signature->is_address_only();
}
bool tabstractprocdef::is_plain_code_address_for_target() const { return is_address_only(); }
bool tabstractprocdef::requires_exact_param_types() const { return false; }
tdef* tabstractprocdef::code_address_def() const { return code_pointer; }
tdef* tabstractprocdef::segment_offset_address_def() const { return code_address_def(); }
bool tabstractprocdef::is_far_call() const { return false; }

// The directive is accepted with a message and the signature stays as it was; near is handled the
// same way.
void tabstractprocdef::handle_far_directive() {
  emit_message_1arg(msg_parser_procedure_type_ignored, "FAR");
}

void tabstractprocdef::handle_near_directive() {
  emit_message_1arg(msg_parser_procedure_type_ignored, "NEAR");
}

// Operators and class constructors or destructors count as class level by their routine type
// alone, even when neither option is set.
bool tabstractprocdef::is_class_level() const {
  return proc_options.contains(po_classmethod) || proc_options.contains(po_staticmethod) ||
         proc_type == potype_operator || proc_type == potype_class_constructor ||
         proc_type == potype_class_destructor;
}

// The type must belong to this signature's own parameter table; a generic parameter of an
// enclosing type has another owner and gives false. An unconstrained parameter is an undefineddef,
// a constrained one may be an objectdef that carries constraint data.
bool tabstractprocdef::is_own_generic_param_type(const tdef* def) const {
  if (def == nullptr || para_symtable == nullptr || def->owner != para_symtable) return false;
  if (def->kind == undefineddef) return true;
  if (def->kind == objectdef) {
    const auto* stored = dynamic_cast<const tstoreddef*>(def);
    return stored != nullptr && stored->constraint_data != nullptr;
  }
  return false;
}

// True for each constructor. Another routine qualifies only when it is called NEWINSTANCE and
// reached through a type: with a target expression that means a type node or a class reference,
// without one the routine's owner must be a class. A call through an existing instance therefore
// gives false.
bool tabstractprocdef::creates_instance(const tnode* target_expression) const {
  if (proc_type == potype_constructor) return true;
  if (kind != procdef) return false;
  const auto* routine = dynamic_cast<const tprocdef*>(this);
  if (routine == nullptr || routine->proc_sym == nullptr ||
      routine->proc_sym->name() != "NEWINSTANCE")
    return false;
  if (target_expression == nullptr)
    return owner != nullptr && owner->def_owner != nullptr && is_class_def(owner->def_owner);
  // A class reference or a type node as the target.
  if (target_expression->nodetype == typen) return true;
  return target_expression->resultdef != nullptr &&
         target_expression->resultdef->kind == classrefdef;
}

// ---------------------------------------------------------------------------
// tabstractprocdef: parameter list and its texts

void tabstractprocdef::rebuild_param_list() {
  // The list object is kept (every signature has one from its
  // construction); only its items are made anew.
  if (para_list == nullptr) para_list = new tparalist;
  // The counts are reset before the early return, so a signature without a table ends up with an
  // empty list and zero counts.
  para_list->resize_count(0);
  max_param_count = 0;
  min_param_count = 0;
  if (para_symtable == nullptr) return;
  const TSymList& symbols = *para_symtable->sym_list;
  int32_t count = 0;
  for (int32_t i = 0; i < symbols.count(); ++i) {
    tsym* sym = symbols.item_at(static_cast<uint64_t>(i));
    if (sym->kind != paravarsym) continue;
    // count includes hidden parameters and sizes the list; the two members leave them out. For a
    // method with a hidden self, a plain parameter and one with a default value, count is 3,
    // max_param_count 2 and min_param_count 1.
    ++count;
    const auto* param = static_cast<const tparavarsym*>(sym);
    if (is_hidden(param)) continue;
    ++max_param_count;
    if (param->default_value == nullptr) ++min_param_count;
  }
  para_list->resize_storage(count);
  for (int32_t i = 0; i < symbols.count(); ++i) {
    tsym* sym = symbols.item_at(static_cast<uint64_t>(i));
    if (sym->kind == paravarsym) para_list->append(static_cast<tparavarsym*>(sym));
  }
  // The table's order is the order of insertion, which need not be the order of the parameters;
  // the numbers decide.
  para_list->sort_by_number();
}

bool tabstractprocdef::parameters_fit() const {
  // As the hidden parameters are added to a signature being declared.
  const bool expected = proc_type != potype_constructor && proc_type != potype_destructor &&
                        return_def != nullptr && !def_is_void(return_def) &&
                        !def_options.contains(df_generic) &&
                        parameter_manager->result_via_hidden_parameter(return_def, this);
  // Two things are checked in one pass: no two parameters share a number, and the hidden result
  // parameter is present exactly when expected. The list must be sorted, since only neighbours are
  // compared.
  int32_t found = 0;
  for (int32_t i = 0; i < para_list->count(); ++i) {
    const tparavarsym* param = para_list->item_at(i);
    if (i > 0 && para_list->item_at(i - 1)->param_number == param->param_number) return false;
    if (!param->var_options.contains(vo_is_funcret)) continue;
    // The types are compared by identity: a hidden result parameter of an equal but separate type
    // does not fit.
    if (param->var_type != return_def) return false;
    ++found;
  }
  return found == (expected ? 1 : 0);
}

std::string tabstractprocdef::param_list_text(const tprocnameoptions& options) const {
  std::string text;
  bool first = true;
  // Builds a text such as "(const TFoo;LongInt=`5`)", with hidden parameters in angle brackets
  // when they are asked for. first tells whether a bracket was opened: with nothing to show the
  // result has no brackets at all.
  const int32_t count = para_list != nullptr ? para_list->count() : 0;
  for (int32_t i = 0; i < count; ++i) {
    const tparavarsym* param = para_list->item_at(i);
    const bool hidden = is_hidden(param);
    if (hidden && !options.contains(pno_showhidden)) continue;
    text += first ? '(' : ';';
    first = false;
    if (hidden) text += '<';
    switch (param->var_kind) {
      case vs_const: text += "const "; break;
      case vs_var: text += "var "; break;
      case vs_out: text += "out "; break;
      case vs_constref: text += "constref "; break;
      default: break;
    }
    if (options.contains(pno_paranames)) {
      text += param->real_name;
      text += ':';
    }
    if (param->is_univ) text += "univ ";
    if (param->var_type != nullptr) text += param_type_text(param->var_type, options.contains(pno_writtennames));
    // The cast gives null for a missing default value, so that case needs no test of its own.
    if (const auto* value = dynamic_cast<const tconstsym*>(param->default_value)) {
      const std::string value_text = default_value_text(value, param->var_type);
      if (!value_text.empty()) {
        text += "=`";
        text += value_text;
        text += '`';
      }
    }
    if (hidden) text += '>';
  }
  if (!first) text += ')';
  if (proc_options.contains(po_varargs)) text += ";VarArgs";
  return text;
}

std::string tabstractprocdef::mangled_param_suffix(int32_t prefix_length) const {
  std::string suffix;
  // The hash is carried along with the readable suffix, because only the full length, known at the
  // end, decides which of the two is returned.
  uint64_t hash = fnv1a64_initial();
  const int32_t count = para_list != nullptr ? para_list->count() : 0;
  for (int32_t i = 0; i < count; ++i) {
    const tparavarsym* param = para_list->item_at(i);
    // Hidden parameters follow from the rest of the signature and stay out of the name.
    if (is_hidden(param)) continue;
    if (param->var_type == nullptr) report_internal_error(ie_mangled_param_without_type);
    const std::string text = param->var_type->mangled_type_name();
    suffix += '$';
    suffix += text;
    hash = fnv1a64_update(hash, text.data(), static_cast<int32_t>(text.size()));
  }
  // A void result adds nothing, so a procedure's suffix consists of its parameters alone.
  if (return_def != nullptr && return_def != void_def) {
    const std::string text = "$$" + return_def->mangled_type_name();
    suffix += text;
    hash = fnv1a64_update(hash, text.data(), static_cast<int32_t>(text.size()));
  }
  const int64_t n = static_cast<int64_t>(suffix.size());
  // Up to 12 characters are always kept, more than 64 always hashed; in between the prefix
  // decides. A suffix of 50 with a prefix of 60 makes 110, over 100, and is hashed; with a prefix
  // of 40 it makes 90 and is kept.
  if (n > 12 && (n + prefix_length > 100 || n > 64)) return "$h" + hash_to_name_chars(hash);
  return suffix;
}

// ---------------------------------------------------------------------------
// tabstractprocdef: copies

tabstractprocdef* tabstractprocdef::copy_as_kind(tdeftyp new_kind, tproccopytyp copy_mode,
                                                 const std::string& param_prefix,
                                                 bool do_register) const {
  // The base copy fills the new parameter table but not para_list, which has to be rebuilt before
  // the copy's parameters are used; tprocvardef's override does so.
  tabstractprocdef* copy;
  if (new_kind == procdef) {
    // A bare procedure gets level 2, so that it is not nested whatever the source was.
    auto* routine =
        cprocdef->create(ctor_def_create{}, copy_mode == pc_bareproc ? uint8_t{2} : param_level(),
                         do_register);
    routine->visibility = vis_public;
    copy = routine;
  } else {
    copy = cprocvardef->create(ctor_def_create{}, param_level(), true);
  }
  copy->return_def = return_def;
  copy->return_def_ref = return_def_ref;

  if (copy_mode != pc_normal_no_paras && para_symtable != nullptr) {
    // Both modes leave out the parameters the compiler adds (high bound, result, self, vmt, parent
    // frame). A bare procedure must not keep them, as it loses the options they belong to.
    const bool drop_hidden = copy_mode == pc_normal_no_hidden || copy_mode == pc_bareproc;
    const TSymList& symbols = *para_symtable->sym_list;
    for (int32_t i = 0; i < symbols.count(); ++i) {
      tsym* sym = symbols.item_at(static_cast<uint64_t>(i));
      // A parameter table can also hold types and constants declared along with the parameters.
      // They stay with the source, and any other kind of symbol is an internal error.
      if (sym->kind == typesym || sym->kind == constsym) continue;
      if (sym->kind != paravarsym) report_internal_error(ie_copy_param_symbol_kind);
      const auto* param = static_cast<const tparavarsym*>(sym);
      const tvaroptions& options = param->var_options;
      if (drop_hidden &&
          (options.contains(vo_is_high_para) || options.contains(vo_is_funcret) ||
           options.contains(vo_is_self) || options.contains(vo_is_vmt) ||
           options.contains(vo_is_result) || options.contains(vo_is_parentfp)))
        continue;
      std::string name;
      // With a prefix, the high parameter must stay recognisable next to its renamed array: for
      // prefix "p_" and a name() of "highfoo" the first four characters are dropped and the result
      // is "$highp_foo". The other parameters get the prefix in front of their real name.
      if (param_prefix.empty())
        name = param->real_name;
      else if (options.contains(vo_is_high_para))
        name = "$high" + param_prefix + param->name().substr(4);
      else
        name = param_prefix + param->real_name;
      tparavarsym* new_param = cparavarsym->create(ctor_sym_create{}, name, param->param_number,
                                                   param->var_kind, param->var_type, options);
      // The constant symbol itself is shared with the source parameter, not copied.
      new_param->default_value = param->default_value;
      copy->para_symtable->add_symbol(new_param, false);
    }
  }
  copy->stored_size = stored_size;

  if (kind == procdef && new_kind == procvardef) {
    // Called through a variable, a constructor is a function returning the new instance. The
    // result becomes the owner type, or a pointer to it when both the owner and the declared
    // result are object types.
    if (proc_type == potype_constructor) {
      copy->proc_type = potype_function;
      tdef* owner_type = owner != nullptr ? owner->def_owner : nullptr;
      if (owner_type != nullptr && is_object_def(owner_type) &&
          return_def != nullptr && is_object_def(return_def))
        owner_type = tpointerdef::get_shared(owner_type);
      copy->return_def = owner_type;
    } else {
      copy->proc_type =
          return_def == nullptr || return_def == void_def ? potype_procedure : potype_function;
    }
  } else {
    copy->proc_type = proc_type;
  }

  copy->calling_convention = calling_convention;
  tprocoptions options = proc_options;
  // A bare procedure keeps only options that affect how it is called or imported; what marks it as
  // a method, for instance, is lost.
  if (copy_mode == pc_bareproc) {
    tprocoptions kept;
    for (tprocoption option : {po_explicitparaloc, po_hascallingconvention, po_varargs,
                               po_iocheck, po_has_importname, po_has_importdll})
      if (options.contains(option)) kept.include(option);
    options = kept;
  }
  // An import name or library belongs to one routine, not to the type of a variable that may hold
  // many.
  if (new_kind == procvardef) {
    options.exclude(po_has_importdll);
    options.exclude(po_has_importname);
  }
  if (copy_mode == pc_address_only) options.include(po_addressonly);
  copy->proc_options = options;

  copy->caller_arg_area_size = caller_arg_area_size;
  copy->callee_arg_area_size = callee_arg_area_size;
  copy->max_param_count = max_param_count;
  copy->min_param_count = min_param_count;
  if (copy->proc_options.contains(po_explicitparaloc))
    copy->result_location(callerside) = result_location(callerside);
  // The copy has parameter symbols of its own with no locations yet, so nothing may count as
  // computed.
  copy->locations_computed = callnoside;

  // Must come after proc_options was assigned above, or the option would be overwritten. Routines
  // owned by a record or object type give a method pointer; with pc_address_only the copy still
  // counts as a bare address, because is_address_only honours po_addressonly.
  if (kind == procdef && new_kind == procvardef && owner != nullptr &&
      (owner->symtable_type == ObjectSymtable || owner->symtable_type == recordsymtable))
    copy->proc_options.include(po_methodpointer);
  return copy;
}

// ---------------------------------------------------------------------------
// tabstractprocdef: parameter locations

void tabstractprocdef::compute_param_locations(tcallercallee side) {
  // side is a bit set and may name both sides. Each side is assigned only once: a later call finds
  // its bit set and keeps the stored area size, until clear_param_locations or resolve_references
  // drops the bit.
  const bool varargs = proc_options.contains(po_varargs) || proc_options.contains(po_variadic);
  if ((side & callerside) != 0 && (locations_computed & callerside) == 0) {
    caller_arg_area_size =
        varargs ? parameter_manager->assign_parameter_locations_with_varargs(this, callerside)
                : parameter_manager->assign_parameter_locations(this, callerside);
    locations_computed = static_cast<tcallercallee>(locations_computed | callerside);
  }
  if ((side & calleeside) != 0 && (locations_computed & calleeside) == 0) {
    callee_arg_area_size =
        varargs ? parameter_manager->assign_parameter_locations_with_varargs(this, calleeside)
                : parameter_manager->assign_parameter_locations(this, calleeside);
    locations_computed = static_cast<tcallercallee>(locations_computed | calleeside);
  }
}

void tabstractprocdef::clear_param_locations(tcallercallee side) {
  for (tcallercallee one : {callerside, calleeside}) {
    if ((side & one) == 0 || (locations_computed & one) == 0) continue;
    // The result and each parameter are emptied together, as the single bit in locations_computed
    // speaks for all of them.
    result_location(one) = TCGPara();
    const int32_t count = para_list != nullptr ? para_list->count() : 0;
    for (int32_t i = 0; i < count; ++i) {
      tparavarsym* param = para_list->item_at(i);
      (one == callerside ? param->caller_location : param->callee_location) = TCGPara();
    }
    locations_computed = static_cast<tcallercallee>(locations_computed & ~one);
    // The module check was made for the old locations, so its bit goes too and the next
    // computation is checked again.
    locations_within_module = static_cast<tcallercallee>(locations_within_module & ~one);
  }
}

namespace {

bool def_within_module(tdef* def, int32_t module_id) {
  // No type means nothing that could belong elsewhere. A type without an owner, on the other hand,
  // cannot be placed in a module and fails the test.
  if (def == nullptr) return true;
  if (def->owner == nullptr) return false;
  const TSymtable* table = tdef::unit_level_symtable(def->owner);
  return table != nullptr && table->module_id == module_id;
}

bool location_within_module(const TCGPara& para, int32_t module_id) {
  // Both the type of the whole value and the type of each piece of its location chain must come
  // from the module.
  if (!def_within_module(para.para_def, module_id)) return false;
  for (const TCGParaLocation* part = para.first_location; part != nullptr; part = part->next_loc)
    if (!def_within_module(part->loc_def, module_id)) return false;
  return true;
}

}  // namespace

bool tabstractprocdef::param_locations_within_module(int32_t module_id) {
  // Sides already confirmed are skipped; when nothing has been computed both sets are empty and
  // the answer is true. A failure stores nothing, so the next call tests again. The cached answer
  // does not record module_id, so a definition is expected to be asked about one module only.
  if (locations_within_module == locations_computed) return true;
  for (tcallercallee one : {callerside, calleeside}) {
    if ((locations_computed & one) == 0 || (locations_within_module & one) != 0) continue;
    if (!location_within_module(result_location(one), module_id)) return false;
    const int32_t count = para_list != nullptr ? para_list->count() : 0;
    for (int32_t i = 0; i < count; ++i) {
      const tparavarsym* param = para_list->item_at(i);
      if (!location_within_module(one == callerside ? param->caller_location : param->callee_location,
                                  module_id))
        return false;
    }
  }
  locations_within_module = locations_computed;
  return true;
}

bool tabstractprocdef::has_memory_params(tcallercallee side) {
  // Locations are computed on demand here, so the call can change the definition. side should be a
  // single side, since the loop reads either the callee's or the caller's location.
  compute_param_locations(side);
  const int32_t count = para_list != nullptr ? para_list->count() : 0;
  for (int32_t i = 0; i < count; ++i) {
    const tparavarsym* param = para_list->item_at(i);
    if (!param->counts_as_used()) continue;
    // Open arrays and arrays of const passed by value count as memory parameters wherever their
    // location lies.
    if (param->var_kind == vs_value &&
        (def_is_open_array(param->var_type) || def_is_array_of_const(param->var_type)))
      return true;
    const TCGPara& location = side == calleeside ? param->callee_location : param->caller_location;
    for (const TCGParaLocation* part = location.first_location; part != nullptr;
         part = part->next_loc)
      if (part->loc_kind == LOC_REFERENCE) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// tprocvardef

tprocvardef::tprocvardef(ctor_def_create, uint8_t level, bool do_register)
    : tabstractprocdef(procvardef, level, do_register) {}

// A level 2 type that is not registered.
tprocvardef::tprocvardef() : tabstractprocdef(procvardef, 2, false) {}

tprocvardef::tprocvardef(ctor_def_load, Tcompilerppufile& ppufile)
    : tabstractprocdef(procvardef, ppufile) {
  // The level follows the signature in the entry. The table made here is still empty; its contents
  // come after the target extras and are read by load_param_table.
  loaded_level_ = ppufile.read_byte();
  create_para_symtable(loaded_level_);
}

void tprocvardef::load_param_table(Tcompilerppufile& ppufile) {
  // The table's own entries fill it after the definition's entry has ended; the owner is then set
  // to this definition again.
  para_symtable->load_from_unit_file(ppufile);
  para_symtable->def_owner = this;
}

tprocvardef* tprocvardef::get_shared(tabstractprocdef* signature, tproccopytyp copy_mode) {
  if (current_module == nullptr) report_internal_error(ie_shared_procvar_without_module);
  THashSet* shared = module_shared_def_set(current_module->shared_procvar_defs);
  // The definition's identity followed by the copy mode.
  uint8_t key[9];
  const uint64_t identity = reinterpret_cast<uintptr_t>(signature);
  std::memcpy(key, &identity, sizeof identity);
  key[8] = copy_mode;
  THashSetItem* item = shared->lookup_or_insert(key, sizeof key);
  // The stored pointer is taken back as tdef* first, because a void pointer has to return to the
  // type it was stored as before it is narrowed.
  if (item->data != nullptr) return static_cast<tprocvardef*>(static_cast<tdef*>(item->data));
  // Without a scope stack the new type is not put into whatever scope
  // happens to be current; setup_reusable_def places it.
  tstack_restorer restorer(symtable_stack);
  // The order matters: the stack is saved and cleared before the copy is made. If making or
  // placing it throws, def deletes the copy and the restorer puts the stack back.
  TSymtablestack* saved_stack = symtable_stack;
  symtable_stack = nullptr;
  // The copy belongs to no table until it is placed.
  std::unique_ptr<tprocvardef> def(
      static_cast<tprocvardef*>(signature->copy_as_kind(procvardef, copy_mode, "", true)));
  setup_reusable_def(signature, def.get(), item, saved_stack, withsymtable);
  // From here on the stack is already restored and the definition has its place, so both guards
  // let go.
  restorer.active = false;
  return def.release();
}

tprocvardef* tprocvardef::get_shared_unowned(tabstractprocdef* signature,
                                             tproccopytyp copy_mode) {
  tprocvardef* def = get_shared(signature, copy_mode);
  // A definition that got no module id is marked on the shared object itself, so later callers of
  // get_shared see the option as well.
  if (!def->has_module_id()) def->def_options.include(df_not_registered_no_free);
  return def;
}

bool tprocvardef::is_method_pointer() const { return proc_options.contains(po_methodpointer); }

bool tprocvardef::is_address_only() const {
  // A method pointer, a block or a nested type needs more than a code address, unless the method
  // is static. po_addressonly overrides all of that.
  if ((!proc_options.contains(po_methodpointer) || proc_options.contains(po_staticmethod)) &&
      !proc_options.contains(po_is_block) && param_level() <= 2)
    return true;
  return proc_options.contains(po_addressonly);
}

TSymtable* tprocvardef::own_symtable(tgetsymtable which) const {
  // Any table other than the parameter table is answered with null, as a procedural type has no
  // local one.
  return which == gs_para ? para_symtable : nullptr;
}

tpublishproperty tprocvardef::can_be_published() const {
  return is_method_pointer() ? pp_publish : pp_error;
}

int64_t tprocvardef::byte_size() const {
  // The constants stand in while the predefined pointer types do not exist yet. With 4-byte
  // pointers a plain procedural type takes 4 bytes, a block 4, and a method pointer or a nested
  // type 8: the code address plus the instance or the parent frame.
  const int64_t code_size =
      code_pointer != nullptr ? code_pointer->byte_size() : int64_t{code_address_size};
  const int64_t data_size = void_pointer != nullptr ? void_pointer->byte_size() : target_pointer_size;
  // Tested first because a block is a single reference, even when po_addressonly is set too.
  if (proc_options.contains(po_is_block)) return data_size;
  if (is_address_only()) return code_size;
  if (param_level() > 2)
    return code_size + (parentfp_void_pointer != nullptr ? parentfp_void_pointer->byte_size()
                                                         : target_pointer_size);
  return code_size + data_size;
}

std::string tprocvardef::param_mangle_text() const {
  if (is_method_pointer()) return "procvarofobj";
  if (param_level() <= 2) return "procvar";
  // Only nested types carry their parameters and result in the name; method pointers and plain
  // types share one fixed text each.
  return "$_nestedprovar" + mangled_param_suffix(0) + "_$";
}

std::string tprocvardef::display_name() const {
  // A typical result is "<procedure variable type of procedure(LongInt);Register>".
  std::string text = "<";
  if (proc_options.contains(po_is_block))
    text += "reference to";
  else if (proc_options.contains(po_classmethod))
    text += "class method type of";
  else if (proc_options.contains(po_addressonly))
    text += "address of";
  else
    text += "procedure variable type of";
  if (return_def != nullptr && return_def != void_def) {
    text += " function";
    text += param_list_text(tprocnameoptions());
    text += ':';
    text += return_def->display_name();
  } else {
    text += " procedure";
    text += param_list_text(tprocnameoptions());
  }
  // Cut before the endings are added, so that "of object", "is nested" and the calling convention
  // survive a long parameter list. The final text can therefore exceed the limit by their length.
  if (text.size() > max_display_name_length) text.resize(max_display_name_length);
  if (is_method_pointer()) text += " of object";
  if (param_level() > 2) text += " is nested";
  if (proc_options.contains(po_far)) text += ";far";
  text += ';';
  text += calling_convention_name(calling_convention);
  text += '>';
  return text;
}

tstoreddef* tprocvardef::duplicate() {
  tprocvardef* copy = cprocvardef->create(ctor_def_create{}, param_level(), true);
  copy->return_def = return_def;
  copy->return_def_ref = return_def_ref;
  // The copy shares the parameter table.
  copy->para_symtable->release();
  // The table made by the constructor was released just before; share adds a reference that the
  // copy's destructor gives back.
  copy->para_symtable = static_cast<tparasymtable*>(para_symtable->share());
  copy->stored_size = stored_size;
  // This definition's list is refreshed first, so that the copy receives a list matching the
  // shared table.
  rebuild_param_list();
  copy->para_list->assign_from(*para_list);
  copy->proc_type = proc_type;
  copy->calling_convention = calling_convention;
  copy->proc_options = proc_options;
  copy->caller_arg_area_size = caller_arg_area_size;
  copy->callee_arg_area_size = callee_arg_area_size;
  copy->max_param_count = max_param_count;
  copy->min_param_count = min_param_count;
  // The parameters are the same symbols and already hold their locations, so the results and
  // locations_computed can be taken over. copy_as_kind makes new parameters and has to start from
  // callnoside.
  copy->result_location(callerside) = result_location(callerside);
  copy->result_location(calleeside) = result_location(calleeside);
  copy->locations_computed = locations_computed;
  return copy;
}

void tprocvardef::write_to_unit_file(Tcompilerppufile& ppufile) {
  tabstractprocdef::write_to_unit_file(ppufile);
  // The level ends the entry's fixed part. The parameter table is written after the entry is
  // closed, which is why the loader reads it in a separate step.
  ppufile.write_byte(param_level());
  close_unit_file_entry(ppufile, ibprocvardef);
  para_symtable->write_to_unit_file(ppufile);
}

tabstractprocdef* tprocvardef::copy_as_kind(tdeftyp new_kind, tproccopytyp copy_mode,
                                            const std::string& param_prefix,
                                            bool do_register) const {
  tabstractprocdef* copy =
      tabstractprocdef::copy_as_kind(new_kind, copy_mode, param_prefix, do_register);
  // The base class added the parameters to the table only. Rebuilding also recounts them, so a
  // copy made without parameters ends with counts of zero instead of the source's.
  copy->rebuild_param_list();
  return copy;
}

// ---------------------------------------------------------------------------
// Class-reference variable and start-up

const TClassOf<tprocvardef, tprocvardefclass> tprocvardef_class;
// Stays null until start-up; get_shared, duplicate and the loader create through it, so
// init_symdef_proc or the target must have set it before.
const tprocvardefclass* cprocvardef = nullptr;

namespace {

// The loader of entry 51: the target extras are read after construction,
// so that the target's subclass reads its own; the parameter table's
// entries follow them.
tdef* load_procvardef_entry(Tcompilerppufile& ppufile) {
  tprocvardef* def = cprocvardef->create(ctor_def_load{}, ppufile);
  try {
    // Extras and table are read in the order they lie in the file; swapping the two calls would
    // read the wrong entries.
    def->read_target_extras(ppufile);
    def->load_param_table(ppufile);
  } catch (...) {
    // Nobody else holds the half-loaded definition yet, so it is freed here before the error goes
    // on.
    delete def;
    throw;
  }
  return def;
}

}  // namespace

void init_symdef_proc() {
  static bool initialised = false;
  if (initialised) return;
  // Set before the other units are started, so that a call coming back from them returns at once.
  initialised = true;
  init_symdef();
  init_symvar();
  // A subclass the target has already installed is kept.
  if (cprocvardef == nullptr) cprocvardef = &tprocvardef_class;
  // The table starts at ibfirstdef, hence the offset. The loader looks at cprocvardef only when it
  // runs, so a target class installed later is still used.
  def_entry_loaders[ibprocvardef - ibfirstdef] = load_procvardef_entry;
}
