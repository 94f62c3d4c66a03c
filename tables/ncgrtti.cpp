// The type-information writer's framework: the walk over a symbol table,
// the writing of one table with its dependencies, references to other
// tables, the header, the type names, the custom-attribute tables and the
// comments.  The bodies of the kinds are in ncgrtti_simple.cpp and
// ncgrtti_routine.cpp.

#include "tables/ncgrtti.h"

#include <algorithm>
#include <memory>
#include <string>

#include "asmlists/aasmcnst.h"
#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "nodes/ncon.h"
#include "symbols/defutil.h"
#include "symbols/symattr.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tables/ngenutil.h"

namespace {

// Codes for report_internal_error, each marking a state the front end must not produce: an
// errordef in a walked table, an array passed to write_header, an attribute without its
// constructor routine, and an attribute argument that cannot be laid out as constant data.
constexpr int32_t ie_error_def_in_table_walk = 2017010701;
constexpr int32_t ie_header_of_array = 201012211;
constexpr int32_t ie_attribute_without_routine = 2019071004;
constexpr int32_t ie_attribute_argument_not_constant = 2019070803;

// init_ncgrtti hands out the address of this object, so it has to keep static storage duration; a
// local would leave rtti_writer_class dangling.
const TClassOf<tcgrttiwriter, trttiwriterclass> tcgrttiwriter_class;

// The largest record alignment of the target, at most 8: the alignment of
// every table's section.
int32_t table_section_alignment() {
  // A target value of 0 or less counts as not set and gives 8. So 4 stays 4, 16 is cut to 8, and 0
  // becomes 8.
  return std::min<int32_t>(8, target_info.alignment.max_c_record_align > 0
                                  ? target_info.alignment.max_c_record_align
                                  : 8);
}

// Serves the begin and end comments around a table; it has no influence on the data.
const char* kind_text(trttitype rtti_kind) { return rtti_kind == fullrtti ? "full" : "init"; }

// The declared name of the def's type symbol; empty without one.
std::string declared_type_name(const tdef* def) {
  return def->type_symbol != nullptr ? def->type_symbol->real_name : std::string();
}

// Defs for which this holds get no table: write_rtti returns at once for them, and
// write_rtti_reference puts nil where a full table would be named.
bool is_objc_table_kind(const tdef* def) { return is_objc_class_or_protocol_def(def); }

}  // namespace

// This registers the class alone. The walk below works through the object in rtti_writer and does
// nothing while that is still null.
void init_ncgrtti() { rtti_writer_class = &tcgrttiwriter_class; }

// ---------------------------------------------------------------------------
// Walking a symbol table

