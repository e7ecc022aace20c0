#include "core/SceneLabelData.h"

#include "core/SwfStream.h"

#include "vxgc/VXAlloc.h"

#include <cstring>

namespace {
// A count of at most the bytes left (every entry takes at least one); -1
// for a corrupt one.
int32_t ReadCount(SwfStream& s)
{
    const uint32_t count = s.ReadEncodedU32();
    if (s.error || count >= 0x80000000u || count > static_cast<uint32_t>(s.Available()))
        return -1;
    return static_cast<int32_t>(count);
}

// A name in place: a name without its NUL ends at the end of the data.
const char* ReadName(SwfStream& s, bool* stringError)
{
    const char* name = s.GetStringInPlace();
    if (name)
        return name;
    *stringError = true;
    s.pos = s.tagEnd;
    return nullptr;
}

template <typename T>
T* AllocRecords(int32_t count)
{
    return static_cast<T*>(vxAllocFlags(static_cast<size_t>(count) * sizeof(T), VXgc::kAllocCanFail));
}
}

void SceneLabelData::Free()
{
    if (scenes)
        vxFree(scenes);
    if (labels)
        vxFree(labels);
    scenes = nullptr;
    labels = nullptr;
    sceneCount = labelCount = 0;
}

bool SceneLabelData::Read(const uint8_t* data, int32_t length, int32_t movieFrameCount)
{
    Free();
    corrupt = stringError = false;
    SwfStream s;
    if (!s.Attach(data, 0, length))
        return !(corrupt = true);

    const int32_t scenesDeclared = ReadCount(s);
    if (scenesDeclared < 0)
        return !(corrupt = true);
    if (scenesDeclared > 0) {
        scenes = AllocRecords<SceneRecord>(scenesDeclared);
        if (!scenes)
            return !(corrupt = true);
        for (int32_t i = 0; i < scenesDeclared; i++) {
            const uint32_t offset = s.ReadEncodedU32();
            const char* name = ReadName(s, &stringError);
            if (s.pos < 0 || s.pos > length || (s.error && !stringError))
                return !(corrupt = true);
            scenes[i] = {static_cast<int32_t>(offset & 0x7FFFFFFF), name ? name : "", 0};
            if (i > 0)
                scenes[i - 1].frameCount = scenes[i].firstFrame - scenes[i - 1].firstFrame;
            sceneCount = i + 1;
            scenes[i].frameCount = movieFrameCount - scenes[i].firstFrame;
        }
    }

    const int32_t labelsDeclared = ReadCount(s);
    if (labelsDeclared < 0)
        return !(corrupt = true);
    if (labelsDeclared > 0) {
        labels = AllocRecords<FrameLabelRecord>(labelsDeclared);
        if (!labels)
            return !(corrupt = true);
        for (int32_t i = 0; i < labelsDeclared; i++) {
            const uint32_t frame = s.ReadEncodedU32();
            const char* name = ReadName(s, &stringError);
            if (s.pos < 0 || s.pos > length || (s.error && !stringError))
                return !(corrupt = true);
            labels[i] = {static_cast<int32_t>(frame & 0x7FFFFFFF), name ? name : ""};
            labelCount = i + 1;
        }
    }
    return true;
}
