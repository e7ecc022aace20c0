#include "platform/PlatformLocalConnection.h"

#include "platform/PlatformGlobals.h"
#include "vxgc/VXAlloc.h"

#include <cerrno>
#include <ctime>
#include <new>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <unistd.h>

namespace {

constexpr int kPermissions = 0600;

// How long a new transport waits for the creator of a semaphore to make it
// usable before concluding that the creator died half-way.
constexpr int kSemaphoreInitWaitMs = 1000;

union SemaphoreArg {
    int val;
    semid_ds* buf;
    unsigned short* array;
};

// Only objects this user made, and that nobody else may use, are trusted.
// The creator is checked as well as the owner: a creator may change the
// permissions again later.
bool PermissionsAreOurs(const ipc_perm& perm)
{
    uid_t self = geteuid();
    return perm.uid == self && perm.cuid == self && (perm.mode & 0777) == kPermissions;
}

bool SemaphoreStatus(int id, semid_ds* status)
{
    SemaphoreArg arg;
    arg.buf = status;
    return semctl(id, 0, IPC_STAT, arg) == 0;
}

bool ChangeSemaphore(int id, short delta, short flags)
{
    sembuf op;
    op.sem_num = 0;
    op.sem_op = delta;
    op.sem_flg = flags;
    while (semop(id, &op, 1) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

void SleepOneMs()
{
    timespec ts = {0, 1000000};
    nanosleep(&ts, nullptr);
}

// An existing semaphore set is usable once its creator has made the first
// operation on it (which sets the last-operation time). A set that never
// sees one within the wait lost its creator before that step: it is removed
// and made afresh, and since only one process can create the new set, two
// processes repairing at once cannot both raise it. A live holder always
// leaves a last-operation time, so no held set is ever removed. Fails with
// errno ENOENT when the caller should try to create the set again.
int OpenExistingSemaphore(key_t key)
{
    int id = semget(key, 1, 0);
    if (id < 0)
        return -1;
    semid_ds status;
    if (!SemaphoreStatus(id, &status))
        return -1;
    if (!PermissionsAreOurs(status.sem_perm) || status.sem_nsems != 1) {
        errno = EPERM;
        return -1;
    }
    for (int waited = 0; status.sem_otime == 0; ++waited) {
        if (waited >= kSemaphoreInitWaitMs) {
            semctl(id, 0, IPC_RMID);
            errno = ENOENT;
            return -1;
        }
        SleepOneMs();
        if (!SemaphoreStatus(id, &status)) {
            errno = ENOENT; // removed meanwhile, by its creator or a repair
            return -1;
        }
    }
    return id;
}

int OpenSemaphore(key_t key)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        int id = semget(key, 1, kPermissions | IPC_CREAT | IPC_EXCL);
        if (id >= 0) {
            // A new set starts at 0, i.e. held. Raising it with an operation
            // (rather than SETVAL) also stamps the last-operation time that
            // tells other processes the set is ready.
            if (ChangeSemaphore(id, 1, 0))
                return id;
            int error = errno;
            semctl(id, 0, IPC_RMID);
            if (error != EIDRM && error != EINVAL)
                return -1;
            continue; // taken for abandoned and removed by another process
        }
        if (errno != EEXIST)
            return -1;
        id = OpenExistingSemaphore(key);
        if (id >= 0 || errno != ENOENT)
            return id;
        // Removed between the two calls: try again.
    }
    return -1;
}

// Opens or creates the segment; isNew tells which.
int OpenSegment(key_t key, bool* isNew)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        int id = shmget(key, LocalConnectionTransport::kAreaSize, kPermissions | IPC_CREAT | IPC_EXCL);
        if (id >= 0) {
            *isNew = true;
            return id;
        }
        if (errno != EEXIST)
            return -1;
        id = shmget(key, LocalConnectionTransport::kAreaSize, 0);
        if (id < 0) {
            if (errno == ENOENT)
                continue;
            return -1;
        }
        shmid_ds status;
        if (shmctl(id, IPC_STAT, &status) != 0 || !PermissionsAreOurs(status.shm_perm)
            || status.shm_segsz < LocalConnectionTransport::kAreaSize)
            return -1;
        *isNew = false;
        return id;
    }
    return -1;
}

} // namespace

