/*
 * Hands the type's icon name to the style sheet as a dynamic property; the re-polish must follow
 * the property, because the sheet is not evaluated again by itself.
 */
#include "store/NVBZDownloadFileTypeIconLabel.h"

#include <QStyle>

NVBZDownloadFileTypeIconLabel::NVBZDownloadFileTypeIconLabel(QWidget* parent) : QLabel(parent)
{
    setFileType(NVBZDownloadCommon::SupportedFileTypes::Unknown);
}

void NVBZDownloadFileTypeIconLabel::setFileType(NVBZDownloadCommon::SupportedFileTypes type)
{
    setProperty("nqss-var-FILE_TYPE", NVBZDownloadCommon::fileTypeIconResource(type));
    style()->unpolish(this);
    style()->polish(this);
}
