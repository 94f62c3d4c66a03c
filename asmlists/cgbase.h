#ifndef ZEK_ASMLISTS_CGBASE_H
#define ZEK_ASMLISTS_CGBASE_H

// The vocabulary every code generator shares, and the one header of the
// assembler lists that the front end holds values of:
//
// - register numbers (TRegister: type, subregister and super-register in one
//   32-bit value), super-register sets and work lists for the register
//   allocator; the kinds of temps;
// - operand sizes (TCgSize) with their tables, location kinds (TCGLoc), the
//   generic operations (topcg) and comparisons (TOpCmp), vector shuffles;
// - memory references (treference) and value locations (tlocation), plain
//   values that own nothing;
// - parameter locations (TCGPara, a chain of TCGParaLocation parts), which
//   routine definitions and parameter symbols hold and store in unit files.
//
//   TRegister r = make_register(R_INTREGISTER, R_SUBD, 5);   // 0x01040005
//   tlocation loc;
//   clear_location(loc, LOC_REGISTER, OS_32);
//   loc.reg = r;
//
// Register numbers, sizes and tables are in asmlists/cgbase.cpp, references
// and locations in asmlists/cgbase_loc.cpp, parameter locations in
// asmlists/cgbase_para.cpp.

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "base/cheap.h"
#include "base/globals.h"
#include "base/settypes.h"
#include "symbols/symconst.h"
#include "symbols/symppu.h"

class TAsmSymbol;
class TAsmLabel;
class Tcompilerppufile;
class tdef;

// ---------------------------------------------------------------------------
// Kinds of temps

// The kinds of a temp of the routine's frame: four kinds that code asks
// for and the states of given-back ones.  Temp nodes of the tree carry
// the kind their temp is reserved with.
enum ttemptype : uint8_t {
  tt_none,
  tt_free,
  tt_normal,
  tt_persistent,
  tt_noreuse,
  tt_freenoreuse,
  tt_regallocator,
  tt_freeregallocator,
};

// ---------------------------------------------------------------------------
// Register numbers

// A register number: register type × 2^24 + subregister × 2^16 +
// super-register.  Only the two bounds are named, so that every 32-bit
// pattern is a value; 0 (NR_NO) is no register.
enum TRegister : int32_t { TRegisterLowEnum = INT32_MIN, TRegisterHighEnum = INT32_MAX };
inline constexpr TRegister NR_NO = static_cast<TRegister>(0);

// The number of a register within its type: the physical registers first,
// then the virtual registers the allocator hands out.
using TSuperRegister = uint16_t;

enum TRegisterType : uint8_t {
  R_INVALIDREGISTER,
  R_INTREGISTER,
  R_FPUREGISTER,
  R_MMXREGISTER,
  R_MMREGISTER,
  R_SPECIALREGISTER,
  R_ADDRESSREGISTER,
  R_TEMPREGISTER,
  R_METADATAREGISTER,
  R_MAC16REGISTER,
  R_EXTERNREFREGISTER,
  R_FUNCREFREGISTER
};

enum TSubRegister : uint8_t {
  R_SUBNONE,
  R_SUBL,
  R_SUBH,
  R_SUBW,
  R_SUBD,
  R_SUBQ,
  R_SUBFS,
  R_SUBFD,
  R_SUBFQ,
  R_SUBMMS,
  R_SUBMMD,
  R_SUBMMWHOLE,
  R_SUBMMX,
  R_SUBMMY,
  R_SUBMMZ,
  R_SUBFLAGCARRY,
  R_SUBFLAGPARITY,
  R_SUBFLAGAUXILIARY,
  R_SUBFLAGZERO,
  R_SUBFLAGSIGN,
  R_SUBFLAGOVERFLOW,
  R_SUBFLAGINTERRUPT,
  R_SUBFLAGDIRECTION,
  R_SUBMETASTRING
};
using TSubRegisterSet = tenumset<TSubRegister, R_SUBMETASTRING + 1>;

// The four bytes of a register number seen as its parts (little-endian).
struct TRegisterRec {
  TSuperRegister super_register;
  TSubRegister subregister;
  TRegisterType register_type;
};
static_assert(sizeof(TRegisterRec) == sizeof(TRegister), "a register record is 4 bytes");

// A 128-bit value held in two registers.
struct tregister128 {
  TRegister low;
  TRegister high;
};

