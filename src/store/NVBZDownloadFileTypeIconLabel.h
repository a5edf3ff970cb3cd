// A download row's file-type icon. The type reaches the label's style sheet as the variable
// FILE_TYPE (the icon name of the type); the sheet picks the matching drawing.
// Threads: GUI thread.
#pragma once

#include "store/NVBZDownloadCommon.h"

#include <QLabel>

class NVBZDownloadFileTypeIconLabel : public QLabel {
    Q_OBJECT
public:
    explicit NVBZDownloadFileTypeIconLabel(QWidget* parent = nullptr);

    // Sets "nqss-var-FILE_TYPE" and re-polishes the label with its style.
    void setFileType(NVBZDownloadCommon::SupportedFileTypes type);
};
