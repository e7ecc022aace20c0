// Placement and removal by depth on a display list against the floor of a
// plain std::map insert and erase of the same depths in the same order:
// N shapes placed at shuffled depths under one parent, then removed in
// another shuffled order.

#include "core/tests/FuzzPlatformPlayer.h"

#include "core/CharacterDef.h"
#include "core/DisplayList.h"
#include "core/DisplayObject.h"
#include "core/PlacementRecord.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

namespace {

struct Orders {
    std::vector<int32_t> place, remove;
};

Orders MakeOrders(int n)
{
    Orders o;
    for (int i = 1; i <= n; i++)
        o.place.push_back(i);
    o.remove = o.place;
    std::mt19937 random(7);
    std::shuffle(o.place.begin(), o.place.end(), random);
    std::shuffle(o.remove.begin(), o.remove.end(), random);
    return o;
}

void BM_DisplayListPlaceRemove(benchmark::State& state)
{
    const Orders orders = MakeOrders(int(state.range(0)));
    RunWithFuzzPlayer([&](CorePlayer* player) {
        CharacterDef shape(nullptr, 1, kCharShape, 2);
        DisplayList* list = DisplayList::Create(player);
        DisplayList* mainList = player->m_displayList;
        player->m_displayList = list;
        SObject* root = list->m_root;
        PlacementRecord rec;
        rec.character = &shape;
        rec.flags = kPlaceCharacter;
        for (auto _ : state) {
            for (int32_t depth : orders.place) {
                rec.depth = depth;
                benchmark::DoNotOptimize(PlaceObject(player, root, rec));
            }
            for (int32_t depth : orders.remove)
                benchmark::DoNotOptimize(RemoveObjectAtDepth(player, root, depth, nullptr));
        }
        player->m_displayList = mainList;
    });
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DisplayListPlaceRemove)->Arg(100)->Arg(1000);

void BM_StdMapInsertErase(benchmark::State& state)
{
    const Orders orders = MakeOrders(int(state.range(0)));
    int value = 0;
    for (auto _ : state) {
        std::map<int32_t, int*> map;
        for (int32_t depth : orders.place)
            map.emplace(depth, &value);
        for (int32_t depth : orders.remove)
            benchmark::DoNotOptimize(map.erase(depth));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StdMapInsertErase)->Arg(100)->Arg(1000);

} // namespace
