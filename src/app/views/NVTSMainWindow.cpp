#include "app/views/NVTSMainWindow.h"

NVTSMainWindow::NVTSMainWindow(QWidget* parent) : QMainWindow(parent) {}

NVTSMainWindow::~NVTSMainWindow() = default;

void NVTSMainWindow::didAddInputWithIdentifier(size_t, const std::string&) {}
void NVTSMainWindow::didAddOutputWithIdentifier(size_t, const std::string&) {}
void NVTSMainWindow::didRemoveInputWithIdentifier(size_t, const std::string&) {}
void NVTSMainWindow::MixerConfigChanged() {}
void NVTSMainWindow::didEnableInputWithIdentifier(const std::string&) {}
void NVTSMainWindow::didDisableInputWithIdentifier(const std::string&) {}
void NVTSMainWindow::didEnableOutputWithIdentifier(const std::string&) {}
void NVTSMainWindow::didDisableOutputWithIdentifier(const std::string&) {}
void NVTSMainWindow::didChangeVolumeForInput(const std::string&, const std::string&, double) {}
void NVTSMainWindow::didChangeMuteForInput(const std::string&, const std::string&, bool) {}
void NVTSMainWindow::hardwareDidChange(const std::string&, const std::string&) {}
void NVTSMainWindow::didLoadActiveConfiguration() {}
void NVTSMainWindow::didChangeMixerToOutputWithID(const std::string&, const std::string&) {}
void NVTSMainWindow::didChangeVolumeForOutputWithID(const std::string&, const std::string&, double) {}
void NVTSMainWindow::didSetOutputNodeMutedForMixer(const std::string&, bool) {}
void NVTSMainWindow::didSetMonitorIdentifierForMixer(const std::string&, const std::string&) {}
void NVTSMainWindow::SystemAudioConfigChanged() {}