constexpr TRegister make_register(TRegisterType type, TSubRegister subregister,
                                  TSuperRegister super_register) {
  return static_cast<TRegister>((static_cast<uint32_t>(type) << 24) |
                                (static_cast<uint32_t>(subregister) << 16) | super_register);
}
constexpr TRegisterType register_type_of(TRegister reg) {
  return static_cast<TRegisterType>(static_cast<uint32_t>(reg) >> 24);
}
constexpr TSubRegister subregister_of(TRegister reg) {
  return static_cast<TSubRegister>((static_cast<uint32_t>(reg) >> 16) & 0xFF);
}
constexpr TSuperRegister super_register_of(TRegister reg) {
  return static_cast<TSuperRegister>(static_cast<uint32_t>(reg) & 0xFFFF);
}
void set_subregister(TRegister& reg, TSubRegister subregister);
void set_super_register(TRegister& reg, TSuperRegister super_register);

// The fallback name of a register the target's register table does not
// name: "ireg", "freg", "xreg", "mreg", "sreg" or "areg" by type, the
// super-register in decimal, then the subregister's letters ("ireg12d").
// Any other type gives "INVALID"; a subregister without letters is
// internal error 200308252.
std::string register_to_generic_text(TRegister reg);
inline constexpr int32_t ie_register_text_subregister = 200308252;

// ---------------------------------------------------------------------------
// Super-register sets and work lists

// One bit per super-register number: super-register s is bit s mod 8 of
// byte s div 8 (256 blocks of 256 bits).
struct tsuperregisterset {
  uint8_t bytes[8192];
};

// Fills the first (count + 7) div 8 bytes with all ones or all zeros; the
// bytes beyond are left as they are.
void reset_super_register_set(tsuperregisterset& set, bool all, uint32_t count);
void include_in_super_register_set(tsuperregisterset& set, TSuperRegister super_register);
void exclude_from_super_register_set(tsuperregisterset& set, TSuperRegister super_register);
bool is_in_super_register_set(const tsuperregisterset& set, TSuperRegister super_register);

// A one-byte set of processor register numbers (0 to 7), and a list of
// super-registers.
using tcpuregisterset = tenumset<uint8_t, 8>;
using tcpuregisterarray = std::vector<TSuperRegister>;

// A list of super-registers in insertion order (as changed by removals).
// The element array grows when the count reaches the capacity, so one slot
// is always spare: by 16, 32, 64, 128, then 256 slots at a time.
class Tsuperregisterworklist {
public:
  Tsuperregisterworklist() = default;
  // The capacity, growth step and count of the other list, and its first
  // count elements in an array of the same capacity.
  Tsuperregisterworklist(const Tsuperregisterworklist& other);
  Tsuperregisterworklist& operator=(const Tsuperregisterworklist& other);
  Tsuperregisterworklist(Tsuperregisterworklist&&) = default;
  Tsuperregisterworklist& operator=(Tsuperregisterworklist&&) = default;

  void append(TSuperRegister super_register);
  // False, and nothing appended, when the value is already listed.
  bool append_unique(TSuperRegister super_register);
  // The count becomes 0; the element array stays.
  void make_empty() { count = 0; }
  // Moves the last element into the slot (the order of the others is not
  // kept); internal error 200310144 for an index not below the count.
  void remove_at(uint32_t index);
  // Internal error 2005010601 for an index not below the count.
  TSuperRegister element_at(uint32_t index) const;
  // Removes and answers the last element; internal error 200310142 when
  // the list is empty.
  TSuperRegister take_last();
  // Removes the first position of the value; false when it is not listed.
  bool remove_register(TSuperRegister super_register);

  uint16_t capacity = 0;
  uint16_t growth_step = 16;
  uint16_t count = 0;
  std::vector<TSuperRegister> elements;  // capacity slots
};

inline constexpr int32_t ie_worklist_remove_index = 200310144;
inline constexpr int32_t ie_worklist_element_index = 2005010601;
inline constexpr int32_t ie_worklist_take_empty = 200310142;
// An append to a list that already holds 65535 elements, the most its
// 16-bit count can hold.
inline constexpr int32_t ie_worklist_full = 2026131201;

// ---------------------------------------------------------------------------
// Operand sizes

// Operand sizes, one byte: the integer sizes, their signed forms, the
// floating-point sizes (OS_C64 is the 64-bit comp and currency type) and
// the vector sizes.
enum TCgSize : uint8_t {
  OS_NO,
  OS_8,
  OS_16,
  OS_32,
  OS_64,
  OS_128,
  OS_S8,
  OS_S16,
  OS_S32,
  OS_S64,
  OS_S128,
  OS_F32,
  OS_F64,
  OS_F80,
  OS_C64,
  OS_F128,
  OS_M8,
  OS_M16,
  OS_M32,
  OS_M64,
  OS_M128,
  OS_M256,
  OS_M512
};
inline constexpr int32_t operand_size_count = OS_M512 + 1;

