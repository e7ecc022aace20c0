#include "platform/PlatformLibraries.h"
