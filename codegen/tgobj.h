#ifndef ZEK_CODEGEN_TGOBJ_H
#define ZEK_CODEGEN_TGOBJ_H

// Temporaries: pieces of the current routine's frame that the code
// generator hands out for intermediate values, spilled registers, local
// variables it places and managed values.  One temp generator exists per
// routine while its code is generated (current_temp_generator); the
// routine compile sequence makes it through temp_generator_class.
//
// Every temp is an item of the list of all temps; a temp given back goes
// into the free list, from which later requests of a compatible kind are
// served whole or by splitting, and neighbouring free temps are merged.
// Each allocation and release is noted in the code list (tai_tempalloc).
// A temp is addressed by a reference on the routine's frame pointer whose
// temp position is the key by which the temp is given back.
//
//   treference ref;
//   current_temp_generator->reserve_temp_of_size(list, 8, 8, tt_normal, ref);
//   ...
//   current_temp_generator->give_back_temp(list, ref);

#include <cstdint>

#include "asmlists/cgbase.h"
#include "base/classref.h"

class TAsmList;
class tdef;
class tsym;

using ttemptypeset = tenumset<ttemptype, tt_freeregallocator + 1>;

// The kind a temp of each kind becomes when it is given back; tt_none for
// the kinds that cannot be requested.
extern const ttemptype temp_free_kind[tt_freeregallocator + 1];

// The largest temp size and the largest end of the temp area.
inline constexpr int32_t max_temp_area_end = 0x7FFFFFF0;

// Internal errors: temps started on the wrong side of 0; a request of a
// kind that cannot be requested; kind_of_temp on a free temp.
inline constexpr int32_t ie_temps_start_negative = 200204221;
inline constexpr int32_t ie_temp_kind_not_requestable = 200208201;
inline constexpr int32_t ie_kind_of_free_temp = 2007020810;

// One temp, owned by the temp generator.
struct ttempitem {
  ttemptype kind = tt_none;
  bool keeps_def = false;   // reserved for `def`; reused only for the same def
  int8_t alignment = 0;
  int32_t position = 0;     // frame offset of the first byte
  int32_t size = 0;
  tdef* def = nullptr;      // the definition it was reserved for, or nil
  ttempitem* next = nullptr;       // list of all temps
  ttempitem* next_free = nullptr;  // free list
};

struct ctor_tg_create {};

class ttgobj {
public:
  explicit ttgobj(ctor_tg_create = {});
  virtual ~ttgobj();
  ttgobj(const ttgobj&) = delete;
  ttgobj& operator=(const ttgobj&) = delete;

  // The allocator: a temp of `size` bytes (0 counts as 4) aligned to
  // `alignment` of `kind`, from the free list when a free temp fits, else
  // at the end of the temp area; `reference` addresses it.
  virtual void claim_frame_space(TAsmList* list, int32_t size, int32_t alignment, ttemptype kind,
                                 tdef* def, bool keeps_def, treference& reference);
  // Gives back the temp at `position` when its kind is in `kinds`.
  virtual void return_frame_space(TAsmList* list, int32_t position, const ttemptypeset& kinds);
  virtual void emit_temp_release_note(TAsmList* list, const ttempitem* item);
  // Temps begin at `position` (0 or above; an odd one moves up a byte).
  virtual void start_temps_at(int32_t position);
  virtual void set_alignment_bias(int8_t bias);
  // An untyped temp of the size with the definition's alignment.
  virtual void reserve_temp(TAsmList* list, tdef* def, int32_t size, ttemptype kind,
                            treference& reference);
  // A temp for the definition, reused only for the same definition.
  virtual void reserve_typed_temp(TAsmList* list, tdef* def, ttemptype kind,
                                  treference& reference);
  virtual void give_back_temp(TAsmList* list, const treference& reference);
  virtual void temp_item_reference(const ttempitem* item, treference& reference);
  virtual bool reference_is_temp(const treference& reference);
  // Gives back only tt_normal temps; nothing for another reference.
  virtual void give_back_if_temp(TAsmList* list, const treference& reference);
  // A persistent temp for a local variable (`sym` names it in the
  // messages about its alignment; nil: the type's name).
  virtual void reserve_local_variable_temp(TAsmList* list, int32_t size,
                                           int32_t requested_alignment,
                                           int32_t directive_alignment, tdef* def, tsym* sym,
                                           treference& reference);

  // Frees every temp; the generator starts over at 0.
  void reset_temps();
  void reserve_temp_of_size(TAsmList* list, int32_t size, int32_t alignment, ttemptype kind,
                            treference& reference);
  void reserve_aligned_temp(TAsmList* list, int32_t size, int32_t alignment, ttemptype kind,
                            tdef* def, bool keeps_def, treference& reference);
  void reserve_local_variable_temp_for_def(TAsmList* list, int32_t size, tdef* def,
                                           treference& reference);
  void give_back_local_variable_temp(TAsmList* list, const treference& reference);
  // Temps given back so far are never handed out again.
  void forget_free_temps();

  // Queries by the reference's temp position.
  // The temp's size; -1 when there is none.
  int32_t size_of_temp(TAsmList* list, const treference& reference);
  // False when there is no temp or it is free; else its kind changes.
  bool change_temp_kind(TAsmList* list, const treference& reference, ttemptype new_kind);
  // tt_none when there is no temp; internal error 2007020810 for a free one.
  ttemptype kind_of_temp(const treference& reference);
  // Whether the reference is exactly the one that addresses a temp in use.
  bool is_exact_temp_reference(const treference& reference);

  ttempitem* free_list = nullptr;  // first free temp
  ttempitem* temp_list = nullptr;  // all temps, falling positions; new ones at the head
  int32_t first_temp = 0;
  int32_t last_temp = 0;           // where the next temp that extends the area goes
  int32_t alignment_bias = 0;
  int8_t direction = 1;            // the temp area grows towards higher offsets

private:
  ttempitem* temp_at(int32_t position) const;
};

// The temp-generator class: the target may put its own subclass there.
using ttgobjclass = TClassObject<ttgobj, TClassCtor<ctor_tg_create, ttgobj>>;
extern const ttgobjclass* temp_generator_class;
extern const TClassOf<ttgobj, ttgobjclass> ttgobj_class;

// The temp generator of the routine whose code is being generated.
extern ttgobj* current_temp_generator;

// Gives back the temp of a memory location (LOC_REFERENCE, LOC_CREFERENCE)
// through the current temp generator; nothing for other locations.
void release_location_temp(TAsmList* list, const tlocation& location);

#endif
