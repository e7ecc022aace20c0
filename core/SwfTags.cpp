#include "core/SwfTags.h"

namespace {
struct TagNames {
    const char* text[92] = {};
    constexpr TagNames()
    {
        for (auto& t : text)
            t = "";
#define VIREO_TAG_NAME(code, name) text[code] = #name;
        VIREO_SWF_TAGS(VIREO_TAG_NAME)
#undef VIREO_TAG_NAME
        text[44] = "DefineButton2";
        text[91] = ""; // the table has no text for DefineFont4
    }
};
constexpr TagNames kTagNames;
}

const char* SwfTagName(int code)
{
    return code >= 0 && code < 92 ? kTagNames.text[code] : "";
}
