// Saves the mixer configuration a moment after it changed, whoever changed it (the window, an
// effect's editor, the control surface, the devices): a second after the last change of a burst,
// and at most five seconds after its first, so that a slider held moving is saved as well.
// Threads: GUI thread only.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <memory>

class NVTSEngineConfigurationManager;

class NVTSConfigurationSaver : public QObject {
public:
    static constexpr int kDelayMs = 1000;
    static constexpr int kLongestWaitMs = 5000;

    explicit NVTSConfigurationSaver(std::weak_ptr<NVTSEngineConfigurationManager> manager,
                                    QObject* parent = nullptr);

    // A change: the save follows kDelayMs after the last one.
    void Schedule();
    // The pending save now (nothing when none is pending).
    void Flush();
    // The pending save dropped: whoever calls it saves the configuration itself.
    void Cancel();
    bool IsPending() const { return mTimer.isActive(); }

private:
    void Save();

    std::weak_ptr<NVTSEngineConfigurationManager> mManager;
    QTimer mTimer;
    QElapsedTimer mFirstChange;
};
