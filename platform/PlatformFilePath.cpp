#include "platform/PlatformFilePath.h"
