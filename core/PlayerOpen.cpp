// Opening a top-level movie, the level list of the root movie, resetting
// the player and releasing what it holds.

#include "core/CorePlayer.h"

#include "core/DisplayList.h"
#include "core/DisplayObject.h"
#include "core/IntervalMgr.h"
#include "core/ScriptPlayer.h"
#include "core/UrlResolution.h"

#include "platform/PlatformUrlStream.h"
#include "vxgc/GC.h"
#include "vxgc/VXAlloc.h"

#include <cstring>

// The level-0 movie's consumer of its URL stream: the bytes go to the root
// movie, and the movie starts once its first frame has arrived.
class LevelLoad : public UrlStreamSink {
public:
    explicit LevelLoad(CorePlayer* player) : m_player(player) {}

    void OnStreamData(const uint8_t* bytes, size_t length) override
    {
        VXgc::GCEnterScope scope(m_player->m_gc);
        ScriptPlayer* movie = m_player->m_rootPlayer;
        // Chunks are bounded by the platform's request (64 KiB).
        if (!movie || length > size_t(INT32_MAX))
            return;
        movie->StreamData(bytes, static_cast<int32_t>(length));
        if (!m_player->m_rootStarted && movie->m_headerParsed && movie->CheckLoaded())
            m_player->RootMovieReady();
    }

    void OnStreamComplete(int status) override
    {
        m_request = nullptr; // it frees itself after this report
        VXgc::GCEnterScope scope(m_player->m_gc);
        ScriptPlayer* movie = m_player->m_rootPlayer;
        if (!movie || status != kStreamOk)
            return;
        movie->DeliverSniffedData();
        if (!m_player->m_rootStarted && movie->m_headerParsed && movie->CheckLoaded())
            m_player->RootMovieReady();
    }

    void Cancel()
    {
        if (m_request)
            m_request->Cancel();
        m_request = nullptr;
    }

    CorePlayer* m_player;
    PlatformFileRequest* m_request = nullptr;
};

namespace {

void FreeText(char*& text)
{
    if (text)
        vxFree(text);
    text = nullptr;
}

char* CopyText(const VireoString& text)
{
    const size_t n = strlen(text.CStr());
    char* copy = static_cast<char*>(vxAllocFlags(n + 1, VXgc::kAllocCanFail));
    if (copy)
        memcpy(copy, text.CStr(), n + 1);
    return copy;
}

void StoreResolution(UrlResolutionRecord& record, const UrlResolution& res)
{
    FreeText(record.m_url);
    FreeText(record.m_host);
    FreeText(record.m_correctHost);
    FreeText(record.m_path);
    record.m_url = CopyText(res.m_url);
    record.m_host = CopyText(res.m_host);
    record.m_correctHost = CopyText(res.m_correctHost);
    record.m_path = CopyText(res.m_path);
    record.m_port = res.m_port;
    record.m_correctPort = res.m_correctPort;
    record.m_protocol = res.m_protocol;
    record.m_formatConversionDone = res.m_formatConversionDone;
}

// Takes every child off the root of a display list and releases them.
void ClearDisplayList(CorePlayer* player, DisplayList* list)
{
    if (!list || !list->m_root)
        return;
    SObject* root = list->m_root;
    while (SObject* child = root->m_firstChild)
        RemoveObjectAtDepth(player, root, child->m_depth, nullptr);
    list->m_backgroundColor = 0xFFFFFFFFu;
}

} // namespace

void CorePlayer::OpenTopLevelUrl(const char* url, bool urlIsUtf8, void* postData, bool parse, void* headers)
{
    // Text is UTF-8 throughout the Linux build: the code-page conversions
    // of older content change nothing here.
    (void)urlIsUtf8;
    m_scriptStop = false;
    UrlResolution res;
    if (parse)
        res.SetFromPath(url, false);
    else
        res.Set(url);
    StoreResolution(m_urlResolution, res);
    RectSetEmpty(m_zoomRect);
    if (!res.m_url.CStr()[0])
        return;
    const VireoString text(res.m_url);
    ClearAll(true);
    LoadIntoLevel(text.CStr(), 0, postData, true, headers);
}

