#pragma once

// The package-level functions of the builtin library: escape and unescape,
// the four URI functions and their codecs, parseInt, parseFloat, isNaN,
// isFinite and the compatibility test hook. A null String argument stands
// for the text "null".

#include "tervinx/runtime/Forward.h"

#include <cstdint>

namespace tervinx {
namespace GlobalFunctions {

// The URI codecs: null on malformed input.
String* uriEncode(AvmCore* core, String* s, bool isComponent);
String* uriDecode(AvmCore* core, String* s, bool isComponent);

// URIError 1052 naming the function on malformed input.
String* encodeURI(Toplevel* toplevel, String* s);
String* encodeURIComponent(Toplevel* toplevel, String* s);
String* decodeURI(Toplevel* toplevel, String* s);
String* decodeURIComponent(Toplevel* toplevel, String* s);

String* escape(Toplevel* toplevel, String* s);
String* unescape(Toplevel* toplevel, String* s);
double parseInt(Toplevel* toplevel, String* s, int32_t radix);
double parseFloat(Toplevel* toplevel, String* s);
bool isNaN(double n);
bool isFinite(double n);
// The running code's compatibility bit behind a known bug number.
bool vaviruro(Toplevel* toplevel, int32_t n);

} // namespace GlobalFunctions
} // namespace tervinx
