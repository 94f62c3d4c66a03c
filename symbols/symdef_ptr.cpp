/*
 * Builds, saves and reloads the definitions of pointer, class-reference, set, formal, file and
 * variant types. Each starts either from a declaration or from a unit-file entry. A loading
 * constructor reads just a stored reference to a pointed or element type, and resolve_references
 * turns that into a definition later; on the way out, encode_references must fill the reference
 * before write_to_unit_file writes it. New objects are made through the class variables such as
 * cpointerdef, so a target's subclass is used where one is installed. Therefore init_symdef_ptr
 * has to run before anything is created, duplicated or loaded here.
 */
#include "symbols/symdef_ptr.h"

#include <algorithm>
#include <map>
#include <memory>

#include "base/cstores.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symlookup.h"

namespace {

// The type the system unit declares under that name.  A missing name ends
// the compilation (fatal message 6047, or 5100 without a system unit).
tdef* system_record_type(const char* name) {
  tsym* sym = lookup_system_type(name);
  // Both helpers below accept the null this can give and answer with a neutral value.
  return sym != nullptr ? sym->symbol_type() : nullptr;
}

// Gives 0 when the lookup yields no type, so byte_size of a file type can still add to the result.
int64_t system_type_size(const char* name) {
  const tdef* def = system_record_type(name);
  return def != nullptr ? def->byte_size() : 0;
}

// Falls back to 1, an alignment that puts no demand on the address.
int32_t system_type_alignment(const char* name) {
  const tdef* def = system_record_type(name);
  return def != nullptr ? def->natural_alignment() : 1;
}

// A class or interface declared as a distinct copy of another one stands
// for the type it was made from.  The step limit stops at a cycle of a
// damaged file.
tdef* unaliased_class(tdef* class_def) {
  // Follows the chain of copies to its start: if C is a distinct copy of B and B one of A, two
  // steps lead from C to A. Null comes back as null, and a type that is no such copy comes back
  // unchanged.
  for (int32_t steps = 0; class_def != nullptr && steps < 1000; ++steps) {
    // The df_unique test keeps ordinary inheritance out of this. Without it, a plain descendant
    // would be replaced by its parent, and "class of" the descendant would mean the wrong class.
    if (!class_def->def_options.contains(df_unique) || !is_class_or_any_interface_def(class_def))
      break;
    // The ancestor is tried first; source_def serves when there is none.
    tdef* made_from = class_def->ancestor_def();
    if (made_from == nullptr)
      if (auto* stored = dynamic_cast<tstoreddef*>(class_def)) made_from = stored->source_def;
    // Ends the walk at a type that names itself as its origin. Longer loops, such as A to B to A,
    // run into the step limit instead.
    if (made_from == nullptr || made_from == class_def) break;
    class_def = made_from;
  }
  return class_def;
}

// A pointed type given as a forward definition is copied for a copy of the
// pointer, so that both can be resolved separately.
tdef* pointed_for_copy(tdef* pointed) {
  // Any other pointed type is shared between the original and the copy, so copying a pointer never
  // copies a finished target type.
  if (pointed != nullptr && pointed->kind == forwarddef)
    if (auto* forward = dynamic_cast<tstoreddef*>(pointed)) return forward->duplicate();
  return pointed;
}

// Puts the global scope stack back when the creation of a shared pointer
// type fails half-way; setup_reusable_def restores it otherwise.
class tsymtablestack_restorer {
public:
  // Takes the stack as it is now, so the object must be built before symtable_stack is cleared.
  explicit tsymtablestack_restorer(TSymtablestack* saved) : saved_(saved) {}
  ~tsymtablestack_restorer() {
    // Runs with active still set when an exception leaves get_shared early. The normal path clears
    // active first, so that this does not overwrite the stack a second time.
    if (active) symtable_stack = saved_;
  }
  // A copy would restore the stack a second time, at the end of its own lifetime.
  tsymtablestack_restorer(const tsymtablestack_restorer&) = delete;
  tsymtablestack_restorer& operator=(const tsymtablestack_restorer&) = delete;