bool CorePlayer::LoadIntoLevel(const char* url, int32_t level, void* postData, bool topLevel, void* headers)
{
    // Top-level loads into level 0 only, without post data or headers
    // (local files are read whole).
    (void)postData;
    (void)headers;
    if (level != 0 || !topLevel || !url)
        return false;
    ScriptPlayer* movie = FindOrCreateLevel(m_displayList, 0, false, true);
    if (!movie)
        return false;
    if (!m_levelLoad) {
        void* mem = vxAllocFlags(sizeof(LevelLoad), VXgc::kAllocCanFail);
        if (!mem)
            return false;
        m_levelLoad = new (mem) LevelLoad(this);
    }
    m_levelLoad->Cancel();
    m_levelLoad->m_request = OpenUrlStream(this, url, m_levelLoad);
    return true;
}

ScriptPlayer* CorePlayer::FindOrCreateLevel(DisplayList* parent, int32_t level, bool keep, bool create)
{
    (void)create;
    // Levels above 0 come with the classic level list.
    if (level != 0)
        return nullptr;
    if (m_rootPlayer && m_rootPlayer->ReceivedLength() > 0 && !keep && !m_clearing)
        ClearAll(false);
    if (!m_rootPlayer)
        ResetLevels();
    ScriptPlayer* movie = m_rootPlayer;
    if (movie && movie->ReceivedLength() > 0 && !keep)
        movie->Reset();
    if (movie && parent)
        movie->m_displayList = parent;
    return movie;
}

void CorePlayer::RootMovieReady()
{
    ScriptPlayer* movie = m_rootPlayer;
    m_rootStarted = true;
    m_rootFramePeriod = movie->m_framePeriod;
    m_rootSwfVersion = movie->GetSwfVersion();
    m_playing = true;
    // The first frame shows as soon as it can play.
    m_steppingTimelines++;
    movie->SeekFrame(0, false);
    m_steppingTimelines--;
    StartFrameClock();
}

void CorePlayer::ResetLevels()
{
    if (ScriptPlayer* old = m_rootPlayer) {
        m_rootPlayer = nullptr;
        if (m_activeScriptPlayer == old)
            m_activeScriptPlayer = nullptr;
        if (m_executingScriptPlayer == old)
            m_executingScriptPlayer = nullptr;
        // A movie whose timeline is being stepped is left to the collector:
        // the step still runs on it.
        if (m_steppingTimelines == 0)
            delete old;
    }
    if (m_closing || m_abortScript)
        return;
    m_rootPlayer = ScriptPlayer::Create(this);
    if (m_rootPlayer) {
        m_rootPlayer->m_displayList = m_displayList;
        m_activeScriptPlayer = m_executingScriptPlayer = m_rootPlayer;
    }
}

void CorePlayer::ClearAll(bool fullReset)
{
    (void)fullReset;
    const bool wasClearing = m_clearing;
    m_clearing = true;
    if (m_intervalMgr)
        m_intervalMgr->RemoveAll();
    // Stop playing.
    if (m_playing) {
        while (m_frameTimerStarts > 0) {
            StopFrameTimer();
            m_frameTimerStarts--;
        }
        m_playing = false;
    }
    if (m_levelLoad)
        m_levelLoad->Cancel();
    // The display list loses every object before the movies they were
    // placed from go.
    ClearDisplayList(this, m_displayList);
    ResetLevels();
    m_rootStarted = false;
    m_rootFramePeriod = 0;
    m_rootSwfVersion = m_rootPlayer ? m_rootPlayer->GetSwfVersion() : 0;
    m_clearing = wasClearing;
}

void CorePlayer::Close()
{
    if (!m_gc)
        return;
    VXgc::GCEnterScope scope(m_gc);
    if (m_levelLoad) {
        m_levelLoad->Cancel();
        m_levelLoad->~LevelLoad();
        vxFree(m_levelLoad);
        m_levelLoad = nullptr;
    }
    const bool wasClosing = m_closing;
    m_closing = true;
    ClearDisplayList(this, m_displayList);
    ResetLevels();
    m_closing = wasClosing;
    m_displayList = nullptr;
    UrlResolution empty;
    StoreResolution(m_urlResolution, empty);
    FreeText(m_urlResolution.m_url);
    FreeText(m_urlResolution.m_host);
    FreeText(m_urlResolution.m_correctHost);
    FreeText(m_urlResolution.m_path);
}
