#include <driver/face.h>
