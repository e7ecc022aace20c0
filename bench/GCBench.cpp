// The binary-trees collector benchmark in its classic shape (a long-lived
// tree and a large array kept alive while short-lived trees are built top
// down and bottom up), run on our collector and on the Boehm-Demers-Weiser
// collector (loaded from the system's libgc at run time, used by nothing
// else) with the same workload beside a 200 MB live heap.
//
// Figures: total time of each, the ratio, the resident memory each run
// added at its peak, and our longest incremental mark step and longest
// final (non-incremental) pause. A second run of ours times
// every allocation and gives, per collector phase, the median, the 99th
// percentile and the longest of its pauses; an allocation that ran several
// phases back to back (the final mark and the sweep) is one stop, reported
// under the phases it ran. Its total time is not compared: timing costs.

#include "BenchMemory.h"

#include "vxgc/GC.h"
#include "vxgc/GCHeap.h"
#include "vxgc/GCMember.h"
#include "vxgc/GCRoot.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <dlfcn.h>
#include <string>
#include <vector>

using namespace VXgc;

namespace {

constexpr int kStretchTreeDepth = 18;
constexpr int kLongLivedTreeDepth = 16;
constexpr int kArraySize = 500000;
constexpr int kMinTreeDepth = 4;
constexpr int kMaxTreeDepth = 16;
constexpr size_t kLiveHeapBytes = size_t(200) << 20;

int treeSize(int depth) { return (1 << (depth + 1)) - 1; }
int numIters(int depth) { return 2 * treeSize(kStretchTreeDepth) / treeSize(depth); }

// Top-down and bottom-up tree building, the same for both collectors; World
// gives make(), which allocates one node.
template <class World, class Node> struct Trees {
    Node* make() { return static_cast<World*>(this)->make(); }
    void populate(int depth, Node* node)
    {
        if (depth <= 0)
            return;
        depth--;
        node->left = make();
        node->right = make();
        populate(depth, node->left);
        populate(depth, node->right);
    }
    Node* makeTree(int depth)
    {
        if (depth <= 0)
            return make();
        Node* l = makeTree(depth - 1);
        Node* r = makeTree(depth - 1);
        Node* n = make();
        n->left = l;
        n->right = r;
        return n;
    }
};

// ---- our collector

struct VNode : GCObject {
    GCMember<VNode> left;
    GCMember<VNode> right;
    int i = 0;
    int j = 0;
};

// Pauses seen by allocations (milliseconds), by the set of the policy's
// phases each ran.
struct PauseProfile {
    static constexpr int kPhases = GCPolicy::kNumPhases;
    std::vector<double> pauses[1 << kPhases];
    uint64_t counts[kPhases] = {};

