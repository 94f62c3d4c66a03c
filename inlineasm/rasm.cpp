#include "inlineasm/rasm.h"

#include "asmlists/aasmdata.h"

tasmreader::tasmreader(ctor_asmreader_create tag) : tbaseasmreader(tag) {}

void tasmreader::check_parameter_field_access() {}

tasmreader::~tasmreader() {
  // A list the reader did not hand over (a block that ended with a fatal
  // message) is its own.
  delete output;
}
