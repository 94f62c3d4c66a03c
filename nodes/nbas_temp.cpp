/*
 * Builds, types, copies, stores and dumps the tree nodes that stand for a compiler temporary, and
 * offers helpers that put a value into one. The nodes meet in one shared record: a create node
 * allocates it, references take their type and expected location from it, and a delete node frees
 * it on destruction. Type checking and the first pass continue from the create node into the kept
 * node and initialisation held by the record. Order matters when copying: the create node is
 * cloned first, then its references and delete node. In unit files the latter two store the create
 * node's index and are relinked after loading.
 */
#include "nodes/nbas_temp.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>

#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "nodes/nld.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "symbols/defcmp.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symglobals.h"

namespace {

// Each code is used for a single check, so the reported number alone tells which rule of the temp
// nodes was broken.
constexpr int32_t ie_release_of_non_persistent_temp = 200204211;
constexpr int32_t ie_temp_reference_without_type = 200108233;
constexpr int32_t ie_create_node_copied_twice = 200211262;
constexpr int32_t ie_reference_copy_without_record = 2005071901;
constexpr int32_t ie_delete_copied_without_create = 200108234;
constexpr int32_t ie_reference_index_not_create = 200311075;
constexpr int32_t ie_delete_index_not_create = 2003110701;

// A dynamic_cast of a null pointer gives null, so the helpers below answer false both for a
// missing definition and for one that is not a tstoreddef.
const tstoreddef* as_stored(const tdef* def) { return dynamic_cast<const tstoreddef*>(def); }

bool fits_fpu(const tdef* def) {
  const tstoreddef* stored = as_stored(def);
  return stored != nullptr && stored->fits_fpu_register();
}
bool fits_int(const tdef* def) {
  const tstoreddef* stored = as_stored(def);
  return stored != nullptr && stored->fits_integer_register();
}
bool needs_init_final(const tdef* def) { return def != nullptr && def->needs_init_final(); }

// Two bytes are needed because the flags number eleven. The low byte goes first: bits 0x0120 are
// stored as 0x20, 0x01, and read_flags joins them again as 0x20 | (0x01 << 8).
void write_flags(Tcompilerppufile& file, const ttempinfoflags& flags) {
  const auto bits = flags.to_bits();
  const uint8_t bytes[2] = {static_cast<uint8_t>(bits & 0xFF),
                            static_cast<uint8_t>((bits >> 8) & 0xFF)};
  file.write_set_bytes(bytes, 1);
}

ttempinfoflags read_flags(Tcompilerppufile& file) {
  uint8_t bytes[2] = {0, 0};
  file.read_set_bytes(bytes, 1);
  return ttempinfoflags::from_bits(static_cast<unsigned long long>(bytes[0]) |
                                   (static_cast<unsigned long long>(bytes[1]) << 8));
}

// T of the dumps: readable name, " = ", a double quote and the display name
// (the caller writes the closing quote).
void dump_type(std::ostream& out, const tdef* def) {
  // The quote is opened here too, so that the closing quote written by the caller is balanced for
  // a missing type.
  if (def == nullptr) {
    out << "<nil> = \"";
    return;
  }
  out << def->readable_type_name() << " = \"" << def->display_name();
}

void dump_address(std::ostream& out, const void* address) {
  // Sixteen hexadecimal digits and the terminating zero. Going through uintptr_t and a fixed
  // format keeps the text the same width on hosts with shorter pointers.
  char text[17];
  std::snprintf(text, sizeof text, "%016llX",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address)));
  out << text;
}

void dump_flag_names(std::ostream& out, const ttempinfoflags& flags) {
  bool first = true;
  for (int32_t i = 0; i < temp_info_flag_count; ++i) {
    // Flag values serve as indexes into temp_info_flag_names, so the name table must keep the
    // order of the enumeration.
    if (!flags.contains(static_cast<ttempinfoflag>(i))) continue;
    if (!first) out << ',';
    out << temp_info_flag_names[i];
    first = false;
  }
}

const char* temp_type_name(ttemptype type) {
  // A value past the table prints as "?" instead of reading beyond the array, so a dump still
  // works on a damaged record.
  return type < temp_type_count ? temp_type_names[type] : "?";
}

