/*
 * A blank main-window content whose constructor just records the type it stands for and names the
 * widget.
 */
#include "app/views/NVTSContentPlaceholderView.h"

NVTSContentPlaceholderView::NVTSContentPlaceholderView(int contentType, QWidget* parent)
    : NVTSMainWindowContentView(parent), mContentType(contentType)
{
    setObjectName(QStringLiteral("NVTSContentPlaceholderView"));
}

NVTSContentPlaceholderView::~NVTSContentPlaceholderView() = default;
