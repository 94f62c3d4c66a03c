#include "base/b.h"
#include "driver/face.h"
