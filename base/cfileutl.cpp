#include "base/cfileutl.h"
