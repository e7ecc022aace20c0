#include "platform/PlatformMutex.h"
