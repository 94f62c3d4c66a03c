/*
 * Builds, loads, stores, names and copies the definition of a routine. A new routine gets its
 * local table and its implementation data in the constructor, while one read from a unit file
 * arrives in steps: the loading constructor takes the fixed fields, load_tables adds the symbol
 * tables and the body tree, and the resolve methods then turn stored references into pointers.
 * Writing keeps the same field order and relies on the encode methods having filled the references
 * beforehand. The assembler name is built at the first request and cached, so asking for it early
 * also fixes it.
 */
#include "nodes/node.h"
#include "symbols/symdef_procdef.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "base/cstores.h"
#include "base/targetreg.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "modules/script.h"
#include "symbols/defutil.h"
#include "symbols/symasm.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symvar.h"

namespace {

// Definition texts in messages are cut to this many characters.
constexpr std::size_t max_display_name_length = 255;
// Recorded generic tokens are kept and written in blocks of this size.
constexpr uint32_t token_block_size = 256;
// Marks a routine that stands for no intrinsic: full_name_with looks up an intrinsic's name only
// for another number, and copies are reset to this value.
constexpr uint16_t no_ext_number = 0xFFFF;
// The alias count is stored in a single byte, so 255 is the largest number that can be read back.
constexpr int32_t max_alias_count = 255;

// The operator symbols' names without their "$", and the operators' tokens,
// by the same index.
constexpr std::array<const char*, 33> operator_names = {
    "error", "plus", "minus", "star", "slash", "equal", "greater", "lower",
    "greater_or_equal", "lower_or_equal", "not_equal", "sym_diff", "starstar", "as", "in",
    "is", "or", "and", "div", "mod", "not", "shl", "shr", "xor", "assign", "explicit",
    "enumerator", "initialize", "finalize", "addref", "copy", "inc", "dec"};
// The index found by searching operator_names is used directly on this array, so an entry added to
// or moved in one must be added or moved in the other.
constexpr std::array<const char*, 33> operator_tokens = {
    "", "+", "-", "*", "/", "=", ">", "<", ">=", "<=", "<>", "><", "**", "as", "in",
    "is", "or", "and", "div", "mod", "not", "shl", "shr", "xor", ":=", "explicit",
    "enumerator", "initialize", "finalize", "addref", "copy", "inc", "dec"};

// Stores the set's lowest byte first, whatever the byte order of the host: with two bytes, the
// bits 0x0102 go out as 02 and then 01. The buffer limits byte_count to 8, and members beyond the
// given bytes are dropped.
template <typename Set>
void write_small_set(Tcompilerppufile& ppufile, const Set& set, int32_t byte_count) {
  uint8_t bytes[8] = {};
  const unsigned long long bits = set.to_bits();
  for (int32_t i = 0; i < byte_count; ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
  // The call takes the highest byte index and not the count, so two bytes are passed as 1.
  ppufile.write_set_bytes(bytes, byte_count - 1);
}

// Reverses write_small_set. The byte count must equal the one used for writing, or each later
// field of the entry is read from the wrong place.
template <typename Set>
Set read_small_set(Tcompilerppufile& ppufile, int32_t byte_count) {
  uint8_t bytes[8] = {};
  ppufile.read_set_bytes(bytes, byte_count - 1);
  unsigned long long bits = 0;
  // The cast has to come before the shift: a uint8_t would be promoted to int, which is too narrow
  // for the shifts of 32 and more that bytes 4 to 7 need.
  for (int32_t i = 0; i < byte_count; ++i)
    bits |= static_cast<unsigned long long>(bytes[i]) << (8 * i);
  return Set::from_bits(bits);
}

// Null stays null, so an absent text remains distinct from an empty one; otherwise the copy gets a
// string of its own.
std::unique_ptr<std::string> copy_text(const std::unique_ptr<std::string>& text) {
  return text ? std::make_unique<std::string>(*text) : nullptr;
}

// The readable name of a record or object type.
std::string struct_readable_name(const tdef* def) {
  // A null definition fails this cast too and then gives an empty name below.
  if (const auto* record = dynamic_cast<const tabstractrecorddef*>(def))
    return record->readable_name();
  return def != nullptr ? def->display_name() : std::string();
}

}  // namespace

// ---------------------------------------------------------------------------
// Life cycle

tprocdef::tprocdef() : tprocdef(2, false) {}

// Makes a routine that is still to be compiled. This constructor allocates impl_data and the
// loading one does not, which is why several accessors have an answer for its absence.
tprocdef::tprocdef(uint8_t level, bool do_register)
    : tabstractprocdef(procdef, level, do_register),
      impl_data(std::make_unique<timplprocdefinfo>()),
      decl_position(current_source_position) {
  // The table names this routine as its owner, and the destructor frees it on that condition.
  local_symtable = new tlocalsymtable(this, param_level());
  // A new routine counts as declared without a body until set_forward or make_external clears
  // this.
  impl_data->is_forward = true;
  // The switch is recorded as it stands at creation; changing it later in the source does not
  // alter this routine.
  if (active_settings.optimizer_switch_set.contains(cs_opt_fastmath))
    impl_options.include(pio_fastmath);
}

// The base class reads its part first, and the options it brings decide which optional fields
// follow. The order and the conditions must match write_to_unit_file exactly, because nothing in
// the entry tells one field from the next.
tprocdef::tprocdef(ctor_def_load, Tcompilerppufile& ppufile)
    : tabstractprocdef(procdef, ppufile) {
  // Without the option the cache stays empty, and assembler_name builds the default name when
  // first asked.
  if (proc_options.contains(po_has_mangledname)) assembler_name_cache = ppufile.read_ansi_string();
  ext_number = ppufile.read_word();
  // Kept in a member because load_tables needs the level again for the local table.
  loaded_level_ = ppufile.read_byte();
  owning_struct_ref = ppufile.read_deref();
  proc_sym_ref = ppufile.read_deref();
  decl_position = ppufile.read_file_pos();
  visibility = ppufile.read_enum(vis_none);
  sym_options = read_small_set<tsymoptions>(ppufile, 2);
  if (sym_options.contains(sp_has_deprecated_msg))
    deprecation_message = ppufile.read_short_string_copy();
  if (proc_options.contains(po_has_importdll)) import_dll = ppufile.read_short_string_copy();
  if (proc_options.contains(po_has_importname)) import_name = ppufile.read_short_string_copy();
  import_number = ppufile.read_word();
  if (proc_options.contains(po_msgint)) message_info.number = ppufile.read_int32();
  if (proc_options.contains(po_msgstr)) message_info.text = ppufile.read_short_string_copy();
  if (proc_options.contains(po_dispid)) dispatch_id = ppufile.read_int32();
  impl_options = read_small_set<timplprocoptions>(ppufile, 1);
  // The implementation options had to be read first, since the mark that set_has_inline_tree sets
  // is held in them.
  if (has_inline_tree()) {
    result_sym_ref = ppufile.read_deref();
    // From here on the existence of inline_info records that a tree belongs to this routine, even
    // while load_tables has the option switched off.
    inline_info = std::make_unique<tinlininginfo>();
    inline_info->flags = read_small_set<tprocinfoflags>(ppufile, 4);
  }
  const int32_t alias_count = ppufile.read_byte();
  for (int32_t i = 0; i < alias_count; ++i) alias_names.prepend_string(ppufile.read_short_string());
  const int32_t token_length = ppufile.read_int32();
  // The tokens follow in this entry: a longer length comes from a damaged
  // file and must neither size the buffer nor keep the loop reading.
  if (token_length < 0 || token_length > ppufile.entry_bytes_left()) {
    ppufile.error = true;
  } else if (token_length > 0) {
    generic_decl_tokens = std::make_unique<tdynamicarray>(token_block_size);
    uint8_t piece[token_block_size];
    // Reads whole blocks and then the rest: 600 bytes come as 256, 256 and 88. The error test ends
    // the loop after a failed read.
    for (int32_t done = 0; done < token_length && !ppufile.error;) {
      const int32_t n = std::min<int32_t>(token_length - done, token_block_size);
      ppufile.read_data(piece, n);
      generic_decl_tokens->write_bytes(piece, n);
      done += n;
    }
  }
  // Makes an empty parameter table at the stored level; load_tables fills it from what follows the
  // entry.
  create_para_symtable(loaded_level_);
}

tprocdef::~tprocdef() {
  // A module-level routine borrows its module's table as its local table;
  // that table frees this definition, so only a table of the routine's own
  // is freed here (a compile aborted inside the main body would otherwise
  // free the module's table from within itself).
  if (local_symtable != nullptr && local_symtable->def_owner == this) local_symtable->release();
  // The tree is held by a plain pointer, so it must be deleted here before inline_info itself
  // goes.
  if (inline_info) delete inline_info->code;
}

// Must run once, after the constructor and the target extras, as it goes on reading where they
// stopped: parameter table, local table, then tree. The pointers inside are usable only after the
// resolve methods have run.
void tprocdef::load_tables(Tcompilerppufile& ppufile) {
  para_symtable->load_from_unit_file(ppufile);
  para_symtable->def_owner = this;
  // A generic routine keeps its local table even without an inline tree; for other routines
  // local_symtable is not set here.
  if (has_body_tree()) {
    local_symtable = new tlocalsymtable(this, loaded_level_);
    local_symtable->load_from_unit_file(ppufile);
  }
  // Has to happen before the option is cleared at the end of this method, because the test depends
  // on it.
  if (has_inline_tree()) inline_info->code = load_node_tree(ppufile);
  // Only a stored name can be queued here: the default name needs the
  // routine symbol and owner, which are not known until the references are
  // resolved.
  if (module_definition_file != nullptr &&
      active_settings.global_switch_set.contains(cs_link_deffile) &&
      target_info.flags.contains(tf_need_export) && proc_options.contains(po_exports) &&
      !assembler_name_cache.empty())
    module_definition_file->queue_export_entry(assembler_name_cache);
  // The body tree counts as usable only once its references are resolved.
  impl_options.exclude(pio_has_inlininginfo);
}

// Goes through cprocdef and not through this class, so the new routine is of the class a target
// has put there.
tprocdef* tprocdef::create(uint8_t level, bool do_register) const {
  return cprocdef->create(ctor_def_create{}, level, do_register);
}

// ---------------------------------------------------------------------------
// Implementation data

timplprocdefinfo& tprocdef::impl_or_error(int32_t code) const {
  // Each accessor passes its own code, so an internal error tells which one was called without
  // implementation data. The dereference below relies on the report not returning. The method is
  // const yet gives a changeable reference, because constness does not pass through the owning
  // pointer.
  if (!impl_data) report_internal_error(code);
  return *impl_data;
}

// The pointer is borrowed: it is null when no name was set, and it becomes invalid at the next
// set_result_name.
const std::string* tprocdef::result_name() const {
  return impl_or_error(ie_impl_result_name_get).result_name.get();
}
// Takes over the given string and frees the previous one; null removes the name.
void tprocdef::set_result_name(std::unique_ptr<std::string> name) {
  impl_or_error(ie_impl_result_name_set).result_name = std::move(name);
}
tnode* tprocdef::frame_struct_init_tree() const {
  return impl_or_error(ie_impl_frame_init_tree_get).frame_struct_init_tree;
}
void tprocdef::set_frame_struct_init_tree(tnode* tree) {
  impl_or_error(ie_impl_frame_init_tree_set).frame_struct_init_tree = tree;
}
tsym* tprocdef::frame_struct_var() const {
  return impl_or_error(ie_impl_frame_var_get).frame_struct_var;
}
void tprocdef::set_frame_struct_var(tsym* sym) {
  impl_or_error(ie_impl_frame_var_set).frame_struct_var = sym;
}
tdef* tprocdef::frame_struct_pointer_type() const {
  return impl_or_error(ie_impl_frame_pointer_type_get).frame_struct_pointer_type;
}
void tprocdef::set_frame_struct_pointer_type(tdef* def) {
  impl_or_error(ie_impl_frame_pointer_type_set).frame_struct_pointer_type = def;
}
tai* tprocdef::code_end() const { return impl_or_error(ie_impl_code_end_get).code_end; }
void tprocdef::set_code_end_item(tai* item) { impl_or_error(ie_impl_code_end_set).code_end = item; }
tai* tprocdef::code_start() const { return impl_or_error(ie_impl_code_start_get).code_start; }
void tprocdef::set_code_start_item(tai* item) {
  impl_or_error(ie_impl_code_start_set).code_start = item;
}
void* tprocdef::synthetic_data() const {
  return impl_or_error(ie_impl_synthetic_data_get).synthetic_data;
}
void tprocdef::set_synthetic_data(void* data) {
  impl_or_error(ie_impl_synthetic_data_set).synthetic_data = data;
}
tprocdef* tprocdef::personality() const {
  return impl_or_error(ie_impl_personality_get).personality;
}
void tprocdef::set_personality(tprocdef* routine) {
  impl_or_error(ie_impl_personality_set).personality = routine;
}
// Requires implementation data, unlike parent_frame_use_known and has_capturer, which give a fixed
// answer without it.
bool tprocdef::is_forward() const { return impl_or_error(ie_impl_forward_get).is_forward; }
void tprocdef::set_forward(bool value) { impl_or_error(ie_impl_forward_set).is_forward = value; }
bool tprocdef::has_forward_declaration() const {
  return impl_or_error(ie_impl_forward_declaration_get).has_forward_declaration;
}
void tprocdef::set_has_forward_declaration(bool value) {
  impl_or_error(ie_impl_forward_declaration_set).has_forward_declaration = value;
}
bool tprocdef::may_become_external() const {
  return impl_or_error(ie_impl_may_become_external_get).may_become_external;
}
void tprocdef::set_may_become_external(bool value) {
  impl_or_error(ie_impl_may_become_external_set).may_become_external = value;
}
// Without implementation data the answer is true, so a routine that has none is not taken as still
// waiting for this to be settled.
bool tprocdef::parent_frame_use_known() const {
  return impl_data ? impl_data->parent_frame_use_known : true;
}
void tprocdef::set_parent_frame_use_known(bool value) {
  impl_or_error(ie_impl_parent_frame_use_set).parent_frame_use_known = value;
}
// Without implementation data nothing counts as converted, though the setter reports an error in
// that case.
bool tprocdef::captures_converted() const {
  return impl_data ? impl_data->captures_converted : false;
}
void tprocdef::set_captures_converted(bool value) {
  impl_or_error(ie_impl_captures_converted_set).captures_converted = value;
}
bool tprocdef::has_capturer() const { return impl_data ? impl_data->has_capturer : false; }
void tprocdef::set_has_capturer(bool value) {
  impl_or_error(ie_impl_has_capturer_set).has_capturer = value;
}
// Null means either no implementation data or no symbol recorded so far, so callers must test the
// pointer before looking at the list.
const std::vector<tcapturedsyminfo>* tprocdef::captured_syms() const {
  return impl_data ? impl_data->captured_syms.get() : nullptr;
}

// Keeps one entry for each pair of symbol and definition. Recording the same pair again changes
// nothing, so the first position stays; the same symbol with another definition gets a second
// entry.
void tprocdef::add_captured_symbol(tsym* sym, tdef* def, const tfileposinfo& position) {
  timplprocdefinfo& data = impl_or_error(ie_captured_symbols_unavailable);
  // The list is made at the first capture, which lets captured_syms return null for routines that
  // capture nothing.
  if (!data.captured_syms) data.captured_syms = std::make_unique<std::vector<tcapturedsyminfo>>();
  for (const tcapturedsyminfo& info : *data.captured_syms)
    if (info.sym == sym && info.def == def) return;
  data.captured_syms->push_back(tcapturedsyminfo{sym, def, position});
}

// The mark lives in impl_options, which are stored in the unit file, so it is still there after
// loading.
void tprocdef::set_has_empty_body(bool value) {
  if (value)
    impl_options.include(pio_empty);
  else
    impl_options.exclude(pio_empty);
}

// Decides whether write_to_unit_file stores the result reference, the inline flags and the tree.
// The caller has to provide inline_info itself, as the option alone creates nothing.
void tprocdef::set_has_inline_tree(bool value) {
  if (value)
    impl_options.include(pio_has_inlininginfo);
  else
    impl_options.exclude(pio_has_inlininginfo);
}

// Governs the local table in writing, loading and encoding alike; a different condition in one of
// them would make reader and writer disagree.
bool tprocdef::has_body_tree() const {
  return has_inline_tree() || def_options.contains(df_generic);
}

// An external routine has its body elsewhere, so it must stop counting as a forward declaration.
// Since set_forward needs implementation data, this cannot be called on a routine without it.
void tprocdef::make_external() {
  proc_options.include(po_external);
  set_forward(false);
}

void tprocdef::create_generic_decl_token_buffer() {
  // A second buffer would discard the tokens already recorded, so this is an internal error and
  // not a reset.
  if (generic_decl_tokens) report_internal_error(ie_generic_decl_tokens_twice);
  generic_decl_tokens = std::make_unique<tdynamicarray>(token_block_size);
}

// Searches the parameter table at the first call and then answers from the cache. Call it only for
// a routine that has this hidden parameter: its absence is an internal error, not a null result.
tparavarsym* tprocdef::parent_frame_param() {
  if (parent_frame_param_cache == nullptr) {
    tsym* sym = para_symtable != nullptr ? para_symtable->find_symbol("parentfp") : nullptr;
    // The check of the kind is what makes the static_cast below valid.
    if (sym == nullptr || sym->kind != paravarsym)
      report_internal_error(ie_parent_frame_param_missing);
    parent_frame_param_cache = static_cast<tparavarsym*>(sym);
  }
  return parent_frame_param_cache;
}

// ---------------------------------------------------------------------------
// Result symbols

bool tprocdef::result_symbol(tsym*& sym, tdef*& type) const {
  sym = nullptr;
  type = nullptr;
  // The order of the cases matters. A constructor yields its self parameter whatever its calling
  // convention, and safecall is tested before the return type because a safecall routine that
  // returns nothing still has a result symbol.
  if (proc_type == potype_constructor) {
    sym = para_symtable != nullptr ? para_symtable->find_symbol("self") : nullptr;
    if (sym != nullptr && sym->kind == paravarsym) {
      type = static_cast<tparavarsym*>(sym)->var_type;
      // For an object type the constructor's result is a pointer to the object, so the shared
      // pointer type replaces the type itself.
      if (type != nullptr && is_object_def(type)) type = tpointerdef::get_shared(type);
    }
  } else if (calling_convention == pocall_safecall &&
             target_info.flags.contains(tf_safecall_exceptions)) {
    return safecall_result_symbol(sym, type);
  } else if (return_def != nullptr && return_def != void_def) {
    // The type is filled in even when result_sym is null; the method then returns false although
    // type is set.
    sym = result_sym;
    type = return_def;
  }
  return sym != nullptr;
}

// Repeats the conditions of result_symbol because it can also be called directly. It gives false
// when there is no local table, as for a loaded routine whose body was not kept.
bool tprocdef::safecall_result_symbol(tsym*& sym, tdef*& type) const {
  sym = nullptr;
  type = nullptr;
  if (proc_type == potype_constructor || calling_convention != pocall_safecall ||
      !target_info.flags.contains(tf_safecall_exceptions) || local_symtable == nullptr)
    return false;
  sym = local_symtable->find_symbol("SAFECALLRESULT");
  if (sym == nullptr) return false;
  // When the symbol is not a variable, the method still returns true and type stays null.
  if (auto* var = dynamic_cast<tabstractvarsym*>(sym)) type = var->var_type;
  return true;
}

// ---------------------------------------------------------------------------
// References

void tprocdef::encode_references() {
  // Fills the references that write_to_unit_file stores, so it has to run before the routine is
  // written.
  tabstractprocdef::encode_references();
  owning_struct_ref.encode_definition(owning_struct);
  proc_sym_ref.encode_symbol(proc_sym);
}

void tprocdef::encode_implementation_references() {
  tabstractprocdef::encode_implementation_references();
  // The local table takes both encoding steps here, since encode_references above leaves it out.
  if (has_body_tree() && local_symtable != nullptr) {
    local_symtable->encode_references();
    local_symtable->encode_implementation_references();
  }
  // The result symbol is encoded with the tree, because its reference is written only when the
  // tree is.
  if (has_inline_tree()) {
    result_sym_ref.encode_symbol(result_sym);
    if (inline_info && inline_info->code != nullptr) inline_info->code->build_deref_info();
  }
}

void tprocdef::resolve_references() {
  tabstractprocdef::resolve_references();
  // A reference that leads to something other than a record or object type ends as null.
  owning_struct = dynamic_cast<tabstractrecorddef*>(owning_struct_ref.resolve_definition());
  proc_sym = proc_sym_ref.resolve_symbol();
  // Every routine is stored with its routine symbol; whatever else the
  // reference names, the file is damaged.
  if ((proc_sym == nullptr || proc_sym->kind != procsym) && current_module != nullptr &&
      current_module->from_unit_file)
    report_unreadable_unit_file();
}

void tprocdef::resolve_implementation_references() {
  tabstractprocdef::resolve_implementation_references();
  // A loaded table exists only for a kept body.
  if (local_symtable != nullptr && (has_body_tree() || inline_info)) {
    local_symtable->resolve_references(false);
    local_symtable->resolve_implementation_references(false);
  }
  // Tests inline_info and not has_inline_tree, because load_tables cleared the option; it is set
  // again here, and from then on the tree counts as available.
  if (inline_info) {
    impl_options.include(pio_has_inlininginfo);
    result_sym = result_sym_ref.resolve_symbol();
    if (inline_info->code != nullptr) inline_info->code->resolve_deref_info();
  }
}

// ---------------------------------------------------------------------------
// Unit files

void tprocdef::write_to_unit_file(Tcompilerppufile& ppufile) {
  // Checked first, so that no half-written entry is left behind.
  int32_t alias_count = 0;
  for (auto* item = alias_names.first; item != nullptr; item = item->next) ++alias_count;
  if (alias_count > max_alias_count) report_internal_error(ie_alias_count_stored);

  tabstractprocdef::write_to_unit_file(ppufile);
  // Writes the cache directly: set_assembler_name sets the option together with the name. A name
  // that was merely built on request does not set it and is built anew after loading.
  if (proc_options.contains(po_has_mangledname)) ppufile.write_ansi_string(assembler_name_cache);
  ppufile.write_word(ext_number);
  ppufile.write_byte(param_level());
  ppufile.write_deref(owning_struct_ref);
  ppufile.write_deref(proc_sym_ref);
  ppufile.write_file_pos(decl_position);
  ppufile.write_byte(visibility);
  write_small_set(ppufile, sym_options, 2);
  // The option alone decides whether the field exists. A missing text is written as an empty
  // string so that the reader's sequence stays intact, and the import and message texts below
  // follow the same rule.
  if (sym_options.contains(sp_has_deprecated_msg))
    ppufile.write_short_string(deprecation_message ? *deprecation_message : std::string());
  if (proc_options.contains(po_has_importdll))
    ppufile.write_short_string(import_dll ? *import_dll : std::string());
  if (proc_options.contains(po_has_importname))
    ppufile.write_short_string(import_name ? *import_name : std::string());
  ppufile.write_word(import_number);
  if (proc_options.contains(po_msgint)) ppufile.write_int32(message_info.number);
  if (proc_options.contains(po_msgstr))
    ppufile.write_short_string(message_info.text ? *message_info.text : std::string());
  if (proc_options.contains(po_dispid)) ppufile.write_int32(dispatch_id);
  {
    // The braces end the guard's life after the alias names; the token length and the tokens are
    // written without it.
    tppucrcoff crc_off(ppufile);
    write_small_set(ppufile, impl_options, 1);
    if (has_inline_tree()) {
      ppufile.write_deref(result_sym_ref);
      // The reader expects four bytes whenever the option is set, so a missing inline_info is
      // written as an empty set.
      write_small_set(ppufile, inline_info ? inline_info->flags : tprocinfoflags(), 4);
    }
    ppufile.write_byte(static_cast<uint8_t>(alias_count));
    for (auto* item = alias_names.first; item != nullptr; item = item->next)
      ppufile.write_short_string(static_cast<TCmdStrListItem*>(item)->str);
  }
  // A length of zero stands both for no buffer and for an empty one; the reader makes no buffer in
  // either case.
  const int32_t token_length =
      generic_decl_tokens ? static_cast<int32_t>(generic_decl_tokens->byte_size()) : 0;
  ppufile.write_int32(token_length);
  if (token_length > 0) {
    // Reading moves the buffer's position, so it is saved here and put back afterwards, leaving
    // whoever uses the buffer where they were.
    const int32_t saved_position = generic_decl_tokens->position();
    generic_decl_tokens->set_position(0);
    uint8_t piece[token_block_size];
    for (int32_t done = 0; done < token_length;) {
      const int32_t n = std::min<int32_t>(token_length - done, token_block_size);
      generic_decl_tokens->read_bytes(piece, n);
      ppufile.write_data(piece, n);
      done += n;
    }
    generic_decl_tokens->set_position(saved_position);
  }
  // The entry is closed before the tables, because load_tables reads them only after the entry's
  // own fields.
  close_unit_file_entry(ppufile, ibprocdef);

  para_symtable->write_to_unit_file(ppufile);
  // The local table is skipped when the file is only computing its checksum, and guarded with
  // crc_off otherwise.
  if (has_body_tree() && local_symtable != nullptr && !ppufile.crc_only) {
    tppucrcoff crc_off(ppufile);
    local_symtable->write_to_unit_file(ppufile);
  }
  // The tree goes last, in the place where load_tables looks for it.
  if (has_inline_tree())
    write_node_tree(ppufile, inline_info ? inline_info->code : nullptr);
}

// ---------------------------------------------------------------------------
// Simple answers

TSymtable* tprocdef::own_symtable(tgetsymtable which) const {
  if (which == gs_local) return local_symtable;
  if (which == gs_para) return para_symtable;
  return nullptr;
}

// A method that is not at class level needs an instance besides its address, so a pointer to it
// has two parts.
bool tprocdef::is_method_pointer() const { return is_struct_symtable(owner) && !is_class_level(); }

// Tells whether a pointer to this routine is just a code address. With nested procedural variables
// enabled, level 3 gives false while level 2, the default constructor's level, can still give
// true; without that mode the level does not matter.
bool tprocdef::is_address_only() const {
  if (owner == nullptr || is_method_pointer()) return false;
  if (param_level() > 2 && active_settings.mode_switch_set.contains(m_nested_procvars))
    return false;
  // An anonymous routine that captures something needs its captured data too, so an address is not
  // enough.
  if (proc_options.contains(po_anonymous) && impl_data && impl_data->captured_syms &&
      !impl_data->captured_syms->empty())
    return false;
  return true;
}

std::string tprocdef::display_name() const {
  std::string text = full_name(false);
  if (text.size() > max_display_name_length) text.resize(max_display_name_length);
  return text;
}

// ---------------------------------------------------------------------------
// Full names

std::string tprocdef::full_name(bool show_hidden) const {
  tprocnameoptions options;
  options.include(pno_writtennames);
  if (show_hidden) options.include(pno_showhidden);
  return full_name_with(options);
}

// Assembles the text from left to right: kind, owner, name, parameters, result type, and the
// remarks around the closing semicolon. A nested procedure Run with pno_proctypeoption and
// pno_noparams gives "procedure Run is nested;" when no other directive applies.
std::string tprocdef::full_name_with(const tprocnameoptions& options) const {
  const bool has_result = return_def != nullptr && return_def != void_def;
  const bool is_constructor_or_destructor =
      proc_type == potype_constructor || proc_type == potype_destructor ||
      proc_type == potype_class_constructor || proc_type == potype_class_destructor;
  const std::string declared = proc_sym != nullptr ? proc_sym->real_name : std::string();
  std::string text;
  bool with_params = true;

  if (proc_type == potype_operator) {
    // The symbol "$plus" matches index 1 and gives "operator +". If nothing matches, index stays
    // -1 and the text gets neither name nor parameters, but the result type and remarks still
    // follow.
    int32_t index = -1;
    for (std::size_t i = 0; i < operator_names.size(); ++i)
      if (declared == std::string("$") + operator_names[i]) index = static_cast<int32_t>(i);
    if (index >= 0) {
      text = "operator ";
      if (options.contains(pno_ownername) && owning_struct != nullptr)
        text += struct_readable_name(owning_struct) + ".";
      text += operator_tokens[static_cast<std::size_t>(index)];
    } else {
      with_params = false;
    }
  } else {
    if (proc_options.contains(po_classmethod) && !options.contains(pno_noclassmarker))
      text += "class ";
    // Constructors and destructors get their word whatever the options say, whereas "function" and
    // "procedure" depend on pno_proctypeoption. Anonymous routines are left out there because
    // their name already contains the word.
    if (proc_type == potype_constructor || proc_type == potype_class_constructor)
      text += "constructor ";
    else if (proc_type == potype_destructor || proc_type == potype_class_destructor)
      text += "destructor ";
    else if (options.contains(pno_proctypeoption) && !proc_options.contains(po_anonymous))
      text += has_result ? "function " : "procedure ";
    if (options.contains(pno_ownername) && is_struct_symtable(owner))
      text += struct_readable_name(owner->def_owner) + ".";
    std::string name;
    // Such a routine is shown under the intrinsic's name. A number without an intrinsic is an
    // internal error.
    if (proc_options.contains(po_compilerproc) && ext_number != no_ext_number) {
      const tsyssym* builtin = tsyssym::lookup_intrinsic(ext_number);
      if (builtin == nullptr) report_internal_error(ie_full_name_intrinsic_missing);
      name = builtin->real_name;
    } else if (proc_options.contains(po_anonymous)) {
      name = has_result ? "anonymous function" : "anonymous procedure";
    } else if (proc_sym != nullptr) {
      name = options.contains(pno_prettynames) ? proc_sym->display_name() : declared;
    }
    // Removing the leading "$" must come before the cut below: "$Foo$2" then becomes "Foo$2" and
    // finally "Foo". Without pno_noleadingdollar the first "$" is at position 0, so the name is
    // not cut at all, while "Add$1" becomes "Add".
    if (options.contains(pno_noleadingdollar) && !name.empty() && name[0] == '$')
      name.erase(0, 1);
    if (options.contains(pno_writtennames))
      if (const std::size_t dollar = name.find('$'); dollar != std::string::npos && dollar > 0)
        name.resize(dollar);
    text += name;
  }
  if (with_params && !options.contains(pno_noparams)) text += param_list_text(options);

  // Constructors and destructors show no result, even if return_def is set.
  if (!is_constructor_or_destructor && has_result) {
    // A type with a symbol is shown by name, preceded by its module's name when it comes from a
    // module other than the current one.
    if (const tsym* type_sym = return_def->type_symbol) {
      const tmodule* module =
          type_sym->owner != nullptr ? module_by_id(type_sym->owner->module_id) : nullptr;
      text += ':';
      if (module != nullptr && module != current_module) text += module->real_module_name + ".";
      const std::string name =
          options.contains(pno_prettynames) ? type_sym->display_name() : type_sym->real_name;
      // A name that begins with "$", or contains one when written names are wanted, is replaced by
      // the type's own description.
      if (!name.empty() && (name[0] == '$' || (options.contains(pno_writtennames) &&
                                                name.find('$') != std::string::npos)))
        text += return_def->display_name();
      else
        text += return_def->enclosing_types_prefix() + name;
    } else {
      text += ':' + return_def->display_name();
    }
  }
  if (!proc_options.contains(po_anonymous)) {
    if (owner != nullptr && owner->symtable_type == localsymtable)
      text += " is nested";
    else if (proc_options.contains(po_is_block))
      text += " is block";
  }
  text += ';';
  if (proc_options.contains(po_far)) text += " far;";
  if (proc_options.contains(po_hascallingconvention))
    text += std::string(" ") + calling_convention_name(calling_convention) + ";";
  // Class constructors and destructors are shown without this word even if they carry the option.
  if (proc_options.contains(po_staticmethod) && proc_type != potype_class_constructor &&
      proc_type != potype_class_destructor)
    text += " Static;";
  // The cast is needed because assembler_name may have to fill its cache. Asking for this option
  // therefore fixes the name, after which set_assembler_name normally refuses a new one.
  if (options.contains(pno_mangledname))
    text += " -- mangled name: " + const_cast<tprocdef*>(this)->assembler_name();
  return text;
}

// ---------------------------------------------------------------------------
// Assembler names

const std::string& tprocdef::assembler_name() {
  // An empty cache means not yet built, so owner, symbol and parameters must be final before the
  // first call; later changes to them do not reach the cached name.
  if (assembler_name_cache.empty()) {
    std::string name = proc_sym != nullptr ? proc_sym->name() : std::string();
    // The added "$" keeps these routines apart from an ordinary routine whose symbol has the same
    // name.
    if (proc_type == potype_operator || proc_type == potype_class_constructor ||
        proc_type == potype_class_destructor)
      name = "$" + name;
    std::string result =
        build_assembler_name("", proc_sym != nullptr ? proc_sym->owner : owner, name);
    // The suffix is passed the length of the name so far, so the first part must be complete by
    // now.
    result += mangled_param_suffix(static_cast<int32_t>(result.size()));
    assembler_name_cache = std::move(result);
  }
  return assembler_name_cache;
}

// A name can be set only while none is cached, since the old one may already have been used. The
// exception is mac mode with a routine that may still become external. The option set at the end
// makes the unit file keep the name.
void tprocdef::set_assembler_name(const std::string& name) {
  if (!assembler_name_cache.empty()) {
    if (!(active_settings.mode_switch_set.contains(m_mac) && impl_data &&
          impl_data->may_become_external))
      report_internal_error(ie_assembler_name_after_use);
    assembler_name_cache.clear();
  }
  assembler_name_cache = name;
  proc_options.include(po_has_mangledname);
}

// Compares with the main name and then with the aliases. It builds the assembler name if there is
// none yet, so it fixes it just as a direct request does.
bool tprocdef::is_known_by_name(const std::string& name) {
  return name == assembler_name() || alias_names.locate_string(name) != nullptr;
}

bool tprocdef::needs_global_symbol() const {
  if (active_settings.module_switch_set.contains(cs_profile)) return true;
  // Smart linking by library asks for a global symbol unless both the assembler and the target can
  // do it by sections. Routines above level 2 are not covered and depend on po_global.
  if (active_settings.module_switch_set.contains(cs_create_smart) &&
      target_info.flags.contains(tf_smartlink_library) &&
      !(target_asm.flags.contains(af_smartlink_sections) &&
        target_info.flags.contains(tf_smartlink_sections)) &&
      param_level() <= 2)
    return true;
  return proc_options.contains(po_global);
}

// Gives the symbol a lower-case name behind a "$", so FOO becomes "$foo". A routine without a
// symbol is left alone.
void tprocdef::hide_symbol() {
  if (proc_sym == nullptr) return;
  std::string name = proc_sym->name();
  // The parameter is an unsigned char because tolower is undefined for negative values other than
  // EOF, which a plain char above 127 may become.
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  proc_sym->set_declared_name("$" + name);
}

// ---------------------------------------------------------------------------
// Copies

tstoreddef* tprocdef::duplicate() {
  return static_cast<tprocdef*>(copy_as_kind(procdef, pc_normal, "", true));
}

// The base class copies what all procedural types share; the rest applies only when the copy is
// itself a routine. Such a copy has no symbol and no owning type, so the caller has to attach it
// before relying on either.
tabstractprocdef* tprocdef::copy_as_kind(tdeftyp new_kind, tproccopytyp copy_mode,
                                         const std::string& param_prefix,
                                         bool do_register) const {
  // The result symbol is carried over only if the copy is a routine that keeps its hidden
  // parameters, as the result may be one of them.
  const bool maps_result = new_kind == procdef && copy_mode != pc_normal_no_hidden &&
                           copy_mode != pc_bareproc && result_sym != nullptr;
  // Checked before anything is made, so that nothing is left behind.
  if (maps_result && result_sym->owner != para_symtable && result_sym->owner != local_symtable)
    report_internal_error(ie_copy_result_owner);
  tabstractprocdef* copy =
      tabstractprocdef::copy_as_kind(new_kind, copy_mode, param_prefix, do_register);
  auto* routine = dynamic_cast<tprocdef*>(copy);
  if (routine != nullptr) {
    routine->message_info.number = message_info.number;
    routine->message_info.text = copy_text(message_info.text);
    routine->dispatch_id = dispatch_id;
    routine->sym_options = sym_options;
    routine->deprecation_message = copy_text(deprecation_message);
    routine->proc_sym = nullptr;
    if (copy_mode != pc_normal_no_hidden && copy_mode != pc_bareproc) {
      for (auto* item = alias_names.first; item != nullptr; item = item->next)
        routine->alias_names.append_string(static_cast<TCmdStrListItem*>(item)->str);
      // Only a result in the parameter table is mapped here; one in the local table is left for
      // the copy to get on its own.
      if (maps_result && result_sym->owner == para_symtable && para_symtable != nullptr) {
        const TSymList& symbols = *para_symtable->sym_list;
        // The counterpart is found by position: a result at index 2 maps to index 2 of the copy.
        // This holds as long as the base class copies the parameters in order and without gaps.
        int32_t index = -1;
        for (int32_t i = 0; i < symbols.count(); ++i)
          if (symbols.item_at(static_cast<uint64_t>(i)) == result_sym) index = i;
        const TSymList& copied = *routine->para_symtable->sym_list;
        if (index < 0 || index >= copied.count()) {
          // A registered copy belongs to its module; an unregistered one
          // would be lost.
          if (!do_register) delete routine;
          report_internal_error(ie_copy_as_kind_target);
        }
        routine->result_sym = copied.item_at(static_cast<uint64_t>(index));
      }
    }
    routine->owning_struct = nullptr;
    if (impl_data) {
      // The name is duplicated because each routine's implementation data owns its string. The
      // target is tested separately, as having data here does not prove that the copy has some.
      if (routine->impl_data) routine->impl_data->result_name = copy_text(impl_data->result_name);
      routine->synthetic_kind = synthetic_kind;
    }
    routine->import_dll = copy_text(import_dll);
    routine->import_name = copy_text(import_name);
    routine->import_number = import_number;
    // The copy must not pass for the intrinsic itself, or full_name_with would show the
    // intrinsic's name for it.
    routine->ext_number = no_ext_number;
    routine->visibility = visibility;
    if (routine->impl_data) {
      // The copy waits for a body of its own, even when the source already has one.
      routine->impl_data->is_forward = true;
      routine->impl_data->may_become_external = true;
    }
  }
  // Done for every kind of copy, including those that are not routines, and last, when the
  // parameters are in place.
  copy->rebuild_param_list();
  return copy;
}

const TClassOf<tprocdef, tprocdefclass> tprocdef_class;
// Null until init_symdef_procdef runs or a target sets it. Both tprocdef::create and the loader
// dereference it, so neither may be used before that.
const tprocdefclass* cprocdef = nullptr;

// ---------------------------------------------------------------------------
// Start-up

namespace {

// The loader of entry 43: the target extras are read after construction,
// so that the target's subclass reads its own; the tables follow them.
tdef* load_procdef_entry(Tcompilerppufile& ppufile) {
  tprocdef* def = cprocdef->create(ctor_def_load{}, ppufile);
  try {
    def->read_target_extras(ppufile);
    def->load_tables(ppufile);
  } catch (...) {
    // The caller has not received the definition yet, so it is deleted here before the exception
    // goes on.
    delete def;
    throw;
  }
  return def;
}

}  // namespace

// May be called repeatedly. The flag is set before the work starts, so a call made during
// initialisation returns at once instead of recursing.
void init_symdef_procdef() {
  static bool initialised = false;
  if (initialised) return;
  initialised = true;
  init_symdef_proc();
  // A class that a target has installed earlier is kept; the general one only fills an empty
  // place.
  if (cprocdef == nullptr) cprocdef = &tprocdef_class;
  // The loader table is indexed by the distance from the first definition entry, not by the entry
  // number itself.
  def_entry_loaders[ibprocdef - ibfirstdef] = load_procdef_entry;
}
