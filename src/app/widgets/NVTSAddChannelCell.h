// The last cell of the channel list while there is room for another channel: at rest the next
// channel's number in large digits; under the pointer a title, an add button and a hint. The
// hint ("Add audio input") adds a channel when clicked, as the button does.
// Threads: GUI thread.
#pragma once

#include "app/widgets/NVTSChannelListCell.h"

class NVTSImageButton;
class NVTSLabel;
class QStackedWidget;

class NVTSAddChannelCell : public NVTSChannelListCell {
    Q_OBJECT
public:
    struct Form;

    explicit NVTSAddChannelCell(int channelNumber, QWidget* parent = nullptr);
    ~NVTSAddChannelCell() override;

    void setChannelNumber(int number);
    int channelNumber() const { return m_channelNumber; }
    NVTSImageButton* getAddButton() const;
    // The width of the big number's text in its font.
    int indexWidth() const;
    void showAddButton();
    void hideAddButton();

    QStackedWidget* stackedWidget() const;
    NVTSLabel* titleLabel() const;
    NVTSLabel* subtitleLabel() const;
    NVTSLabel* channelLabel() const;

Q_SIGNALS:
    void addChannelButtonClicked();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupUI();
    void setupAddButton();
    void updateChannelNumberText();

    int m_channelNumber;
    Form* m_form;
};
