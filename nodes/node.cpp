/*
 * Gives syntax tree nodes their shared behaviour: creation, deep copy, comparison, printing and
 * storage in a unit file. For copying, writing, reading and printing, the unary, binary and
 * ternary classes first call their parent class and then treat the one child they add, so children
 * follow in the order left, right, third. Storage goes through write_node_tree and load_node_tree,
 * which number the nodes of one tree and, on loading, collect them in a global list so that links
 * between them can be resolved once all are read. That list and its counter serve one tree at a
 * time.
 */
#include "nodes/node.h"

#include <cinttypes>
#include <cstdio>
#include <ostream>
#include <string>
#include <typeinfo>

#include "base/comphook.h"
#include "base/finput.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "nodes/nadd.h"
#include "nodes/nbas.h"
#include "nodes/ncnv.h"
#include "nodes/ncal.h"
#include "nodes/ncon.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/nmat.h"
#include "nodes/nset.h"
#include "optimize/optutils.h"
#include "nodes/nmem.h"
#include "nodes/nflw.h"
#include "nodes/nutils.h"
#include "symbols/defutil.h"
#include "symbols/symbase.h"

namespace {

// Internal errors of the node-tree stream.
constexpr int32_t ie_node_marker = 200208151;
constexpr int32_t ie_node_kind_range = 200208152;
constexpr int32_t ie_node_kind_without_class = 200208153;
constexpr int32_t ie_node_index_loaded = 200311072;
constexpr int32_t ie_node_index_lookup = 200311073;

// A node record or index that no writer produces: the unit file is
// damaged unless the module in force is compiled from source.
[[noreturn]] void refuse_node_record(int32_t code) {
  report_bad_reference_data(code, current_module != nullptr && current_module->from_unit_file);
}

// The marker byte in front of every node record.
constexpr uint8_t node_record_marker = 255;
// node_index_list grows in steps of this many entries.
constexpr int32_t node_index_list_step = 1024;
// Stored sizes of the local switches (40 members) and the node flags.
constexpr int32_t localswitch_byte_count = 5;
// The 16 flags fill 16 / 8 = 2 bytes. A seventeenth would need a third byte and so change the
// layout of the stored record.
constexpr int32_t nodeflag_byte_count = 2;

// Sets as their stored bytes: byte k holds members 8k to 8k+7.
template <typename Set, int32_t N>
void write_set(Tcompilerppufile& file, const Set& set) {
  // A set of members 0 and 9 has the bits 0x201 and is stored with N = 2 as the bytes 01 02,
  // whatever the byte order of the host.
  const unsigned long long bits = set.to_bits();
  uint8_t bytes[N];
  for (int32_t k = 0; k < N; ++k) bytes[k] = static_cast<uint8_t>(bits >> (8 * k));
  file.write_set_bytes(bytes, N - 1);
}

// The inverse of write_set: the bytes 01 02 give 0x201 again. N must be the value used for
// writing, or the fields that follow are read from the wrong place.
template <typename Set, int32_t N>
Set read_set(Tcompilerppufile& file) {
  uint8_t bytes[N] = {};
  file.read_set_bytes(bytes, N - 1);
  unsigned long long bits = 0;
  // The byte is widened before the shift, because the fifth byte is shifted by 32, too far for a
  // 32-bit integer.
  for (int32_t k = 0; k < N; ++k) bits |= static_cast<unsigned long long>(bytes[k]) << (8 * k);
  return Set::from_bits(bits);
}

// A node made from a child that belongs to a generic parameter belongs to
// it too.
void inherit_generic_para(tnode* parent, const tnode* child) {
  // The flag is only ever added here. The creating constructors call this; a loaded node gets the
  // flag from its stored set instead.
  if (child != nullptr && child->flags.contains(nf_generic_para))
    parent->flags.include(nf_generic_para);
}

// Entry of node_index_list under the loaded node's index.
void register_loaded_node(tnode* node) {
  // The caller must have set the index already.
  const int32_t index = node->unit_file_index;
  // An index beyond the largest list can only come from a damaged file;
  // it is refused like one below 1.
  if (index < 1 || index >= max_list_capacity) refuse_node_record(ie_node_index_loaded);
  TZETypedObjectList<tnode>& list = *node_index_list;
  if (index >= list.capacity()) {
    // Rounds up to a whole step: index 2500 gives (2500 / 1024 + 1) * 1024 = 3072. The sum is done
    // in 64 bits so that it cannot overflow, and capping it still leaves room, since the index is
    // below the cap.
    const int64_t wanted = (static_cast<int64_t>(index) / node_index_list_step + 1) *
                           node_index_list_step;
    list.resize_storage(static_cast<int32_t>(wanted < max_list_capacity ? wanted
                                                                         : max_list_capacity));
  }
  // Entries fill out of order. A child is read inside its parent's constructor and so registers
  // first: with root 1 and child 2, entry 2 is stored while entry 1 is still open.
  if (index >= list.count()) list.resize_count(index + 1);
  list.store_at(index, node);
}

void resolve_loaded_node_links() {
  TZETypedObjectList<tnode>& list = *node_index_list;
  // Runs only after the whole tree is read, since a link may point to a node that comes later.
  // Entry 0 is never given to a node, so empty entries have to be skipped.
  for (int32_t i = 0; i < list.count(); ++i)
    if (tnode* node = list.item_at(i)) node->resolve_node_links();
}

// Opens node_index_list for one tree and closes it again on every way out.
class tnode_index_scope {
public:
  tnode_index_scope() { open_node_index_list(); }
  ~tnode_index_scope() { close_node_index_list(); }
  tnode_index_scope(const tnode_index_scope&) = delete;
  tnode_index_scope& operator=(const tnode_index_scope&) = delete;
};

// Used on a finished copy: a goto may stand before its label, whose copy has to exist by then.
foreachnoderesult retarget_gotos(tnode*& slot, void*) {
  if (slot->nodetype == goton) retarget_goto_to_label_copy(slot);
  return fen_false;
}

// Used on the source tree, so that its labels do not go on pointing into a copy that has its own
// owner and lifetime.
foreachnoderesult clear_label_copies(tnode*& slot, void*) {
  if (slot->nodetype == labeln) clear_label_copy(slot);
  return fen_false;
}

// The name of the input file of a position, "inconsistent" when unknown.
std::string position_file_name(const tfileposinfo& position) {
  const tmodule* module = module_by_id(position.moduleindex);
  if (module == nullptr || module->source_files == nullptr) return "inconsistent";
  const tinputfile* file = module->source_files->file_of_index(position.fileindex);
  if (file == nullptr) return "inconsistent";
  return file->name;
}

}  // namespace

