#include "platform/TThreadWait.h"
