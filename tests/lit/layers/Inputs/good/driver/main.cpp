#include "front/f.h"
#include "middle/m.h"
