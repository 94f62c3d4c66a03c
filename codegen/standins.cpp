// Stand-ins for the parts of the code generator that are not written yet.
// Each goes when its owner lands.

#include "base/verbose.h"
#include "codegen/cgobj.h"

namespace {
// The low-level code generator's register operations before it is written.
constexpr int32_t ie_low_level_generator_not_built = 2026123241;
}  // namespace

tcg* current_code_generator = nullptr;

TRegister tcg::new_int_register(TAsmList*, TCgSize) {
  report_internal_error(ie_low_level_generator_not_built);
}
TRegister tcg::new_address_register(TAsmList*) {
  report_internal_error(ie_low_level_generator_not_built);
}
TRegister tcg::new_float_register(TAsmList*, TCgSize) {
  report_internal_error(ie_low_level_generator_not_built);
}
TRegister tcg::new_vector_register(TAsmList*, TCgSize) {
  report_internal_error(ie_low_level_generator_not_built);
}
void tcg::claim_cpu_register(TAsmList*, TRegister) {
  report_internal_error(ie_low_level_generator_not_built);
}
void tcg::release_cpu_register(TAsmList*, TRegister) {
  report_internal_error(ie_low_level_generator_not_built);
}
