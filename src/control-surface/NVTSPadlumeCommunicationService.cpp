#include "control-surface/NVTSPadlumeCommunicationService.h"

NVTSPadlumeCommunicationService::NVTSPadlumeCommunicationService(
    std::shared_ptr<NVTSEngineConfigurationManager> configurationManager,
    std::shared_ptr<NVTSMonitoringManager> monitoringManager)
    : mConfigurationManager(std::move(configurationManager)), mMonitoringManager(std::move(monitoringManager))
{
}

NVTSPadlumeCommunicationService::~NVTSPadlumeCommunicationService()
{
    Stop();  // keeps the server thread out of this object's handlers
}

void NVTSPadlumeCommunicationService::OnConnected() {}
void NVTSPadlumeCommunicationService::OnMessage(const std::string&) {}
void NVTSPadlumeCommunicationService::OnMessage(const std::string&, ConnectionHandle) {}

void NVTSPadlumeCommunicationService::setConfigurationObserver(std::weak_ptr<NVTSConfigurationObserver> observer)
{
    mConfigurationObserver = std::move(observer);
}

void NVTSPadlumeCommunicationService::didChangeInputList() {}
void NVTSPadlumeCommunicationService::didEnableInputWithIdentifier(const std::string&) {}
void NVTSPadlumeCommunicationService::didDisableInputWithIdentifier(const std::string&) {}
void NVTSPadlumeCommunicationService::didChangeVolumeForInput(const std::string&, const std::string&, double) {}
void NVTSPadlumeCommunicationService::didChangeMuteForInput(const std::string&, const std::string&, bool) {}
void NVTSPadlumeCommunicationService::didChangeNameForInput(const std::string&, const std::string&) {}
void NVTSPadlumeCommunicationService::didChangeInputToInputWithID() {}
void NVTSPadlumeCommunicationService::didChangeHardware(const std::string&, const std::string&) {}
void NVTSPadlumeCommunicationService::didLoadActiveConfiguration() {}
void NVTSPadlumeCommunicationService::didChangeMixerToOutputWithID(const std::string&, const std::string&) {}
void NVTSPadlumeCommunicationService::didChangeVolumeForOutputWithID(const std::string&, const std::string&, double) {}
void NVTSPadlumeCommunicationService::didSetOutputNodeMutedForMixer(const std::string&, bool) {}
void NVTSPadlumeCommunicationService::didSetMonitorIdentifierForMixer() {}
void NVTSPadlumeCommunicationService::didChangeFilterState(const std::string&, const std::string&, bool) {}
void NVTSPadlumeCommunicationService::didChangeFilterBypassStateForInputAndMixer(const std::string&,
                                                                                 const std::string&, bool)
{
}
void NVTSPadlumeCommunicationService::didAddFilterToInput(const std::string&, const std::string&) {}
void NVTSPadlumeCommunicationService::didChangeFilterPosition(const std::string&, const std::string&, size_t, size_t)
{
}
void NVTSPadlumeCommunicationService::didRemoveFilterFromInput(const std::string&, const std::string&) {}
void NVTSPadlumeCommunicationService::didChangeOutputList() {}
