#include "modules/fmodule.h"

tmodule* current_module = nullptr;
tmodule* main_module = nullptr;

tmodule* module_by_id(int32_t /*index*/) { return nullptr; }
