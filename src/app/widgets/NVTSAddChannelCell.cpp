/*
 * Shows a two-page cell that offers to add a channel. Page 0 holds the title, add button and hint,
 * page 1 the large channel number; entering and leaving the cell with the pointer switches between
 * them. The button's click and a left click on the hint, caught by an event filter, both end in
 * the addChannelButtonClicked signal. The cell only emits it: creating the channel and giving the
 * cell its next number through setChannelNumber are up to the owner.
 */
#include "app/widgets/NVTSAddChannelCell.h"

#include "app/widgets/NVTSImageButton.h"
#include "app/widgets/NVTSLabel.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

// Holds plain pointers into the cell's widget tree. They are set in setupUi, which must run before
// anything else uses the form.
struct NVTSAddChannelCell::Form {
    QVBoxLayout* verticalLayout;
    QStackedWidget* stackedWidget;
    QWidget* page;
    QVBoxLayout* verticalLayout_2;
    NVTSLabel* titleLabel;
    NVTSImageButton* addButton;
    NVTSLabel* subtitleLabel;
    QWidget* page_2;
    QVBoxLayout* verticalLayout_3;
    NVTSLabel* channelLabel;

    void setupUi(QFrame* cell)
    {
        if (cell->objectName().isEmpty())
            cell->setObjectName("NVTSAddChannelCell");
        cell->resize(177, 527);
        QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        // The new policy replaces the old one whole, so the height-for-width flag is carried over
        // by hand.
        policy.setHeightForWidth(cell->sizePolicy().hasHeightForWidth());
        cell->setSizePolicy(policy);
        verticalLayout = new QVBoxLayout(cell);
        verticalLayout->setObjectName("verticalLayout");
        verticalLayout->setContentsMargins(0, 0, 0, 0);
        stackedWidget = new QStackedWidget(cell);
        stackedWidget->setObjectName("stackedWidget");

        // Made without a parent; addWidget below gives the page to the stack, which then owns it.
        page = new QWidget();
        page->setObjectName("page");
        verticalLayout_2 = new QVBoxLayout(page);
        verticalLayout_2->setObjectName("verticalLayout_2");
        verticalLayout_2->setSpacing(24);
        verticalLayout_2->setContentsMargins(0, 0, 0, 0);
        titleLabel = new NVTSLabel(page);
        titleLabel->setObjectName("titleLabel");
        titleLabel->setAlignment(Qt::AlignCenter);
        // The title and the hint have equal stretch and lean towards the button, which keeps the
        // button in the middle with the two texts next to it.
        verticalLayout_2->addWidget(titleLabel, 1, Qt::AlignBottom);
        addButton = new NVTSImageButton(page);
        addButton->setObjectName("addButton");
        verticalLayout_2->addWidget(addButton, 0, Qt::AlignCenter);
        subtitleLabel = new NVTSLabel(page);
        subtitleLabel->setObjectName("subtitleLabel");
        subtitleLabel->setAlignment(Qt::AlignCenter);
        verticalLayout_2->addWidget(subtitleLabel, 1, Qt::AlignTop);
        stackedWidget->addWidget(page);

        page_2 = new QWidget();
        page_2->setObjectName("page_2");
        verticalLayout_3 = new QVBoxLayout(page_2);
        verticalLayout_3->setObjectName("verticalLayout_3");
        verticalLayout_3->setContentsMargins(0, 0, 0, 0);
        channelLabel = new NVTSLabel(page_2);
        channelLabel->setObjectName("channelLabel");
        channelLabel->setAlignment(Qt::AlignCenter);
        verticalLayout_3->addWidget(channelLabel, 0, Qt::AlignVCenter);
        // The order of the two addWidget calls fixes the page indexes that showAddButton and
        // hideAddButton use.
        stackedWidget->addWidget(page_2);

        verticalLayout->addWidget(stackedWidget);
        retranslateUi(cell);
        stackedWidget->setCurrentIndex(0);
        QMetaObject::connectSlotsByName(cell);
    }

    void retranslateUi(QFrame* cell)
    {
        cell->setWindowTitle(QCoreApplication::translate("NVTSAddChannelCell", "Frame"));
        // A placeholder, like the text of channelLabel: the constructor's setupUI puts the
        // numbered texts in right afterwards. The hint's text stays.
        titleLabel->setText(QCoreApplication::translate("NVTSAddChannelCell", "Channel"));
        subtitleLabel->setText(QCoreApplication::translate("NVTSAddChannelCell", "Add audio input"));
        channelLabel->setText(QCoreApplication::translate("NVTSAddChannelCell", "Channel"));
    }
};