  bool active = true;

private:
  TSymtablestack* saved_;
};

}  // namespace

// ---------------------------------------------------------------------------
// tabstractpointerdef

tabstractpointerdef::tabstractpointerdef(tdeftyp kind, tdef* pointed)
    : tstoreddef(kind, true), pointed_def(pointed) {
  stored_size = target_pointer_size;
  if (pointed != nullptr) {
    // A pointer to a generic is itself generic, and one to a specialisation counts as a
    // specialisation. The flags are taken once, here, so later changes to the pointed type's flags
    // do not reach the pointer.
    if (pointed->def_options.contains(df_generic)) def_options.include(df_generic);
    if (pointed->def_options.contains(df_specialization)) def_options.include(df_specialization);
  }
}

tabstractpointerdef::tabstractpointerdef(tdeftyp kind, Tcompilerppufile& ppufile)
    : tstoreddef(kind, ppufile) {
  // The reference follows the common part, in the order write_to_unit_file writes it. pointed_def
  // must not be relied on until resolve_references has run.
  pointed_def_ref = ppufile.read_deref();
  stored_size = target_pointer_size;
}

void tabstractpointerdef::encode_references() {
  tstoreddef::encode_references();
  // Fills the reference that write_to_unit_file stores; writing first would store an outdated one.
  pointed_def_ref.encode_definition(pointed_def);
}

void tabstractpointerdef::resolve_references() {
  tstoreddef::resolve_references();
  pointed_def = pointed_def_ref.resolve_definition();
}

// tpointerdef replaces this with target_pointer_size, while tclassrefdef keeps it. The alignment
// below is derived from the untyped pointer for both.
int64_t tabstractpointerdef::byte_size() const { return untyped_pointer_size(); }

int32_t tabstractpointerdef::natural_alignment() const {
  return alignment_for_size(untyped_pointer_size());
}

void tabstractpointerdef::write_to_unit_file(Tcompilerppufile& ppufile) {
  tstoreddef::write_to_unit_file(ppufile);
  // Leaves the entry open, because the concrete class may add data of its own before closing it.
  ppufile.write_deref(pointed_def_ref);
}

// ---------------------------------------------------------------------------
// tpointerdef

tpointerdef::tpointerdef(ctor_def_create, tdef* pointed)
    : tabstractpointerdef(pointerdef, pointed),
      has_pointer_math(active_settings.local_switch_set.contains(cs_pointermath)) {
  // A pointer to a specialisation gets as its generic_def the pointer to the underlying generic,
  // so the pair mirrors the pointed types. This goes through get_shared, so creating such a
  // pointer needs a current module too.
  auto* specialisation = dynamic_cast<tstoreddef*>(pointed);
  if (specialisation != nullptr && specialisation->def_options.contains(df_specialization) &&
      specialisation->generic_def != nullptr)
    generic_def = get_shared(specialisation->generic_def);
}

tpointerdef::tpointerdef(ctor_def_load, Tcompilerppufile& ppufile)
    : tabstractpointerdef(pointerdef, ppufile) {
  // Restores the setting in force at the declaration, not the one active while loading.
  has_pointer_math = ppufile.read_byte() != 0;
}

