// The control-surface service: JSON-RPC over the websocket server for the control-surface
// application. So far the least form: the websocket server (started by the application
// controller, admitting local clients), the entries through which the configuration-observer
// hub announces changes (each sends its notification to the connected clients once the
// service is built), with empty bodies, and the hub it is given.
// Threads: GUI thread; the server's handlers on the server thread.
#pragma once

#include "control-surface/NWSServer.h"

#include <cstddef>
#include <memory>
#include <string>

class NVTSConfigurationObserver;
class NVTSEngineConfigurationManager;
class NVTSMonitoringManager;

class NVTSPadlumeCommunicationService : public NWSServer {
public:
    NVTSPadlumeCommunicationService(std::shared_ptr<NVTSEngineConfigurationManager> configurationManager,
                                    std::shared_ptr<NVTSMonitoringManager> monitoringManager);
    virtual ~NVTSPadlumeCommunicationService();

    void setConfigurationObserver(std::weak_ptr<NVTSConfigurationObserver> observer);

    virtual void didChangeInputList();
    virtual void didEnableInputWithIdentifier(const std::string& inputID);
    virtual void didDisableInputWithIdentifier(const std::string& inputID);
    virtual void didChangeVolumeForInput(const std::string& inputID, const std::string& mixerID, double volume);
    virtual void didChangeMuteForInput(const std::string& inputID, const std::string& mixerID, bool muted);
    virtual void didChangeNameForInput(const std::string& inputID, const std::string& name);
    virtual void didChangeInputToInputWithID();
    virtual void didChangeHardware(const std::string& inputID, const std::string& key);
    virtual void didLoadActiveConfiguration();
    virtual void didChangeMixerToOutputWithID(const std::string& mixerID, const std::string& outputID);
    virtual void didChangeVolumeForOutputWithID(const std::string& mixerID, const std::string& outputID,
                                                double volume);
    virtual void didSetOutputNodeMutedForMixer(const std::string& mixerID, bool muted);
    virtual void didSetMonitorIdentifierForMixer();
    virtual void didChangeFilterState(const std::string& inputID, const std::string& filterID, bool on);
    virtual void didChangeFilterBypassStateForInputAndMixer(const std::string& inputID, const std::string& mixerID,
                                                            bool bypassed);
    virtual void didAddFilterToInput(const std::string& inputID, const std::string& filterID);
    virtual void didChangeFilterPosition(const std::string& inputID, const std::string& filterID, size_t from,
                                         size_t to);
    virtual void didRemoveFilterFromInput(const std::string& inputID, const std::string& filterID);
    virtual void didChangeOutputList();

protected:
    void OnConnected() override;
    void OnMessage(const std::string& text) override;
    void OnMessage(const std::string& text, ConnectionHandle connection) override;

    std::shared_ptr<NVTSEngineConfigurationManager> mConfigurationManager;
    std::shared_ptr<NVTSMonitoringManager> mMonitoringManager;
    std::weak_ptr<NVTSConfigurationObserver> mConfigurationObserver;
};
