#include "platform/PlatformLocalConnection.h"