// ---------------------------------------------------------------------------
// Names

const char* const node_type_names[node_type_count] = {
    "<emptynode>",     "addn",           "muln",
    "subn",            "divn",           "symdifn",
    "modn",            "assignn",        "loadn",
    "rangen",          "ltn",            "lten",
    "gtn",             "gten",           "equaln",
    "unequaln",        "inn",            "orn",
    "xorn",            "shrn",           "shln",
    "slashn",          "andn",           "subscriptn",
    "derefn",          "addrn",          "ordconstn",
    "typeconvn",       "calln",          "callparan",
    "realconstn",      "unaryminusn",    "unaryplusn",
    "asmn",            "vecn",           "pointerconstn",
    "stringconstn",    "notn",           "inlinen",
    "niln",            "errorn",         "typen",
    "setelementn",     "setconstn",      "blockn",
    "statementn",      "ifn",            "breakn",
    "continuen",       "whilerepeatn",   "forn",
    "exitn",           "casen",          "labeln",
    "goton",           "tryexceptn",     "raisen",
    "tryfinallyn",     "onn",            "isn",
    "asn",             "starstarn",      "arrayconstructn",
    "arrayconstructrangen", "tempcreaten", "temprefn",
    "tempdeleten",     "addoptn",        "nothingn",
    "loadvmtaddrn",    "guidconstn",     "rttin",
    "loadparentfpn",   "objcselectorn",  "objcprotocoln",
    "specializen",     "finalizetempsn",
};
// Checks the enumeration, not the table above: a name left out there would still compile, shift
// the names after it and leave a null pointer at the end. dump_info indexes the table by node
// kind, so the two orders must agree.
static_assert(finalizetempsn == node_type_count - 1, "77 node kinds");

