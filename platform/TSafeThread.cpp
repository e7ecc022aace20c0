#include "platform/TSafeThread.h"
