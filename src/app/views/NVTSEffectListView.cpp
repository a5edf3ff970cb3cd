/*
 * Shows a channel's effects as a list of row widgets that can be reordered, renamed, copied and
 * pasted. The effects hang on the row widgets, so operations go from a list row through
 * rowViewForRow to the widget's filterConfig. Copy and drag turn the selected effects into JSON,
 * and paste reads such JSON back and hands the effects to the main window. The view does not store
 * a new order or pasted effects itself: it reports them through effectsReordered and
 * effectsConfigChanged.
 */
#include "app/views/NVTSEffectListView.h"

#include "app/NVTSApplication.h"
#include "app/controller/NVTSPopoverReopener.h"
#include "app/views/NVTSEffectListItemDelegate.h"
#include "app/views/NVTSEffectRowView.h"
#include "app/views/NVTSEffectsSettingViewController.h"
#include "app/views/NVTSMainWindow.h"
#include "app/widgets/NVTSInputDialog.h"
#include "mixer-config/model/NVTSFilterConfiguration.h"
#include "mixer-config/tools/NVTSFilterConfigurationManager.h"
#include "portable-core/log/DebugPrint.h"
#include "style/widgets/Menu.h"
#include "style/widgets/ScrollBar.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMimeData>
#include <QPainter>

NPL_DBG_MODULE("EffectListView");

// Copy, the check that enables paste, and paste itself all use this type, so they have to agree on
// it.
const QString NVTSEffectListView::kFilterConfigMimeType = QStringLiteral("com.tessaro.filterconfig");

NVTSEffectListView::NVTSEffectListView(QWidget* parent) : QListWidget(parent)
{
    auto* scrollBar = new NQUScrollBar(Qt::Vertical, this, NQUStyle::scrollBarsAlways);
    scrollBar->setObjectName(QStringLiteral("NVTSEffectListView_VerticalScrollBar"));
    setVerticalScrollBar(scrollBar);
    // The row widgets do not set the row height; this delegate does.
    setItemDelegate(new NVTSEffectListItemDelegate(this));
    setDragEnabled(true);
    setDefaultDropAction(Qt::MoveAction);
    // With InternalMove the view takes drops only from itself, so dragging reorders rows and
    // brings nothing in from elsewhere.
    setDragDropMode(QAbstractItemView::InternalMove);
    setDropIndicatorShown(true);
    viewport()->setAutoFillBackground(false);
    setProperty("nqss-override", QStringLiteral("NVTSEffectListView"));
}

// Collects the effects behind the selected rows as one JSON text. Rows without a widget or an
// effect are skipped, and if nothing remains the result is an empty string, not an empty JSON
// document.
std::string NVTSEffectListView::getFilterConfigJSONForSelectedIndexes()
{
    NVTSFilterConfigurationList collected;
    for (const QModelIndex& index : selectedIndexes()) {
        auto* row = rowViewForRow(index.row());
        if (!row || !row->filterConfig)
            continue;
        collected.push_back(row->filterConfig);
    }
    if (collected.empty())
        return {};
    return NVTSFilterConfigurationManager::JSONStringFromFilterConfigurations(collected, "");
}

NVTSEffectRowView* NVTSEffectListView::rowViewForRow(int row)
{
    // A row out of range, such as the -1 that currentRow gives when there is no current item, has
    // no item and yields null, so callers can pass currentRow unchecked.
    QListWidgetItem* it = item(row);
    return it ? qobject_cast<NVTSEffectRowView*>(itemWidget(it)) : nullptr;
}

// Searches from the top and returns the first match, or null when no row shows that id.
NVTSEffectRowView* NVTSEffectListView::GetRowViewForFilterConfigID(const std::string& filterConfigID)
{
    for (int row = 0; row < count(); ++row) {
        auto* view = rowViewForRow(row);
        if (view && view->filterConfig && view->filterConfig->mFilterConfigID == filterConfigID)
            return view;
    }
    return nullptr;
}

void NVTSEffectListView::UpdateRowViewForFilterConfigID(const std::string& filterConfigID)
{
    if (auto* view = GetRowViewForFilterConfigID(filterConfigID))
        view->updateUI();
}

void NVTSEffectListView::deselect()
{
    // Only the selection is cleared; the current row stays, and renameEffectTriggered relies on
    // the same distinction.
    for (int row = 0; row < count(); ++row)
        item(row)->setSelected(false);
}

void NVTSEffectListView::startDrag(Qt::DropActions)
{
    auto* drag = new QDrag(this);
    const QModelIndexList indexes = selectedIndexes();
    // The model's own data is kept for the drag and the JSON is added to it as plain text. Null is
    // possible here, so an empty object stands in before the text is set.
    QMimeData* data = model()->mimeData(indexes);
    if (!data)
        data = new QMimeData;
    data->setText(QString::fromStdString(getFilterConfigJSONForSelectedIndexes()));
    drag->setMimeData(data);
    const QRect bounds = viewport()->visibleRegion().boundingRect();
    // The picture is at least 1 by 1 pixel, because a painter cannot open on an empty pixmap.
    QPixmap picture(bounds.size().isEmpty() ? QSize(1, 1) : bounds.size());
    picture.fill(Qt::transparent);
    {
        // The rows are widgets, so they are grabbed from the viewport to get their real look. The
        // block ends the painter before the pixmap is handed to the drag.
        QPainter painter(&picture);
        for (const QModelIndex& index : indexes) {
            const QRect rect = visualRect(index);
            painter.drawPixmap(rect.topLeft(), viewport()->grab(rect));
        }
    }
    drag->setPixmap(picture);
    // The rows are painted at their viewport positions, so the cursor's viewport position can
    // serve as the hot spot.
    drag->setHotSpot(viewport()->mapFromGlobal(QCursor::pos()));
    drag->exec(Qt::MoveAction, Qt::MoveAction);
}

