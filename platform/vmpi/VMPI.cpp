#include "platform/vmpi/VMPI.h"
