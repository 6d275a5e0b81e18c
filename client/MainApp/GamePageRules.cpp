/*
 * Maps a game page's flags to the guide card to show and to a platform row's status, and keeps no
 * state of its own.
 */
#include "GamePageRules.h"

namespace GamePageRules {

GuideCard guideCard(bool stripLayout, bool pipActive, bool guideDone, bool stripGuideDone)
{
    if (stripLayout)
        return pipActive && !stripGuideDone ? GuideCard::strip : GuideCard::none;
    return pipActive && !guideDone ? GuideCard::block : GuideCard::none;
}

PlatformRowStatus platformRowStatus(bool on, bool canChangePlatform, bool bindingPending,
                                    bool bindingFailed)
{
    if (on && bindingPending)
        return PlatformRowStatus::binding;
    if (on && bindingFailed)
        return PlatformRowStatus::bindingFailed;
    if (on)
        return PlatformRowStatus::inUse;
    // A row not in use ignores both binding flags, so on false with canChangePlatform true gives
    // choosable.
    return canChangePlatform ? PlatformRowStatus::choosable : PlatformRowStatus::locked;
}

} // namespace GamePageRules
