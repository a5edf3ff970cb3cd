// Where the intro wizard stands: the page, whether a monitor output was chosen and a first
// channel added, and the states in which the user already hid the highlight.
// Threads: GUI thread (a plain value).
#pragma once

#include <vector>

class NVTSIntroWizardState {
public:
    enum Page { Welcome = 0, SelectOutput = 1, AddFirstChannel = 2, AllChannels = 3, RouteAudio = 4 };

    int page() const { return mPage; }
    bool outputSelected() const { return mOutputSelected; }
    bool inputAdded() const { return mInputAdded; }

    void nextPage();
    void previousPage();
    void userDidSelectOutput() { mOutputSelected = true; }
    void userDidAddInput();
    bool highlightHidden() const;
    void setHighlightHidden();

private:
    struct Snapshot {
        int page;
        bool outputSelected;
        bool inputAdded;
    };

    int mPage = Welcome;
    bool mOutputSelected = false;
    bool mInputAdded = false;
    std::vector<Snapshot> mHiddenHighlights;
};
