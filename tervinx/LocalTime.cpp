#include "tervinx/LocalTime.h"
