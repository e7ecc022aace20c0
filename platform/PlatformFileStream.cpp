#include "platform/PlatformFileStream.h"
