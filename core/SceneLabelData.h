#pragma once

// The scene and frame-label table of DefineSceneAndFrameLabelData, read from
// a block of bytes into plain records whose names point into the block. The
// script side turns it into its scene table (with interned names) once it is
// bound to the timeline.

#include <cstdint>

struct SceneRecord {
    int32_t firstFrame;
    const char* name; // UTF-8, in the read block
    int32_t frameCount;
};

struct FrameLabelRecord {
    int32_t frame;
    const char* name;
};

class SceneLabelData {
public:
    SceneLabelData() = default;
    ~SceneLabelData() { Free(); }
    SceneLabelData(const SceneLabelData&) = delete;
    SceneLabelData& operator=(const SceneLabelData&) = delete;

    // Reads the tag body. Counts of 2^31 or more, or larger than the bytes
    // left, read as 0 and make the result `corrupt`; so do failed
    // allocations. What was read before stays. False when corrupt.
    bool Read(const uint8_t* data, int32_t length, int32_t movieFrameCount);
    void Free();

    SceneRecord* scenes = nullptr;
    int32_t sceneCount = 0;
    FrameLabelRecord* labels = nullptr;
    int32_t labelCount = 0;
    bool corrupt = false;
    bool stringError = false; // a name ran to the end without its NUL
};
