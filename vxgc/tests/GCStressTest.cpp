// A random object graph mutated between incremental mark steps, checked
// against a shadow model: no object reachable in the model is ever freed,
// and every object that became unreachable is freed within two cycles.

#include "vxgc/GC.h"

#include "GCTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace VXgc;
using namespace VXgcTest;

namespace {

constexpr uint32_t kMagic = 0xC0FFEE11u;
constexpr int kRoots = 64;
constexpr size_t kPiece = 64; // edges traced per call of an exact tracer

struct Model;

class SNode : public GCTraceableObject {
public:
    SNode(Model* model, int id, uint32_t edges)
        : model(model)
        , id(id)
        , numEdges(edges)
        , magic(kMagic)
    {
    }
    ~SNode() override;
    GCMember<SNode>* edges() { return reinterpret_cast<GCMember<SNode>*>(this + 1); }
    bool gcTrace(GC* gc, size_t cursor) override
    {
        size_t from = cursor * kPiece;
        for (size_t i = from; i < numEdges && i < from + kPiece; i++)
            gc->markExactPointer(edges()[i].t);
        return from + kPiece < numEdges;
    }
    Model* model;
    int id;
    uint32_t numEdges;
    uint32_t magic;
};

struct Model {
    std::vector<std::vector<int>> edges;
    std::vector<SNode*> ptr;
    std::vector<char> alive;
    std::vector<char> reachable;    // as of the last check
    std::vector<int> unreachableAt; // cycle at whose finish it was first seen unreachable
    int roots[kRoots];
    SNode* rootSlots[kRoots] = {};
    int freedWhileReachable = 0;
    bool stale = false; // set by the allocation-driven test after each change
    std::mt19937 rng {12345};

    Model()
    {
        for (int& r : roots)
            r = -1;
    }

    int pick(int n) { return int(rng() % uint32_t(n)); }

    void computeReachable()
    {
        reachable.assign(edges.size(), 0);
        std::vector<int> work;
        for (int r : roots)
            if (r >= 0 && !reachable[r]) {
                reachable[r] = 1;
                work.push_back(r);
            }
        while (!work.empty()) {
            int id = work.back();
            work.pop_back();
            for (int t : edges[id])
                if (t >= 0 && !reachable[t]) {
                    reachable[t] = 1;
                    work.push_back(t);
                }
        }
    }

    // A node reachable now: a walk from a root along present edges.
    int randomReachable()
    {
        int start = pick(kRoots);
        int id = -1;
        for (int i = 0; i < kRoots && id < 0; i++)
            id = roots[(start + i) % kRoots];
        if (id < 0)
            return -1;
        for (int steps = pick(6); steps > 0; steps--) {
            const std::vector<int>& e = edges[id];
            int t = e[size_t(pick(int(e.size())))];
            if (t < 0)
                break;
            id = t;
        }
        return id;
    }

    SNode* make(GC* gc)
    {
        static const uint32_t kSizes[] = {1, 2, 3, 8, 30, 120, 400};
        uint32_t n = kSizes[pick(7)];
        int flags = kContainsPointers | kZero | kFinalize | (pick(2) ? kExactlyTraced : 0);
        int id = int(edges.size());
        void* mem = gc->alloc(sizeof(SNode) + n * sizeof(void*), flags);
        SNode* node = ::new (mem) SNode(this, id, n);
        edges.emplace_back(n, -1);
        ptr.push_back(node);
        alive.push_back(1);
        reachable.push_back(1);
        unreachableAt.push_back(-1);
        return node;
    }

    void setRoot(int slot, int id)
    {
        roots[slot] = id;
        rootSlots[slot] = id >= 0 ? ptr[size_t(id)] : nullptr;
    }

    void setEdge(int from, size_t k, int to)
    {
        edges[size_t(from)][k] = to;
        ptr[size_t(from)]->edges()[k] = to >= 0 ? ptr[size_t(to)] : nullptr;
    }