// The record a stored create-node index names; `code` when it names none.
ttempinfo* record_of_index(int32_t index, int32_t code) {
  tnode* node = node_by_unit_file_index(index);
  // The kind is tested before the static_cast below, which checks nothing itself. The caller's
  // code tells whether a reference or a delete node held the bad index.
  if (node == nullptr || node->nodetype != tempcreaten) report_internal_error(code);
  return static_cast<ttempcreatenode*>(node)->tempinfo;
}

}  // namespace

// ---------------------------------------------------------------------------
// Flags

const char* const temp_info_flag_names[temp_info_flag_count] = {
    "ti_may_be_in_reg", "ti_valid",  "ti_nextref_set_hookoncopy_nil",
    "ti_addr_taken",    "ti_executeinitialisation", "ti_reference",
    "ti_readonly",      "ti_nofini", "ti_const",
    "ti_no_final_regsync", "ti_cleanup_only",
};

// Leaves out ti_valid, ti_nextref_set_hookoncopy_nil, ti_executeinitialisation and
// ti_cleanup_only. Those four are not carried over to a cloned record, and a difference in them
// does not make two create nodes unequal.
const ttempinfoflags temp_info_own_flags = {ti_may_be_in_reg, ti_addr_taken, ti_reference,
                                            ti_readonly,      ti_nofini,     ti_const,
                                            ti_no_final_regsync};

// Indexed by the ttemptype value in temp_type_name, so the order has to follow that enumeration.
const char* const temp_type_names[temp_type_count] = {
    "tt_none",     "tt_free",       "tt_normal",      "tt_persistent",
    "tt_noreuse",  "tt_freenoreuse", "tt_regallocator", "tt_freeregallocator",
};

// Receives the complete new set, not a single change. An override can compare it with info.flags,
// which still holds the old set until the assignment.
void ttempinfoaccessor::set_temp_flags(ttempinfo& info, const ttempinfoflags& flags) const {
  info.flags = flags;
}

ttempinfoflags temp_flags_of(const ttempinfo& info) { return info.flags; }

// Works on a copy of the set and hands the whole result to the accessor, so that an installed
// override sees the change.
void include_temp_flag(ttempinfo& info, ttempinfoflag flag) {
  ttempinfoflags flags = temp_flags_of(info);
  flags.include(flag);
  ttempinfoaccessor_impl->set_temp_flags(info, flags);
}

void exclude_temp_flag(ttempinfo& info, ttempinfoflag flag) {
  ttempinfoflags flags = temp_flags_of(info);
  flags.exclude(flag);
  ttempinfoaccessor_impl->set_temp_flags(info, flags);
}

// ---------------------------------------------------------------------------
// ttempbasenode

ttempbasenode::ttempbasenode(ctor_node_create, tnodetype kind) : tnode(ctor_node_create{}, kind) {}
ttempbasenode::ttempbasenode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tnode(ctor_node_load{}, kind, file) {}
ttempbasenode::ttempbasenode(ctor_node_blank) : tnode(ctor_node_blank{}) {}

// ---------------------------------------------------------------------------
// ttempcreatenode

ttempcreatenode::ttempcreatenode(ctor_node_create, tdef* def, int32_t size_, ttemptype temptype,
                                 bool may_be_register)
    : ttempbasenode(ctor_node_create{}, tempcreaten), size(size_) {
  // The member initialiser has already set size, which init_record reads for its register test.
  init_record(def, temptype, may_be_register);
}

ttempcreatenode::ttempcreatenode(ctor_node_create_keeping_node, tdef* def, int32_t size_,
                                 ttemptype temptype, bool may_be_register, tnode* node)
    : ttempcreatenode(ctor_node_create{}, def, size_, temptype, may_be_register) {
  // The record owns a copy, so the caller keeps ownership of the node it passed.
  tempinfo->kept_node = node->copy_tree();
}

ttempcreatenode::ttempcreatenode(ctor_node_create_initialised, tdef* def, int32_t size_,
                                 ttemptype temptype, bool may_be_register, tnode* value)
    : ttempcreatenode(ctor_node_create{}, def, size_, temptype, may_be_register) {
  // Both members lead to the same tree: tempinit is the assignment that owns the value, and
  // initial_value only points into it. Deleting initial_value separately would free it twice.
  initial_value = value;
  tempinfo->tempinit = make_initialising_assignment(value);
}

