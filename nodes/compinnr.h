#ifndef ZEK_NODES_COMPINNR_H
#define ZEK_NODES_COMPINNR_H

// The numbers of the built-in routines.  They are stored in unit files, so
// each keeps its fixed value; the built-ins the node units make themselves
// are listed here, the rest come with the built-in node class.

#include <cstdint>

enum tinlinenumber : int32_t {
  in_length_x = 6,
  in_typeof_x = 23,
  in_low_x = 27,
  in_high_x = 28,
  in_pred_x = 30,
  in_succ_x = 31,
  in_inc_x = 35,
  in_dec_x = 36,
  in_setlength_x = 44,
  in_unaligned_x = 54,
  in_get_frame = 56,
  in_aligned_x = 80,
  in_volatile_x = 98,
};

#endif
