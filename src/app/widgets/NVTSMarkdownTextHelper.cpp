/*
 * Joins escaped plain text into small HTML fragments; an empty list still gives a complete, empty
 * ul element.
 */
#include "app/widgets/NVTSMarkdownTextHelper.h"

QString NVTSMarkdownTextHelper::getList(const QStringList& items, int indent, bool lineBreak)
{
    QString html = QStringLiteral("<ul style=\"margin-left: %1px; \">").arg(indent);
    for (qsizetype i = 0; i < items.size(); ++i) {
        html += QStringLiteral("<li>") + items.at(i).toHtmlEscaped();
        if (lineBreak && i == items.size() - 1)
            html += QStringLiteral("<br/>");
        html += QStringLiteral("</li>");
    }
    return html + QStringLiteral("</ul>");
}

QString NVTSMarkdownTextHelper::getHyperLinkSourceText(const QString& url, const QString& text)
{
    // Both texts go in with one arg call, so a %1F inside the address is not taken for a place
    // mark.
    return QStringLiteral("<a href=\"%1\" style=\"color: #0088ff\">%2</a>").arg(url.toHtmlEscaped(), text.toHtmlEscaped());
}
