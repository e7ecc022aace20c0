#include "platform/AlsaCapture.h"