void write_type_info_of_symtable(TSymtable* symtable, bool include_requested) {
  // A null table is accepted because the recursive calls pass member and parameter tables on
  // without testing them.
  if (symtable == nullptr || rtti_writer == nullptr) return;
  TZEObjectList* defs = symtable->def_list;
  // Writing a table may add definitions (records made up for the tables,
  // shared pointer types) to the list: they are visited too.
  for (int32_t i = 0; i < defs->count(); ++i) {
    auto* def = static_cast<tdef*>(defs->item_at(i));
    if (def == nullptr) continue;
    // Skipping happens before the switch, so the member tables of these defs are not walked
    // either, and nothing nested in them gets a table from this walk.
    if (def->def_options.contains(df_generic) || def->def_options.contains(df_genconstraint))
      continue;
    if (def->kind == undefineddef) continue;
    if (def->kind == errordef) report_internal_error(ie_error_def_in_table_walk);
    if (def->kind == objectdef) {
      auto* object = static_cast<tobjectdef*>(def);
      // A forward declaration or a unique alias is passed over entirely: neither its members nor
      // its own tables are handled at this entry.
      if (object->object_options.contains(oo_is_forward) || object->is_unique_alias()) continue;
    }
    // Nested definitions are handled before the def that contains them. Members of records and
    // objects inherit include_requested, so a named type declared inside an interface class counts
    // as an interface type itself.
    switch (def->kind) {
      case recorddef:
      case objectdef:
        write_type_info_of_symtable(static_cast<tabstractrecorddef*>(def)->member_table,
                                    include_requested);
        break;
      case procdef: {
        auto* routine = static_cast<tprocdef*>(def);
        // Types local to a routine cannot be named from outside, hence false: they get tables when
        // they need initialisation or when a state flag says a table is used. A table of another
        // kind in local_symtable is not descended into.
        if (routine->local_symtable != nullptr &&
            routine->local_symtable->symtable_type == localsymtable)
          write_type_info_of_symtable(routine->local_symtable, false);
        write_type_info_of_symtable(routine->para_symtable, false);
        break;
      }
      default:
        break;
    }
    // A name alone is not enough. With include_requested false, a named plain record whose state
    // flags are unset gets no table, while with true the same record is asked for both tables.
    const bool named_in_interface =
        def->type_symbol != nullptr && include_requested && !is_objc_table_kind(def);
    // For a def without a field layout write_rtti turns this request into one for the full table,
    // so the df_internal test further down does not keep such a def from getting one.
    if (named_in_interface || def->needs_init_final() ||
        def->def_states.contains(ds_init_table_used))
      rtti_writer->write_rtti(def, initrtti);
    // The second request is harmless when the first already led to the full table, since
    // write_rtti returns on the written flag.
    if (!def->def_options.contains(df_internal) &&
        (named_in_interface || def->def_states.contains(ds_rtti_table_used)))
      rtti_writer->write_rtti(def, fullrtti);
  }
}

// ---------------------------------------------------------------------------
// One table

void tcgrttiwriter::write_rtti(tdef* def, trttitype rtti_kind) {
  // The entry point for one table, called again for each dependency. Requests may be repeated
  // freely and def may be null, which lets callers pass optional types such as a missing ancestor
  // without a test.
  if (def == nullptr || is_objc_table_kind(def)) return;
  if (rtti_kind != fullrtti && rtti_kind != initrtti) return;
  // The symbol is declared global, so the table has to be defined in the module that owns the def.
  // Types of other units are left to them and are reached from here by symbol name.
  TSymtable* unit_table = tdef::unit_level_symtable(def->owner);
  if (unit_table == nullptr || !unit_table->belongs_to_current_module()) return;
  // A separate initialisation table exists only for defs with a field layout. This must come
  // before the flag is chosen: a def without one then uses ds_rtti_table_written for both kinds of
  // request, and its single table is written once.
  if (rtti_kind == initrtti && !def->has_field_layout()) rtti_kind = fullrtti;
  const tdefstate written = rtti_kind == fullrtti ? ds_rtti_table_written : ds_init_table_written;
  if (def->def_states.contains(written)) return;
  // The flag has to be set before the dependencies are visited. For a record with a field that
  // points to the same record, the path goes record, pointer type, record again, and the third
  // call returns here; set later, the recursion would not end.
  def->def_states.include(written);

  // Dependencies are completed, with their own flush_record_operators, before this table's builder
  // exists. Their lists therefore stand earlier in al_rtti, and their pending operator tables do
  // not mix with those of this table.
  write_child_rtti_data(def, rtti_kind);

  std::unique_ptr<ttai_typedconstbuilder> builder =
      new_builder(ttcasmlistoptions{tcalo_make_dead_strippable, tcalo_data_force_indirect});
  const std::string display = def->display_name();
  write_comment(*builder, "RTTI: begin Type " + display + " (" + kind_text(rtti_kind) + ")");
  // The label depends on the kind as adjusted above. It names the record type, the symbol and the
  // section alike, so the three stay matched.
  const std::string name = def->type_info_label(rtti_kind);
  builder->open_record_on_the_fly("$rttidef$" + name, field_packing, data_alignment,
                                  static_cast<int8_t>(target_info.alignment.record_align_min));
  write_rtti_data(*builder, def, rtti_kind);
  // The record can be closed only after the body has added its fields. The resulting def describes
  // the finished layout and is needed both for declaring the symbol and for finishing the list.
  trecorddef* record = builder->close_record_on_the_fly();
  write_comment(*builder, "RTTI: end Type " + display + " (" + kind_text(rtti_kind) + ")");

  TAsmSymbol* symbol = current_asm_data->declare_symbol(name, AB_GLOBAL, AT_DATA_NOINDIRECT, record);
  current_asm_data->list(al_rtti)
      .append_list(*builder->finished_list(symbol, record, sec_rodata, name,
                                           table_section_alignment()));
  // The symbol is defined by now, so it is reported to the module; without a current module there
  // is nobody to tell.
  if (current_module != nullptr) current_module->declare_defined_asm_symbol_of(*symbol);
  // This follows the append above so that the operator tables land behind the table that refers to
  // them by label.
  flush_record_operators();
  // The test uses the adjusted kind, so a request for an initialisation table that was turned into
  // a full one also brings the name lookup tables.
  if (rtti_kind == fullrtti && def->kind == enumdef)
    write_lookup_tables(static_cast<tenumdef*>(def));
}