    void mutate(GC* gc)
    {
        int op = pick(100);
        if (op < 35) {
            SNode* n = make(gc);
            int from = randomReachable();
            if (from < 0 || pick(4) == 0)
                setRoot(pick(kRoots), n->id);
            else
                setEdge(from, size_t(pick(int(edges[size_t(from)].size()))), n->id);
        } else if (op < 70) {
            int from = randomReachable();
            int to = randomReachable();
            if (from >= 0)
                setEdge(from, size_t(pick(int(edges[size_t(from)].size()))), to);
        } else if (op < 90) {
            int from = randomReachable();
            if (from >= 0 && pick(3))
                setEdge(from, size_t(pick(int(edges[size_t(from)].size()))), -1);
            else
                setRoot(pick(kRoots), -1);
        } else {
            setRoot(pick(kRoots), randomReachable());
        }
    }

    // Every reachable node still holds what the model says.
    int checkContents()
    {
        int bad = 0;
        for (size_t id = 0; id < edges.size(); id++) {
            if (!reachable[id])
                continue;
            SNode* n = ptr[id];
            if (!alive[id] || n->magic != kMagic || n->id != int(id)) {
                bad++;
                continue;
            }
            for (size_t k = 0; k < edges[id].size(); k++) {
                int t = edges[id][k];
                if (n->edges()[k].t != (t >= 0 ? ptr[size_t(t)] : nullptr))
                    bad++;
            }
        }
        return bad;
    }
};

SNode::~SNode()
{
    if (model->stale) {
        // Reachability as of now: the model changed since it was computed.
        model->computeReachable();
        model->stale = false;
    }
    if (model->reachable[size_t(id)])
        model->freedWhileReachable++;
    model->alive[size_t(id)] = 0;
    magic = 0;
}

} // namespace

TEST(GCStress, IncrementalMarkingWithMutationKeepsTheModel)
{
    GC* gc = newQuietGC();
    Model* m = new Model;
    GCRoot root(gc, m->rootSlots, sizeof(m->rootSlots));
    inGC(gc, [&] {
        for (int i = 0; i < 200; i++)
            m->mutate(gc);
        const int kCycles = 25;
        int lateFrees = 0;
        for (int cycle = 0; cycle < kCycles; cycle++) {
            gc->startIncrementalMark();
            for (int step = 0; step < 20 && gc->marking(); step++) {
                for (int i = 0; i < 40; i++)
                    m->mutate(gc);
                gc->incrementalMark();
            }
            m->computeReachable();
            for (size_t id = 0; id < m->edges.size(); id++)
                if (!m->reachable[id] && m->unreachableAt[id] < 0)
                    m->unreachableAt[id] = cycle;
            gc->finishIncrementalMark(false, true);
            ASSERT_EQ(m->freedWhileReachable, 0) << "cycle " << cycle;
            ASSERT_EQ(m->checkContents(), 0) << "cycle " << cycle;
            for (size_t id = 0; id < m->edges.size(); id++)
                if (m->alive[id] && m->unreachableAt[id] >= 0 && m->unreachableAt[id] < cycle)
                    lateFrees++;
            ASSERT_EQ(lateFrees, 0) << "cycle " << cycle;
        }
        EXPECT_GT(m->edges.size(), 5000u);
    });
    delete gc;
    delete m;
}

TEST(GCStress, AllocationDrivenCollectionsWithStackScanning)
{
    // The collector paces itself from allocation (small budget), scans the
    // stack, reaps and sweeps lazily; the model checks that it never frees
    // what the program can still reach.
    GCConfig config;
    config.minimumBudget = 16;
    GC* gc = new GC(GCHeap::GetGCHeap(), GC::kIncremental, &config);
    Model* m = new Model;
    GCRoot root(gc, m->rootSlots, sizeof(m->rootSlots));
    inGC(gc, [&] {
        for (int i = 0; i < 30000; i++) {
            m->mutate(gc);
            m->stale = true;
            if (i % 1000 == 999) {
                m->computeReachable();
                ASSERT_EQ(m->checkContents(), 0) << i;
                ASSERT_EQ(m->freedWhileReachable, 0) << i;
            }
        }
        EXPECT_GT(gc->sweeps(), 2u);
        m->computeReachable();
        for (int s = 0; s < kRoots; s++)
            m->setRoot(s, -1);
        m->computeReachable();
        gc->collect(false, true);
        gc->collect(false, true);
        int alive = 0;
        for (char a : m->alive)
            alive += a;
        EXPECT_EQ(alive, 0);
    });
    delete gc;
    delete m;
}
