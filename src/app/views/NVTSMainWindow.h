// The program's main window. So far the least form: the entries through which the
// configuration-observer hub updates the views, each with an empty body.
// Threads: GUI thread.
#pragma once

#include <QMainWindow>

#include <cstddef>
#include <string>

class NVTSMainWindow : public QMainWindow {
public:
    explicit NVTSMainWindow(QWidget* parent = nullptr);
    ~NVTSMainWindow() override;

    virtual void didAddInputWithIdentifier(size_t index, const std::string& inputID);
    virtual void didAddOutputWithIdentifier(size_t index, const std::string& outputID);
    virtual void didRemoveInputWithIdentifier(size_t index, const std::string& inputID);
    virtual void MixerConfigChanged();
    virtual void didEnableInputWithIdentifier(const std::string& inputID);
    virtual void didDisableInputWithIdentifier(const std::string& inputID);
    virtual void didEnableOutputWithIdentifier(const std::string& outputID);
    virtual void didDisableOutputWithIdentifier(const std::string& outputID);
    virtual void didChangeVolumeForInput(const std::string& inputID, const std::string& mixerID, double volume);
    virtual void didChangeMuteForInput(const std::string& inputID, const std::string& mixerID, bool muted);
    virtual void hardwareDidChange(const std::string& inputID, const std::string& key);
    virtual void didLoadActiveConfiguration();
    virtual void didChangeMixerToOutputWithID(const std::string& mixerID, const std::string& outputID);
    virtual void didChangeVolumeForOutputWithID(const std::string& mixerID, const std::string& outputID,
                                                double volume);
    virtual void didSetOutputNodeMutedForMixer(const std::string& mixerID, bool muted);
    virtual void didSetMonitorIdentifierForMixer(const std::string& mixerID, const std::string& monitorID);
    // Refreshes the content type, then the mixer view's device lists.
    virtual void SystemAudioConfigChanged();
};
