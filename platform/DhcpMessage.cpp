#include "platform/DhcpMessage.h"
