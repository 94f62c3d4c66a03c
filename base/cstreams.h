#ifndef ZEK_BASE_CSTREAMS_H
#define ZEK_BASE_CSTREAMS_H

// Byte streams with 32-bit positions.  Failures set stream_error instead of
// raising; callers test it after the operation.

#include <cstdint>

// Error number of the last stream operation that sets it (0 = success).
extern int32_t stream_error;

class TCStream {
public:
  virtual ~TCStream() = default;

  virtual void change_size(int32_t new_size);
  virtual int32_t read_bytes(void* buffer, int32_t count) = 0;
  virtual int32_t write_bytes(const void* buffer, int32_t count) = 0;
  // Origin 0 from the start, 1 from the current position, 2 from the end.
  virtual int32_t reposition(int32_t offset, uint16_t origin) = 0;
};

#endif