uint32_t PlatformLocalConnection::KeyForUser(uint32_t uid)
{
    uint32_t h = uid + ~(uid << 15);
    h ^= h >> 10;
    h *= 9;
    h ^= h >> 6;
    h *= 16389;
    h ^= h >> 16;
    return h ? h : 1;
}

PlatformLocalConnection* PlatformLocalConnection::Create()
{
    return Create(KeyForUser(uint32_t(getuid())));
}

PlatformLocalConnection* PlatformLocalConnection::Create(uint32_t key)
{
    void* memory = vxAlloc(sizeof(PlatformLocalConnection), 0, VXgc::kAllocZero | VXgc::kAllocCanFail);
    if (!memory)
        return nullptr;
    return new (memory) PlatformLocalConnection(key);
}

void PlatformLocalConnection::Destroy(PlatformLocalConnection* transport)
{
    if (!transport)
        return;
    transport->~PlatformLocalConnection();
    vxFree(transport);
}

PlatformLocalConnection::PlatformLocalConnection(uint32_t key)
    : m_lockTime(0)
    , m_semaphoreId(-1)
    , m_areaAddress(nullptr)
    , m_segmentId(-1)
    , m_key(key ? key : 1)
{
    // The thread's nesting count is left as it is: a thread that already
    // holds the lock through another transport must not forget that, or its
    // next Lock would wait for itself.
    m_semaphoreId = OpenSemaphore(key_t(m_key));
    // Without our lock the area would be shared with no mutual exclusion:
    // the transport stays unavailable (no area, Validate false).
    if (m_semaphoreId < 0)
        return;

    // The segment is opened and a new one initialised under the lock, so no
    // other player sees it half made.
    Lock();
    bool isNew = false;
    m_segmentId = OpenSegment(key_t(m_key), &isNew);
    if (m_segmentId >= 0) {
        void* address = shmat(m_segmentId, nullptr, 0);
        if (address != reinterpret_cast<void*>(-1)) {
            m_areaAddress = static_cast<uint8_t*>(address);
            Attach(m_areaAddress, isNew);
            if (!Validate()) {
                Detach();
                shmdt(m_areaAddress);
                m_areaAddress = nullptr;
            }
        }
    }
    Unlock();
}

PlatformLocalConnection::~PlatformLocalConnection()
{
    // Detaching and removing happen under the lock: a player attaching
    // between our status check and the removal would otherwise keep a
    // segment that every later player misses.
    Lock();
    if (m_areaAddress) {
        Detach();
        shmdt(m_areaAddress);
        m_areaAddress = nullptr;
    }
    if (m_segmentId >= 0) {
        shmid_ds status;
        if (shmctl(m_segmentId, IPC_STAT, &status) == 0 && status.shm_nattch == 0
            && PermissionsAreOurs(status.shm_perm))
            shmctl(m_segmentId, IPC_RMID, nullptr);
    }
    Unlock();
}

intptr_t PlatformLocalConnection::Lock()
{
    PlatformGlobals* globals = PlatformGlobals::Get();
    intptr_t count = globals->LocalConnectionLockCount();
    if (count > 0) {
        globals->SetLocalConnectionLockCount(count + 1);
        return count + 1;
    }
    if (m_semaphoreId < 0)
        return 0;
    if (!ChangeSemaphore(m_semaphoreId, -1, SEM_UNDO))
        return 0; // the set went away: the lock is not held
    m_lockTime = LocalConnectionClock();
    globals->SetLocalConnectionLockCount(1);
    return 1;
}

void PlatformLocalConnection::Unlock()
{
    PlatformGlobals* globals = PlatformGlobals::Get();
    intptr_t count = globals->LocalConnectionLockCount();
    if (count > 1) {
        globals->SetLocalConnectionLockCount(count - 1);
        return;
    }
    // An unlock without a matching lock must not raise the semaphore: that
    // would let two processes in at once.
    if (count < 1 || m_semaphoreId < 0)
        return;
    globals->SetLocalConnectionLockCount(0);
    ChangeSemaphore(m_semaphoreId, 1, SEM_UNDO);
}