// Judged by kind alone; is_constant_node needs no type check to have run.
const tnodetypeset constant_node_types = {ordconstn,    realconstn, pointerconstn, stringconstn,
                                          niln,         setconstn,  guidconstn};

// The order must be that of tnodeflag, because dump_info uses the flag's number as the index.
const char* const node_flag_names[16] = {
    "nf_swapped",      "nf_write",        "nf_modify",         "nf_address_taken",
    "nf_is_funcret",   "nf_isproperty",   "nf_no_lvalue",      "nf_usercode_entry",
    "nf_absolute",     "nf_is_currency",  "nf_explicit",       "nf_internal",
    "nf_load_procvar", "nf_block_with_exit", "nf_ignore_for_wpo", "nf_generic_para",
};

// ---------------------------------------------------------------------------
// tnode

tnode::tnode(ctor_node_create, tnodetype kind)
    : nodetype(kind),
      block_type(current_block_type),
      fileposinfo(current_source_position),
      localswitches(active_settings.local_switch_set),
      verbosity(compile_status.verbosity_mask) {
  // The initialisers take block type, position, switches and verbosity from the global state, so a
  // node made in a later pass gets what is in force at that moment and not what held where its
  // operands were parsed.
  location.kind = LOC_INVALID;
}

// Reads the fields in the order in which write_to_unit_file writes them; the two must change
// together. The kind has been read by load_node_from_unit_file. The result type is still only a
// reference here and becomes a definition in resolve_deref_info.
tnode::tnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file) : nodetype(kind) {
  block_type = file.read_enum(bt_body);
  fileposinfo = file.read_file_pos();
  localswitches = read_set<tlocalswitches, localswitch_byte_count>(file);
  verbosity = file.read_int32();
  resultdef_ref = file.read_deref();
  flags = read_set<tnodeflags, nodeflag_byte_count>(file);
  // Locations are not stored, so a loaded node starts without one.
  expectloc = LOC_INVALID;
  location.kind = LOC_INVALID;
}

// For create_blank, whose caller clone then fills in the fields.
tnode::tnode(ctor_node_blank) {}

tnode::~tnode() = default;

// Writes the reference and not resultdef, so build_deref_info must have run over the tree
// beforehand. Derived classes put their children after these fields.
void tnode::write_to_unit_file(Tcompilerppufile& file) {
  file.write_byte(block_type);
  file.write_file_pos(fileposinfo);
  write_set<tlocalswitches, localswitch_byte_count>(file, localswitches);
  file.write_int32(verbosity);
  file.write_deref(resultdef_ref);
  write_set<tnodeflags, nodeflag_byte_count>(file, flags);
}

void tnode::build_deref_info() { resultdef_ref.encode_definition(resultdef); }

// load_node_tree does not call this; resultdef is usable only after the caller has run it over the
// loaded tree.
void tnode::resolve_deref_info() { resultdef = resultdef_ref.resolve_definition(); }

// For kinds without links to other nodes. Those with links look them up here, while the index list
// is still open.
void tnode::resolve_node_links() {}

tnode* tnode::first_pass() { abstract_method_error("tnode.first_pass"); }

tnode* tnode::check_types() { abstract_method_error("tnode.check_types"); }

