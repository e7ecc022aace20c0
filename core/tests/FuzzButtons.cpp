// Places every button of an arbitrary movie on a display list and drives
// it through the pointer's transitions: the button records (states,
// matrices, colour transforms, filters, blend modes), the condition actions
// and the DefineButton action lists are read from the movie data.

#include "core/tests/FuzzPlatformPlayer.h"

#include "core/DisplayList.h"
#include "core/DisplayObject.h"
#include "core/PlacementRecord.h"
#include "core/ScriptPlayer.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the SWF version the player runs.
    const int version = data[0] % 12 + 4;
    data++;
    size--;
    RunWithFuzzPlayer([&](CorePlayer* player) {
        // The player's own display list: a new one per input would hold its
        // render target only from collector memory, which the leak checker
        // does not scan, until a collection.
        ScriptPlayer* movie = ScriptPlayer::Create(player);
        DisplayList* list = player->m_displayList;
        if (!movie || !list)
            return;
        movie->SetMaxMovieSize(16 << 20);
        movie->StreamData(data, static_cast<int32_t>(size));
        for (int i = 0; i < 100000 && movie->ProcessTag() == kTagHandled; i++) {
        }
        player->m_rootSwfVersion = version;
        SObject* root = list->m_root;
        ScriptThread* rootThread = root->m_thread;
        root->SetThread(movie);
        std::vector<CharacterDef*> buttons;
        movie->ForEachCharacter([&](CharacterDef* c) {
            if (c->m_type == kCharButton && buttons.size() < 64)
                buttons.push_back(c);
        });
        int32_t depth = 1;
        for (CharacterDef* def : buttons) {
            PlacementRecord rec;
            rec.character = def;
            rec.depth = depth++;
            rec.flags = kPlaceCharacter;
            SObject* button = PlaceObject(player, root, rec);
            if (!button)
                continue;
            // Over, press, drag off, back, release, leave; then the menu form.
            const bool steps[][2] = {{1, 0}, {1, 1}, {0, 1}, {1, 1}, {1, 0}, {0, 0}};
            for (const auto& s : steps)
                list->UpdateButtons(s[0] ? button : nullptr, s[1], DisplayList::kSourcePointer);
            def->m_payload.button.flags ^= 1;
            for (const auto& s : steps)
                list->UpdateButtons(s[0] ? button : nullptr, s[1], DisplayList::kSourceFocusMove);
        }
        root->DeleteChildren();
        player->DoActions(false);
        root->SetThread(rootThread);
        player->SetScriptAbort(false);
        delete movie;
    });
    return 0;
}
