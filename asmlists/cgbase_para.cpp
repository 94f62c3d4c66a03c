// Parameter locations: the chain of parts, its copies, its location view
// and its stored form in unit files.

#include <cstring>

#include "asmlists/cgbase.h"
#include "base/verbose.h"
#include "symbols/defutil.h"
#include "symbols/symppu.h"

namespace {

// The register kinds whose parts are stored with a shift and a register.
bool is_stored_register_kind(TCGLoc kind) {
  // The writer and the reader of unit files both ask this function which layout a part has, so
  // adding a kind here changes the stored form on both sides at once.
  switch (kind) {
    case LOC_REGISTER:
    case LOC_CREGISTER:
    case LOC_FPUREGISTER:
    case LOC_CFPUREGISTER:
    case LOC_MMREGISTER:
    case LOC_CMMREGISTER:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Each TCGPara owns its chain of parts, which is why copies duplicate the parts and moves take
// them over.
TCGPara::~TCGPara() { release_locations(); }

// copy_to first releases the chain of its destination, so first_location must already be null when
// this body runs.
TCGPara::TCGPara(const TCGPara& other) { other.copy_to(*this); }

TCGPara& TCGPara::operator=(const TCGPara& other) {
  // Without the test, copying an object to itself would free the parts before they are read.
  if (this != &other) other.copy_to(*this);
  return *this;
}

TCGPara::TCGPara(TCGPara&& other) noexcept
    : para_def(other.para_def),
      first_location(other.first_location),
      byte_size(other.byte_size),
      stored_def_ref(other.stored_def_ref),
      align_bytes(other.align_bytes),
      cg_size(other.cg_size),
      is_temporary(other.is_temporary) {
  // The chain now belongs to the new object. Clearing the old pointer keeps the destructor of
  // other from deleting the same parts again.
  other.first_location = nullptr;
}

TCGPara& TCGPara::operator=(TCGPara&& other) noexcept {
  if (this != &other) {
    // The old chain must go before first_location is overwritten, or it would leak. The release
    // also resets size and alignment, so those are assigned afterwards.
    release_locations();
    para_def = other.para_def;
    first_location = other.first_location;
    other.first_location = nullptr;
    byte_size = other.byte_size;
    stored_def_ref = other.stored_def_ref;
    align_bytes = other.align_bytes;
    cg_size = other.cg_size;
    is_temporary = other.is_temporary;
  }
  return *this;
}

void TCGPara::release_locations() {
  while (first_location != nullptr) {
    // The link is read before the delete, as the part holding it is gone afterwards.
    TCGParaLocation* next = first_location->next_loc;
    delete first_location;
    first_location = next;
  }
  // para_def, stored_def_ref and is_temporary survive a release; only the values that describe the
  // chain are reset.
  align_bytes = 0;
  cg_size = OS_NO;
  byte_size = 0;
}

void TCGPara::release_if_temporary() {
  // The flag stays set, so a second call just finds an empty chain.
  if (is_temporary) release_locations();
}

void TCGPara::copy_to(TCGPara& destination) const {
  // The destination's own parts are freed rather than dropped.
  destination.release_locations();
  destination.para_def = nullptr;
  destination.is_temporary = false;
  for (const TCGParaLocation* part = first_location; part != nullptr; part = part->next_loc) {
    TCGParaLocation* copy = destination.append_location();
    // This also copies the source's next_loc, which must be cleared at once. Otherwise the next
    // append_location would walk into the source's chain, and both objects would later delete the
    // same parts.
    std::memcpy(static_cast<void*>(copy), part, sizeof *copy);
    copy->next_loc = nullptr;
  }
  // These come last because release_locations reset them above. stored_def_ref is not copied, so a
  // copy needs store_def_reference before it is written to a unit file.
  destination.align_bytes = align_bytes;
  destination.cg_size = cg_size;
  destination.byte_size = byte_size;
  destination.para_def = para_def;
  destination.is_temporary = is_temporary;
}

TCGParaLocation* TCGPara::append_location() {
  auto* part = new TCGParaLocation;
  // Zeroing makes next_loc null, which is what ends every walk along the chain, and clears the
  // gaps between the fields.
  std::memset(static_cast<void*>(part), 0, sizeof *part);
  if (first_location == nullptr) {
    first_location = part;
  } else {
    // Parts are added at the end, so the chain keeps the order of the calls; copying and reading
    // back depend on that.
    TCGParaLocation* last = first_location;
    while (last->next_loc != nullptr) last = last->next_loc;
    last->next_loc = part;
  }
  return part;
}

void TCGPara::require_single_location() const {
  if (first_location == nullptr) report_internal_error(ie_paraloc_without_part);
  if (first_location->next_loc != nullptr) report_internal_error(ie_paraloc_several_parts);
}

int32_t TCGPara::location_count() const {
  int32_t count = 0;
  for (const TCGParaLocation* part = first_location; part != nullptr; part = part->next_loc)
    ++count;
  return count;
}

bool TCGPara::carries_no_value() const {
  // The order of the tests matters: a missing definition means no value, but an array of const
  // counts as a value even when it has no parts. For the rest, an empty chain or one made of
  // LOC_VOID parts carries nothing.
  if (para_def == nullptr) return true;
  if (def_is_array_of_const(para_def)) return false;
  for (const TCGParaLocation* part = first_location; part != nullptr; part = part->next_loc)
    if (part->loc_kind != LOC_VOID) return false;
  return true;
}

void TCGPara::to_location(tlocation& location) const {
  // Only the first part is turned into a location. Callers that cannot handle a split parameter
  // can call require_single_location first.
  if (first_location == nullptr) report_internal_error(ie_paraloc_to_location_empty);
  std::memset(static_cast<void*>(&location), 0, sizeof location);
  location.kind = first_location->loc_kind;
  // The size is that of the whole parameter, not the loc_size of the first part.
  location.value_size = cg_size;
  switch (first_location->loc_kind) {
    case LOC_VOID:
      break;
    case LOC_REGISTER:
    case LOC_FPUREGISTER:
    case LOC_MMREGISTER:
      location.reg = first_location->loc_reg;
      break;
    case LOC_REFERENCE:
      // The other fields stay zero, the temp position included.
      location.mem_ref.base_register = first_location->stack_ref.index_reg;
      location.mem_ref.displacement = first_location->stack_ref.disp;
      location.mem_ref.align_bytes = static_cast<uint8_t>(align_bytes);
      break;
    // The constant register kinds, such as LOC_CREGISTER, end up here too, although unit files can
    // store them.
    default:
      report_internal_error(ie_paraloc_to_location_kind);
  }
}

// The pointer itself means nothing in a file, so this must run before write_to_unit_file, which
// writes only the encoded form.
void TCGPara::store_def_reference() { stored_def_ref.encode_definition(para_def); }

// read_from_unit_file fills stored_def_ref but leaves para_def alone, so this step has to follow
// it before para_def is used.
void TCGPara::resolve_def_reference() { para_def = stored_def_ref.resolve_definition(); }

void TCGPara::write_to_unit_file(Tcompilerppufile& ppufile) const {
  const int32_t count = location_count();
  // The count is stored in one byte: 256 parts would be written as 0 and the reader would take the
  // parts for whatever comes next.
  if (count > UINT8_MAX) report_internal_error(ie_paraloc_too_many_parts);
  ppufile.write_byte(static_cast<uint8_t>(align_bytes));
  ppufile.write_byte(cg_size);
  ppufile.write_int64(byte_size);
  ppufile.write_deref(stored_def_ref);
  ppufile.write_byte(static_cast<uint8_t>(count));
  // The order and width of these fields must match read_from_unit_file exactly. A LOC_VOID part
  // has nothing after its size and kind.
  for (const TCGParaLocation* part = first_location; part != nullptr; part = part->next_loc) {
    ppufile.write_byte(part->loc_size);
    ppufile.write_byte(part->loc_kind);
    if (is_stored_register_kind(part->loc_kind)) {
      ppufile.write_byte(static_cast<uint8_t>(part->shift_bits));
      ppufile.write_uint32(static_cast<uint32_t>(part->loc_reg));
    } else if (part->loc_kind == LOC_REFERENCE) {
      ppufile.write_uint32(static_cast<uint32_t>(part->stack_ref.index_reg));
      ppufile.write_int64(part->stack_ref.disp);
    } else if (part->loc_kind != LOC_VOID) {
      report_internal_error(ie_paraloc_write_kind);
    }
  }
}

void TCGPara::read_from_unit_file(Tcompilerppufile& ppufile) {
  // The object may already hold parts; without the release the parts read would be added behind
  // them.
  release_locations();
  align_bytes = static_cast<int8_t>(ppufile.read_byte());
  cg_size = ppufile.read_enum(OS_M512);
  byte_size = ppufile.read_int64();
  stored_def_ref = ppufile.read_deref();
  const uint8_t count = ppufile.read_byte();
  // A damaged entry must not make the loop run on: it stops at the first
  // read past the end of the entry.
  for (uint32_t k = 0; k < count && !ppufile.error; ++k) {
    const auto size = ppufile.read_enum(OS_M512);
    const auto kind = ppufile.read_enum(LOC_REFERENCE);
    // Checked before append_location, so that no part is made from a size or kind that could not
    // be read.
    if (ppufile.error) break;
    TCGParaLocation* part = append_location();
    part->loc_size = size;
    part->loc_kind = kind;
    if (is_stored_register_kind(kind)) {
      // The cast brings back the sign: a shift of -8 is written as the byte 248 and becomes -8
      // again here.
      part->shift_bits = static_cast<int8_t>(ppufile.read_byte());
      part->loc_reg = static_cast<TRegister>(ppufile.read_uint32());
    } else if (kind == LOC_REFERENCE) {
      part->stack_ref.index_reg = static_cast<TRegister>(ppufile.read_uint32());
      part->stack_ref.disp = static_cast<int32_t>(ppufile.read_int64());
    } else if (kind != LOC_VOID) {
      // No writer stores another kind: the file is damaged, and the loader
      // reports it when it checks for read errors.
      ppufile.error = true;
    }
  }
}
