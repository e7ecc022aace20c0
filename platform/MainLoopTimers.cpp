#include "platform/MainLoopTimers.h"