// Returns one pointer type per pointed type within the current module: the first request creates
// it, later ones find it in the module's hash set. Use it where a pointer type is needed without a
// declaration of its own.
tpointerdef* tpointerdef::get_shared(tdef* pointed) {
  if (current_module == nullptr) report_internal_error(ie_shared_pointer_without_module);
  THashSet* shared = module_shared_def_set(current_module->shared_pointer_defs);
  // The key is the address of the definition, not its structure, so two separate but identical
  // types get two pointer types. Widening to 64 bits gives the key the same length on each host.
  const uint64_t key = reinterpret_cast<uintptr_t>(pointed);
  THashSetItem* item = shared->lookup_or_insert(&key, sizeof key);
  // Empty data means that lookup_or_insert has just added the item, or that an earlier creation
  // did not finish; either way the type is built now.
  if (item->data != nullptr) return static_cast<tpointerdef*>(item->data);
  // Without a scope stack the constructor cannot put the new type into
  // whatever scope happens to be current; setup_reusable_def places it.
  tsymtablestack_restorer restorer(symtable_stack);
  // The stack is handed on explicitly because the global is null from here until it is restored.
  TSymtablestack* saved_stack = symtable_stack;
  symtable_stack = nullptr;
  tpointerdef* def = cpointerdef->create(ctor_def_create{}, pointed);
  setup_reusable_def(pointed, def, item, saved_stack);
  // Disarmed after setup_reusable_def has returned, so a failure inside that call still restores
  // the stack.
  restorer.active = false;
  return def;
}

tpointerdef* tpointerdef::get_shared_unowned(tdef* pointed) {
  tpointerdef* def = get_shared(pointed);
  // The flag is set just for a type without a module id; one that has an id keeps its options as
  // they are. Since the type is shared, the flag is then seen by each user of it.
  if (!def->has_module_id()) def->def_options.include(df_not_registered_no_free);
  return def;
}

std::string tpointerdef::display_name() const {
  if (pointed_def == nullptr) return "^";
  // A named procedure variable type is shown by its symbol, so a pointer to TProc reads "^TProc".
  if (pointed_def->kind == procvardef && pointed_def->type_symbol != nullptr)
    return "^" + pointed_def->type_symbol->real_name;
  return "^" + pointed_def->qualified_type_name();
}

int64_t tpointerdef::byte_size() const { return target_pointer_size; }

tstoreddef* tpointerdef::duplicate() {
  tpointerdef* copy = cpointerdef->create(ctor_def_create{}, pointed_for_copy(pointed_def));
  // The constructor took pointer math from the switches active now, so the original's setting has
  // to be copied over it.
  copy->has_pointer_math = has_pointer_math;
  copy->stored_size = stored_size;
  return copy;
}

void tpointerdef::write_to_unit_file(Tcompilerppufile& ppufile) {
  tabstractpointerdef::write_to_unit_file(ppufile);
  ppufile.write_byte(has_pointer_math ? 1 : 0);
  // Closing comes last: the byte above must already be in the entry, where the loading constructor
  // expects it.
  close_unit_file_entry(ppufile, ibpointerdef);
}

// Differences and indexes use the signed type because p - q and the index in p[-1] can be
// negative.
tdef* tpointerdef::signed_arith_type() const { return ptr_sint_def; }
tdef* tpointerdef::unsigned_arith_type() const { return ptr_uint_def; }
tdef* tpointerdef::difference_type() const { return ptr_sint_def; }
bool tpointerdef::is_compatible_pointer_kind(const tpointerdef*) const { return true; }
tdef* tpointerdef::array_index_type() const { return ptr_sint_def; }

// ---------------------------------------------------------------------------
// tclassrefdef

tclassrefdef::tclassrefdef(ctor_def_create, tdef* class_def)
    : tabstractpointerdef(classrefdef, unaliased_class(class_def)) {
  // Tests pointed_def rather than class_def, since the base constructor may have replaced a
  // distinct copy by its origin. Unlike pointers, the generic counterpart is created anew each
  // time and not shared.
  auto* specialisation = dynamic_cast<tstoreddef*>(pointed_def);
  if (specialisation != nullptr && specialisation->def_options.contains(df_specialization) &&
      specialisation->generic_def != nullptr)
    generic_def = cclassrefdef->create(ctor_def_create{}, specialisation->generic_def);
}

tclassrefdef::tclassrefdef(ctor_def_load, Tcompilerppufile& ppufile)
    : tabstractpointerdef(classrefdef, ppufile) {}

