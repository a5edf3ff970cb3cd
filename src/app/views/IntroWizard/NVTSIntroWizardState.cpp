/*
 * Steps the page number so that AddFirstChannel is passed over once an input has been added, and
 * AllChannels until then; the caller keeps the page in range.
 */
#include "app/views/IntroWizard/NVTSIntroWizardState.h"

// With an input added, 1 goes to 3; without one, 2 goes to 4.
void NVTSIntroWizardState::nextPage() {
    if (mPage == AddFirstChannel) mPage += mInputAdded ? 1 : 2;
    else if (mPage == SelectOutput) mPage += mInputAdded ? 2 : 1;
    else ++mPage;
}

void NVTSIntroWizardState::previousPage() {
    if (mPage == RouteAudio) mPage -= mInputAdded ? 1 : 2;
    else if (mPage == AllChannels) mPage -= mInputAdded ? 2 : 1;
    else --mPage;
}

void NVTSIntroWizardState::userDidAddInput() {
    mInputAdded = true;
    mPage += mPage == SelectOutput ? 2 : 1;
}

// On SelectOutput and AddFirstChannel the page's flag must match too: hiding the highlight before
// an output is chosen does not hide it afterwards.
bool NVTSIntroWizardState::highlightHidden() const {
    for (const Snapshot& s : mHiddenHighlights) {
        if (s.page != mPage) continue;
        if (mPage == AddFirstChannel && s.inputAdded != mInputAdded) continue;
        if (mPage == SelectOutput && s.outputSelected != mOutputSelected) continue;
        return true;
    }
    return false;
}

void NVTSIntroWizardState::setHighlightHidden() { mHiddenHighlights.push_back({mPage, mOutputSelected, mInputAdded}); }
