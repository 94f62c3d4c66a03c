#include "base/b.h"
#include <vector>
#include "msgidx.h"
