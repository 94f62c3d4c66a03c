#ifndef ZEK_SYMBOLS_SYMDEF_PTR_H
#define ZEK_SYMBOLS_SYMDEF_PTR_H

// The definitions that refer to one other type or stand for a fixed runtime
// structure: typed and untyped pointers and class references (both built on
// tabstractpointerdef), sets, the formal (untyped) parameter type, file
// types and the two Variant types.
//
// Every definition here is created through its class-reference variable.
// Pointer types are shared per module: tpointerdef::get_shared gives the
// one pointer type to a definition in the current module, creating it on
// the first request.
//
//   tpointerdef* p = tpointerdef::get_shared(record_def);
//   tsetdef* s = csetdef->create(ctor_def_create{}, byte_def, 0, 255, true);
//
// Unit-file entries (after the common part of every stored definition):
//   41 pointer: pointed type's reference, has_pointer_math (1 byte)
//   53 class reference: the class's reference
//   50 set: element type's reference, size, set_base, set_low, set_max
//      (32-bit each)
//   47 formal: is_typed (1 byte)
//   46 file: file_kind (1 byte), for typed files the element's reference
//   57 variant: variant_kind (1 byte)

#include <cstdint>
#include <string>

#include "base/classref.h"
#include "symbols/symdef.h"

class THashSet;

// Kinds of file types; one stored byte.
enum tfiletyp : uint8_t { ft_text, ft_typed, ft_untyped };

// Kinds of Variant types; one stored byte.
enum tvarianttype : uint8_t { vt_normalvariant, vt_olevariant };

// Constructor tags of the file types' named constructors (see
// base/classref.h).
struct ctor_def_create_text_file {};
struct ctor_def_create_untyped_file {};
struct ctor_def_create_typed_file {};

// ---------------------------------------------------------------------------
// Pointers and class references

// The common part of pointer types and class references; no definition of
// this class itself is made.
class tabstractpointerdef : public tstoreddef {
public:
  void encode_references() override;
  void resolve_references() override;
  // The size of the predefined untyped pointer type.
  int64_t byte_size() const override;
  int32_t natural_alignment() const override;
  // The common part and the pointed type's reference; the kinds add
  // their fields and close the entry.
  void write_to_unit_file(Tcompilerppufile& ppufile) override;

  tdef* pointed_def = nullptr;  // for a class reference: the class
  tderef pointed_def_ref;

protected:
  // Registered; df_generic and df_specialization of the pointed type are
  // taken over.
  tabstractpointerdef(tdeftyp kind, tdef* pointed);
  tabstractpointerdef(tdeftyp kind, Tcompilerppufile& ppufile);
};

class tpointerdef : public tabstractpointerdef {
public:
  // Pointer arithmetic follows the local switch cs_pointermath; a pointer
  // to a specialisation is made a specialisation of the shared pointer to
  // its generic.
  tpointerdef(ctor_def_create, tdef* pointed);
  tpointerdef(ctor_def_load, Tcompilerppufile& ppufile);

  // The one pointer type to `pointed` in the current module, created on
  // the first request in the table for shared definitions of `pointed`.
  // Internal error 2011071101 without a current module.
  static tpointerdef* get_shared(tdef* pointed);
  // The same; a result that got no module id is marked
  // df_not_registered_no_free.
  static tpointerdef* get_shared_unowned(tdef* pointed);

  // "^" + the pointed type's name.
  std::string display_name() const override;
  // 4 on every target.
  int64_t byte_size() const override;
  tstoreddef* duplicate() override;
  void write_to_unit_file(Tcompilerppufile& ppufile) override;

  // The pointer-sized signed integer type (arithmetic, differences,
  // indexing) and the pointer-sized unsigned one.
  virtual tdef* signed_arith_type() const;
  virtual tdef* unsigned_arith_type() const;
  virtual tdef* difference_type() const;
  // Whether values of the other pointer type can be assigned; true here.
  virtual bool is_compatible_pointer_kind(const tpointerdef* other) const;
  virtual tdef* array_index_type() const;

  bool has_pointer_math = false;
};

class tclassrefdef : public tabstractpointerdef {
public:
  // A unique alias of a class is replaced by the class it was made from;
  // a reference to a specialisation is made a specialisation of a new
  // reference to its generic.
  tclassrefdef(ctor_def_create, tdef* class_def);
  tclassrefdef(ctor_def_load, Tcompilerppufile& ppufile);

  // "Class Of " + the class's name.
  std::string display_name() const override;
  // An Objective-C class's metaclass information; otherwise the rule of
  // every stored definition.
  std::string type_info_label(trttitype rtti_kind) override;
  tpublishproperty can_be_published() const override;
  // Tells the whole-program information that a class reference exists.
  void note_class_instantiation() override;
  tstoreddef* duplicate() override;
  void write_to_unit_file(Tcompilerppufile& ppufile) override;
};

// ---------------------------------------------------------------------------
// Sets

class tsetdef : public tstoreddef {
public:
  // The element range low..high; the base and size follow the active set
  // packing (set_size_and_base).
  tsetdef(ctor_def_create, tdef* element, int64_t low, int64_t high, bool do_register);
  tsetdef(ctor_def_load, Tcompilerppufile& ppufile);

  void encode_references() override;
  void resolve_references() override;
  // "Empty Set" or "Set Of " + the element's name.
  std::string display_name() const override;
  // At most 8.
  int32_t natural_alignment() const override;
  // Publishable when 1, 2 or 4 bytes.
  tpublishproperty can_be_published() const override;
  tstoreddef* duplicate() override;
  void write_to_unit_file(Tcompilerppufile& ppufile) override;

