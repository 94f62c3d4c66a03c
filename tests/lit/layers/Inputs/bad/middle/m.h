#include "front/f.h"
