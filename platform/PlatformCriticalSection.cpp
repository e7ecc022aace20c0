#include "platform/PlatformCriticalSection.h"
