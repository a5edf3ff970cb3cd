#include "qt-core/Components/NVQTWindowGeometryHelper.h"

#include "portable-core/log/DebugPrint.h"

#include <QDataStream>
#include <QIODevice>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

NPL_DBG_MODULE("NVQTWindowGeometryHelper");

namespace {

constexpr qint32 kMagic = 0x012CC41B;
constexpr qint8 kFrameTag = 1, kGeometryTag = 2, kScreenIndexTag = 3, kScreenGeometryTag = 4, kKeepSizeTag = 5,
                kEndTag = -1;

const char* const kFailed = "NVQTWindowGeometryHelper::applyGeometry: failed";
const char* const kGeometryCheckFailed = "NVQTWindowGeometryHelper::applyGeometry: restoredGeometry sanity check failed";
const char* const kFrameCheckFailed =
    "NVQTWindowGeometryHelper::applyGeometry: restoredFrameGeometry sanity check failed";
const char* const kLostScreen = "NVQTWindowGeometryHelper::applyGeometry: lost parent screen";

void prepare(QDataStream& stream) {
    stream.setVersion(QDataStream::Qt_5_13);
    stream.setByteOrder(QDataStream::BigEndian);
}

}  // namespace

NVQTWindowGeometryHelper::NVQTWindowGeometryHelper(QWidget* window) : mWindow(window) {}

NVQTWindowGeometryHelper::~NVQTWindowGeometryHelper() = default;

QList<NVQTWindowGeometryHelper::Screen> NVQTWindowGeometryHelper::screens() const {
    QList<Screen> list;
    for (QScreen* screen : QGuiApplication::screens()) list.append({screen->geometry(), screen->availableGeometry()});
    return list;
}

int NVQTWindowGeometryHelper::primaryScreenIndex() const {
    return int(QGuiApplication::screens().indexOf(QGuiApplication::primaryScreen()));
}

int NVQTWindowGeometryHelper::windowScreenIndex() const {
    return mWindow ? int(QGuiApplication::screens().indexOf(mWindow->screen())) : -1;
}

QByteArray NVQTWindowGeometryHelper::retrieveGeometry(WindowStates flags) const {
    QByteArray record;
    if (mWindow == nullptr) return record;
    QDataStream out(&record, QIODevice::WriteOnly);
    prepare(out);
    out << kMagic;
    out << kFrameTag << mWindow->frameGeometry();
    out << kGeometryTag << mWindow->geometry();
    if (flags & wsfKeepSize) out << kKeepSizeTag;
    const int index = windowScreenIndex();
    out << kScreenIndexTag << qint32(index);
    const QList<Screen> list = screens();
    if (index >= 0 && index < list.size()) out << kScreenGeometryTag << list[index].geometry;
    out << kEndTag;
    return record;
}

bool NVQTWindowGeometryHelper::restoredGeometry(const QByteArray& record, QRect& geometry, const char*& failure) const {
    failure = kFailed;
    if (record.size() < 4) return false;
    QDataStream in(record);
    prepare(in);
    qint32 magic = 0;
    in >> magic;
    if (magic != kMagic) return false;

    const QRect empty(QPoint(0, 0), QPoint(-1, -1));
    QRect frame = empty, saved = empty, savedScreen = empty;
    qint32 screenIndex = -1;
    bool keepSize = false;
    while (!in.atEnd()) {
        qint8 tag = 0;
        in >> tag;
        QRect rect;
        qint32 index = 0;
        if (tag == kFrameTag || tag == kGeometryTag || tag == kScreenGeometryTag) in >> rect;
        else if (tag == kScreenIndexTag) in >> index;
        else if (tag != kKeepSizeTag) break;  // the end tag, or anything unknown
        if (in.status() != QDataStream::Ok) break;  // a truncated item counts as missing
        switch (tag) {
        case kFrameTag: frame = rect; break;
        case kGeometryTag: saved = rect; break;
        case kScreenGeometryTag: savedScreen = rect; break;
        case kScreenIndexTag: screenIndex = index; break;
        default: keepSize = true; break;
        }
    }

    if (!saved.isValid()) {
        failure = kGeometryCheckFailed;
        return false;
    }
    if (!frame.isValid() || !frame.contains(saved)) {
        failure = kFrameCheckFailed;
        return false;
    }
    const QList<Screen> list = screens();
    if (screenIndex < 0 || screenIndex >= list.size() || list[screenIndex].geometry != savedScreen) {
        failure = kLostScreen;
        return false;
    }

    if (keepSize) {
        const QSize current = mWindow->size();
        const int dw = current.width() - saved.width(), dh = current.height() - saved.height();
        saved.setSize(current);
        frame.setRight(frame.right() + dw);
        frame.setBottom(frame.bottom() + dh);
    }

    const QRect area = list[screenIndex].availableGeometry;
    int dx = 0, dy = 0;
    if (frame.left() < area.left()) dx = area.left() - frame.left();
    else if (frame.right() > area.right()) dx = area.right() - frame.right();
    if (frame.top() < area.top()) dy = area.top() - frame.top();
    else if (frame.bottom() > area.bottom()) dy = area.bottom() - frame.bottom();
    frame.translate(dx, dy);
    saved.translate(dx, dy);
    if (!area.contains(frame)) {
        failure = kFailed;  // the window is larger than the area
        return false;
    }
    geometry = saved;
    return true;
}

QRect NVQTWindowGeometryHelper::fallbackGeometry(WindowStates flags, const QSize& defaultSize) const {
    QSize size = mWindow->size();
    if (defaultSize.width() > 0 && defaultSize.height() > 0) size = defaultSize;
    else if (mWindow->minimumWidth() > 0 && mWindow->minimumHeight() > 0) size = mWindow->minimumSize();

    const QList<Screen> list = screens();
    const int primary = primaryScreenIndex();
    const QRect area = primary >= 0 && primary < list.size() ? list[primary].availableGeometry : QRect();

    int left;
    switch (int(flags) & 0x7) {
    case wsfAlignLeft: left = area.left(); break;
    case wsfAlignRight: left = area.right() - size.width() + 1; break;
    default: left = area.left() + (area.width() - size.width()) / 2; break;
    }
    int top;
    switch (int(flags) & 0xE0) {
    case wsfAlignTop: top = area.top(); break;
    case wsfAlignBottom: top = area.bottom() - size.height() + 1; break;
    default: top = area.top() + (area.height() - size.height()) / 2; break;
    }
    return QRect(QPoint(left, top), size);
}

void NVQTWindowGeometryHelper::applyGeometry(const QByteArray& record, WindowStates flags, const QSize& defaultSize,
                                             const QSize& minimumSize) {
    if (mWindow == nullptr || ((flags & wsfRestoreOnce) && mRestored)) return;
    QRect geometry;
    const char* failure = nullptr;  // the reason is neither shown nor logged
    if (!restoredGeometry(record, geometry, failure)) geometry = fallbackGeometry(flags, defaultSize);
    if (minimumSize != QSize(-1, -1)) {
        geometry.setWidth(std::max(geometry.width(), minimumSize.width()));
        geometry.setHeight(std::max(geometry.height(), minimumSize.height()));
    }
    mWindow->move(geometry.topLeft());
    mWindow->setGeometry(geometry);
    mRestored = true;
}
