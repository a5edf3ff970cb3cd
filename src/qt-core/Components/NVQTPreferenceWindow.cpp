/*
 * Builds the tab container once and ties the window's geometry to the preference store: a show
 * event reads the saved record and applies it, a close event writes the current geometry back.
 * Both sides use the same key and look the store up afresh, so the window also works while no
 * store instance exists; it then merely forgets its place.
 */
#include "qt-core/Components/NVQTPreferenceWindow.h"

#include "qt-core/Components/NVQTPreferenceBase.h"
#include "qt-core/Components/NVQTSafeConnect.h"
#include "qt-core/Components/NVQTSystemUtility.h"
#include "style/widgets/TabWidget.h"

#include "portable-core/log/DebugPrint.h"

#include <QShortcut>
#include <QVBoxLayout>

NPL_DBG_MODULE("NVQTPreferenceWindow");

namespace {

const char* const kPreferenceGeometryKey = "preference";

}  // namespace

NVQTPreferenceWindow::NVQTPreferenceWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), NVQTWindowGeometryHelper(this) {
    setProperty("nqss-win-title-nozoom", true);
    setProperty("nqss-win-title-nofullscreen", true);
    // CustomizeWindowHint switches off the default title-bar hints, so the bits left in the flags
    // decide and the cleared minimise bit takes effect.
    setWindowFlags((windowFlags() & ~Qt::WindowMinimizeButtonHint) | Qt::CustomizeWindowHint);
    auto* escape = new QShortcut(QKeySequence::Cancel, this);
    escape->setContext(Qt::WindowShortcut);
    // Escape goes through close(), so it reaches closeEvent and saves the geometry just as the
    // title-bar button does.
    NVQTSafeConnect::SafeConnect(escape, &QShortcut::activated, this, &QWidget::close);
    setWindowTitle(tr("Preferences"));
    // Until a record has been applied, this is the size that showEvent hands on as the fallback
    // through size().
    resize(600, 400);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 0);
    mTabWidget = new NQUTabWidget(this);
    layout->addWidget(mTabWidget, 0, Qt::Alignment());
}

NVQTPreferenceWindow::~NVQTPreferenceWindow() = default;

int NVQTPreferenceWindow::AddTab(QWidget* page, const QString& title) { return mTabWidget->addTab(page, title); }

void NVQTPreferenceWindow::BringWindowToFront() { NVQTSystemUtility::BringWindowToFront(this, false); }

void NVQTPreferenceWindow::showEvent(QShowEvent*) {
    NVQTPreferenceBase* preferences = NVQTPreferenceBase::GetInstance();
    const QByteArray record = preferences ? preferences->GetWindowGeometry(kPreferenceGeometryKey) : QByteArray();
    // Without a usable record the window keeps its size: the layout's minimum, which the helper
    // would take otherwise, is far too small for the tabs.
    applyGeometry(record, WindowStates(wsfAlignHCenter | wsfAlignVCenter), size(), QSize(-1, -1));
}

void NVQTPreferenceWindow::closeEvent(QCloseEvent*) {
    if (NVQTPreferenceBase* preferences = NVQTPreferenceBase::GetInstance())
        preferences->SetWindowGeometry(kPreferenceGeometryKey, retrieveGeometry(WindowStates()));
}
