// Stands in for the contents not built yet (the intro wizard and the two version screens): a
// blank content that remembers which type it stands for.
// Threads: GUI thread.
#pragma once

#include "app/widgets/NVTSMainWindowContentView.h"

class NVTSContentPlaceholderView : public NVTSMainWindowContentView {
    Q_OBJECT
public:
    NVTSContentPlaceholderView(int contentType, QWidget* parent = nullptr);
    ~NVTSContentPlaceholderView() override;
    int contentType() const { return mContentType; }

private:
    int mContentType;
};
