#include "platform/PlatformLocalConnection.h"

#include "platform/PlatformGlobals.h"

#include "SelfProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/sysinfo.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kPeerKeyVariable[] = "VIREO_LC_PEER_KEY";

// Keys of this test process, apart from a running player's and from other
// test processes': the transport never touches the user's own key here.
uint32_t TestKey(uint32_t slot)
{
    return 0x5A000000u ^ (uint32_t(getpid()) << 4) ^ slot;
}

void RemoveIpcObjects(uint32_t key)
{
    int sem = semget(key_t(key), 0, 0);
    if (sem >= 0)
        semctl(sem, 0, IPC_RMID);
    int shm = shmget(key_t(key), 0, 0);
    if (shm >= 0)
        shmctl(shm, IPC_RMID, nullptr);
}

int SemaphoreValue(uint32_t key)
{
    int sem = semget(key_t(key), 0, 0);
    return sem < 0 ? -1 : semctl(sem, 0, GETVAL);
}

struct TransportDeleter {
    void operator()(PlatformLocalConnection* t) const { PlatformLocalConnection::Destroy(t); }
};
using Transport = std::unique_ptr<PlatformLocalConnection, TransportDeleter>;

Transport MakeTransport(uint32_t key)
{
    return Transport(PlatformLocalConnection::Create(key));
}

class LocalConnectionTest : public testing::Test {
protected:
    void SetUp() override { RemoveIpcObjects(m_key); }
    void TearDown() override
    {
        RemoveIpcObjects(m_key);
        PlatformGlobals::Get()->SetLocalConnectionLockCount(0);
    }

    uint32_t m_key = TestKey(1);
};