// Visits the types that the body of def will refer to. It emits nothing itself; every path ends in
// write_rtti, whose checks handle null, foreign and already written types. A reference added to a
// body usually needs its counterpart here.
void tcgrttiwriter::write_child_rtti_data(tdef* def, trttitype rtti_kind) {
  switch (def->kind) {
    case arraydef: {
      auto* array = static_cast<tarraydef*>(def);
      // An array depends on its index type as well as its element type, for instance an
      // enumeration used as the range.
      write_rtti(array->range_def, rtti_kind);
      write_rtti(array->element_def, rtti_kind);
      break;
    }
    case recorddef: {
      auto* record = static_cast<trecorddef*>(def);
      if (rtti_kind == fullrtti) {
        // The full table of a record goes together with its initialisation table. The state flag
        // records that use, and the nested call visits the managed field types with initrtti
        // before the full pass over all fields starts below.
        record->def_states.include(ds_init_table_used);
        write_rtti(record, initrtti);
      }
      fields_write_rtti(record->member_table, rtti_kind);
      // The property records of the full table refer to the property types.
      if (rtti_kind == fullrtti && record->member_table != nullptr) {
        // Bit n of the mask stands for the visibility with ordinal n, so one shift and one AND
        // decide whether a property belongs to the extended information.
        const uint32_t mask = visibility_mask_of(record->rtti_visibilities[ro_properties]);
        TSymtable* table = record->member_table;
        for (int32_t i = 0; i < table->sym_list->count(); ++i) {
          tsym* sym = table->sym_list->item_at(static_cast<uint64_t>(i));
          if (sym != nullptr && sym->kind == propertysym && (mask & (1u << sym->visibility)) != 0)
            write_rtti(static_cast<tpropertysym*>(sym)->property_type, fullrtti);
        }
      }
      break;
    }
    case pointerdef:
    case classrefdef: {
      // The kind is passed on unchanged, so an initialisation request for a pointer asks for the
      // same kind of its target; write_rtti then decides which table that target really has.
      tdef* pointed = static_cast<tabstractpointerdef*>(def)->pointed_def;
      if (pointed != nullptr && !is_objc_table_kind(pointed)) write_rtti(pointed, rtti_kind);
      break;
    }
    case enumdef:
      // Set when the enumeration derives from another one, whose values it shares; its table is
      // written first.
      if (auto* base = static_cast<tenumdef*>(def)->base_enum) write_rtti(base, rtti_kind);
      break;
    case setdef:
      write_rtti(static_cast<tsetdef*>(def)->element_def, rtti_kind);
      break;
    case procvardef: {
      auto* routine_type = static_cast<tprocvardef*>(def);
      // Hidden parameters are left out here, in contrast to the interface methods further down,
      // which pass true.
      params_write_rtti(routine_type, rtti_kind, false);
      // The body refers to the result type too.
      write_rtti(routine_type->return_def, rtti_kind);
      break;
    }
    case objectdef: {
      auto* object = static_cast<tobjectdef*>(def);
      // A root class has no ancestor; write_rtti accepts the null that results.
      write_rtti(object->ancestor_def(), rtti_kind);
      // Initialisation tables and old-style objects describe fields whatever their visibility. The
      // full table of the other object kinds describes published or extended-visible members, so
      // only those member types are followed.
      if (rtti_kind == initrtti || object->object_kind == odt_object)
        fields_write_rtti(object->member_table, rtti_kind);
      else
        published_write_rtti(object->member_table, rtti_kind);
      // As for records, the full table of an old-style object brings the initialisation table with
      // it, and the state flag notes that it is used.
      if (rtti_kind == fullrtti && object->object_kind == odt_object) {
        object->def_states.include(ds_init_table_used);
        write_rtti(object, initrtti);
      }
      // Interfaces that can have published members also describe their methods, so result and
      // parameter types are needed, those of hidden parameters included.
      if (rtti_kind == fullrtti &&
          (is_com_or_dispinterface_def(object) || object->object_kind == odt_interfacecorba) &&
          object->object_options.contains(oo_can_have_published))
        methods_write_rtti(object->member_table, rtti_kind, true);
      // The full table refers to these too; written here they are defined
      // whenever they belong to this module.
      if (rtti_kind == fullrtti) {
        if (object->object_kind == odt_helper) write_rtti(object->extended_def, fullrtti);
        write_rtti(object->thunk_class_def, fullrtti);
      }
      break;
    }
    default:
      break;
  }
}

