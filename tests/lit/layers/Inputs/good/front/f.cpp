#include "base/b.h"
#include "middle/m.h"
#include "driver/face.h"
#include "../base/b.h"
