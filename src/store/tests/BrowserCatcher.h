// Stands in for the browser in the store tests: keeps every http(s) address the program asks
// the desktop to open instead of opening it, for the life of the object.
// Threads: GUI thread.
#pragma once

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

namespace storetest {

class BrowserCatcher : public QObject {
    Q_OBJECT
public:
    BrowserCatcher()
    {
        for (const char* scheme : {"http", "https"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~BrowserCatcher() override
    {
        for (const char* scheme : {"http", "https"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

}  // namespace storetest
