// Base of the channel list's cells: the identifier by which the list finds a cell and one
// sheet for all cells.
// Threads: GUI thread.
#pragma once

#include <QFrame>

#include <string>

class NVTSChannelListCell : public QFrame {
    Q_OBJECT
public:
    NVTSChannelListCell(const std::string& identifier, QWidget* parent = nullptr);

    const std::string& identifier() const { return m_identifier; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    std::string m_identifier;
};
