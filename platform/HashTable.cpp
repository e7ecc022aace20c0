#include "platform/HashTable.h"
