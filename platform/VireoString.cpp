#include "platform/VireoString.h"
