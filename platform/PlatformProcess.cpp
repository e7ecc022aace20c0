#include "platform/PlatformProcess.h"
