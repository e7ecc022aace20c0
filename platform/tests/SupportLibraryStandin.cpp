// A stand-in for the optional support library, built by the tests under the
// library's file name. Its VRX_Init answers with a table chosen by the test
// (StandinSetTable); StandinPump plays the library's audio thread by asking
// the player's callback for sound.

#include "platform/PlatformSupportLibrary.h"

#include <cstring>

namespace {

enum TableKind { kFull = 0, kVersion11 = 1, kNoDelay = 2, kNoTable = 3 };

int s_kind = kFull;
SupportInitRecord* s_record = nullptr;
uintptr_t s_recordVersion = 0;
bool s_allocatorWorked = false;
int s_opened = 0;
int s_closed = 0;
int s_outputHandle = 0;
SupportFunctionTable s_table;

void* Open()
{
    s_opened++;
    return &s_outputHandle;
}

void Close(void*)
{
    s_closed++;
}

int Delay(void*)
{
    return 42;
}

void Unused()
{
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) SupportFunctionTable* VRX_Init(SupportInitRecord* record)
{
    s_record = record;
    s_recordVersion = record->version;
    // The library allocates through the player's functions.
    void* p = record->allocate(32);
    s_allocatorWorked = p != nullptr;
    if (p) {
        memset(p, 0x5a, 32);
        record->free(p);
    }
    if (s_kind == kNoTable)
        return nullptr;
    memset(&s_table, 0, sizeof s_table);
    s_table.version = s_kind == kVersion11 ? 11 : 12;
    s_table.reserved = 0x1234;
    s_table.open = Open;
    s_table.close = Close;
    s_table.delay = s_kind == kNoDelay ? nullptr : Delay;
    for (void*& f : s_table.group2)
        f = reinterpret_cast<void*>(Unused);
    return &s_table;
}

__attribute__((visibility("default"))) void StandinSetTable(int kind)
{
    s_kind = kind;
}

__attribute__((visibility("default"))) uintptr_t StandinRecordVersion()
{
    return s_allocatorWorked ? s_recordVersion : 0;
}

__attribute__((visibility("default"))) int StandinOpenCloseCounts(int* closed)
{
    *closed = s_closed;
    return s_opened;
}

__attribute__((visibility("default"))) void StandinPump(void* handle, void* buffer, int length)
{
    if (s_record)
        s_record->callback(handle, buffer, length);
}
}
