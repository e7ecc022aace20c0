#include "platform/NumericHelpers.h"