ttempcreatenode::ttempcreatenode(ctor_node_create_referring, tdef* def, int32_t size_,
                                 ttemptype temptype, bool may_be_register, tnode* value,
                                 bool read_only)
    : ttempcreatenode(ctor_node_create{}, def, size_, temptype, may_be_register) {
  initial_value = value;
  // Here tempinit is the bare value, without an assignment around it; ti_reference tells this form
  // from the initialised one.
  tempinfo->tempinit = value;
  include_temp_flag(*tempinfo, ti_reference);
  if (read_only) include_temp_flag(*tempinfo, ti_readonly);
}

// The reads must keep the order of write_to_unit_file. The record is not ready for use yet:
// temptypedef and tempinit stay null until resolve_deref_info fills them in.
ttempcreatenode::ttempcreatenode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : ttempbasenode(ctor_node_load{}, kind, file) {
  size = file.read_int32();
  tempinfo = new ttempinfo();
  tempinfo->owner = this;
  tempinfo->flags = read_flags(file);
  tempinfo->temptypedef_ref = file.read_deref();
  tempinfo->temptype = file.read_enum(tt_freeregallocator);
  tempinfo->kept_node = load_node_from_unit_file(file);
  initial_value = load_node_from_unit_file(file);
}

ttempcreatenode::ttempcreatenode(ctor_node_blank) : ttempbasenode(ctor_node_blank{}) {}

void ttempcreatenode::init_record(tdef* def, ttemptype temptype, bool may_be_register) {
  tempinfo = new ttempinfo();
  tempinfo->temptypedef = def;
  tempinfo->temptype = temptype;
  tempinfo->owner = this;
  // A type for floating-point registers passes at any size, while one for integer registers must
  // also fit in 8 bytes: an integer-register type with size 16 is refused. Types without a
  // register size class, or needing initialisation and finalisation, stay in memory even when the
  // caller allows a register.
  if (may_be_register && (fits_fpu(def) || (fits_int(def) && size <= 8)) &&
      size_class_of_def(def) != OS_NO && !needs_init_final(def))
    include_temp_flag(*tempinfo, ti_may_be_in_reg);
}

tnode* ttempcreatenode::make_initialising_assignment(tnode* value) {
  // The reference copies this node's record pointer, so tempinfo has to be set before this call.
  tnode* reference = ttemprefnode_impl->create(ctor_node_create{}, this);
  return create_assignment_node(reference, value);
}

void ttempcreatenode::write_to_unit_file(Tcompilerppufile& file) {
  tnode::write_to_unit_file(file);
  file.write_int32(size);
  write_flags(file, tempinfo->flags);
  // Writes the encoded form of the type, so build_deref_info must have run on this node first.
  file.write_deref(tempinfo->temptypedef_ref);
  file.write_byte(tempinfo->temptype);
  write_node_to_unit_file(file, tempinfo->kept_node);
  write_node_to_unit_file(file, initial_value);
}

// Covers the same two subtrees that are written to the file. The initialisation is reached through
// initial_value, because the assignment around it is not stored.
void ttempcreatenode::build_deref_info() {
  tnode::build_deref_info();
  tempinfo->temptypedef_ref.encode_definition(tempinfo->temptypedef);
  if (tempinfo->kept_node != nullptr) tempinfo->kept_node->build_deref_info();
  if (initial_value != nullptr) initial_value->build_deref_info();
}

void ttempcreatenode::resolve_deref_info() {
  tnode::resolve_deref_info();
  tempinfo->temptypedef = tempinfo->temptypedef_ref.resolve_definition();
  if (tempinfo->kept_node != nullptr) tempinfo->kept_node->resolve_deref_info();
  if (initial_value != nullptr) {
    // The value's own links are resolved before the new assignment is built around it.
    initial_value->resolve_deref_info();
    // The initialisation is not stored: it is the assignment of the stored
    // value, rebuilt as create_initialised makes it (also for a temp that
    // refers to its value).
    delete tempinfo->tempinit;
    tempinfo->tempinit = make_initialising_assignment(initial_value);
  }
}