tnode* tnode::try_simplify(bool) { return nullptr; }

void tnode::mark_written() {}

void tnode::unused_abstract_slot() { abstract_method_error("tnode.unused_abstract_slot"); }

void tnode::generate_code() { abstract_method_error("tnode.generate_code"); }

// The end of the chain of fields_equal calls. Position, flags and result type are not compared, so
// the same expression on two different lines counts as equal.
bool tnode::fields_equal(const tnode*) const { return true; }

// create_blank is virtual and gives an object of the node's own class; each class on the way down
// then adds its fields. The unit file index and optinfo are not carried over, so the copy is
// numbered on its own when it is written.
tnode* tnode::clone() const {
  tnode* copy = create_blank();
  copy->nodetype = nodetype;
  copy->expectloc = expectloc;
  copy->location = location;
  copy->flags = flags;
  copy->transient_flags = transient_flags;
  copy->resultdef = resultdef;
  copy->fileposinfo = fileposinfo;
  copy->localswitches = localswitches;
  copy->verbosity = verbosity;
  return copy;
}

void tnode::reserved_hook() {}

void tnode::dump_info(std::ostream& out) const {
  out << node_type_names[nodetype];
  if (resultdef != nullptr)
    out << ", resultdef = " << resultdef->readable_type_name() << " = \""
        << resultdef->display_name() << "\" ";
  else
    out << ", resultdef = <nil> ";
  dump_file_position(out, fileposinfo);
  out << ", loc = " << location_kind_name(location.kind)
      << ", expectloc = " << location_kind_name(expectloc) << ", flags = [";
  bool first = true;
  for (int32_t i = 0; i < 16; ++i) {
    if (!flags.contains(static_cast<tnodeflag>(i))) continue;
    if (!first) out << ',';
    out << node_flag_names[i];
    first = false;
  }
  out << ']';
  // The complexity is estimated only for nodes that have been through the first pass.
  if (transient_flags.contains(tnf_pass1_done))
    out << ", cmplx = " << estimate_complexity(this);
  if (optinfo != nullptr) {
    // Sixteen hexadecimal digits and the closing zero.
    char address[17];
    std::snprintf(address, sizeof address, "%016" PRIX64,
                  static_cast<uint64_t>(reinterpret_cast<uintptr_t>(optinfo.get())));
    out << ", optinfo = " << address;
  }
}

void tnode::dump_data(std::ostream&) const {}

// The node's own data stands on the opening line and its children follow one level deeper, through
// dump_data and dump_node back into this method. The indentation is shared, so each indent_more
// needs its indent_less.
void tnode::dump_tree(std::ostream& out) const {
  out << tree_indent << '(';
  dump_info(out);
  out << '\n';
  indent_more();
  dump_data(out);
  indent_less();
  out << tree_indent << ")\n";
}

bool tnode::holds_child(const tnode*) const { return false; }

int32_t tnode::structural_child_count() const { return 0; }

tnode* tnode::create_blank() const { abstract_method_error("tnode.create_blank"); }

// Zero means no number yet, so the first node gets 1. Whoever asks first fixes the number, and
// later calls return the same one.
int32_t tnode::ensure_unit_file_index() {
  if (unit_file_index == 0) unit_file_index = ++node_index_counter;
  return unit_file_index;
}

// The node keeps ownership; the pointer returned is valid only as long as the node.
toptinfo* tnode::ensure_optinfo() {
  if (optinfo == nullptr) optinfo = std::make_unique<toptinfo>();
  return optinfo.get();
}

// clone alone would leave the copied gotos aimed at labels of the source. The first walk mends
// them through the links from each label to its copy, and the second walk removes those links, so
// this order cannot be changed.
tnode* tnode::copy_tree() const {
  tnode* copy = clone();
  try {
    walk_nodes(copy, retarget_gotos, nullptr);
    // Only the labels' copy links, which the clone set, change in the source.
    tnode* source = const_cast<tnode*>(this);
    walk_nodes(source, clear_label_copies, nullptr);
  } catch (...) {
    // An abort while the copy is mended frees the copy.
    delete copy;
    throw;
  }
  return copy;
}