// Bytes of a value of each size, and each size's unsigned and signed form.
extern const int32_t operand_size_bytes[operand_size_count];
extern const TCgSize unsigned_operand_size[operand_size_count];
extern const TCgSize signed_operand_size[operand_size_count];
// The size of each float type, and the location kind of each register
// class of a variable (below).
extern const TCgSize float_type_operand_size[s128real + 1];

// 1 OS_8, 2 OS_16, 4 OS_32, 8 OS_64, 16 OS_128; every other count OS_NO.
TCgSize int_operand_size_of_bytes(int64_t byte_count, bool is_64bit);
// 4 OS_F32, 8 OS_F64, 10 OS_F80, 16 OS_F128; any other count is internal
// error 200603211.
TCgSize float_operand_size_of_bytes(int64_t byte_count);
inline constexpr int32_t ie_float_operand_size = 200603211;
// The vector sizes of 4 (8 for the 64-bit form), 16, 32 and 64 bytes,
// else the integer size.
TCgSize vector_operand_size_32_of_bytes(int64_t byte_count);
TCgSize vector_operand_size_64_of_bytes(int64_t byte_count);
bool is_float_operand_size(TCgSize size);

// ---------------------------------------------------------------------------
// Location kinds

// Where a value is.  The kinds with a C after "LOC_" are the storage of a
// variable itself (register variables), which expression code never
// overwrites; LOC_INVALID .. LOC_CSUBSETREF are the kinds without memory,
// LOC_CREFERENCE and LOC_REFERENCE those in memory.
enum TCGLoc : uint8_t {
  LOC_INVALID,
  LOC_VOID,
  LOC_CONSTANT,
  LOC_JUMP,
  LOC_FLAGS,
  LOC_REGISTER,
  LOC_CREGISTER,
  LOC_FPUREGISTER,
  LOC_CFPUREGISTER,
  LOC_MMXREGISTER,
  LOC_CMMXREGISTER,
  LOC_MMREGISTER,
  LOC_CMMREGISTER,
  LOC_SUBSETREG,
  LOC_CSUBSETREG,
  LOC_SUBSETREF,
  LOC_CSUBSETREF,
  LOC_CREFERENCE,
  LOC_REFERENCE
};
inline constexpr int32_t location_kind_count = LOC_REFERENCE + 1;
// The print names of node dumps, at most 12 characters each.
extern const char* const location_kind_names[location_kind_count];
// The print name; "LOC_?" for a value outside the enumeration.
const char* location_kind_name(uint8_t kind);

extern const TCGLoc register_variable_location_kind[vr_addr + 1];

// ---------------------------------------------------------------------------
// Other enumerations

// The addressing form of a memory reference.
enum trefaddr : uint8_t { addr_no, addr_full, addr_pic, addr_pic_no_got, addr_got_tls };

// Generic operations: OP_DIV and OP_MUL unsigned, OP_IDIV and OP_IMUL signed.
enum topcg : uint8_t {
  OP_NONE,
  OP_MOVE,
  OP_ADD,
  OP_AND,
  OP_DIV,
  OP_IDIV,
  OP_IMUL,
  OP_MUL,
  OP_NEG,
  OP_NOT,
  OP_OR,
  OP_SAR,
  OP_SHL,
  OP_SHR,
  OP_SUB,
  OP_XOR,
  OP_ROL,
  OP_ROR
};

// Comparisons: signed OC_GT .. OC_LTE, unsigned OC_BE (below or equal),
// OC_B, OC_AE and OC_A.
enum TOpCmp : uint8_t {
  OC_NONE,
  OC_EQ,
  OC_GT,
  OC_LT,
  OC_GTE,
  OC_LTE,
  OC_NE,
  OC_BE,
  OC_B,
  OC_AE,
  OC_A
};

enum tindsymflag : uint8_t { is_data, is_weak };
using tindsymflags = tenumset<tindsymflag, is_weak + 1>;

// The comparison that holds exactly when the given one fails, and the one
// that holds with the operands exchanged.
TOpCmp inverted_comparison(TOpCmp comparison);
TOpCmp swapped_comparison(TOpCmp comparison);
// True for OP_NONE, OP_ADD, OP_AND, OP_IMUL, OP_MUL, OP_OR and OP_XOR.
bool operation_is_commutative(topcg operation);

// The value's own name ("OS_32", "OP_ADD", "OC_EQ"), for listings.
std::string operand_size_name(TCgSize size);
std::string operation_name(topcg operation);
std::string comparison_name(TOpCmp comparison);

