#include "base/globals.h"

tsettings startup_settings;
tsettings active_settings;
