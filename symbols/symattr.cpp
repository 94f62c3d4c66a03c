/*
 * Keeps the custom attributes of a declaration from parsing to the unit file and back. New
 * attributes enter a list through add_attribute_object, whether built by add_attribute or read by
 * load, and a list reaches its owner through bind_pending or copy_into. Storing needs
 * encode_references before write, because write puts out only the encoded references. Loading runs
 * the other way: load sizes the argument slots, load_arguments fills them, and resolve_references
 * then turns the references back into pointers, also inside the argument trees.
 */
#include "nodes/node.h"
#include "symbols/symattr.h"

#include <utility>

#include "base/verbose.h"
#include "modules/fmodule.h"
#include "symbols/symbase.h"

// ---------------------------------------------------------------------------
// trtti_attribute

trtti_attribute::~trtti_attribute() {
  // Either pointer kind may be nil here: the call after loading, an argument slot when
  // load_arguments has not filled it.
  delete constructor_call;
  for (tnode* argument : arguments)
    delete argument;
}

void trtti_attribute::load(Tcompilerppufile& ppufile) {
  attribute_type_sym_ref = ppufile.read_deref();
  attribute_constructor_ref = ppufile.read_deref();
  const int32_t count = ppufile.read_int32();
  // Every argument is an entry of its own after the owner's entry, so a
  // count beyond the file's size can only come from a damaged file; it must
  // not size the array.
  if (count < 0 || count > ppufile.file_size) {
    // The argument array stays empty, and the error flag ends the loop in the list's load.
    ppufile.error = true;
    return;
  }
  // Nil slots let the destructor and resolve_references work on an attribute whose trees have not
  // been read yet.
  arguments.assign(static_cast<std::size_t>(count), nullptr);
}

void trtti_attribute::write(Tcompilerppufile& ppufile) const {
  ppufile.write_deref(attribute_type_sym_ref);
  ppufile.write_deref(attribute_constructor_ref);
  // Nil slots count too, and write_arguments makes one call per slot, so the count matches what
  // load_arguments later asks for.
  ppufile.write_int32(static_cast<int32_t>(arguments.size()));
}

void trtti_attribute::load_arguments(Tcompilerppufile& ppufile) {
  for (tnode*& argument : arguments) argument = load_node_tree(ppufile);
}

void trtti_attribute::write_arguments(Tcompilerppufile& ppufile) const {
  for (tnode* argument : arguments) write_node_tree(ppufile, argument);
}

void trtti_attribute::encode_references() {
  attribute_type_sym_ref.encode_symbol(attribute_type_sym);
  attribute_constructor_ref.encode_definition(attribute_constructor);
  for (tnode* argument : arguments)
    if (argument != nullptr) argument->build_deref_info();
}

void trtti_attribute::resolve_references() {
  attribute_type_sym = attribute_type_sym_ref.resolve_symbol();
  attribute_constructor = attribute_constructor_ref.resolve_definition();
  for (tnode* argument : arguments)
    if (argument != nullptr) argument->resolve_deref_info();
}

// ---------------------------------------------------------------------------
// trtti_attribute_list

trtti_attribute_list::~trtti_attribute_list() { delete attributes; }

void trtti_attribute_list::add_attribute(trtti_attribute_list* list, tsym* type_sym,
                                         tdef* constructor, tnode* call,
                                         std::vector<tnode*> argument_trees) {
  auto* attribute = new trtti_attribute;
  attribute->attribute_type_sym = type_sym;
  attribute->attribute_constructor = constructor;
  attribute->constructor_call = call;
  attribute->arguments = std::move(argument_trees);
  add_attribute_object(list, attribute);
}

// The list object takes ownership, so the caller must not delete the attribute afterwards. The
// array is made on the first append, which is why a nil array means no attributes.
void trtti_attribute_list::add_attribute_object(trtti_attribute_list* list,
                                                trtti_attribute* attribute) {
  if (list->attributes == nullptr) list->attributes = new TZETypedObjectList<trtti_attribute>(true);
  list->attributes->append(attribute);
}

int32_t trtti_attribute_list::attribute_count(const trtti_attribute_list* list) {
  if (list == nullptr || list->attributes == nullptr) return 0;
  return list->attributes->count();
}

