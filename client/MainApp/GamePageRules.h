#pragma once

// Rules of a game page that do not depend on the edition's look: which first-use overlay
// guide is shown, and what a platform row reports about itself.
namespace GamePageRules {

enum class GuideCard {
    none,
    block, // shrink the overlay and put it in the bottom right corner
    strip, // drag the strip to the top edge
};

// A strip-layout platform only ever shows the strip guide, while the overlay is active and
// that guide is not done; any other platform shows the block guide on the same terms.
GuideCard guideCard(bool stripLayout, bool pipActive, bool guideDone, bool stripGuideDone);

enum class PlatformRowStatus {
    binding,       // the row in use while its device binding runs
    bindingFailed, // the row in use after its device binding failed
    inUse,
    locked,        // another row while the platform cannot be changed
    choosable,
};

// First match: a binding in flight beats a stale failure text; both only on the row in use.
PlatformRowStatus platformRowStatus(bool on, bool canChangePlatform, bool bindingPending,
                                    bool bindingFailed);

} // namespace GamePageRules
