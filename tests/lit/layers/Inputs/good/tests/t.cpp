#include "driver/main.cpp"