  // The bit-0 element and the size in bytes of a set of low..high under
  // the set packing (0: normal sets, else 1, 2, 4 or 8 bytes).
  static void set_size_and_base(int64_t low, int64_t high, int32_t packing, int32_t& base,
                                int32_t& size);

  tdef* element_def = nullptr;  // nil for the empty-set type
  tderef element_def_ref;
  int32_t set_base = 0;  // the element value stored at bit 0
  int32_t set_low = 0;
  int32_t set_max = 0;
};

// ---------------------------------------------------------------------------
// The formal parameter type

class tformaldef : public tstoreddef {
public:
  tformaldef(ctor_def_create, bool typed);
  tformaldef(ctor_def_load, Tcompilerppufile& ppufile);

  // "<Typed formal type>" or "<Formal type>".
  std::string display_name() const override;
  void write_to_unit_file(Tcompilerppufile& ppufile) override;

  bool is_typed = false;
};

// ---------------------------------------------------------------------------
// Files

class tfiledef : public tstoreddef {
public:
  explicit tfiledef(ctor_def_create_text_file);
  explicit tfiledef(ctor_def_create_untyped_file);
  tfiledef(ctor_def_create_typed_file, tdef* element);
  tfiledef(ctor_def_load, Tcompilerppufile& ppufile);

  void encode_references() override;
  void resolve_references() override;
  // "Text", "File Of " + the element's name, "File".
  std::string display_name() const override;
  // "TEXT", "FILE$OF$" + the element's mangled name, "FILE".
  std::string param_mangle_text() const override;
  // Computed on the first request from the system unit's TEXTREC or
  // FILEREC (with the element's size added for typed files in ISO-like
  // input and output); a missing record type ends the compilation.
  int64_t byte_size() const override;
  int32_t natural_alignment() const override;
  tstoreddef* duplicate() override;
  void write_to_unit_file(Tcompilerppufile& ppufile) override;

  tfiletyp file_kind = ft_untyped;
  tdef* element_def = nullptr;  // typed files only
  tderef element_def_ref;

private:
  mutable bool size_computed_ = false;
};

// ---------------------------------------------------------------------------
// Variants

class tvariantdef : public tstoreddef {
public:
  tvariantdef(ctor_def_create, tvarianttype kind);
  tvariantdef(ctor_def_load, Tcompilerppufile& ppufile);

  // "Variant" or "OleVariant".
  std::string display_name() const override;
  // The natural alignment of the system unit's TVARDATA.
  int32_t natural_alignment() const override;
  // 12.
  int32_t variant_type_code() const override;
  tpublishproperty can_be_published() const override;
  bool needs_init_final() const override;
  tstoreddef* duplicate() override;
  void write_to_unit_file(Tcompilerppufile& ppufile) override;

  tvarianttype variant_kind = vt_normalvariant;
};

// The size of every Variant type in bytes.
inline constexpr int32_t variant_size = 16;

// ---------------------------------------------------------------------------
// Class-reference variables.  They start empty; the target's initialisation
// installs its subclasses, and init_symdef_ptr fills any left empty with the
// classes of this unit.

using tpointerdefclass = TClassObject<tpointerdef, TClassCtor<ctor_def_create, tpointerdef, tdef*>,
                                      TClassCtor<ctor_def_load, tpointerdef, Tcompilerppufile&>>;
using tclassrefdefclass =
    TClassObject<tclassrefdef, TClassCtor<ctor_def_create, tclassrefdef, tdef*>,
                 TClassCtor<ctor_def_load, tclassrefdef, Tcompilerppufile&>>;
using tsetdefclass =
    TClassObject<tsetdef, TClassCtor<ctor_def_create, tsetdef, tdef*, int64_t, int64_t, bool>,
                 TClassCtor<ctor_def_load, tsetdef, Tcompilerppufile&>>;
using tformaldefclass = TClassObject<tformaldef, TClassCtor<ctor_def_create, tformaldef, bool>,
                                     TClassCtor<ctor_def_load, tformaldef, Tcompilerppufile&>>;
using tfiledefclass = TClassObject<tfiledef, TClassCtor<ctor_def_create_text_file, tfiledef>,
                                   TClassCtor<ctor_def_create_untyped_file, tfiledef>,
                                   TClassCtor<ctor_def_create_typed_file, tfiledef, tdef*>,
                                   TClassCtor<ctor_def_load, tfiledef, Tcompilerppufile&>>;
using tvariantdefclass =
    TClassObject<tvariantdef, TClassCtor<ctor_def_create, tvariantdef, tvarianttype>,
                 TClassCtor<ctor_def_load, tvariantdef, Tcompilerppufile&>>;

extern const tpointerdefclass* cpointerdef;
extern const tclassrefdefclass* cclassrefdef;
extern const tsetdefclass* csetdef;
extern const tformaldefclass* cformaldef;
extern const tfiledefclass* cfiledef;
extern const tvariantdefclass* cvariantdef;

extern const TClassOf<tpointerdef, tpointerdefclass> tpointerdef_class;
extern const TClassOf<tclassrefdef, tclassrefdefclass> tclassrefdef_class;
extern const TClassOf<tsetdef, tsetdefclass> tsetdef_class;
extern const TClassOf<tformaldef, tformaldefclass> tformaldef_class;
extern const TClassOf<tfiledef, tfiledefclass> tfiledef_class;
extern const TClassOf<tvariantdef, tvariantdefclass> tvariantdef_class;

// Start-up of this unit (runs once; later calls do nothing): fills the
// class-reference variables still empty, installs the loaders of entries
// 41, 46, 47, 50, 53 and 57 in def_entry_loaders, and answers the
// class-reference question of the stored definitions.
void init_symdef_ptr();

// The numbers of this unit's internal errors.
inline constexpr int32_t ie_shared_pointer_without_module = 2011071101;

#endif