// ---------------------------------------------------------------------------
// tunarynode

tunarynode::tunarynode(ctor_node_create, tnodetype kind, tnode* left_node)
    : tnode(ctor_node_create{}, kind), left(left_node) {
  // The node owns its child from here on, and the destructor frees it.
  inherit_generic_para(this, left);
}

tunarynode::tunarynode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tnode(ctor_node_load{}, kind, file) {
  left = load_node_from_unit_file(file);
}

tunarynode::tunarynode(ctor_node_blank) : tnode(ctor_node_blank{}) {}

tunarynode::~tunarynode() { delete left; }

void tunarynode::write_to_unit_file(Tcompilerppufile& file) {
  tnode::write_to_unit_file(file);
  // A missing child is written as an empty record, so the reader finds one record for each child
  // slot.
  write_node_to_unit_file(file, left);
}

void tunarynode::build_deref_info() {
  tnode::build_deref_info();
  if (left != nullptr) left->build_deref_info();
}

void tunarynode::resolve_deref_info() {
  tnode::resolve_deref_info();
  if (left != nullptr) left->resolve_deref_info();
}

// The cast relies on nodes_equal having compared the classes of both nodes first.
bool tunarynode::fields_equal(const tnode* other) const {
  if (!tnode::fields_equal(other)) return false;
  return left == nullptr || nodes_equal(left, static_cast<const tunarynode*>(other)->left);
}

tnode* tunarynode::clone() const {
  // The downcast holds because create_blank made an object of this node's full class.
  auto* copy = static_cast<tunarynode*>(tnode::clone());
  copy->left = left != nullptr ? left->clone() : nullptr;
  return copy;
}

void tunarynode::dump_data(std::ostream& out) const { dump_node(out, left); }

bool tunarynode::holds_child(const tnode* node) const { return left == node; }

// Counts slots, not children present: a null left still counts.
int32_t tunarynode::structural_child_count() const { return 1; }

// Ownership passes to the caller. Clearing left keeps the destructor from freeing the child, and
// the node is marked as no longer to be executed because its operand is gone.
tnode* tunarynode::take_left() {
  tnode* child = left;
  left = nullptr;
  transient_flags.include(tnf_do_not_execute);
  return child;
}

// ---------------------------------------------------------------------------
// tbinarynode

tbinarynode::tbinarynode(ctor_node_create, tnodetype kind, tnode* left_node, tnode* right_node)
    : tunarynode(ctor_node_create{}, kind, left_node), right(right_node) {
  // The left operand has been dealt with by the tunarynode constructor.
  inherit_generic_para(this, right);
}

tbinarynode::tbinarynode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tunarynode(ctor_node_load{}, kind, file) {
  right = load_node_from_unit_file(file);
}

tbinarynode::tbinarynode(ctor_node_blank) : tunarynode(ctor_node_blank{}) {}

// Frees right, after which the tunarynode destructor frees left.
tbinarynode::~tbinarynode() { delete right; }

void tbinarynode::write_to_unit_file(Tcompilerppufile& file) {
  tunarynode::write_to_unit_file(file);
  write_node_to_unit_file(file, right);
}

void tbinarynode::build_deref_info() {
  tunarynode::build_deref_info();
  if (right != nullptr) right->build_deref_info();
}

void tbinarynode::resolve_deref_info() {
  tunarynode::resolve_deref_info();
  if (right != nullptr) right->resolve_deref_info();
}

bool tbinarynode::fields_equal(const tnode* other) const {
  if (!tunarynode::fields_equal(other)) return false;
  return right == nullptr || nodes_equal(right, static_cast<const tbinarynode*>(other)->right);
}

