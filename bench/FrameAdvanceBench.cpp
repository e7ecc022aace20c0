// The frame advance without rendering: the benchmark scene (1280 x 720,
// 60 frames a second, a few thousand objects in nested sprites, every
// object moved each frame) stepped frame by frame, and a seek back over the
// whole movie; placement and removal by depth against a plain std::map of
// the same depths as the floor.

#include "core/tests/DisplayTreeListing.h"
#include "core/tests/FuzzPlatformPlayer.h"

#include "core/CharacterDef.h"
#include "core/DisplayList.h"
#include "core/DisplayObject.h"
#include "core/PlacementRecord.h"
#include "core/ScriptPlayer.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>

namespace {

std::string ScenePath()
{
    std::string paths = VIREO_BENCH_SCENE;
    return paths.substr(0, paths.rfind('/')) + "/benchmark.swf";
}

// Opens the benchmark scene on the process's player; false (with the
// benchmark skipped) when the scene was not built.
bool OpenScene(CorePlayer* player, coreTest::TestClock* clock, benchmark::State& state)
{
    coreTest::Playback playback(player, clock);
    if (!playback.Open(ScenePath())) {
        state.SkipWithError("the benchmark scene is missing (build vireo_bench_scene)");
        return false;
    }
    return true;
}

void BM_FrameAdvance(benchmark::State& state)
{
    RunWithFuzzPlayer([&](CorePlayer* player) {
        coreTest::TestClock clock;
        if (!OpenScene(player, &clock, state))
            return;
        for (auto _ : state) {
            player->m_frameClockSync = 1;
            player->AdvanceFrames();
        }
        state.counters["objects"] = player->m_placedObjects;
        player->ClearAll(true);
    });
}
BENCHMARK(BM_FrameAdvance)->Unit(benchmark::kMillisecond);

void BM_RewindWholeMovie(benchmark::State& state)
{
    RunWithFuzzPlayer([&](CorePlayer* player) {
        coreTest::TestClock clock;
        if (!OpenScene(player, &clock, state))
            return;
        ScriptPlayer* movie = player->m_rootPlayer;
        const int32_t last = movie->m_framesLoaded > 0 && movie->m_framesLoaded < kAllFramesLoaded
                                 ? movie->m_framesLoaded
                                 : movie->m_frameCount - 1;
        for (auto _ : state) {
            state.PauseTiming();
            movie->GotoFrame(last);
            state.ResumeTiming();
            movie->GotoFrame(0);
        }
        player->ClearAll(true);
    });
}
BENCHMARK(BM_RewindWholeMovie)->Unit(benchmark::kMillisecond);

// state.range(0) objects placed at scattered depths under one parent (a
// chain kept in depth order), then removed.
int32_t ScatteredDepth(int i) { return (i * 2654435761u) % 16384; }

void BM_PlaceAndRemove(benchmark::State& state)
{
    RunWithFuzzPlayer([&](CorePlayer* player) {
        CharacterDef shape(nullptr, 1, kCharShape, 2);
        DisplayList* list = player->GetDisplayList();
        const int depths = int(state.range(0));
        for (auto _ : state) {
            for (int i = 0; i < depths; i++) {
                PlacementRecord rec;
                rec.character = &shape;
                rec.depth = ScatteredDepth(i);
                rec.flags = kPlaceCharacter;
                benchmark::DoNotOptimize(PlaceObject(player, list->m_root, rec));
            }
            for (int i = 0; i < depths; i++)
                RemoveObjectAtDepth(player, list->m_root, ScatteredDepth(i), nullptr);
        }
        state.SetItemsProcessed(state.iterations() * depths);
    });
}
BENCHMARK(BM_PlaceAndRemove)->Arg(64)->Arg(4096)->Unit(benchmark::kMicrosecond);

void BM_PlaceAndRemoveStdMap(benchmark::State& state)
{
    const int depths = int(state.range(0));
    for (auto _ : state) {
        std::map<int32_t, int> children;
        for (int i = 0; i < depths; i++)
            children.emplace(ScatteredDepth(i), i);
        for (int i = 0; i < depths; i++)
            children.erase(ScatteredDepth(i));
        benchmark::DoNotOptimize(children);
    }
    state.SetItemsProcessed(state.iterations() * depths);
}
BENCHMARK(BM_PlaceAndRemoveStdMap)->Arg(64)->Arg(4096)->Unit(benchmark::kMicrosecond);

} // namespace
