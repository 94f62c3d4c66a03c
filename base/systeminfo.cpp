/*
 * Stores the two system descriptions, each empty until a copy arrives.
 */
#include "base/systeminfo.h"

tsysteminfo target_info;
tsysteminfo source_info;