std::string tclassrefdef::display_name() const {
  return "Class Of " + (pointed_def != nullptr ? pointed_def->readable_type_name() : std::string());
}

std::string tclassrefdef::type_info_label(trttitype rtti_kind) {
  // For an Objective-C class the label is that of the class's metaclass data, whatever kind the
  // caller asked for.
  if (is_objc_class_def(pointed_def)) return pointed_def->type_info_label(objcmetartti);
  return tstoreddef::type_info_label(rtti_kind);
}

tpublishproperty tclassrefdef::can_be_published() const { return pp_publish; }

void tclassrefdef::note_class_instantiation() {
  // Does nothing when the pointed type is null or no tobjectdef, as the cast then gives null.
  if (auto* object = dynamic_cast<tobjectdef*>(pointed_def)) object->note_class_ref_created();
}

tstoreddef* tclassrefdef::duplicate() {
  tclassrefdef* copy = cclassrefdef->create(ctor_def_create{}, pointed_for_copy(pointed_def));
  copy->stored_size = stored_size;
  return copy;
}

void tclassrefdef::write_to_unit_file(Tcompilerppufile& ppufile) {
  tabstractpointerdef::write_to_unit_file(ppufile);
  close_unit_file_entry(ppufile, ibclassrefdef);
}

// ---------------------------------------------------------------------------
// tsetdef

tsetdef::tsetdef(ctor_def_create, tdef* element, int64_t low, int64_t high, bool do_register)
    : tstoreddef(setdef, do_register),
      element_def(element),
      set_low(static_cast<int32_t>(low)),
      set_max(static_cast<int32_t>(high)) {
  // Size and base follow the packing setting active at the declaration. The bounds are passed in
  // 64 bits, so the calculation does not depend on the narrowed fields.
  set_size_and_base(low, high, active_settings.set_alloc_size, set_base, stored_size);
}

tsetdef::tsetdef(ctor_def_load, Tcompilerppufile& ppufile) : tstoreddef(setdef, ppufile) {
  // The fields must be read in exactly the order write_to_unit_file writes them.
  element_def_ref = ppufile.read_deref();
  stored_size = ppufile.read_int32();
  set_base = ppufile.read_int32();
  set_low = ppufile.read_int32();
  set_max = ppufile.read_int32();
  // A set holds at most 256 elements: a larger size comes from a damaged file.
  if (stored_size < 0 || stored_size > 32) ppufile.error = true;
}

void tsetdef::set_size_and_base(int64_t low, int64_t high, int32_t packing, int32_t& base,
                                int32_t& size) {
  // Without packing the base is 0 and the size jumps: a highest element of 31 gives 4 bytes, 32
  // gives 32 bytes, and 256 gives (256 + 8) / 8 = 33.
  if (packing <= 0) {
    base = 0;
    if (high < 32)
      size = 4;
    else if (high < 256)
      size = 32;
    else
      size = static_cast<int32_t>((high + 8) / 8);
    return;
  }
  const int64_t bits = int64_t{8} * packing;
  // Rounds low down to a whole storage unit; the mask works because the unit is a power of two
  // bits. With packing 1, low 10 becomes base 8.
  const int64_t first = low & ~(bits - 1);
  base = static_cast<int32_t>(first);
  // Counts the units from the base up to and including high. With packing 1 and 10..20, this is
  // (20 + 8 - 8) / 8 = 2 bytes, covering elements 8 to 23.
  size = static_cast<int32_t>(packing * ((high + bits - first) / bits));
  // A range 0..16 with packing 1 needs 3 bytes and is widened to 4.
  if (size == 3) size = 4;
}

void tsetdef::encode_references() {
  tstoreddef::encode_references();
  element_def_ref.encode_definition(element_def);
}

void tsetdef::resolve_references() {
  tstoreddef::resolve_references();
  element_def = element_def_ref.resolve_definition();
}