tnode* ttempcreatenode::check_types() {
  resultdef = void_def;
  // The calls work on the record's own pointers, so the kept node and initialisation are checked
  // once here for all nodes that share the record.
  if (tempinfo->kept_node != nullptr) run_type_check(tempinfo->kept_node);
  if (tempinfo->tempinit != nullptr) run_type_check(tempinfo->tempinit);
  return nullptr;
}

tnode* ttempcreatenode::first_pass() {
  expectloc = LOC_VOID;
  // A temp of a managed type needs finalising even when the routine is left early, hence the
  // implicit finally block. A ti_const temp does not request one. Outside a routine there is no
  // procinfo to mark.
  if (needs_init_final(tempinfo->temptypedef) && !temp_flags_of(*tempinfo).contains(ti_const))
    if (current_procinfo != nullptr) current_procinfo->flags.include(pi_needs_implicit_finally);
  if (tempinfo->kept_node != nullptr) run_first_pass(tempinfo->kept_node);
  if (tempinfo->tempinit != nullptr) run_first_pass(tempinfo->tempinit);
  // Saturates: a temp past the size limit has its error already, and
  // two of them must not wrap the estimate.
  if (current_procinfo != nullptr)
    current_procinfo->add_estimated_temp_size(size);
  // Only removes the permission given in init_record and never grants it. References read this
  // flag in their own first pass, so the create node has to go through its pass before them for
  // the removal to take effect.
  if (!fits_fpu(tempinfo->temptypedef) && !fits_int(tempinfo->temptypedef))
    exclude_temp_flag(*tempinfo, ti_may_be_in_reg);
  return nullptr;
}

bool ttempcreatenode::fields_equal(const tnode* other) const {
  if (!tnode::fields_equal(other)) return false;
  const auto* that = static_cast<const ttempcreatenode*>(other);
  // Flags are masked on both sides, so passing states such as ti_valid do not count. Types are
  // compared by equality, not by pointer.
  return size == that->size &&
         temp_flags_of(*tempinfo) * temp_info_own_flags ==
             temp_flags_of(*that->tempinfo) * temp_info_own_flags &&
         types_are_equal(tempinfo->temptypedef, that->tempinfo->temptypedef) &&
         nodes_equal(tempinfo->kept_node, that->tempinfo->kept_node) &&
         nodes_equal(tempinfo->tempinit, that->tempinfo->tempinit);
}

// Changes the source record although the method is const: it leaves copy_link set for the clones
// that follow. The delete node's clone, or one reference after it, must clear the link before this
// node can be cloned again; a link still set is an internal error.
tnode* ttempcreatenode::clone() const {
  if (tempinfo->copy_link != nullptr) report_internal_error(ie_create_node_copied_twice);
  auto* copy = static_cast<ttempcreatenode*>(tnode::clone());
  copy->size = size;
  auto* record = new ttempinfo();
  record->owner = copy;
  record->temptypedef = tempinfo->temptypedef;
  record->temptype = tempinfo->temptype;
  ttempinfoaccessor_impl->set_temp_flags(*record, temp_flags_of(*tempinfo) * temp_info_own_flags);
  copy->tempinfo = record;
  // The references and the delete node copied after this node find the new
  // record through the link; the initialisation's own reference too.
  tempinfo->copy_link = record;
  // A release to normal sets this flag on the source record and nothing clears it after the copy.
  // Left over from an earlier copy, it would make the first reference cloned now drop the link,
  // and the second would then keep pointing at the old record.
  exclude_temp_flag(*tempinfo, ti_nextref_set_hookoncopy_nil);
  // Both subtrees are copied only after copy_link is set, because references inside them must land
  // on the new record.
  if (tempinfo->kept_node != nullptr) record->kept_node = tempinfo->kept_node->copy_tree();
  if (tempinfo->tempinit != nullptr) record->tempinit = tempinfo->tempinit->copy_tree();
  return copy;
}

