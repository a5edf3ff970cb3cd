// HTML snippets for rich-text labels and message boxes. Items, texts and links are plain text
// (names from imported files and other programs) and are escaped.
// Threads: any.
#pragma once

#include <QString>
#include <QStringList>

class NVTSMarkdownTextHelper {
public:
    // A bulleted list indented by indent pixels; with lineBreak the last item ends in <br/>.
    static QString getList(const QStringList& items, int indent, bool lineBreak);
    static QString getHyperLinkSourceText(const QString& url, const QString& text);
};