void NVTSEffectListView::dropEvent(QDropEvent* event)
{
    // The base class moves the row, so the current row is read before and after it: dragging the
    // first of three rows to the end reports 0 and 2. The signal is sent even when both are equal.
    const int from = currentRow();
    QListWidget::dropEvent(event);
    const int to = currentRow();
    deselect();
    Q_EMIT effectsReordered(from, to);
}

QList<QAction*> NVTSEffectListView::makeContextMenuActions(QMenu* menu)
{
    QAction* rename = menu->addAction(QCoreApplication::translate("", "Rename Effect\u2026"));
    connect(rename, &QAction::triggered, this, &NVTSEffectListView::renameEffectTriggered);
    QAction* copy = menu->addAction(QCoreApplication::translate("", "Copy Effect"));
    connect(copy, &QAction::triggered, this, &NVTSEffectListView::copyEffectTriggered);
    // Copy needs a selection, while paste depends on the clipboard alone, so paste also works in
    // an empty list.
    copy->setEnabled(!selectedIndexes().isEmpty());
    return {rename, copy, addPasteAction(menu)};
}

QAction* NVTSEffectListView::addPasteAction(QMenu* menu)
{
    QAction* paste = menu->addAction(QCoreApplication::translate("", "Paste Effect"));
    connect(paste, &QAction::triggered, this, &NVTSEffectListView::pasteEffectTriggered);
    const QMimeData* clip = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    paste->setEnabled(clip && clip->hasFormat(kFilterConfigMimeType));
    return paste;
}

void NVTSEffectListView::contextMenuEvent(QContextMenuEvent* event)
{
    NQUMenu menu(this);
    makeContextMenuActions(&menu);
    // exec blocks until the menu closes, so the menu can live on the stack and its actions with
    // it.
    menu.exec(event->globalPos());
}

void NVTSEffectListView::renameEffectTriggered(bool)
{
    // Deselecting does not change the current row, so the lookup below still finds the row to
    // rename.
    if (QListWidgetItem* current = item(currentRow()))
        current->setSelected(false);
    auto* view = rowViewForRow(currentRow());
    if (!view || !view->filterConfig)
        return;
    auto effect = view->filterConfig;
    // The task runs later, when this view may be gone, so it captures the effect and nothing of
    // the view or the row.
    NVTSPopoverReopener::PerformDelayedAndReopen(NVTSEffectsSettingViewController::kPopoverReopenerID, [effect] {
        const QString current = QString::fromStdString(effect->mPluginDisplayName);
        bool ok = false;
        const QString text = NVTSInputDialog::getText(
            QApplication::activeWindow(), QCoreApplication::translate("", "Rename Effect"),
            QCoreApplication::translate("", "Please enter the new name for the effect named \"%1\"").arg(current),
            QLineEdit::Normal, current, &ok, Qt::WindowFlags(), Qt::ImhNone);
        // Cancelling or entering an empty name keeps the old one.
        if (ok && !text.isEmpty())
            effect->mPluginDisplayName = text.toStdString();
        return true;
    });
}

void NVTSEffectListView::copyEffectTriggered(bool)
{
    auto* data = new QMimeData;
    // The JSON is stored only under the list's own type, so other programs do not see it as text.
    // The clipboard takes ownership of the data object.
    data->setData(kFilterConfigMimeType, QByteArray::fromStdString(getFilterConfigJSONForSelectedIndexes()));
    QApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

void NVTSEffectListView::pasteEffectTriggered(bool)
{
    const QMimeData* clip = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    // Checked again although the menu did so, because the clipboard can change while the menu is
    // open.
    if (!clip || !clip->hasFormat(kFilterConfigMimeType))
        return;
    // Another program may put anything under the type: text that is not an effect document
    // gives no effects and nothing is pasted.
    auto effects = NVTSFilterConfigurationManager::GetFilterConfigurationsFromJsonString(
        clip->data(kFilterConfigMimeType).toStdString());
    if (effects.empty()) {
        NPL_INF("nothing to paste: the clipboard holds no effects");
        return;
    }
    // The main window appends them (new ids, the engine updated, the strip refreshed).
    // Without a running controller and its window nothing changes.
    auto* application = qobject_cast<NVTSApplication*>(QCoreApplication::instance());
    // A null at either step, the application or its window, ends the paste before anything is
    // changed or signalled.
    NVTSMainWindow* mainWindow = application ? application->GetMainWindow() : nullptr;
    if (!mainWindow)
        return;
    mainWindow->AddFilterConfigurationsToInputWithID(effects, channelIdentifier);
    Q_EMIT effectsConfigChanged();
}

void NVTSEffectListView::paintEvent(QPaintEvent* event)
{
    // The base class paints first, and the hint is added only when the list has no rows.
    QListWidget::paintEvent(event);
    if (count() > 0)
        return;
    const QString text =
        isFirstPhysicalInput
            ? QCoreApplication::translate("", "Start adding audio effects to your Stream Mix, Monitor Mix and MicrophoneFX.")
            : QCoreApplication::translate("", "Start adding audio effects to your Stream and Monitor Mix.");
    const QRect area = rect().adjusted(20, 20, -20, -20);
    // A scroll area's paint event belongs to its viewport, so the painter has to open on that and
    // not on the view itself.
    QPainter painter(viewport());
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::darkGray);
    painter.drawText(area, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap, text);
}