void ttempcreatenode::dump_data(std::ostream& out) const {
  out << tree_indent << "size = " << size << ", temptypedef = ";
  dump_type(out, tempinfo->temptypedef);
  out << "\", tempinfo = $";
  dump_address(out, tempinfo);
  out << '\n';
  out << tree_indent << '[';
  dump_flag_names(out, temp_flags_of(*tempinfo));
  out << "]\n";
  out << tree_indent << "tempinit =\n";
  dump_node(out, tempinfo->tempinit);
}

// Names this class directly, so a derived node class must override it to get blanks of its own
// type.
tnode* ttempcreatenode::create_blank() const { return new ttempcreatenode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// ttemprefnode

ttemprefnode::ttemprefnode(ctor_node_create, ttempcreatenode* create_node)
    : ttempbasenode(ctor_node_create{}, temprefn) {
  // Shares the record without counting users; the reference is usable only as long as the delete
  // node that frees the record exists.
  tempinfo = create_node->tempinfo;
}

ttemprefnode::ttemprefnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : ttempbasenode(ctor_node_load{}, kind, file) {
  create_node_index = file.read_int32();
}

ttemprefnode::ttemprefnode(ctor_node_blank) : ttempbasenode(ctor_node_blank{}) {}

void ttemprefnode::write_to_unit_file(Tcompilerppufile& file) {
  tnode::write_to_unit_file(file);
  // A pointer means nothing in a file, so the create node's index stands for the record. This goes
  // through the owner, which must therefore still be alive when the reference is written.
  file.write_int32(tempinfo->owner->ensure_unit_file_index());
}

void ttemprefnode::resolve_node_links() {
  // Until this has run, a loaded reference has a null record, and type checking, the first pass or
  // a dump would dereference it.
  tempinfo = record_of_index(create_node_index, ie_reference_index_not_create);
}

tnode* ttemprefnode::check_types() {
  if (tempinfo->temptypedef == nullptr) report_internal_error(ie_temp_reference_without_type);
  resultdef = tempinfo->temptypedef;
  return nullptr;
}

tnode* ttemprefnode::first_pass() {
  expectloc = LOC_REFERENCE;
  const tdef* def = tempinfo->temptypedef;
  // Memory is the default; a register location needs the flag and a type without initialisation
  // and finalisation. The type selects the register kind and tt_persistent the variant: an integer
  // temp gives LOC_CREGISTER when persistent and LOC_REGISTER otherwise.
  if (!needs_init_final(def) && temp_flags_of(*tempinfo).contains(ti_may_be_in_reg)) {
    const bool persistent = tempinfo->temptype == tt_persistent;
    if (def_is_float(def)) {
      if (float_in_vector_registers(def))
        expectloc = persistent ? LOC_CMMREGISTER : LOC_MMREGISTER;
      else
        expectloc = persistent ? LOC_CFPUREGISTER : LOC_FPUREGISTER;
    } else {
      expectloc = persistent ? LOC_CREGISTER : LOC_REGISTER;
    }
  }
  return nullptr;
}

// Marks this one reference; the shared record and the other references are unaffected.
void ttemprefnode::mark_written() { flags.include(nf_write); }

// Compares the identity of the records, so references to two different temps are unequal even when
// type and size match.
bool ttemprefnode::fields_equal(const tnode* other) const {
  return tnode::fields_equal(other) &&
         tempinfo == static_cast<const ttemprefnode*>(other)->tempinfo;
}

tnode* ttemprefnode::clone() const {
  auto* copy = static_cast<ttemprefnode*>(tnode::clone());
  // With a link set, the create node is being copied as well and the clone moves to the new
  // record. Without one, only part of the tree is being copied and the clone goes on using the
  // same temp.
  if (tempinfo != nullptr && tempinfo->copy_link != nullptr) {
    copy->tempinfo = tempinfo->copy_link;
    // Set by the clone of a release-to-normal delete node. This reference is the last to need the
    // link, so clearing it here ends the copy.
    if (temp_flags_of(*tempinfo).contains(ti_nextref_set_hookoncopy_nil))
      tempinfo->copy_link = nullptr;
  } else {
    copy->tempinfo = tempinfo;
  }
  if (copy->tempinfo == nullptr) report_internal_error(ie_reference_copy_without_record);
  return copy;
}

void ttemprefnode::dump_data(std::ostream& out) const {
  out << tree_indent << "temptypedef = ";
  dump_type(out, tempinfo->temptypedef);
  out << "\", (tempinfo = $";
  dump_address(out, tempinfo);
  out << " flags = [";
  dump_flag_names(out, temp_flags_of(*tempinfo));
  out << "])\n";
}

tnode* ttemprefnode::create_blank() const { return new ttemprefnode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// ttempdeletenode

ttempdeletenode::ttempdeletenode(ctor_node_create, ttempcreatenode* create_node)
    : ttempbasenode(ctor_node_create{}, tempdeleten) {
  // From here on this node is responsible for freeing the record; a second delete node for the
  // same temp would free it twice.
  tempinfo = create_node->tempinfo;
}

ttempdeletenode::ttempdeletenode(ctor_node_create_release_to_normal,
                                 ttempcreatenode* create_node)
    : ttempbasenode(ctor_node_create{}, tempdeleten), release_to_normal(true) {
  // Not a delegating constructor: a refused release must not run the
  // destructor, which would free the record of the temp.
  if (create_node->tempinfo->temptype != tt_persistent)
    report_internal_error(ie_release_of_non_persistent_temp);
  tempinfo = create_node->tempinfo;
}

ttempdeletenode::ttempdeletenode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : ttempbasenode(ctor_node_load{}, kind, file) {
  // Index first, then the release byte, as write_to_unit_file stores them.
  create_node_index = file.read_int32();
  release_to_normal = file.read_byte() != 0;
}

ttempdeletenode::ttempdeletenode(ctor_node_blank) : ttempbasenode(ctor_node_blank{}) {}

ttempdeletenode::~ttempdeletenode() {
  // Blank nodes, and loaded ones whose links are not resolved yet, have no record to free.
  if (tempinfo == nullptr) return;
  // The record has no destructor of its own, so its owned trees are deleted by hand before it.
  // Create and reference nodes that outlive this point hold a dangling pointer and must not use
  // it. A create node's initial_value goes with tempinit.
  delete tempinfo->kept_node;
  delete tempinfo->tempinit;
  delete tempinfo;
}

void ttempdeletenode::write_to_unit_file(Tcompilerppufile& file) {
  tnode::write_to_unit_file(file);
  file.write_int32(tempinfo->owner->ensure_unit_file_index());
  file.write_byte(release_to_normal ? 1 : 0);
}

void ttempdeletenode::resolve_node_links() {
  tempinfo = record_of_index(create_node_index, ie_delete_index_not_create);
}

tnode* ttempdeletenode::check_types() {
  resultdef = void_def;
  return nullptr;
}

tnode* ttempdeletenode::first_pass() {
  expectloc = LOC_VOID;
  return nullptr;
}

bool ttempdeletenode::fields_equal(const tnode* other) const {
  // Whether the temp is released or ended is not part of this comparison; only the shared record
  // is.
  return tnode::fields_equal(other) &&
         tempinfo == static_cast<const ttempdeletenode*>(other)->tempinfo;
}

tnode* ttempdeletenode::clone() const {
  auto* copy = static_cast<ttempdeletenode*>(tnode::clone());
  copy->release_to_normal = release_to_normal;
  // Unlike a reference, a delete node cannot fall back on the old record: two delete nodes would
  // then free the same one. It may be copied only after its create node.
  if (tempinfo == nullptr || tempinfo->copy_link == nullptr) {
    // The copy must not free the source's record: leave it without one.
    copy->tempinfo = nullptr;
    delete copy;
    report_internal_error(ie_delete_copied_without_create);
  }
  copy->tempinfo = tempinfo->copy_link;
  // A plain delete ends the copy at once. After a release to normal one more reference follows, as
  // in temp_block, so the link stays and the flag tells that reference to clear it.
  if (release_to_normal)
    include_temp_flag(*tempinfo, ti_nextref_set_hookoncopy_nil);
  else
    tempinfo->copy_link = nullptr;
  return copy;
}

void ttempdeletenode::dump_data(std::ostream& out) const {
  out << tree_indent << "release_to_normal: " << (release_to_normal ? "TRUE" : "FALSE")
      << ", temptypedef = ";
  dump_type(out, tempinfo->temptypedef);
  out << "\", temptype = " << temp_type_name(tempinfo->temptype) << ", tempinfo = $";
  dump_address(out, tempinfo);
  out << '\n';
}

tnode* ttempdeletenode::create_blank() const { return new ttempdeletenode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// Caching

ttempcreatenode* cache_in_temp_ref_if_complex(tnode*& node, tblocknode*& block,
                                              tstatementnode*& last_statement, int32_t size,
                                              bool may_be_register) {
  // Both conditions must hold to leave the node alone: complexity 4 without side effects stays,
  // while complexity 5, or complexity 1 with a possible side effect, gets a temp.
  if (estimate_complexity(node) <= 4 && !has_possible_side_effects(node, tmhs_flags{}))
    return nullptr;
  // The temp takes its type from node->resultdef, so the expression must already have been type
  // checked. The old tree now belongs to the temp's initialisation, which is why node can be
  // overwritten below.
  ttempcreatenode* create = ttempcreatenode_impl->create(
      ctor_node_create_initialised{}, node->resultdef, size, tt_persistent, may_be_register, node);
  // run_type_check works on a tnode* variable, so the create node needs one of that type; the slot
  // is what goes into the statement list.
  tnode* create_slot = create;
  run_type_check(create_slot);
  node = ttemprefnode_impl->create(ctor_node_create{}, create);
  run_type_check(node);
  // An existing list is extended and block is left as it was, so several expressions can be cached
  // one after another into the same list.
  if (last_statement == nullptr) block = create_internal_block(last_statement);
  append_statement(last_statement, create_slot);
  return create;
}

tnode* temp_block(tdef* def, bool may_be_register,
                  const std::function<tnode*(tnode* destination)>& fill) {
  // The block and the temp's delete node (which owns the temp's record) are
  // held until returned: a missing helper ends the compile in `fill`.
  tstatementnode* last = nullptr;
  // Declared before temp_delete, so when `fill` throws, the delete node goes first and frees the
  // record, and the block then frees the create node, which leaves the record alone.
  std::unique_ptr<tblocknode> block(create_internal_block(last));
  auto* temp = ttempcreatenode_impl->create(
      ctor_node_create{}, def, static_cast<int32_t>(def->byte_size()), tt_persistent,
      may_be_register);
  append_statement(last, temp);
  std::unique_ptr<tnode> temp_delete(
      ttempdeletenode_impl->create(ctor_node_create_release_to_normal{}, temp));
  // The statement is complete before it is appended, and it lands between creation and release,
  // while the temp is still persistent.
  append_statement(last, fill(ttemprefnode_impl->create(ctor_node_create{}, temp)));
  // Ownership passes to the block here; keeping it in the unique_ptr as well would delete the node
  // twice.
  append_statement(last, temp_delete.release());
  // Valid after the delete node because that one only releases the temp to normal. It is also the
  // one further reference that clears copy_link when this block is copied.
  append_statement(last, ttemprefnode_impl->create(ctor_node_create{}, temp));
  return block.release();
}

// ---------------------------------------------------------------------------
// Class references

namespace {
// These objects create the standard node classes and apply flag changes; they stay private to this
// file and are reached through the pointers below.
const TClassOf<ttempcreatenode, ttempcreatenodeclass> ttempcreatenode_class;
const TClassOf<ttemprefnode, ttemprefnodeclass> ttemprefnode_class;
const TClassOf<ttempdeletenode, ttempdeletenodeclass> ttempdeletenode_class;
const ttempinfoaccessor default_temp_info_accessor;
}  // namespace

// The pointers themselves are not const, so a code generator can install derived classes. They are
// read at each creation or flag change, so a replacement affects only what happens after it is
// installed.
const ttempcreatenodeclass* ttempcreatenode_impl = &ttempcreatenode_class;
const ttemprefnodeclass* ttemprefnode_impl = &ttemprefnode_class;
const ttempdeletenodeclass* ttempdeletenode_impl = &ttempdeletenode_class;
const ttempinfoaccessor* ttempinfoaccessor_impl = &default_temp_info_accessor;
