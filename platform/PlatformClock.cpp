#include "platform/PlatformClock.h"
