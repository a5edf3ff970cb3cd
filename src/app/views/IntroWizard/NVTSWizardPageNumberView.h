// The wizard's page dots: a grey dot per page, the current one a blue disc with its number.
// Threads: GUI thread only.
#pragma once

#include <QLabel>

class NVTSWizardPageNumberView : public QLabel {
    Q_OBJECT
public:
    explicit NVTSWizardPageNumberView(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    NVTSWizardPageNumberView(const QString& text, QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    void setNumberOfPages(int count);
    void setCurrentPage(int page);
    int numberOfPages() const { return mNumberOfPages; }
    int currentPage() const { return mCurrentPage; }
    QRect rectForPage(int i) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int mNumberOfPages = 0;
    int mCurrentPage = 0;
};