void tcgrttiwriter::fields_write_rtti(TSymtable* table, trttitype rtti_kind) {
  if (table == nullptr) return;
  for (int32_t i = 0; i < table->sym_list->count(); ++i) {
    // Static fields are skipped because they are not part of an instance and have no offset in it.
    tsym* sym = table->sym_list->item_at(static_cast<uint64_t>(i));
    if (sym == nullptr || sym->kind != fieldvarsym || sym->sym_options.contains(sp_static))
      continue;
    tdef* type = static_cast<tabstractvarsym*>(sym)->var_type;
    if (type == nullptr) continue;
    // Initialisation tables serve managed fields. Of a record with a longint and an ansistring
    // field, only the ansistring type is requested here.
    if (rtti_kind == initrtti && !type->needs_init_final()) continue;
    write_rtti(type, rtti_kind);
  }
}

namespace {

// The type a parameter's table entry describes: the element type of an
// open array or an array of const.
tdef* parameter_entry_type(tdef* type) {
  // One level is unwrapped: an open array of ansistring yields ansistring, an open array of a
  // named array type yields that array type. Null passes through, and write_rtti ignores it.
  if (type != nullptr && (def_is_open_array(type) || def_is_array_of_const(type)))
    return static_cast<tarraydef*>(type)->element_def;
  return type;
}

}  // namespace

void tcgrttiwriter::params_write_rtti(tabstractprocdef* def, trttitype rtti_kind,
                                      bool include_hidden) {
  if (def == nullptr || def->para_list == nullptr) return;
  for (int32_t i = 0; i < def->para_list->count(); ++i) {
    tparavarsym* parameter = def->para_list->item_at(i);
    if (parameter == nullptr) continue;
    // Hidden parameters are those the compiler adds itself, such as self or the high bound of an
    // open array.
    if (!include_hidden && parameter->var_options.contains(vo_is_hidden_para)) continue;
    write_rtti(parameter_entry_type(parameter->var_type), rtti_kind);
  }
}

void tcgrttiwriter::methods_write_rtti(TSymtable* table, trttitype rtti_kind,
                                       bool include_hidden) {
  if (table == nullptr) return;
  // No visibility is tested here: the caller decides beforehand whether the methods of the type
  // are described at all.
  for (int32_t i = 0; i < table->sym_list->count(); ++i) {
    tsym* sym = table->sym_list->item_at(static_cast<uint64_t>(i));
    if (sym == nullptr || sym->kind != procsym) continue;
    auto* routines = static_cast<tprocsym*>(sym);
    for (int32_t j = 0; j < routines->overloads.count(); ++j) {
      tprocdef* routine = routines->overloads.item_at(j);
      if (routine == nullptr) continue;
      write_rtti(routine->return_def, rtti_kind);
      params_write_rtti(routine, rtti_kind, include_hidden);
    }
  }
}