// ---------------------------------------------------------------------------
// Vector shuffles

// A shuffle of vector elements: a count and the entries 1 .. count
// (`entries[i - 1]` is entry i).  A nil pmmshuffle is no shuffle at all.
struct tmmshuffle {
  int8_t count = 0;
  std::vector<uint16_t> entries;
};
using pmmshuffle = tmmshuffle*;

// A new shuffle of that count whose entry i is i; freed by the caller.
pmmshuffle new_shuffle(int8_t count);
bool shuffle_is_empty(const tmmshuffle* shuffle);
// Whether an entry has a high byte different from its low byte; false for
// nil and a count below 1.
bool shuffle_moves_elements(const tmmshuffle* shuffle);
// Every entry e becomes ((e and $F0) shr 4) or (e and $0F).
void shuffle_merge_nibbles(tmmshuffle* shuffle);

// The shuffle of count 0 that vector-register operations moving a single
// scalar element are given; made by init_cgbase with six others (counts
// -1, 2, 4, 8, 16 and 32) and freed by done_cgbase.
extern pmmshuffle scalar_move_shuffle;
void init_cgbase();
void done_cgbase();

// ---------------------------------------------------------------------------
// References and locations

// A temporary's frame position; no_temp_position when the reference does
// not point into a temporary.
struct treftemppos {
  int32_t position;
};
inline constexpr int32_t no_temp_position = INT32_MIN;

enum tvolatility : uint8_t { vol_read, vol_write };
using tvolatilityset = tenumset<tvolatility, vol_write + 1>;

// A memory operand.  Made by the clear_reference operations, which set
// every byte (gaps included) to zero first.
struct treference {
  treference();
  ZEK_SMALL_OBJECT_OPERATORS

  int32_t displacement;
  TAsmSymbol* target_symbol;  // not owned
  TAsmSymbol* minus_symbol;   // not owned; subtracted from the address
  treftemppos temp_position;
  TRegister base_register;
  TRegister index_register;
  trefaddr addressing;
  uint8_t scale;
  tvolatilityset access_flags;
  uint8_t align_bytes;
};

// A bit field inside a register.
struct tsubsetregister {
  TRegister container_reg;
  uint8_t start_bit;
  uint8_t bit_count;
  TCgSize container_size;
};

// A bit field in memory; bit_index_reg holds a run-time bit offset (0: none).
struct tsubsetreference {
  treference container_ref;
  TRegister bit_index_reg;
  uint8_t start_bit;
  uint8_t bit_count;
};

// Where a value is while code is generated.  The part after the kind and
// size is read by the kind: a constant, memory, one or two registers, a bit
// field, or the two labels of a jump.  All bytes are zero after
// construction and after every clear_location operation.
struct tlocation {
  tlocation();

  TCGLoc kind;
  TCgSize value_size;
  union {
    int64_t const_value;
    int64_t const_value64;
    treference mem_ref;
    struct {
      TRegister reg;
      TRegister reg_high;  // the high half of a value in two registers, else 0
    };
    tregister128 reg_pair128;
    tsubsetregister sub_reg;
    tsubsetreference sub_ref;
    struct {
      TAsmLabel* jump_if_true;  // not owned
      TAsmLabel* jump_if_false;
    };
  };
};

// All bytes zero, then the alignment, the access flags and no temp position.
void clear_reference(treference& reference, int32_t alignment, const tvolatilityset& access);
void clear_reference_to_base(treference& reference, TRegister base, int32_t displacement,
                             treftemppos temp_position, int32_t alignment,
                             const tvolatilityset& access);
void clear_reference_to_symbol(treference& reference, TAsmSymbol* symbol, int32_t displacement,
                               int32_t alignment, const tvolatilityset& access);
// The source whole, with another alignment.
void copy_reference_with_alignment(treference& reference, const treference& source,
                                   int32_t alignment);
// Whether the two references are the same record.
bool references_equal(const treference& a, const treference& b);

// All bytes zero, then kind and size.  The jump and memory kinds are
// internal error 2009020705: they are made by the two operations below.
void clear_location(tlocation& location, TCGLoc kind, TCgSize size);
inline constexpr int32_t ie_location_clear_kind = 2009020705;
// Any kind; the memory reference gets the alignment, the access flags and
// no temp position.
void clear_location_to_reference(tlocation& location, TCGLoc kind, TCgSize size,
                                 int32_t alignment, const tvolatilityset& access);
