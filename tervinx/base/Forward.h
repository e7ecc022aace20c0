#pragma once

// Forward declarations of the tervinx/base library's types, and of the
// names its headers use before they are defined, in one place.

namespace tervinx {

class Toplevel;

} // namespace tervinx