void tcgrttiwriter::published_write_rtti(TSymtable* table, trttitype rtti_kind) {
  if (table == nullptr) return;
  // A table that does not belong to a record or object keeps the mask 0, and then only published
  // members pass.
  uint32_t property_mask = 0;
  if (auto* owner = dynamic_cast<tabstractrecorddef*>(table->def_owner))
    property_mask = visibility_mask_of(owner->rtti_visibilities[ro_properties]);
  for (int32_t i = 0; i < table->sym_list->count(); ++i) {
    tsym* sym = table->sym_list->item_at(static_cast<uint64_t>(i));
    if (sym == nullptr) continue;
    // The mask made from the property visibilities is applied to fields too, so a field in a
    // section where properties are visible also has its type written.
    const bool visible =
        sym->visibility == vis_published || (property_mask & (1u << sym->visibility)) != 0;
    if (!visible) continue;
    if (sym->kind == fieldvarsym)
      write_rtti(static_cast<tabstractvarsym*>(sym)->var_type, rtti_kind);
    else if (sym->kind == propertysym)
      write_rtti(static_cast<tpropertysym*>(sym)->property_type, rtti_kind);
  }
}

uint32_t tcgrttiwriter::visibility_mask_of(const trtti_visibilities& visibilities) {
  // The strict variants share the set element of their plain ones. A set of rv_private and
  // rv_public gives three bits: vis_strictprivate, vis_private and vis_public. The empty set gives
  // 0, which selects nothing.
  uint32_t mask = 0;
  if (visibilities.contains(rv_private))
    mask |= (1u << vis_strictprivate) | (1u << vis_private);
  if (visibilities.contains(rv_protected))
    mask |= (1u << vis_strictprotected) | (1u << vis_protected);
  if (visibilities.contains(rv_public)) mask |= 1u << vis_public;
  if (visibilities.contains(rv_published)) mask |= 1u << vis_published;
  return mask;
}

// ---------------------------------------------------------------------------
// The shared pieces

void tcgrttiwriter::write_rtti_data(ttai_typedconstbuilder& builder, tdef* def,
                                    trttitype rtti_kind) {
  // Picks the body by def->kind, and the static casts rely on that kind. A new kind needs a case
  // here and, if its body refers to other types, one in write_child_rtti_data.
  switch (def->kind) {
    case orddef:
      write_ord_body(builder, static_cast<torddef*>(def), rtti_kind);
      break;
    case floatdef:
      write_float_body(builder, static_cast<tfloatdef*>(def), rtti_kind);
      break;
    case stringdef:
      write_string_body(builder, static_cast<tstringdef*>(def), rtti_kind);
      break;
    case setdef:
      write_set_body(builder, static_cast<tsetdef*>(def), rtti_kind);
      break;
    case enumdef:
      write_enum_body(builder, static_cast<tenumdef*>(def), rtti_kind);
      break;
    case pointerdef:
    case classrefdef:
      write_pointer_body(builder, def, rtti_kind);
      break;
    case arraydef:
      // Elements of a bit-packed array need not start on a byte boundary, so the ordinary array
      // body is not used for them.
      if (def_is_bitpacked_array(def))
        write_fallback_body(builder, def, rtti_kind);
      else
        write_array_body(builder, static_cast<tarraydef*>(def), rtti_kind);
      break;
    case variantdef:
      write_variant_body(builder, def, rtti_kind);
      break;
    case procvardef:
      write_procvar_body(builder, static_cast<tprocvardef*>(def), rtti_kind);
      break;
    case recorddef:
      // Bit-packed fields can begin inside a byte, which the ordinary record body is not used for;
      // the fallback body takes its place.
      if (static_cast<trecorddef*>(def)->member_table->is_bit_packed())
        write_fallback_body(builder, def, rtti_kind);
      else
        write_record_body(builder, static_cast<trecorddef*>(def), rtti_kind);
      break;
    case objectdef:
      // C++ classes and the Java kinds have no tables of their own here.
      if (is_cpp_class_def(def) || static_cast<tobjectdef*>(def)->object_kind == odt_javaclass ||
          static_cast<tobjectdef*>(def)->object_kind == odt_interfacejava)
        write_fallback_body(builder, def, rtti_kind);
      else
        write_object_kind_body(builder, static_cast<tobjectdef*>(def), rtti_kind);
      break;
    default:
      write_fallback_body(builder, def, rtti_kind);
      break;
  }
}

