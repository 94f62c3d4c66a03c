#include "base/cstreams.h"

int32_t stream_error = 0;

void TCStream::change_size(int32_t) {}
