#include "platform/PlatformCodePage.h"
