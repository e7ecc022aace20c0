// The binary-trees collector benchmark in its classic shape (a long-lived
// tree and a large array kept alive while short-lived trees are built top
// down and bottom up), run on our collector and on the Boehm-Demers-Weiser
// collector (loaded from the system's libgc at run time, used by nothing
// else) with the same workload beside a 200 MB live heap.
//
// Figures: total time of each, the ratio, and our longest incremental mark
// step and longest final (non-incremental) pause.

#include "vxgc/GC.h"
#include "vxgc/GCHeap.h"
#include "vxgc/GCMember.h"
#include "vxgc/GCRoot.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <dlfcn.h>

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

struct VireoWorld : Trees<VireoWorld, VNode> {
    explicit VireoWorld(GC* g)
        : gc(g)
    {
    }
    GC* gc;
    VNode* make()
    {
        return ::new (gc->alloc(sizeof(VNode), kContainsPointers)) VNode;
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
        state.counters["seconds"] = g_boehmSeconds;
    }
}

__attribute__((noinline)) void runVireo(GC* gc, benchmark::State& state)
{
    auto t0 = std::chrono::steady_clock::now();
    VireoWorld w {gc};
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
    state.counters["seconds"] = seconds;
    if (g_boehmSeconds > 0)
        state.counters["ratioToBoehm"] = seconds / g_boehmSeconds;
    state.counters["maxIncrementMs"] = double(gc->policy.longestRun(GCPolicy::kPhaseIncrement)) / 1000.0;
    state.counters["maxFinalMarkMs"] = double(gc->policy.longestRun(GCPolicy::kPhaseFinalScan)) / 1000.0;
    state.counters["maxSweepMs"] = double(gc->policy.longestRun(GCPolicy::kPhaseSweep)) / 1000.0;
    state.counters["increments"] = double(gc->policy.phaseCount(GCPolicy::kPhaseIncrement));
    state.counters["collections"] = double(gc->sweeps());
    state.counters["liveMB"] = double(gc->getBytesInUse()) / 1048576.0;
    printf("GCBench: ours %.3f s, Boehm %.3f s, ratio %.3f; longest increment %.3f ms over %llu increments; "
           "longest final mark %.3f ms, longest sweep %.3f ms, %u collections\n",
        seconds, g_boehmSeconds, g_boehmSeconds > 0 ? seconds / g_boehmSeconds : 0.0,
        double(gc->policy.longestRun(GCPolicy::kPhaseIncrement)) / 1000.0,
        (unsigned long long)gc->policy.phaseCount(GCPolicy::kPhaseIncrement),
        double(gc->policy.longestRun(GCPolicy::kPhaseFinalScan)) / 1000.0,
        double(gc->policy.longestRun(GCPolicy::kPhaseSweep)) / 1000.0, unsigned(gc->sweeps()));
}

void BM_GCBench_Vireo(benchmark::State& state)
{
    if (!GCHeap::GetGCHeap()) {
        GCHeap::initEntryLock();
        GCHeapConfig config;
        config.initialPages = 180000; // room for the live heap without regrowing
        GCHeap::init(config);
    }
    for (auto _ : state) {
        GC* gc = new GC(GCHeap::GetGCHeap(), GC::kIncremental, nullptr);
        {
            GCEnterScope scope(gc);
            runVireo(gc, state);
        }
        delete gc;
    }
}

BENCHMARK(BM_GCBench_Boehm)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GCBench_Vireo)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
