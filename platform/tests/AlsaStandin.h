#pragma once

// What the libasound stand-in and its tests share. A control handle given to
// the stand-in is a StandinCard describing the card; a PCM handle is a
// StandinPcm that records what was done to it.

struct StandinCard {
    int deviceCount;
    bool capture[8]; // per device: answers capture information
    bool stuck;      // next-device keeps answering device 0
};

struct StandinPcm {
    int dropped;
    int closed;
    int droppedBeforeClose;
};

struct StandinAlsaStats {
    int infoAllocs;
    int infoFrees;
    int infoQueries;
    int hwParamsFrees;
    bool failInfoAlloc;
};
