#ifndef ZEK_OBJECTS_AGINTERNAL_H
#define ZEK_OBJECTS_AGINTERNAL_H

// The internal assembler: turns the module's assembler lists straight into
// an object file.  It walks the lists three times over an object data: an
// estimate pass that makes the sections, defines the symbols and hands the
// WebAssembly directive items to the object data; a layout pass that fixes
// every size and offset (alignment fills, LEB128 sizes, symbol
// differences); and a write pass that produces the bytes and relocations.
// The object output then writes the file, and only when no error was
// counted: no file, not even a partial one, is left otherwise.
// TWasmAssembler is the internal assembler of the WebAssembly targets.

#include <array>
#include <cstdint>
#include <memory>

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "objects/asmreg.h"
#include "objects/ogbase.h"
#include "objects/owbase.h"

// Set where a module's exports go through a module-definition file: the
// export list then stays out of the object file.  No WebAssembly target
// does that.
extern bool exports_through_definition_file;

// Internal errors of the three passes.
inline constexpr int32_t ie_asm_lazy_reference_no_name = 2009112101;
inline constexpr int32_t ie_asm_weak_definition_no_name = 2022040901;
inline constexpr int32_t ie_asm_estimate_bad_directive = 2010011101;
inline constexpr int32_t ie_asm_estimate_difference = 200404124;
inline constexpr int32_t ie_asm_indirect_no_name = 2009101103;
inline constexpr int32_t ie_asm_indirect_not_after_symbol = 2009101102;
inline constexpr int32_t ie_asm_layout_bad_directive = 2010011102;
inline constexpr int32_t ie_asm_layout_tls_section = 2019092801;
inline constexpr int32_t ie_asm_layout_difference = 200905042;
inline constexpr int32_t ie_asm_align_above_section = 2012072301;
inline constexpr int32_t ie_asm_write_gottpoff_section = 2019092802;
inline constexpr int32_t ie_asm_write_tls_section = 2019092803;
inline constexpr int32_t ie_asm_write_difference = 2019010301;
inline constexpr int32_t ie_asm_write_const_size = 2024012502;
inline constexpr int32_t ie_asm_leb128_size_unknown = 2019030302;
inline constexpr int32_t ie_asm_leb128_outgrown = 200709271;
inline constexpr int32_t ie_asm_write_bad_const = 200603254;
inline constexpr int32_t ie_asm_write_bad_real = 2015030501;

// The most lists one object is made from.
inline constexpr int32_t max_collected_lists = asm_list_type_count;

class TInternalAssembler : public TAssembler {
public:
  TInternalAssembler(ctor_assembler_create, const tasminfo* info, bool smart_files);
  ~TInternalAssembler() override;

  // Collects the lists and writes the object, or one object per
  // smart-linking unit.
  void produce_object_file() override;

  const TObjOutputClass* object_output_class = nullptr;
  // The writer of a static library for one object per smart-linking unit;
  // no assembler of this system sets one.
  const tobjectwriterclass* archive_writer_class = nullptr;
  uint8_t list_count = 0;
  std::array<TAsmList*, max_collected_lists> lists{};  // 0-based here
  uint8_t current_list_index = 0;                       // 1-based, 0 before a walk
  TAsmList* current_list = nullptr;
  std::unique_ptr<TObjData> object_data;
  // Keeps the object data of a single object after it is written (for
  // tests that compare it with what a reader makes of the file).
  bool keep_object_data = false;
  std::unique_ptr<TObjOutput> object_output;

private:
  enum tpasskind : uint8_t { pk_estimate, pk_layout, pk_write };

  void collect_lists();
  void write_single_object();
  void write_smartlink_objects();
  // Walks the collected lists from the given item with one pass; returns
  // the cut item where a smart-linking unit ends, else nil at the end of
  // the last list.
  tai* walk(tpasskind pass, tai* start);
  // One pass over a list from the given item: one switch on the item's
  // kind, the pass deciding what each kind does.  Returns the cut item
  // where a smart-linking unit ends, else nil.
  tai* pass_items(tpasskind pass, tai* item);
  void pass_align(tpasskind pass, tai_align_abstract& align);
  void pass_datablock(tpasskind pass, tai_datablock& block);
  void pass_directive(tpasskind pass, tai_directive& directive);
  void pass_constant(tpasskind pass, tai_const& constant);
  void set_cpu_type(const tai_directive& directive);
  void write_constant(tai_const& constant);
  void write_real_constant(const tai_realconst& constant);
};

// The internal assembler of the WebAssembly targets: relocatable
// WebAssembly objects through TWasmObjOutput.
class TWasmAssembler : public TInternalAssembler {
public:
  TWasmAssembler(ctor_assembler_create, const tasminfo* info, bool smart_files);
};

extern const TAssemblerClass& wasm_assembler_class;

#endif
