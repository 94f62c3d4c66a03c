#ifndef ZEK_TABLES_NOBJ_H
#define ZEK_TABLES_NOBJ_H

// The class-table builder: once the declaration of an object type, a
// class, an interface or a specialisation is complete, it decides for
// every routine the type declares whether the routine takes over a slot of
// the inherited class table (an override) or gets a new one, reports what
// is wrong with overriding, hiding and overloading, finds the routine that
// implements every method of every implemented interface, gives the
// interfaces their table pointers in the instance and builds the record
// "$VMTDEF" that describes the layout of the type's class table.
//
// The parser calls it through run_vmt_builder (parser/ptype.h):
//
//   run_vmt_builder(object);      // slots, checks, interfaces, "$VMTDEF"
//
// What it leaves on the type and its routines: tobjectdef.vmt_entries
// (inherited slots first, then the new ones in declaration order), each
// virtual routine's slot number (tprocdef.ext_number, 65535 for none), the
// abstract-method count, the implementing routines, table owners
// (TImplementedInterface.shared_table_entry) and instance offsets of the
// implemented interfaces, the instance size and "$VMTDEF".

#include <cstdint>
#include <string>

#include "symbols/symconst.h"

class TImplementedInterface;
class TZEObjectList;
class tobjectdef;
class tprocdef;

class TVMTBuilder {
public:
  explicit TVMTBuilder(tobjectdef* def);
  TVMTBuilder(const TVMTBuilder&) = delete;
  TVMTBuilder& operator=(const TVMTBuilder&) = delete;

  // The whole run: slots, interface mappings, instance offsets and the
  // layout record.
  void generate_vmt();

  tobjectdef* class_def;
  // Objective-C and Java only: the protocols already mapped, while the
  // mappings are built; not owned.
  TZEObjectList* handled_protocols = nullptr;

private:
  // Whether the routine takes over no inherited slot; `overrides_category`
  // tells whether it matches a method of a category of an Objective-C
  // parent.
  bool is_new_vmt_entry(tprocdef* routine, bool& overrides_category);
  // Whether the routine takes over the slot `index` whose routine and
  // visibility are given (both updated with `update`); `overloaded` is the
  // routine's overload state for the whole search.
  bool takes_over_entry(tprocdef* routine, int32_t index, tprocdef*& slot_routine,
                        tvisibility& slot_visibility, bool update, bool& overloaded);
  bool matches_category_method(tprocdef* routine, tobjectdef* category);
  void add_new_vmt_entry(tprocdef* routine, bool overrides_category);
  bool check_message_name(tprocdef* inherited, tprocdef* routine);
  void build_interface_mappings();
  void map_interface_methods_recursive(TImplementedInterface* entry, tobjectdef* interface);
  void map_interface_methods(TImplementedInterface* entry, tobjectdef* interface);
  void map_protocol_methods_recursive(TImplementedInterface* entry, tobjectdef* protocol);
  tprocdef* find_implementing_routine(tprocdef* method, const std::string& name);
  void share_interface_tables();
  void allocate_interface_tables();
  void build_vmt_layout_record();
};

// The number of symbols the system unit's record TVMT must hold.
inline constexpr int32_t tvmt_symbol_count = 27;
// The first symbols of TVMT that describe the class header.
inline constexpr int32_t tvmt_header_symbol_count = 12;

// A new slot whose routine already has another slot number.
inline constexpr int32_t ie_vmt_new_slot_numbered = 200810283;
// An Objective-C routine in a slot without message name.
inline constexpr int32_t ie_vmt_objc_without_message = 2009070601;
// Interface mappings asked of a kind that has none.
inline constexpr int32_t ie_vmt_mapping_kind = 2009091801;
// A hidden slot's routine numbered for another slot.
inline constexpr int32_t ie_vmt_hidden_slot_number = 2011083101;
// An overridden slot's routine numbered for another slot.
inline constexpr int32_t ie_vmt_override_slot_number = 200611084;
// A symbol of TVMT's header that is neither field, routine nor property.
inline constexpr int32_t ie_vmt_header_symbol = 2015052602;
// A layout record asked of a kind that has none.
inline constexpr int32_t ie_vmt_layout_kind = 2015052605;

#endif