NVTSAddChannelCell::NVTSAddChannelCell(int channelNumber, QWidget* parent)
    : NVTSChannelListCell("com.norvane.add-channel-cell", parent), m_channelNumber(channelNumber), m_form(new Form)
{
    m_form->setupUi(this);
    setupUI();
    connect(m_form->addButton, &QPushButton::clicked, this, &NVTSAddChannelCell::addChannelButtonClicked);
    // A label does not look clickable by itself, so the hand cursor shows that the hint acts like
    // the button.
    m_form->subtitleLabel->setCursor(Qt::PointingHandCursor);
    m_form->subtitleLabel->installEventFilter(this);
}

NVTSAddChannelCell::~NVTSAddChannelCell()
{
    // Frees only the struct of pointers; the widgets are children of the cell and go with it.
    delete m_form;
}

void NVTSAddChannelCell::setupUI()
{
    updateChannelNumberText();
    setupAddButton();
    m_form->channelLabel->setFontSize(42);
    m_form->channelLabel->setFontWeight(QFont::Bold);
    m_form->channelLabel->setTextColor(QColor(17, 17, 17));
    m_form->titleLabel->setFontWeight(QFont::Bold);
    m_form->titleLabel->setTextColor(QColor(130, 130, 130));
    // The cell starts at rest, on the number page, although setupUi left page 0 current.
    hideAddButton();
}

void NVTSAddChannelCell::setupAddButton()
{
    m_form->addButton->setImageName(QStringLiteral("addDevice"));
    m_form->addButton->setFixedSize(18, 18);
}

void NVTSAddChannelCell::updateChannelNumberText()
{
    // Channel 3 gives "CHANNEL 3" in the title and "3" in large digits.
    m_form->titleLabel->setText(QCoreApplication::translate("", "CHANNEL %1").arg(m_channelNumber));
    m_form->channelLabel->setText(QString::number(m_channelNumber));
}

void NVTSAddChannelCell::setChannelNumber(int number)
{
    m_channelNumber = number;
    updateChannelNumberText();
}

NVTSImageButton* NVTSAddChannelCell::getAddButton() const
{
    return m_form->addButton;
}

int NVTSAddChannelCell::indexWidth() const
{
    // Applies the style sheet's font first; before polishing, the width could be measured in a
    // different font.
    m_form->channelLabel->ensurePolished();
    return QFontMetrics(m_form->channelLabel->font()).horizontalAdvance(m_form->channelLabel->text());
}

void NVTSAddChannelCell::showAddButton()
{
    m_form->stackedWidget->setCurrentIndex(0);
}

void NVTSAddChannelCell::hideAddButton()
{
    m_form->stackedWidget->setCurrentIndex(1);
}

QStackedWidget* NVTSAddChannelCell::stackedWidget() const
{
    return m_form->stackedWidget;
}

NVTSLabel* NVTSAddChannelCell::titleLabel() const
{
    return m_form->titleLabel;
}

NVTSLabel* NVTSAddChannelCell::subtitleLabel() const
{
    return m_form->subtitleLabel;
}

NVTSLabel* NVTSAddChannelCell::channelLabel() const
{
    return m_form->channelLabel;
}

bool NVTSAddChannelCell::eventFilter(QObject* watched, QEvent* event)
{
    // A left click on the hint: released over it, as a button's click is.
    if (watched == m_form->subtitleLabel && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The position is relative to the label, so a press that is dragged off the hint and
        // released elsewhere adds nothing.
        if (mouse->button() == Qt::LeftButton && m_form->subtitleLabel->rect().contains(mouse->position().toPoint())) {
            Q_EMIT addChannelButtonClicked();
            // Consumes the release, so the label does not handle it as well.
            return true;
        }
    }
    return NVTSChannelListCell::eventFilter(watched, event);
}

void NVTSAddChannelCell::enterEvent(QEnterEvent* event)
{
    // The add page shows only while the pointer is in the cell; leaveEvent switches back.
    showAddButton();
    NVTSChannelListCell::enterEvent(event);
}

void NVTSAddChannelCell::leaveEvent(QEvent* event)
{
    hideAddButton();
    NVTSChannelListCell::leaveEvent(event);
}