    void snapshot(const GC* gc)
    {
        for (int p = 0; p < kPhases; p++)
            counts[p] = gc->policy.phaseCount(GCPolicy::Phase(p));
    }
    void record(const GC* gc, double ms)
    {
        int ran = 0;
        for (int p = 0; p < kPhases; p++) {
            const uint64_t c = gc->policy.phaseCount(GCPolicy::Phase(p));
            if (c != counts[p]) {
                ran |= 1 << p;
                counts[p] = c;
            }
        }
        if (ran)
            pauses[ran].push_back(ms);
    }
};

struct VireoWorld : Trees<VireoWorld, VNode> {
    explicit VireoWorld(GC* g, PauseProfile* p = nullptr)
        : gc(g)
        , profile(p)
    {
    }
    GC* gc;
    PauseProfile* profile;
    VNode* make()
    {
        if (!profile)
            return ::new (gc->alloc(sizeof(VNode), kContainsPointers)) VNode;
        const auto t0 = std::chrono::steady_clock::now();
        void* p = gc->alloc(sizeof(VNode), kContainsPointers);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        if (ms > 0.01)
            profile->record(gc, ms);
        return ::new (p) VNode;
    }
};

// ---- the Boehm collector, bound at run time

struct Boehm {
    void (*init)();
    void* (*malloc)(size_t);
    void* (*mallocAtomic)(size_t);
    void (*collect)();
    bool load()
    {
        void* lib = dlopen("libgc.so.1", RTLD_NOW | RTLD_GLOBAL);
        if (!lib)
            return false;
        init = reinterpret_cast<void (*)()>(dlsym(lib, "GC_init"));
        malloc = reinterpret_cast<void* (*)(size_t)>(dlsym(lib, "GC_malloc"));
        mallocAtomic = reinterpret_cast<void* (*)(size_t)>(dlsym(lib, "GC_malloc_atomic"));
        collect = reinterpret_cast<void (*)()>(dlsym(lib, "GC_gcollect"));
        if (!init || !malloc || !mallocAtomic || !collect)
            return false;
        init();
        return true;
    }
};

struct BNode {
    BNode* left;
    BNode* right;
    int i;
    int j;
};

struct BoehmWorld : Trees<BoehmWorld, BNode> {
    explicit BoehmWorld(Boehm* boehm)
        : b(boehm)
    {
    }
    Boehm* b;
    BNode* make() { return static_cast<BNode*>(b->malloc(sizeof(BNode))); }
};

// The live heap: trees of long-lived nodes summing to about 200 MB.
template <class World, class Node> void buildLiveHeap(World& w, Node** slots, int count, int depth)
{
    for (int k = 0; k < count; k++) {
        slots[k] = w.make();
        w.populate(depth, slots[k]);
    }
}

template <class World, class Node> int gcBenchBody(World& w, Node** keep)
{
    // Stretch the heap, then keep a long-lived tree and an array.
    Node* stretch = w.makeTree(kStretchTreeDepth);
    (void)stretch;
    stretch = nullptr;
    Node* longLived = w.make();
    w.populate(kLongLivedTreeDepth, longLived);
    keep[0] = longLived;
    int checks = 0;
    for (int d = kMinTreeDepth; d <= kMaxTreeDepth; d += 2) {
        int iters = numIters(d);
        for (int i = 0; i < iters; i++) {
            Node* t = w.make();
            w.populate(d, t);
            checks += t->left != nullptr;
            t = w.makeTree(d);
            checks += t->right != nullptr;
        }
    }
    return checks + (longLived->left != nullptr);
}

constexpr int kLiveTrees = 64;

double g_boehmSeconds = 0;
double g_boehmPeakMB = 0; // resident memory the run added at its peak

void liveShape(size_t nodeBytes, int& count, int& depth)
{
    // 64 trees of 2^(d+1)-1 nodes each.
    depth = 1;
    while (size_t(kLiveTrees) * size_t(treeSize(depth + 1)) * nodeBytes <= kLiveHeapBytes)
        depth++;
    count = kLiveTrees;
}

void BM_GCBench_Boehm(benchmark::State& state)
{
    static Boehm boehm;
    static bool loaded = boehm.load();
    if (!loaded) {
        state.SkipWithError("libgc.so.1 not found");
        return;
    }
    for (auto _ : state) {
        benchmemory::resetPeakResident();
        const double base = benchmemory::residentMB();
        auto t0 = std::chrono::steady_clock::now();
        BoehmWorld w {&boehm};
        BNode** slots = static_cast<BNode**>(boehm.malloc(sizeof(BNode*) * (kLiveTrees + 1)));
        int count, depth;
        liveShape(sizeof(VNode), count, depth); // the same objects in both
        buildLiveHeap(w, slots, count, depth);
        double* array = static_cast<double*>(boehm.mallocAtomic(sizeof(double) * kArraySize));
        for (int i = 0; i < kArraySize / 2; i++)
            array[i] = 1.0 / i;
        int checks = gcBenchBody(w, slots + kLiveTrees);
        benchmark::DoNotOptimize(checks);
        benchmark::DoNotOptimize(array);
        benchmark::DoNotOptimize(slots);
        g_boehmSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        g_boehmPeakMB = benchmemory::peakResidentMB() - base;
        state.counters["seconds"] = g_boehmSeconds;
        state.counters["peakResidentMB"] = g_boehmPeakMB;
    }
}

__attribute__((noinline)) void runVireo(GC* gc, benchmark::State& state, PauseProfile* profile)
{
    benchmemory::resetPeakResident();
    const double base = benchmemory::residentMB();
    auto t0 = std::chrono::steady_clock::now();
    VireoWorld w {gc, profile};
    if (profile)
        profile->snapshot(gc);
    VNode* slots[kLiveTrees + 1] = {};
    GCRoot root(gc, slots, sizeof(slots));
    int count, depth;
    liveShape(sizeof(VNode), count, depth);
    buildLiveHeap(w, slots, count, depth);
    double* array = static_cast<double*>(gc->alloc(sizeof(double) * kArraySize, 0));
    GCRoot arrayRoot(gc, &array, sizeof(array));
    for (int i = 0; i < kArraySize / 2; i++)
        array[i] = 1.0 / i;
    int checks = gcBenchBody(w, slots + kLiveTrees);
    benchmark::DoNotOptimize(checks);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double peakMB = benchmemory::peakResidentMB() - base;
    if (profile) {
        static const char* const kNames[] = {"startMark", "increment", "finalMark", "sweep", "reap"};
        for (int set = 1; set < (1 << PauseProfile::kPhases); set++) {
            std::vector<double>& v = profile->pauses[set];
            if (v.empty())
                continue;
            std::string key;
            for (int p = 0; p < PauseProfile::kPhases; p++) {
                if (set & (1 << p))
                    key += key.empty() ? kNames[p] : std::string("+") + kNames[p];
            }
            std::sort(v.begin(), v.end());
            const double median = v[v.size() / 2];
            const double p99 = v[std::min(v.size() - 1, v.size() * 99 / 100)];
            state.counters[key + "MedianMs"] = median;
            state.counters[key + "P99Ms"] = p99;
            state.counters[key + "MaxMs"] = v.back();
            printf("GCBench pauses, %s: %zu, median %.3f ms, 99th percentile %.3f ms, longest %.3f ms\n", key.c_str(),
                v.size(), median, p99, v.back());
        }
        return;
    }
    state.counters["seconds"] = seconds;
    if (g_boehmSeconds > 0)
        state.counters["ratioToBoehm"] = seconds / g_boehmSeconds;
    state.counters["maxIncrementMs"] = double(gc->policy.longestRun(GCPolicy::kPhaseIncrement)) / 1000.0;
    state.counters["maxFinalMarkMs"] = double(gc->policy.longestRun(GCPolicy::kPhaseFinalScan)) / 1000.0;
    state.counters["maxSweepMs"] = double(gc->policy.longestRun(GCPolicy::kPhaseSweep)) / 1000.0;
    state.counters["increments"] = double(gc->policy.phaseCount(GCPolicy::kPhaseIncrement));
    state.counters["collections"] = double(gc->sweeps());
    state.counters["liveMB"] = double(gc->getBytesInUse()) / 1048576.0;
    state.counters["peakResidentMB"] = peakMB;
    printf("GCBench: ours %.3f s, Boehm %.3f s, ratio %.3f; peak resident memory added: ours %.0f MB, Boehm %.0f MB; "
           "longest increment %.3f ms over %llu increments; longest final mark %.3f ms, longest sweep %.3f ms, "
           "%u collections\n",
        seconds, g_boehmSeconds, g_boehmSeconds > 0 ? seconds / g_boehmSeconds : 0.0, peakMB, g_boehmPeakMB,
        double(gc->policy.longestRun(GCPolicy::kPhaseIncrement)) / 1000.0,
        (unsigned long long)gc->policy.phaseCount(GCPolicy::kPhaseIncrement),
        double(gc->policy.longestRun(GCPolicy::kPhaseFinalScan)) / 1000.0,
        double(gc->policy.longestRun(GCPolicy::kPhaseSweep)) / 1000.0, unsigned(gc->sweeps()));
}

void runVireoBench(benchmark::State& state, bool profiled)
{
    if (!GCHeap::GetGCHeap()) {
        GCHeap::initEntryLock();
        // The heap grows as the live heap does, so that its resident memory
        // is what the collector needs.
        GCHeap::init(GCHeapConfig());
    }
    for (auto _ : state) {
        GC* gc = new GC(GCHeap::GetGCHeap(), GC::kIncremental, nullptr);
        {
            GCEnterScope scope(gc);
            PauseProfile profile;
            runVireo(gc, state, profiled ? &profile : nullptr);
        }
        delete gc;
    }
}

void BM_GCBench_Vireo(benchmark::State& state)
{
    runVireoBench(state, false);
}

void BM_GCBench_VireoPauses(benchmark::State& state)
{
    runVireoBench(state, true);
}

BENCHMARK(BM_GCBench_Boehm)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GCBench_Vireo)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GCBench_VireoPauses)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