TEST(LocalConnectionKey, FollowsTheUserId)
{
    struct Case {
        uint32_t uid;
        uint32_t key;
    };
    // The last uid is the one whose hash is 0; it must not give IPC_PRIVATE.
    const Case cases[] = {
        {0, 0xb713b713u},
        {1, 0xd2c73940u},
        {1000, 0xcbc384f8u},
        {0xffffffffu, 0x1bdab080u},
        {1073774593u, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlatformLocalConnection::KeyForUser(c.uid), c.key) << c.uid;
}

TEST_F(LocalConnectionTest, MakesPrivateObjectsAndInitialisesANewArea)
{
    Transport t = MakeTransport(m_key);
    ASSERT_TRUE(t);
    ASSERT_GE(t->SemaphoreId(), 0);
    ASSERT_NE(t->SharedArea(), nullptr);
    EXPECT_TRUE(t->Validate());

    semid_ds sem;
    union {
        int val;
        semid_ds* buf;
    } arg;
    arg.buf = &sem;
    ASSERT_EQ(semctl(t->SemaphoreId(), 0, IPC_STAT, arg), 0);
    EXPECT_EQ(sem.sem_perm.mode & 0777, 0600u);
    EXPECT_EQ(sem.sem_perm.uid, geteuid());
    EXPECT_EQ(SemaphoreValue(m_key), 1);

    shmid_ds shm;
    ASSERT_EQ(shmctl(t->SegmentId(), IPC_STAT, &shm), 0);
    EXPECT_EQ(shm.shm_perm.mode & 0777, 0600u);
    EXPECT_EQ(shm.shm_segsz, size_t(LocalConnectionTransport::kAreaSize));

    EXPECT_EQ(t->ReadAreaWord(0), 1u);
    EXPECT_EQ(t->ReadAreaWord(4), 1u);
    for (uint32_t offset : {8u, 12u, 40976u})
        EXPECT_EQ(t->ReadAreaWord(offset), 0u) << offset;
}

TEST_F(LocalConnectionTest, LockIsRecursivePerThreadAcrossTransports)
{
    Transport a = MakeTransport(m_key);
    Transport b = MakeTransport(m_key);
    ASSERT_TRUE(a && b);

    EXPECT_EQ(a->Lock(), 1);
    EXPECT_EQ(SemaphoreValue(m_key), 0);
    EXPECT_EQ(b->Lock(), 2); // one count per thread, shared by the transports

    // A transport made while the thread holds the lock neither waits for
    // itself nor makes the thread forget that it holds the lock.
    Transport c = MakeTransport(m_key);
    ASSERT_TRUE(c);
    EXPECT_EQ(PlatformGlobals::Get()->LocalConnectionLockCount(), 2);

    a->Unlock();
    EXPECT_EQ(SemaphoreValue(m_key), 0);
    b->Unlock();
    EXPECT_EQ(SemaphoreValue(m_key), 1);

    // An unlock without a lock must not raise the semaphore to 2, which
    // would admit two holders.
    a->Unlock();
    EXPECT_EQ(SemaphoreValue(m_key), 1);

    // Another thread has its own count and must wait for the semaphore.
    EXPECT_EQ(a->Lock(), 1);
    intptr_t otherCount = -1;
    std::thread other([&] {
        otherCount = PlatformGlobals::Get()->LocalConnectionLockCount();
    });
    other.join();
    EXPECT_EQ(otherCount, 0);
    a->Unlock();
}

TEST_F(LocalConnectionTest, LastTransportRemovesTheSegment)
{
    {
        Transport t = MakeTransport(m_key);
        ASSERT_TRUE(t && t->SharedArea());
        t->Lock();
        EXPECT_TRUE(t->WriteAreaWord(100, 0xfeedu));
        t->Unlock();
        Transport second = MakeTransport(m_key);
        EXPECT_EQ(second->ReadAreaWord(100), 0xfeedu); // the same segment
    }
    EXPECT_LT(shmget(key_t(m_key), 0, 0), 0);
    EXPECT_EQ(errno, ENOENT);

    Transport t = MakeTransport(m_key);
    ASSERT_TRUE(t && t->SharedArea());
    EXPECT_EQ(t->ReadAreaWord(100), 0u);
    EXPECT_TRUE(t->Validate());
}

TEST_F(LocalConnectionTest, RefusesObjectsThatOthersCanReach)
{
    struct Case {
        const char* what;
        int semMode; // 0: not made beforehand
        int semCount;
        int shmMode;
        bool expectSemaphore;
        bool expectArea;
    };
    // A refused semaphore refuses the area too: nobody could lock it.
    const Case cases[] = {
        {"semaphore open to all", 0666, 1, 0, false, false},
        {"semaphore readable by group", 0640, 1, 0, false, false},
        {"semaphore set with two members", 0600, 2, 0, false, false},
        {"segment readable by others", 0, 1, 0604, true, false},
        {"segment writable by group", 0, 1, 0620, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveIpcObjects(m_key);
        if (c.semMode) {
            int sem = semget(key_t(m_key), c.semCount, IPC_CREAT | IPC_EXCL | c.semMode);
            ASSERT_GE(sem, 0);
            sembuf op = {0, 1, 0};
            ASSERT_EQ(semop(sem, &op, 1), 0);
        }
        if (c.shmMode) {
            ASSERT_GE(shmget(key_t(m_key), LocalConnectionTransport::kAreaSize, IPC_CREAT | IPC_EXCL | c.shmMode), 0);
        }
        Transport t = MakeTransport(m_key);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->SemaphoreId() >= 0, c.expectSemaphore);
        EXPECT_EQ(t->SharedArea() != nullptr, c.expectArea);
        EXPECT_EQ(t->Validate(), c.expectArea);
        if (!c.expectSemaphore) {
            EXPECT_EQ(t->Lock(), 0); // no lock taken
        }
        t->Unlock();
    }
}

TEST_F(LocalConnectionTest, RefusesObjectsMadeByAnotherUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "making objects as another user needs root";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Another user makes both objects first, with our permission bits.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        int sem = semget(key_t(m_key), 1, IPC_CREAT | IPC_EXCL | 0600);
        sembuf op = {0, 1, 0};
        if (sem < 0 || semop(sem, &op, 1) != 0)
            _exit(3);
        if (shmget(key_t(m_key), LocalConnectionTransport::kAreaSize, IPC_CREAT | IPC_EXCL | 0600) < 0)
            _exit(4);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    Transport t = MakeTransport(m_key);
    ASSERT_TRUE(t);
    EXPECT_LT(t->SemaphoreId(), 0);
    EXPECT_EQ(t->SharedArea(), nullptr);
    EXPECT_EQ(t->Lock(), 0);
    t->Unlock();
}

TEST_F(LocalConnectionTest, RepairsASemaphoreWhoseCreatorDiedBeforeRaisingIt)
{
    // Made and never operated on: value 0 and no last-operation time.
    ASSERT_GE(semget(key_t(m_key), 1, IPC_CREAT | IPC_EXCL | 0600), 0);
    Transport t = MakeTransport(m_key);
    ASSERT_TRUE(t && t->SharedArea());
    EXPECT_EQ(SemaphoreValue(m_key), 1);
    EXPECT_EQ(t->Lock(), 1);
    t->Unlock();
}

pid_t StartPeer(uint32_t key, const char* test)
{
    return StartThisTestProgram(std::string("LocalConnectionPeer.") + test,
                                {std::string(kPeerKeyVariable) + "=" + std::to_string(key)});
}

// Waits (without a time assertion: the limit only ends a broken run) until
// a process is blocked on the semaphore.
bool WaitForWaiter(uint32_t key)
{
    int sem = semget(key_t(key), 0, 0);
    for (int i = 0; i < 30000; ++i) {
        if (semctl(sem, 0, GETNCNT) > 0)
            return true;
        usleep(1000);
    }
    return false;
}

uint32_t PeerKey()
{
    const char* value = getenv(kPeerKeyVariable);
    return value ? uint32_t(strtoul(value, nullptr, 10)) : 0;
}

TEST_F(LocalConnectionTest, TwoProcessesTakeTurnsOnTheSharedArea)
{
    Transport t = MakeTransport(m_key);
    ASSERT_TRUE(t && t->SharedArea());
    ASSERT_EQ(t->Lock(), 1);
    t->WriteAreaWord(1000, 0xa1);

    pid_t peer = StartPeer(m_key, "DISABLED_TakesTheLockAfterItsHolder");
    ASSERT_GT(peer, 0);
    // The peer blocks in its transport's construction until we unlock; what
    // we write until then must be what it sees.
    ASSERT_TRUE(WaitForWaiter(m_key));
    t->WriteAreaWord(1000, 0xb2);
    t->Unlock();

    EXPECT_EQ(WaitForExitStatus(peer), 0);

    ASSERT_EQ(t->Lock(), 1);
    EXPECT_EQ(t->ReadAreaWord(1000), 0xb2u);
    EXPECT_EQ(t->ReadAreaWord(1004), 0xc3u);
    t->Unlock();
    EXPECT_EQ(SemaphoreValue(m_key), 1);
}

TEST(LocalConnectionPeer, DISABLED_TakesTheLockAfterItsHolder)
{
    uint32_t key = PeerKey();
    ASSERT_NE(key, 0u);
    Transport t = MakeTransport(key);
    ASSERT_TRUE(t && t->SharedArea());
    ASSERT_EQ(t->Lock(), 1);
    EXPECT_EQ(t->ReadAreaWord(1000), 0xb2u);
    t->WriteAreaWord(1004, 0xc3);
    t->Unlock();
}

TEST_F(LocalConnectionTest, AHolderThatDiesReleasesTheLock)
{
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        PlatformLocalConnection* t = PlatformLocalConnection::Create(m_key);
        char ok = t && t->Lock() == 1 ? 1 : 0;
        if (write(ready[1], &ok, 1) != 1)
            _exit(1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    close(ready[0]);
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(SemaphoreValue(m_key), 0);

    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(SemaphoreValue(m_key), 1); // undone by the kernel

    Transport t = MakeTransport(m_key);
    ASSERT_TRUE(t && t->SharedArea());
    EXPECT_EQ(t->Lock(), 1);
    t->Unlock();
}

// The base's bounded access, on an area of our own.
class FakeTransport : public LocalConnectionTransport {
public:
    intptr_t Lock() override { return 1; }
    void Unlock() override {}
    int StaleTimeoutMs() const override { return 5000; }
};

TEST(LocalConnectionArea, AccessStaysInsideTheArea)
{
    FakeTransport t;
    uint32_t word = 0;
    EXPECT_FALSE(t.Validate());
    EXPECT_FALSE(t.ReadArea(0, &word, 4)); // nothing attached

    std::vector<uint8_t> area(LocalConnectionTransport::kAreaSize, 0xee);
    t.Attach(area.data(), false);
    EXPECT_FALSE(t.Validate()); // an old area that was never marked usable
    t.Attach(area.data(), true);
    EXPECT_TRUE(t.Validate());

    const uint32_t end = LocalConnectionTransport::kAreaSize;
    struct Case {
        uint32_t offset;
        uint32_t length;
        bool inside;
    };
    const Case cases[] = {
        {0, end, true},
        {end - 4, 4, true},
        {end, 0, true},
        {end - 3, 4, false},
        {end, 1, false},
        {0, end + 1, false},
        {0xffffffffu, 2, false}, // offset + length wraps to 1
        {4, 0xfffffffeu, false},
    };
    std::vector<uint8_t> buffer(end + 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << "+" << c.length);
        bool small = c.length <= buffer.size();
        if (small) {
            EXPECT_EQ(t.ReadArea(c.offset, buffer.data(), c.length), c.inside);
            EXPECT_EQ(t.WriteArea(c.offset, buffer.data(), c.length), c.inside);
        }
        EXPECT_EQ(LocalConnectionTransport::RangeInsideArea(c.offset, c.length), c.inside);
    }
    EXPECT_EQ(t.ReadAreaWord(end - 2), 0u);
    EXPECT_FALSE(t.WriteAreaWord(end - 2, 1));
}

TEST(LocalConnectionClock, CountsMillisecondsSinceBoot)
{
    struct sysinfo info;
    ASSERT_EQ(sysinfo(&info), 0);
    uint32_t now = LocalConnectionClock();
    // Compared as a wrapping difference: the clock wraps after 49.7 days.
    int32_t off = int32_t(now - uint32_t(uint64_t(info.uptime) * 1000u));
    EXPECT_GE(off, -2000);
    EXPECT_LE(off, 2000);
}

} // namespace