void tcgrttiwriter::write_rtti_reference(ttai_typedconstbuilder& builder, tdef* def,
                                         trttitype rtti_kind) {
  // Void has no table, so a procedure's result type becomes nil. An Objective-C type gives nil for
  // the full kind only.
  if (def == nullptr || def_is_void(def) || (rtti_kind == fullrtti && is_objc_table_kind(def))) {
    emit_nil(builder);
    return;
  }
  // The reference goes by symbol name and does not need the table to exist yet. That is what
  // allows two types to refer to each other although one of them must be written first.
  builder.emit_item(tai_const::create_symbol_address(type_info_label(def, rtti_kind, true)),
                    void_pointer);
}

void tcgrttiwriter::emit_nil(ttai_typedconstbuilder& builder) {
  builder.emit_item(tai_const::create_null_data_address(), void_pointer);
}

void tcgrttiwriter::write_header(ttai_typedconstbuilder& builder, tdef* def, uint8_t type_kind) {
  // Arrays are refused, so their body has to write kind and name by its own means.
  if (def->kind == arraydef) report_internal_error(ie_header_of_array);
  const std::string name = short_text(declared_type_name(def));
  // The record's shape depends on the length of the name, so the length is part of the record
  // name: a type called Integer uses "$rtti_header$7", an unnamed type "$rtti_header$0". Packing 1
  // keeps the name's length byte directly behind the kind byte.
  builder.open_record_on_the_fly("$rtti_header$" + std::to_string(name.size()), 1, 1, 1);
  builder.emit_ordinal(type_kind, byte_def);
  builder.emit_shortstring_record(name);
  builder.close_record_on_the_fly();
}

void tcgrttiwriter::write_rtti_name(ttai_typedconstbuilder& builder, tdef* def) {
  // An open array has no name of its own to show, so the element type's name stands for it.
  // Without a type symbol an empty short string is written, which keeps the field present.
  if (def_is_open_array(def)) def = static_cast<tarraydef*>(def)->element_def;
  std::string name;
  if (def != nullptr && def->type_symbol != nullptr) name = def->type_symbol->display_name();
  builder.emit_shortstring_record(short_text(name));
}

void tcgrttiwriter::write_comment(ttai_typedconstbuilder& builder, std::string_view text) {
  if (write_comments) builder.emit_comment(text);
}

void tcgrttiwriter::open_record(ttai_typedconstbuilder& builder, std::string_view name) {
  // Unlike open_record_packed, this uses the full data_alignment and the writer's own field
  // packing.
  builder.open_record_on_the_fly(name, field_packing, data_alignment,
                                 static_cast<int8_t>(target_info.alignment.record_align_min));
}

void tcgrttiwriter::open_record_packed(ttai_typedconstbuilder& builder, std::string_view name,
                                       int8_t packing) {
  // The caller chooses the packing, while the alignment is held to at most 4 by small_alignment.
  builder.open_record_on_the_fly(name, packing, small_alignment(),
                                 static_cast<int8_t>(target_info.alignment.record_align_min));
}

int32_t tcgrttiwriter::small_alignment() const { return std::min<int32_t>(data_alignment, 4); }

// ---------------------------------------------------------------------------
// Custom attributes

