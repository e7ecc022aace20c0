#include "core/ViewClient.h"

#include "core/CorePlayer.h"
#include "core/View.h"

namespace coreplayer {

bool ViewClient::OnTextFocusGained()
{
    // Content of SWF 5 and older shows compositions in the platform's own
    // window.
    CorePlayer* player = m_view ? m_view->GetPlayer() : nullptr;
    return SetPlatformComposition(player && player->GetExecutingSwfVersion() < 6);
}

} // namespace coreplayer