void trtti_attribute_list::bind_pending(trtti_attribute_list*& pending,
                                        trtti_attribute_list*& target) {
  // Checked before the nil test, so a target that already holds a list is an error even when
  // nothing is pending.
  if (target != nullptr) report_internal_error(ie_attributes_target_bound);
  if (pending == nullptr) return;
  if (pending->is_bound) report_internal_error(ie_attributes_pending_bound);
  for (int32_t i = 0; i < attribute_count(pending); ++i)
    note_used_attribute(pending->attributes->item_at(i));
  pending->is_bound = true;
  target = pending;
  // Clearing the caller's pointer leaves the target as the single holder, so the next declaration
  // cannot pick up the same list.
  pending = nullptr;
}

void trtti_attribute_list::copy_into(const trtti_attribute_list* source,
                                     trtti_attribute_list*& target) {
  if (target == nullptr) target = new trtti_attribute_list;
  target->is_bound = true;
  for (int32_t i = 0; i < attribute_count(source); ++i) {
    const trtti_attribute* original = source->attributes->item_at(i);
    std::vector<tnode*> copies;
    copies.reserve(original->arguments.size());
    // A nil argument stays a nil slot, which keeps the copies at their original positions.
    for (const tnode* argument : original->arguments)
      copies.push_back(argument != nullptr ? argument->copy_tree() : nullptr);
    add_attribute(target, original->attribute_type_sym, original->attribute_constructor,
                  original->constructor_call != nullptr ? original->constructor_call->copy_tree() : nullptr, std::move(copies));
  }
  // Runs over the whole target, not just the copies: with two attributes there before and three
  // copied, all five are noted.
  for (int32_t i = 0; i < attribute_count(target); ++i)
    note_used_attribute(target->attributes->item_at(i));
}

void trtti_attribute_list::encode_references(trtti_attribute_list* list) {
  for (int32_t i = 0; i < attribute_count(list); ++i)
    list->attributes->item_at(i)->encode_references();
}

void trtti_attribute_list::resolve_references(trtti_attribute_list* list) {
  for (int32_t i = 0; i < attribute_count(list); ++i)
    list->attributes->item_at(i)->resolve_references();
}

trtti_attribute_list* trtti_attribute_list::load(Tcompilerppufile& ppufile) {
  const int32_t count = ppufile.read_int32();
  // A written count of 0 comes back as a nil list, not as an empty one.
  if (count < 1) return nullptr;
  auto* list = new trtti_attribute_list;
  // A damaged count stops at the first failed read instead of making
  // empty attributes up to it.
  for (int32_t i = 0; i < count && !ppufile.error; ++i) {
    auto* attribute = new trtti_attribute;
    // Appended before it is read, so the list already owns the attribute if the read fails. With a
    // count of 3 and a failure in the second, the list returned holds two.
    add_attribute_object(list, attribute);
    attribute->load(ppufile);
  }
  return list;
}

void trtti_attribute_list::write(const trtti_attribute_list* list, Tcompilerppufile& ppufile) {
  const int32_t count = attribute_count(list);
  ppufile.write_int32(count);
  for (int32_t i = 0; i < count; ++i) list->attributes->item_at(i)->write(ppufile);
}

void trtti_attribute_list::load_arguments(trtti_attribute_list* list, Tcompilerppufile& ppufile) {
  if (list == nullptr) return;
  // A list left empty by a failed read: the loader reports the read error.
  if (list->attributes == nullptr && ppufile.error) return;
  if (list->attributes == nullptr) report_internal_error(ie_attributes_arguments_missing);
  // Each attribute reads as many trees as it has slots, so the order must match write_arguments:
  // with two and one arguments, the third tree belongs to the second attribute.
  for (int32_t i = 0; i < list->attributes->count(); ++i)
    list->attributes->item_at(i)->load_arguments(ppufile);
}

void trtti_attribute_list::write_arguments(const trtti_attribute_list* list,
                                           Tcompilerppufile& ppufile) {
  for (int32_t i = 0; i < attribute_count(list); ++i)
    list->attributes->item_at(i)->write_arguments(ppufile);
}
