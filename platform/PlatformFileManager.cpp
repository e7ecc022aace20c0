#include "platform/PlatformFileManager.h"