tnode* tbinarynode::clone() const {
  auto* copy = static_cast<tbinarynode*>(tunarynode::clone());
  copy->right = right != nullptr ? right->clone() : nullptr;
  return copy;
}

void tbinarynode::dump_data(std::ostream& out) const {
  tunarynode::dump_data(out);
  dump_node(out, right);
}

bool tbinarynode::holds_child(const tnode* node) const { return right == node; }

int32_t tbinarynode::structural_child_count() const { return 2; }

// As with take_left, the caller becomes the owner and the node must not be executed any more.
tnode* tbinarynode::take_right() {
  tnode* child = right;
  right = nullptr;
  transient_flags.include(tnf_do_not_execute);
  return child;
}

// The flag is toggled, not just set, so it tells whether the operands are in reverse order now:
// swapping a - b once sets it, and swapping again clears it.
tbinarynode* tbinarynode::swap_operands() {
  std::swap(left, right);
  if (flags.contains(nf_swapped))
    flags.exclude(nf_swapped);
  else
    flags.include(nf_swapped);
  return this;
}

// Follows a chain linked through right in a loop instead of by recursion, so the elements are
// printed side by side at one level and not each nested in the one before.
void tbinarynode::dump_list(std::ostream& out) const {
  const tnode* element = this;
  while (element != nullptr) {
    const auto* binary = dynamic_cast<const tbinarynode*>(element);
    if (binary == nullptr) {
      // A chain that ends in another kind of node: that node as a whole.
      dump_node(out, element);
      return;
    }
    out << tree_indent << '(';
    indent_more();
    binary->dump_info(out);
    out << '\n';
    dump_node(out, binary->left);
    out << '\n';
    indent_less();
    out << tree_indent << ")\n";
    element = binary->right;
  }
}

// ---------------------------------------------------------------------------
// ttertiarynode

ttertiarynode::ttertiarynode(ctor_node_create, tnodetype kind, tnode* left_node,
                             tnode* right_node, tnode* third_node)
    : tbinarynode(ctor_node_create{}, kind, left_node, right_node), third(third_node) {
  inherit_generic_para(this, third);
}

ttertiarynode::ttertiarynode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tbinarynode(ctor_node_load{}, kind, file) {
  third = load_node_from_unit_file(file);
}

ttertiarynode::ttertiarynode(ctor_node_blank) : tbinarynode(ctor_node_blank{}) {}

// With the base destructors the children go in the order third, right, left.
ttertiarynode::~ttertiarynode() { delete third; }

void ttertiarynode::write_to_unit_file(Tcompilerppufile& file) {
  tbinarynode::write_to_unit_file(file);
  write_node_to_unit_file(file, third);
}

void ttertiarynode::build_deref_info() {
  tbinarynode::build_deref_info();
  if (third != nullptr) third->build_deref_info();
}

void ttertiarynode::resolve_deref_info() {
  tbinarynode::resolve_deref_info();
  if (third != nullptr) third->resolve_deref_info();
}

bool ttertiarynode::fields_equal(const tnode* other) const {
  if (!tbinarynode::fields_equal(other)) return false;
  return third == nullptr || nodes_equal(third, static_cast<const ttertiarynode*>(other)->third);
}

tnode* ttertiarynode::clone() const {
  auto* copy = static_cast<ttertiarynode*>(tbinarynode::clone());
  copy->third = third != nullptr ? third->clone() : nullptr;
  return copy;
}

void ttertiarynode::dump_data(std::ostream& out) const {
  tbinarynode::dump_data(out);
  dump_node(out, third);
}

bool ttertiarynode::holds_child(const tnode* node) const { return third == node; }

int32_t ttertiarynode::structural_child_count() const { return 3; }

// Ownership and the execution mark work as in take_left.
tnode* ttertiarynode::take_third() {
  tnode* child = third;
  third = nullptr;
  transient_flags.include(tnf_do_not_execute);
  return child;
}