// Kind LOC_JUMP, size OS_NO, the two labels.
void clear_location_to_jump(tlocation& location, TAsmLabel* true_label, TAsmLabel* false_label);
void duplicate_location(tlocation& destination, const tlocation& source);
void swap_locations(tlocation& a, tlocation& b);
// The register(s) of a location in a register (LOC_REGISTER ..
// LOC_CMMREGISTER): "high:low" for a 128-bit integer value or where the
// high register is set, else the one register.  Other kinds are internal
// error 2013122301.
std::string location_register_text(const tlocation& location);
inline constexpr int32_t ie_location_not_register = 2013122301;

// ---------------------------------------------------------------------------
// Parameter locations

// A stack slot: the register it is addressed from and the displacement.
struct TCGParaReference {
  TRegister index_reg;
  int32_t disp;
};

// One part of a parameter location: LOC_VOID, a register kind or
// LOC_REFERENCE.  Owned by its TCGPara.
struct TCGParaLocation {
  TCGParaLocation* next_loc;
  tdef* loc_def;
  TCgSize loc_size;
  TCGLoc loc_kind;
  union {
    TCGParaReference stack_ref;  // LOC_REFERENCE
    struct {
      int8_t shift_bits;  // the value's bit shift within the register, 0 for none
      TRegister loc_reg;
    };
  };
};

// Where one parameter or function result lives at a call: a chain of parts
// (nil: no location).  A value embedded in its owner; a copy owns copies of
// the parts.
class TCGPara {
public:
  TCGPara() = default;
  ~TCGPara();
  TCGPara(const TCGPara& other);
  TCGPara& operator=(const TCGPara& other);
  TCGPara(TCGPara&& other) noexcept;
  TCGPara& operator=(TCGPara&& other) noexcept;

  // Frees every part; alignment 0, OS_NO, size 0 (def and the temporary
  // flag stay).
  void release_locations();
  void release_if_temporary();
  // The destination's parts are freed; then it holds copies of the parts
  // in order, and the alignment, sizes, def and temporary flag.  The
  // stored def reference is not copied.
  void copy_to(TCGPara& destination) const;
  // A part with every byte zero, linked after the last one.
  TCGParaLocation* append_location();
  // Internal error 200408161 without a part, 200408162 with several.
  void require_single_location() const;
  int32_t location_count() const;
  // True without a def; false for an array of const; otherwise whether
  // every part is LOC_VOID.
  bool carries_no_value() const;
  // The location of the first part (callers make sure it is the only
  // one): its kind, the parameter's size, and its register or stack slot.
  // Internal error 200408205 without a part, 2019050705 for a kind other
  // than LOC_VOID, LOC_REGISTER, LOC_FPUREGISTER, LOC_MMREGISTER and
  // LOC_REFERENCE.
  void to_location(tlocation& location) const;
  void store_def_reference();
  void resolve_def_reference();
  // Alignment, size class, byte size, the def's stored reference, the part
  // count (one byte) and each part.  Internal error 2010053115 when writing
  // a kind other than LOC_VOID, LOC_REFERENCE and the integer, float and
  // vector register kinds; reading one is a read error of the file.
  void write_to_unit_file(Tcompilerppufile& ppufile) const;
  void read_from_unit_file(Tcompilerppufile& ppufile);

  tdef* para_def = nullptr;
  TCGParaLocation* first_location = nullptr;
  int64_t byte_size = 0;
  tderef stored_def_ref;
  int8_t align_bytes = 0;
  TCgSize cg_size = OS_NO;
  bool is_temporary = false;
};

inline constexpr int32_t ie_paraloc_without_part = 200408161;
inline constexpr int32_t ie_paraloc_several_parts = 200408162;
inline constexpr int32_t ie_paraloc_to_location_empty = 200408205;
inline constexpr int32_t ie_paraloc_to_location_kind = 2019050705;
inline constexpr int32_t ie_paraloc_write_kind = 2010053115;
// A chain of more parts than the one-byte count of the stored form holds.
inline constexpr int32_t ie_paraloc_too_many_parts = 2026131202;

// How type information describes one part of a parameter location:
// loc_class 128 for memory, else 0 or-ed with the register type (1 to 6);
// for a memory part frame_offset is the displacement, for a register part
// the shift.
struct trttiparaloc {
  uint8_t loc_class;
  uint8_t sub_part;
  uint16_t reg_index;
  int64_t frame_offset;
};
static_assert(sizeof(trttiparaloc) == 16, "a type-information location part is 16 bytes");
using trttiparalocs = std::vector<trttiparaloc>;

// Whether the operation takes one operand.
inline bool is_unary(topcg operation) { return operation == OP_NEG || operation == OP_NOT; }

#endif