std::string tsetdef::display_name() const {
  if (element_def == nullptr) return "Empty Set";
  return "Set Of " + element_def->qualified_type_name();
}

// The cap keeps a 32-byte set at an alignment of 8 or less.
int32_t tsetdef::natural_alignment() const { return std::min(tstoreddef::natural_alignment(), 8); }

tpublishproperty tsetdef::can_be_published() const {
  // With packing off, a set of 0..31 takes 4 bytes and can be published, while 0..32 takes 32
  // bytes and is refused.
  return stored_size == 1 || stored_size == 2 || stored_size == 4 ? pp_publish : pp_error;
}

tstoreddef* tsetdef::duplicate() {
  tsetdef* copy =
      csetdef->create(ctor_def_create{}, element_def, int64_t{set_base}, int64_t{set_max}, true);
  copy->stored_size = stored_size;
  return copy;
}

void tsetdef::write_to_unit_file(Tcompilerppufile& ppufile) {
  tstoreddef::write_to_unit_file(ppufile);
  ppufile.write_deref(element_def_ref);
  ppufile.write_int32(stored_size);
  ppufile.write_int32(set_base);
  ppufile.write_int32(set_low);
  ppufile.write_int32(set_max);
  close_unit_file_entry(ppufile, ibsetdef);
}

// ---------------------------------------------------------------------------
// tformaldef

tformaldef::tformaldef(ctor_def_create, bool typed)
    : tstoreddef(formaldef, true), is_typed(typed) {}

tformaldef::tformaldef(ctor_def_load, Tcompilerppufile& ppufile) : tstoreddef(formaldef, ppufile) {
  is_typed = ppufile.read_byte() != 0;
  // A formal type has no size of its own, so none is stored in the entry.
  stored_size = 0;
}

std::string tformaldef::display_name() const {
  return is_typed ? "<Typed formal type>" : "<Formal type>";
}

void tformaldef::write_to_unit_file(Tcompilerppufile& ppufile) {
  tstoreddef::write_to_unit_file(ppufile);
  ppufile.write_byte(is_typed ? 1 : 0);
  close_unit_file_entry(ppufile, ibformaldef);
}

// ---------------------------------------------------------------------------
// tfiledef

tfiledef::tfiledef(ctor_def_create_text_file) : tstoreddef(filedef, true), file_kind(ft_text) {}

tfiledef::tfiledef(ctor_def_create_untyped_file)
    : tstoreddef(filedef, true), file_kind(ft_untyped) {}

tfiledef::tfiledef(ctor_def_create_typed_file, tdef* element)
    : tstoreddef(filedef, true), file_kind(ft_typed), element_def(element) {}

tfiledef::tfiledef(ctor_def_load, Tcompilerppufile& ppufile) : tstoreddef(filedef, ppufile) {
  const uint8_t kind = ppufile.read_byte();
  // Checked before the cast, so that file_kind never holds a value outside the enumeration; a bad
  // byte marks the file as faulty and leaves the field at its initial value.
  if (kind > ft_untyped)
    ppufile.error = true;
  else
    file_kind = static_cast<tfiletyp>(kind);
  // The reference is present for typed files alone. This condition must match the one in
  // write_to_unit_file, or all later reads in the entry would be shifted.
  if (file_kind == ft_typed) element_def_ref = ppufile.read_deref();
}

void tfiledef::encode_references() {
  tstoreddef::encode_references();
  if (file_kind == ft_typed) element_def_ref.encode_definition(element_def);
}

void tfiledef::resolve_references() {
  tstoreddef::resolve_references();
  // Text and untyped files have no stored reference, so there is nothing to resolve.
  element_def = file_kind == ft_typed ? element_def_ref.resolve_definition() : nullptr;
}

std::string tfiledef::display_name() const {
  switch (file_kind) {
    case ft_text:
      return "Text";
    case ft_typed:
      return "File Of " + (element_def != nullptr ? element_def->qualified_type_name() : "");
    case ft_untyped:
      return "File";
  }
  return "File";
}