// ---------------------------------------------------------------------------
// tbinopnode

tbinopnode::tbinopnode(ctor_node_create, tnodetype kind, tnode* left_node, tnode* right_node)
    : tbinarynode(ctor_node_create{}, kind, left_node, right_node) {}

tbinopnode::tbinopnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tbinarynode(ctor_node_load{}, kind, file) {}

tbinopnode::tbinopnode(ctor_node_blank) : tbinarynode(ctor_node_blank{}) {}

// When the operands do not match in order, a node marked as swapable is also compared crosswise,
// so a + b equals b + a. Without the mark, as a - b would need, order decides.
bool tbinopnode::fields_equal(const tnode* other) const {
  if (tbinarynode::fields_equal(other)) return true;
  if (!transient_flags.contains(tnf_swapable)) return false;
  const auto* o = static_cast<const tbinopnode*>(other);
  return nodes_equal(left, o->right) && nodes_equal(right, o->left);
}

// ---------------------------------------------------------------------------
// Class table and stream

tnodeclassarray node_class_table{};

// Null except while a tree is being written or read.
TZETypedObjectList<tnode>* node_index_list = nullptr;
// The last number given out while writing.
int32_t node_index_counter = 0;

void open_node_index_list() {
  delete node_index_list;
  // The list must not own its nodes: it is deleted when loading ends, while the tree lives on with
  // the caller.
  node_index_list = new TZETypedObjectList<tnode>(false);
  node_index_counter = 0;
}

void close_node_index_list() {
  delete node_index_list;
  node_index_list = nullptr;
  node_index_counter = 0;
}

// A record is the marker, the kind, the index and then the node's fields with its children nested
// inside. A null node is only the marker and emptynode, with no index.
void write_node_to_unit_file(Tcompilerppufile& file, tnode* node) {
  file.write_byte(node_record_marker);
  if (node == nullptr) {
    file.write_byte(emptynode);
    return;
  }
  file.write_byte(node->nodetype);
  // The number is fixed before the children are written, so unless a number was given out earlier,
  // a root has 1 and its left child 2.
  file.write_int32(node->ensure_unit_file_index());
  node->write_to_unit_file(file);
}

tnode* load_node_from_unit_file(Tcompilerppufile& file) {
  // Shows at the next record that reader and writer have fallen out of step, before any field is
  // taken from the wrong bytes.
  if (file.read_byte() != node_record_marker) refuse_node_record(ie_node_marker);
  const uint8_t kind = file.read_byte();
  // Must come before the table access, since a byte can hold values beyond the last kind.
  if (kind >= node_type_count) refuse_node_record(ie_node_kind_range);
  if (kind == emptynode) return nullptr;
  const tnodeclass* node_class = node_class_table[kind];
  if (node_class == nullptr) refuse_node_record(ie_node_kind_without_class);
  const int32_t index = file.read_int32();
  // Kept by the guard until it is registered: a refused index frees it.
  std::unique_ptr<tnode> node(
      node_class->create(ctor_node_load{}, static_cast<tnodetype>(kind), file));
  // By now the children have been read and registered under their own indexes.
  node->unit_file_index = index;
  register_loaded_node(node.get());
  return node.release();
}

// The result types must already be encoded by build_deref_info. The whole tree forms one entry,
// closed under the number that load_node_tree checks for.
void write_node_tree(Tcompilerppufile& file, tnode* root) {
  tnode_index_scope scope;
  write_node_to_unit_file(file, root);
  file.finish_entry(ibnodetree);
}

tnode* load_node_tree(Tcompilerppufile& file) {
  // The message is fatal; nothing of the file may be used after it.
  if (file.next_entry() != ibnodetree) report_unreadable_unit_file();
  tnode_index_scope scope;
  // The tree is freed when resolving its links fails.
  std::unique_ptr<tnode> root(load_node_from_unit_file(file));
  // Has to happen while the scope is open, because the lookups go through the list it closes.
  resolve_loaded_node_links();
  return root.release();
}

