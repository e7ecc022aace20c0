#include "core/tests/DisplayTreeListing.h"

#include "core/DisplayList.h"
#include "core/DisplayObject.h"
#include "core/ScriptPlayer.h"
#include "core/StringRep16.h"
#include "platform/NetworkEventQueue.h"

#include <cstdio>

namespace coreTest {

namespace {

std::string NameText(const SObject* obj)
{
    StringRep16* name = obj->m_name.GetName();
    if (!name)
        return "-";
    std::string text;
    const uint16_t* units = name->GetBuffer();
    for (int i = 0; units && i < name->Length(); i++)
        text += units[i] < 0x80 ? char(units[i]) : '?';
    return text;
}

std::string Line(const SObject* o, int level, bool full)
{
    const MATRIX& m = o->m_matrix;
    const CXFORM& c = o->Aux()->colorTransform;
    char line[512];
    if (!full) {
        snprintf(line, sizeof line, "d=%d c=%d m=%d,%d,%d,%d,%d,%d cx=%d,%d,%d,%d,%d,%d,%d,%d clip=%d ratio=%d\n",
                 o->m_depth, o->m_character ? o->m_character->m_id : -1, m.a, m.b, m.c, m.d, m.tx, m.ty, c.rMult,
                 c.gMult, c.bMult, c.aMult, c.rAdd, c.gAdd, c.bAdd, c.aAdd, o->Aux()->clipDepth, o->Aux()->ratio);
        return line;
    }
    const bool timelineRoot = o->m_thread && o->m_thread->m_rootObject == o;
    snprintf(line, sizeof line,
             "%*sd=%d k=%d c=%d n=%s m=%d,%d,%d,%d,%d,%d cx=%d,%d,%d,%d,%d,%d,%d,%d r=%u clip=%u v=%d b=%u f=%d\n",
             level * 2, "", o->m_depth, o->m_kind, o->m_character ? o->m_character->m_id : -1, NameText(o).c_str(),
             m.a, m.b, m.c, m.d, m.tx, m.ty, c.rMult, c.gMult, c.bMult, c.aMult, c.rAdd, c.gAdd, c.bAdd, c.aAdd,
             o->Aux()->ratio, o->Aux()->clipDepth, (o->m_flags & kObjVisible) ? 1 : 0,
             (o->m_flags & kObjButtonStateMask) >> 13, timelineRoot ? o->m_thread->m_currentFrame : -1);
    return line;
}

} // namespace

std::string ListDisplayTree(const SObject* root)
{
    std::string out;
    const SObject* obj = root ? root->m_firstChild.value() : nullptr;
    int level = 0;
    while (obj) {
        out += Line(obj, level, true);
        if (obj->m_firstChild) {
            obj = obj->m_firstChild;
            level++;
            continue;
        }
        while (obj && !obj->m_nextSibling) {
            obj = obj->m_parent;
            level--;
            if (obj == root)
                return out;
        }
        if (obj)
            obj = obj->m_nextSibling;
    }
    return out;
}

std::string ListTopLevel(const SObject* movieRoot)
{
    std::string out;
    for (const SObject* o = movieRoot ? movieRoot->m_firstChild.value() : nullptr; o; o = o->m_nextSibling)
        out += Line(o, 0, false);
    return out;
}

bool Playback::Open(const std::string& path)
{
    player->OpenTopLevelUrl(path.c_str(), true, nullptr, true, nullptr);
    for (int guard = 0; guard < 100000 && NetworkEventQueue::Get().Drain(player) > 0; guard++) {
    }
    return player->m_rootStarted;
}

bool Playback::NextFrame(int32_t tickMs, int limit)
{
    const int32_t before = player->m_frameCount;
    for (int i = 0; i < limit; i++) {
        clock->now += tickMs;
        player->Heartbeat(true);
        if (player->m_frameCount != before)
            return true;
    }
    return false;
}

SObject* Playback::MovieRoot() const
{
    ScriptPlayer* movie = player->m_rootPlayer;
    return movie ? movie->m_rootObject : nullptr;
}

#ifdef VIREO_SCENE_DIR
std::string ScenePath(const std::string& movie)
{
    const std::string scene = movie.substr(0, movie.rfind("-v"));
    return std::string(VIREO_SCENE_DIR) + "/" + scene + "/" + movie + ".swf";
}
#endif

} // namespace coreTest
