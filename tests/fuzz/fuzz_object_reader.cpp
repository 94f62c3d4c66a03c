// Fuzz target: the object-file reader base and the bounded readers that
// take a WebAssembly object file apart.  The input is the file.  Its own
// bytes steer the reading: the first LEB128 values give section bounds,
// then each byte picks the next field to read (a LEB128 value of either
// kind and width, a name, a run of bytes, a new position), and finally
// sections placed and sized from the file's values load their bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/comphook.h"
#include "base/verbose.h"
#include "objects/ogbase.h"
#include "objects/ogleb128.h"
#include "objects/owbase.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Fields read per input, so that a long file stays quick.
constexpr int32_t max_fields = 4096;
// The largest run of bytes one field may ask for.
constexpr uint32_t max_run = 65536;

bool swallow_message(int32_t, const std::string&) { return false; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz_start_compiler();
  comment_hook = swallow_message;
  const std::string file = fuzz_write_input("input.o", data, size);
  tobjectreader reader{ctor_objreader_create{}};
  if (!reader.open_whole_file(file)) return 0;
  TWasmBoundedReader fields(&reader);
  uint32_t start = 0;
  uint32_t length = 0;
  fields.read_uleb32(start);
  fields.read_uleb32(length);
  fields.bounded_to_section = (start & 1) != 0;
  fields.section_payload_start = static_cast<int32_t>(start >> 1);
  fields.section_payload_size = length;
  std::vector<uint8_t> run;
  for (int32_t n = 0; n < max_fields && reader.has_bytes_left(); ++n) {
    uint8_t op = 0;
    if (!reader.read_bytes(&op, 1)) break;
    switch (op % 7) {
      case 0: {
        uint64_t v;
        fields.read_uleb64(v);
        break;
      }
      case 1: {
        uint32_t v;
        fields.read_uleb32(v);
        break;
      }
      case 2: {
        int64_t v;
        fields.read_sleb64(v);
        break;
      }
      case 3: {
        int32_t v;
        fields.read_sleb32(v);
        break;
      }
      case 4: {
        std::string name;
        fields.read_wasm_name(name);
        break;
      }
      case 5: {
        uint32_t count = 0;
        if (fields.read_uleb32(count) && count <= max_run) {
          run.resize(count);
          fields.read_section_bytes(run.data(), count);
        }
        break;
      }
      default: {
        int32_t position = 0;
        if (fields.read_sleb32(position)) reader.set_read_position(position);
        break;
      }
    }
  }
  // Sections whose places and sizes come from the file.
  reader.set_read_position(0);
  fields.bounded_to_section = false;
  try {
    TObjData object(ctor_objdata_create{}, "input.o");
    TObjInput input;
    input.Reader = &reader;
    input.InputFileName = "input.o";
    for (int32_t i = 0; i < 4; ++i) {
      uint32_t position = 0;
      uint32_t bytes = 0;
      fields.read_uleb32(position);
      fields.read_uleb32(bytes);
      TObjSection* section = object.find_or_create_section(
          "s" + std::to_string(i), 1, {oso_Data}, false);
      section->DataPos = position;
      section->Size = bytes;
    }
    input.load_section_bytes(&object);
  } catch (const ECompilerAbort&) {
  }
  return 0;
}
