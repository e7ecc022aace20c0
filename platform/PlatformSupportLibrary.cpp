#include "platform/PlatformSupportLibrary.h"
