// One look for the header and message labels of the overlays and wizard pages.
// Threads: GUI thread.
#pragma once

class NVTSLabel;

class NVTSWizardStyling {
public:
    // Size 40 when fontSize <= 0; weight bold.
    static void setupMessageHeaderLabel(NVTSLabel* label, int fontSize);
    // Size 15 when fontSize <= 0; weight unchanged.
    static void setupMessageBodyLabel(NVTSLabel* label, int fontSize);
};
