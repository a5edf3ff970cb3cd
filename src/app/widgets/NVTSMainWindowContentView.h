// Base of every content of the main window: receives the configuration-observer calls that
// the window forwards; each has an empty default.
// Threads: GUI thread.
#pragma once

#include <QWidget>

#include <string>

// Gives contents a common widget type whose notification hooks do nothing until overridden, so a
// content implements just the ones it needs. The hooks are plain virtual functions, not signals: a
// call through a base pointer runs the override at once, on the caller's thread.
class NVTSMainWindowContentView : public QWidget {
    Q_OBJECT
public:
    explicit NVTSMainWindowContentView(QWidget* parent = nullptr);
    // Pure to make the class abstract, as no other member declared here is pure.
    ~NVTSMainWindowContentView() override = 0;

    // Overrides should be marked override: a signature that differs slightly would otherwise
    // compile and leave the empty default in use.
    virtual void MixerConfigChanged() {}
    virtual void SystemAudioConfigChanged() {}
    virtual void didChangeVolumeForInput(const std::string&, const std::string&, double) {}
    virtual void didChangeMuteForInput(const std::string&, const std::string&, bool) {}
    virtual void hardwareDidChange(const std::string&, const std::string&) {}
    virtual void didChangeMixerToOutputWithID(const std::string&, const std::string&) {}
    virtual void didAddOutputWithIdentifier(unsigned long, const std::string&) {}
    virtual void didAddInputWithIdentifier(unsigned long, const std::string&) {}
    virtual void didRemoveInputWithIdentifier(unsigned long, const std::string&) {}
    virtual void didChangeVolumeForOutputWithID(const std::string&, const std::string&, double) {}
    virtual void didSetOutputNodeMutedForMixer(const std::string&, bool) {}
    virtual void didSetMonitorIdentifierForMixer(const std::string&, const std::string&) {}
    virtual void didEnableInputWithIdentifier(const std::string&) {}
    virtual void didDisableInputWithIdentifier(const std::string&) {}
    virtual void didEnableOutputWithIdentifier(const std::string&) {}
    virtual void didDisableOutputWithIdentifier(const std::string&) {}
};
