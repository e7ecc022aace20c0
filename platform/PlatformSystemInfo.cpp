#include "platform/PlatformSystemInfo.h"
