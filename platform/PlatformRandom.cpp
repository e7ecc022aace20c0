#include "platform/PlatformRandom.h"