std::string tfiledef::param_mangle_text() const {
  switch (file_kind) {
    case ft_text:
      return "TEXT";
    case ft_typed:
      // An element type mangled as LONGINT gives "FILE$OF$LONGINT", which keeps routines
      // overloaded on different file types apart.
      return "FILE$OF$" + (element_def != nullptr ? element_def->mangled_type_name() : "");
    case ft_untyped:
      return "FILE";
  }
  return "FILE";
}

int64_t tfiledef::byte_size() const {
  // The first call looks up the system record and keeps the result. The mode switches are
  // consulted just then, so a later change of mode does not alter the size. If FILEREC took 600
  // bytes, an ISO-like file of a 4-byte type would take 604.
  if (!size_computed_) {
    int64_t size;
    if (file_kind == ft_text) {
      size = system_type_size("TEXTREC");
    } else {
      size = system_type_size("FILEREC");
      // ISO-like input and output keep the file buffer variable in the file.
      if (file_kind == ft_typed && element_def != nullptr &&
          active_settings.mode_switch_set.contains(m_isolike_io))
        size += element_def->byte_size();
    }
    // The size is computed once; the object itself is never constant.
    const_cast<tfiledef*>(this)->stored_size = static_cast<int32_t>(size);
    // A separate flag is needed because 0 is a possible result and could not mark a size as
    // missing.
    size_computed_ = true;
  }
  return stored_size;
}

int32_t tfiledef::natural_alignment() const {
  return system_type_alignment(file_kind == ft_text ? "TEXTREC" : "FILEREC");
}

tstoreddef* tfiledef::duplicate() {
  switch (file_kind) {
    case ft_text:
      return cfiledef->create(ctor_def_create_text_file{});
    case ft_typed:
      // The element type is shared with the original. The size is not copied, so the copy works it
      // out at its own first byte_size call.
      return cfiledef->create(ctor_def_create_typed_file{}, element_def);
    case ft_untyped:
      break;
  }
  return cfiledef->create(ctor_def_create_untyped_file{});
}

void tfiledef::write_to_unit_file(Tcompilerppufile& ppufile) {
  tstoreddef::write_to_unit_file(ppufile);
  // The kind goes first, because the loader decides by it whether a reference follows.
  ppufile.write_byte(file_kind);
  if (file_kind == ft_typed) ppufile.write_deref(element_def_ref);
  close_unit_file_entry(ppufile, ibfiledef);
}

// ---------------------------------------------------------------------------
// tvariantdef

tvariantdef::tvariantdef(ctor_def_create, tvarianttype kind)
    : tstoreddef(variantdef, true), variant_kind(kind) {
  stored_size = variant_size;
}

tvariantdef::tvariantdef(ctor_def_load, Tcompilerppufile& ppufile)
    : tstoreddef(variantdef, ppufile) {
  const uint8_t kind = ppufile.read_byte();
  // The same guard as for file kinds: an unknown byte marks the file as faulty and is not cast.
  if (kind > vt_olevariant)
    ppufile.error = true;
  else
    variant_kind = static_cast<tvarianttype>(kind);
  stored_size = variant_size;
}

std::string tvariantdef::display_name() const {
  return variant_kind == vt_olevariant ? "OleVariant" : "Variant";
}

int32_t tvariantdef::natural_alignment() const { return system_type_alignment("TVARDATA"); }

int32_t tvariantdef::variant_type_code() const { return 12; }

tpublishproperty tvariantdef::can_be_published() const { return pp_publish; }

// A variant can hold managed values such as strings, so it needs set-up before use and release
// afterwards.
bool tvariantdef::needs_init_final() const { return true; }

tstoreddef* tvariantdef::duplicate() {
  return cvariantdef->create(ctor_def_create{}, variant_kind);
}

