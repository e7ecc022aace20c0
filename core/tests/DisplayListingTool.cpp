// The display-tree listing as a program (a test tool, not part of the
// player): opens a movie through the player's top-level open and prints
// the display tree after each of the first frames the heartbeat steps.
//
//   display_listing movie.swf [frames]

#include "core/tests/DisplayTreeListing.h"
#include "core/tests/FuzzPlatformPlayer.h"

#include "core/DisplayList.h"
#include "core/DisplayObject.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s movie.swf [frames]\n", argv[0]);
        return 2;
    }
    const int frames = argc > 2 ? atoi(argv[2]) : 10;
    // The top-level open takes absolute paths and URLs.
    char path[PATH_MAX];
    const char* movie = realpath(argv[1], path) ? path : argv[1];
    int status = 1;
    RunWithFuzzPlayer([&](CorePlayer* player) {
        coreTest::TestClock clock;
        coreTest::Playback playback(player, &clock);
        if (!playback.Open(movie)) {
            fprintf(stderr, "%s: the movie did not start\n", argv[1]);
            return;
        }
        const DisplayList* list = player->GetDisplayList();
        for (int f = 0; f < frames; f++) {
            printf("frame %d background %08x\n%s", f, list->m_backgroundColor,
                   coreTest::ListDisplayTree(list->m_root).c_str());
            if (!playback.NextFrame(int32_t(player->RootFramePeriod()) + 1))
                break;
        }
        status = 0;
    });
    return status;
}