void tcgrttiwriter::write_attribute_table_of(ttai_typedconstbuilder& builder, tdef* def,
                                             trttitype rtti_kind) {
  // For an initialisation table the list stays null, which ends as a nil pointer: attributes are
  // reported in the full table alone.
  trtti_attribute_list* attributes = nullptr;
  if (rtti_kind == fullrtti)
    if (auto* stored = dynamic_cast<tstoreddef*>(def)) attributes = stored->attribute_list;
  write_attribute_table(builder, attributes);
}

namespace {

// One constant argument of an attribute as its constant node stands.
void emit_attribute_argument(ttai_typedconstbuilder& builder, tnode* argument) {
  // The node kind decides how the argument is laid out and the result type how wide it is. Where a
  // case provides for a missing type, a default such as longint_def or void_pointer takes over.
  tdef* type = argument->resultdef;
  switch (argument->nodetype) {
    case ordconstn: {
      auto* constant = static_cast<tordconstnode*>(argument);
      builder.emit_ordinal(constant->value.svalue(), type != nullptr ? type : longint_def);
      return;
    }
    case realconstn: {
      auto* constant = static_cast<trealconstnode*>(argument);
      // Double precision is assumed unless the type is a float type that names its own format.
      tfloattype kind = s64real;
      if (type != nullptr && type->kind == floatdef) kind = static_cast<tfloatdef*>(type)->float_kind;
      builder.emit_item(create_real_item(kind, constant->value, type->byte_size()), type);
      return;
    }
    case pointerconstn:
      builder.emit_item(
          tai_const::create_data_address_value(
              static_cast<int32_t>(static_cast<tpointerconstnode*>(argument)->value)),
          type != nullptr ? type : void_pointer);
      return;
    case niln:
      builder.emit_item(tai_const::create_null_data_address(),
                        type != nullptr ? type : void_pointer);
      return;
    case guidconstn:
      builder.emit_guid_record(static_cast<tguidconstnode*>(argument)->value);
      return;
    case setconstn: {
      auto* constant = static_cast<tsetconstnode*>(argument);
      // Only sets that fit a register can be gathered into one ordinal below; a larger set is an
      // internal error.
      if (type == nullptr || !def_is_register_sized_set(type) || constant->value == nullptr)
        report_internal_error(ie_attribute_argument_not_constant);
      const int64_t size = type->byte_size();
      uint64_t bits = 0;
      // Byte i of the set fills bits 8*i to 8*i+7. A two-byte set with the bytes 5 and 1 gives 5 +
      // 256 = 261, emitted as a word.
      for (int64_t i = 0; i < size; ++i)
        bits |= static_cast<uint64_t>((*constant->value)[static_cast<size_t>(i)]) << (8 * i);
      builder.emit_ordinal(static_cast<int64_t>(bits),
                         size == 1 ? byte_def : (size == 2 ? word_def : ulong_def));
      return;
    }
    case stringconstn: {
      auto* constant = static_cast<tstringconstnode*>(argument);
      // A short string is stored inline in the argument record. The other string types store a
      // pointer there, and their characters go to al_rtti as separate data.
      if (type != nullptr && def_is_shortstring(type)) {
        builder.emit_shortstring_record(
            short_text(std::string(constant->value.begin(), constant->value.end())));
        return;
      }
      if (type != nullptr && def_is_wide_or_unicode_string(type) && constant->wide_value != nullptr) {
        const tasmlabofs data = builder.emit_widestring_data(
            &current_asm_data->list(al_rtti), *constant->wide_value, 0, false);
        builder.emit_string_pointer(data, static_cast<tstringdef*>(type)->string_kind, false);
        return;
      }
      // Code page 0 is used for types other than ansistring that reach this point, such as
      // character pointers, and for an argument without a type.
      uint16_t code_page = 0;
      if (type != nullptr && def_is_ansistring(type))
        code_page = static_cast<tstringdef*>(type)->code_page;
      const tasmlabofs data = builder.emit_ansistring_data(
          &current_asm_data->list(al_rtti), constant->value.data(),
          static_cast<int32_t>(constant->value.size()), code_page);
      builder.emit_string_pointer(data, st_ansistring, false);
      return;
    }
    default:
      report_internal_error(ie_attribute_argument_not_constant);
  }
}

}  // namespace

