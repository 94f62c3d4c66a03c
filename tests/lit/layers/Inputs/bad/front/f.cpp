#include "driver/face.h"
#include "driver/main.h"
#include "../driver/main.h"