void tvariantdef::write_to_unit_file(Tcompilerppufile& ppufile) {
  tstoreddef::write_to_unit_file(ppufile);
  ppufile.write_byte(variant_kind);
  close_unit_file_entry(ppufile, ibvariantdef);
}

// ---------------------------------------------------------------------------
// Class-reference variables

const TClassOf<tpointerdef, tpointerdefclass> tpointerdef_class;
const TClassOf<tclassrefdef, tclassrefdefclass> tclassrefdef_class;
const TClassOf<tsetdef, tsetdefclass> tsetdef_class;
const TClassOf<tformaldef, tformaldefclass> tformaldef_class;
const TClassOf<tfiledef, tfiledefclass> tfiledef_class;
const TClassOf<tvariantdef, tvariantdefclass> tvariantdef_class;

// These stay null until init_symdef_ptr or a target fills them. The duplicate methods, get_shared
// and the entry loaders use them without a check.
const tpointerdefclass* cpointerdef = nullptr;
const tclassrefdefclass* cclassrefdef = nullptr;
const tsetdefclass* csetdef = nullptr;
const tformaldefclass* cformaldef = nullptr;
const tfiledefclass* cfiledef = nullptr;
const tvariantdefclass* cvariantdef = nullptr;

// ---------------------------------------------------------------------------
// Start-up

namespace {

// The entry loaders.  The target extras are read after construction, so
// that the target's subclass reads its own.
template <class ClassObj>
tdef* load_entry(const ClassObj* class_object, Tcompilerppufile& ppufile) {
  // A call made from inside the base constructor would still reach the base version, as the
  // subclass part does not exist yet at that point in C++.
  auto* def = class_object->create(ctor_def_load{}, ppufile);
  def->read_target_extras(ppufile);
  return def;
}

// The class variable is read at each call, so the loader follows whichever class is installed at
// that moment.
tdef* load_pointerdef_entry(Tcompilerppufile& f) { return load_entry(cpointerdef, f); }
tdef* load_classrefdef_entry(Tcompilerppufile& f) { return load_entry(cclassrefdef, f); }
tdef* load_setdef_entry(Tcompilerppufile& f) { return load_entry(csetdef, f); }
tdef* load_formaldef_entry(Tcompilerppufile& f) { return load_entry(cformaldef, f); }
tdef* load_filedef_entry(Tcompilerppufile& f) { return load_entry(cfiledef, f); }
tdef* load_variantdef_entry(Tcompilerppufile& f) { return load_entry(cvariantdef, f); }

}  // namespace

void init_symdef_ptr() {
  static bool initialised = false;
  if (initialised) return;
  // Set before init_symdef is called, so that a call coming back here returns at once.
  initialised = true;
  init_symdef();
  // A target that installed its subclasses first keeps them.
  if (cpointerdef == nullptr) cpointerdef = &tpointerdef_class;
  if (cclassrefdef == nullptr) cclassrefdef = &tclassrefdef_class;
  if (csetdef == nullptr) csetdef = &tsetdef_class;
  if (cformaldef == nullptr) cformaldef = &tformaldef_class;
  if (cfiledef == nullptr) cfiledef = &tfiledef_class;
  if (cvariantdef == nullptr) cvariantdef = &tvariantdef_class;
  // The table is indexed from ibfirstdef, so an entry with that number would use slot 0. Unlike
  // the class variables, these slots are overwritten even when already filled.
  def_entry_loaders[ibpointerdef - ibfirstdef] = load_pointerdef_entry;
  def_entry_loaders[ibfiledef - ibfirstdef] = load_filedef_entry;
  def_entry_loaders[ibformaldef - ibfirstdef] = load_formaldef_entry;
  def_entry_loaders[ibsetdef - ibfirstdef] = load_setdef_entry;
  def_entry_loaders[ibclassrefdef - ibfirstdef] = load_classrefdef_entry;
  def_entry_loaders[ibvariantdef - ibfirstdef] = load_variantdef_entry;
}