void tcgrttiwriter::write_attribute_table(ttai_typedconstbuilder& builder,
                                          trtti_attribute_list* attributes) {
  // Null and empty lists both count as 0 and give a nil pointer, so no empty table is produced.
  const int32_t count = trtti_attribute_list::attribute_count(attributes);
  if (count == 0) {
    emit_nil(builder);
    return;
  }
  // The table is built by a builder of its own under this label, because the caller's record is
  // still open; that record receives nothing but a pointer at the end.
  TAsmLabel* table_label = nullptr;
  current_asm_data->new_global_data_label(table_label);
  std::unique_ptr<ttai_typedconstbuilder> table =
      new_builder(ttcasmlistoptions{tcalo_is_lab, tcalo_make_dead_strippable});
  // The layout grows with the number of entries, so the count is part of the record name: two
  // attributes use "$rtti_attr_list$2".
  open_record_packed(*table, "$rtti_attr_list$" + std::to_string(count), field_packing);
  table->emit_ordinal(count, word_def);
  for (int32_t i = 0; i < count; ++i) {
    trtti_attribute* attribute = attributes->attributes->item_at(i);
    open_record_packed(*table, "$rtti_attr_entry$", field_packing);
    tdef* attribute_type = attribute->attribute_type_sym != nullptr
                               ? attribute->attribute_type_sym->symbol_type()
                               : nullptr;
    // The fields of an entry follow in a fixed order: attribute type, constructor, constructing
    // routine, size of the arguments, pointer to the arguments. A reader finds them by position,
    // so a change here must be matched by whatever reads the table.
    write_rtti_reference(*table, attribute_type, fullrtti);
    auto* constructor = static_cast<tprocdef*>(attribute->attribute_constructor);
    // The constructor may be missing and is then a null code address; the routine below is
    // mandatory.
    if (constructor != nullptr)
      table->emit_routine_address(constructor);
    else
      table->emit_item(tai_const::create_null_code_address(), code_pointer);
    auto* routine = static_cast<tprocdef*>(attribute->constructor_routine);
    if (routine == nullptr) report_internal_error(ie_attribute_without_routine);
    table->emit_routine_address(routine);
    if (attribute->arguments.empty()) {
      // Size 0 and nil keep the two fields in place, so entries with and without arguments have
      // the same size.
      table->emit_ordinal(0, word_def);
      emit_nil(*table);
    } else {
      // Arguments differ in number and type from one attribute to the next. Held in a separate
      // record behind a label, they leave the entries uniform.
      TAsmLabel* data_label = nullptr;
      current_asm_data->new_global_data_label(data_label);
      std::unique_ptr<ttai_typedconstbuilder> data =
          new_builder(ttcasmlistoptions{tcalo_is_lab, tcalo_make_dead_strippable});
      open_record_packed(*data, "", field_packing);
      // Arguments are laid out in list order, with no count or type tags between them; a reader
      // has to know the types from the constructor.
      for (tnode* argument : attribute->arguments) emit_attribute_argument(*data, argument);
      trecorddef* data_def = data->close_record_on_the_fly();
      current_asm_data->list(al_rtti)
          .append_list(*data->finished_list(data_label, data_def, sec_rodata, data_label->name(),
                                            clamp_const_alignment(4)));
      // The size can be taken only from the closed record. Two longint arguments give 8.
      table->emit_ordinal(data_def->byte_size(), word_def);
      table->emit_item(tai_const::create_symbol_address(data_label), void_pointer);
    }
    table->close_record_on_the_fly();
  }
  // By now each argument block has been appended to al_rtti, so the blocks stand before the table
  // that points to them.
  trecorddef* table_def = table->close_record_on_the_fly();
  current_asm_data->list(al_rtti)
      .append_list(*table->finished_list(table_label, table_def, sec_rodata, table_label->name(),
                                         clamp_const_alignment(4)));
  builder.emit_item(tai_const::create_symbol_address(table_label), void_pointer);
}