// Usable only while a list is open, which in practice means from resolve_node_links.
tnode* node_by_unit_file_index(int32_t index) {
  // An index beyond the list comes from a damaged file: refused like one
  // below 1 instead of ending the compiler with a list error.
  if (index < 1 || node_index_list == nullptr || index >= node_index_list->count())
    refuse_node_record(ie_node_index_lookup);
  return node_index_list->item_at(index);
}

// ---------------------------------------------------------------------------
// Printing

void dump_node(std::ostream& out, const tnode* node) {
  // Missing children are printed too, so the place of the ones that follow remains clear.
  if (node == nullptr)
    out << tree_indent << "nil\n";
  else
    node->dump_tree(out);
}

void dump_file_position(std::ostream& out, const tfileposinfo& position) {
  out << '(' << position_file_name(position) << ':' << position.line << ','
      << position.column << ')';
}

// ---------------------------------------------------------------------------
// Equality

bool nodes_equal(const tnode* a, const tnode* b) {
  // Also covers two null pointers.
  if (a == b) return true;
  if (a == nullptr || b == nullptr) return false;
  // Both tests are needed: the class makes the casts in fields_equal valid, and the kind separates
  // operators that share one class.
  if (typeid(*a) != typeid(*b) || a->nodetype != b->nodetype) return false;
  if (a->transient_flags.contains(tnf_error) != b->transient_flags.contains(tnf_error))
    return false;
  return a->fields_equal(b);
}

// ---------------------------------------------------------------------------
// Kind predicates

bool is_constant_node(const tnode* node) {
  return node != nullptr && constant_node_types.contains(node->nodetype);
}

namespace {
// A node without a result type gives false, so an ordinal constant is not recognised before it has
// been type-checked.
bool is_ordconst_of(const tnode* node, bool (*test)(const tdef*)) {
  return node != nullptr && node->nodetype == ordconstn && node->resultdef != nullptr &&
         test(node->resultdef);
}
bool is_stringconst_typed(const tnode* node) {
  return node != nullptr && node->nodetype == stringconstn && node->resultdef != nullptr;
}
}  // namespace

bool is_integer_constant(const tnode* node) { return is_ordconst_of(node, def_is_integer); }
bool is_char_constant(const tnode* node) { return is_ordconst_of(node, def_is_char); }
bool is_widechar_constant(const tnode* node) { return is_ordconst_of(node, def_is_widechar); }
bool is_boolean_constant(const tnode* node) { return is_ordconst_of(node, def_is_boolean); }
bool is_enum_constant(const tnode* node) { return is_ordconst_of(node, def_is_enum); }

bool is_real_constant(const tnode* node) {
  // Unlike the ordinal tests, this one goes by the kind alone and needs no result type.
  return node != nullptr && node->nodetype == realconstn;
}

bool is_pointer_or_nil_constant(const tnode* node) {
  return node != nullptr && (node->nodetype == pointerconstn || node->nodetype == niln);
}

// The kind stringconstn covers narrow and wide text alike; only the result type separates them.
bool is_narrow_string_constant(const tnode* node) {
  if (!is_stringconst_typed(node)) return false;
  const tdef* def = node->resultdef;
  return def_is_char_array(def) || def_is_shortstring(def) || def_is_ansistring(def);
}

bool is_wide_string_constant(const tnode* node) {
  if (!is_stringconst_typed(node)) return false;
  const tdef* def = node->resultdef;
  return def_is_widechar_array(def) || def_is_widestring(def) || def_is_unicodestring(def);
}

bool is_string_or_char_constant(const tnode* node) {
  // Character constants need tests of their own because they are ordinal constants and not string
  // constants.
  return is_narrow_string_constant(node) || is_char_constant(node) ||
         is_wide_string_constant(node) || is_widechar_constant(node);
}
