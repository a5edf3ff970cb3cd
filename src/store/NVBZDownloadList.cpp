/*
 * Shows the history as a column of reusable rows. A full update first brings the number of rows to
 * the number of visible entries, then fills them from the end of the history backwards, so the
 * last appended download is on top. A single update finds its row by id and leaves the order
 * alone. The scroll area's height follows the rows up to a limit, and the widget reports its own
 * size changes so that its surroundings can react.
 */
#include "store/NVBZDownloadList.h"

#include "store/NVBZDownloadClearButton.h"
#include "store/NVBZDownloadHeadlineLabel.h"
#include "store/NVBZDownloadItem.h"
#include "store/NVBZDownloadScrollArea.h"
#include "store/NVBZDownloadScrollBar.h"

#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// More rows than this are reached by scrolling.
const int kVisibleRows = 4;

}  // namespace

NVBZDownloadList::NVBZDownloadList(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("NVBZDownloadList"));
    setFixedWidth(415);

    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(0, 24, 0, 16);
    mainLayout->setSpacing(16);

    headlineLabel = new NVBZDownloadHeadlineLabel(this);
    headlineLabel->setObjectName(QStringLiteral("headlineLabel"));
    headlineLabel->setText(tr("Downloads"));
    headlineLabel->setAlignment(Qt::AlignCenter);
    mainLayout->addWidget(headlineLabel);

    // Not added to the layout: placeClearButton positions it over the headline's right end.
    clearButton = new NVBZDownloadClearButton(this);
    clearButton->setObjectName(QStringLiteral("clearButton"));
    clearButton->setText(tr("Clear"));

    scrollArea = new NVBZDownloadScrollArea(this);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->horizontalScrollBar()->setEnabled(false);
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* scrollBar = new NVBZDownloadScrollBar(scrollArea);
    scrollBar->setOrientation(Qt::Vertical);
    scrollBar->setContextMenuPolicy(Qt::NoContextMenu);
    // The scroll area takes ownership and deletes its former bar, so settings for the vertical bar
    // belong on the new one.
    scrollArea->setVerticalScrollBar(scrollBar);

    // Created without a parent because setWidget below makes the scroll area its owner.
    content = new QWidget();
    content->setObjectName(QStringLiteral("content"));
    contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    contentLayout->setSizeConstraint(QLayout::SetMinAndMaxSize);
    scrollArea->setWidget(content);
    scrollArea->setWidgetResizable(true);
    mainLayout->addWidget(scrollArea, 1);

    connect(clearButton, &QPushButton::clicked, this, &NVBZDownloadList::cleanList);
    adjustToContents();
}

void NVBZDownloadList::updateList(const std::vector<NVBZDownloadHistory::Entry>& entries)
{
    const auto shown = std::count_if(entries.begin(), entries.end(), [](const auto& e) { return !e.hidden; });
    // The row count must be right before filling; existing rows are kept and simply receive other
    // entries.
    resizeList(int(shown));
    int row = 0;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        // Hidden entries use up no row index, in keeping with the count above.
        if (it->hidden)
            continue;
        if (NVBZDownloadItem* item = itemAt(row++))
            item->updateData(*it);
    }
}

void NVBZDownloadList::rebuildItems(const std::vector<NVBZDownloadHistory::Entry>& entries)
{
    updateList(entries);
}

void NVBZDownloadList::updateItem(const NVBZDownloadHistory::Entry& entry)
{
    // An entry without a row, such as a hidden one, is ignored.
    if (NVBZDownloadItem* item = findItem(entry.id))
        item->updateData(entry);
}

NVBZDownloadItem* NVBZDownloadList::findItem(const QString& id) const
{
    // Rows are direct children of the content widget because adding them to its layout reparents
    // them.
    const auto rows = content->findChildren<NVBZDownloadItem*>(QString(), Qt::FindDirectChildrenOnly);
    for (NVBZDownloadItem* row : rows)
        if (row->uniqueId() == id)
            return row;
    return nullptr;
}

void NVBZDownloadList::setClearButtonVisible(bool visible)
{
    clearButton->setVisible(visible);
}

void NVBZDownloadList::addItem(const NVBZDownloadHistory::Entry& entry)
{
    // Has no parent only until addWidget below hands it to the content widget.
    auto* item = new NVBZDownloadItem(entry, nullptr);
    item->setFixedWidth(width());
    connect(item, &NVBZDownloadItem::triggered, this, &NVBZDownloadList::triggered);
    contentLayout->addWidget(item);
}

void NVBZDownloadList::resizeList(int count)
{
    // New rows start with a default entry as a placeholder; updateList gives them their real data
    // right afterwards.
    while (contentLayout->count() < count)
        addItem(NVBZDownloadHistory::Entry{});
    while (contentLayout->count() > count)
        removeItem();
    adjustToContents();
}

void NVBZDownloadList::removeItem()
{
    const int last = contentLayout->count() - 1;
    if (last < 0)
        return;
    // takeAt gives up the layout item but does not delete its widget, so both are deleted here,
    // the widget first because it is reached through the item.
    QLayoutItem* item = contentLayout->takeAt(last);
    delete item->widget();
    delete item;
}

void NVBZDownloadList::adjustToContents()
{
    int height = 0;
    // Sums the heights of at most four rows: with six rows of 58 pixels and no spacing the area
    // becomes 4 * 58 = 232 high and scrolls. An empty list gives 0.
    const int visible = std::min(contentLayout->count(), kVisibleRows);
    for (int i = 0; i < visible; ++i)
        if (QWidget* row = contentLayout->itemAt(i)->widget())
            height += row->height() + contentLayout->spacing();
    scrollArea->setFixedHeight(height);
    adjustSize();
}

int NVBZDownloadList::itemCount() const
{
    return contentLayout->count();
}

NVBZDownloadItem* NVBZDownloadList::itemAt(int index) const
{
    // The bounds check lets callers pass any index; they must handle null.
    if (index < 0 || index >= contentLayout->count())
        return nullptr;
    return qobject_cast<NVBZDownloadItem*>(contentLayout->itemAt(index)->widget());
}

void NVBZDownloadList::placeClearButton()
{
    // The size is set first because the position is computed from it: a button 60 wide in the 415
    // wide list lands at x = 415 - 60 - 16 = 339.
    clearButton->setFixedSize(clearButton->minimumSizeHint());
    clearButton->move(width() - clearButton->width() - 16, 16);
}

void NVBZDownloadList::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Placed again on showing, when the style may have changed the button's size hint since
    // construction.
    placeClearButton();
}

void NVBZDownloadList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeClearButton();
    // Sent last, so receivers find the button already in place.
    emit resized();
}
