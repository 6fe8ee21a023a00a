#pragma once

#include "app/sharing/afp/AFPListener.h"
#include "app/sharing/connections/MRFSServerDelegate.h"
#include "app/sharing/connections/SharingSettings.h"
#include "kit/foundation/Error.h"
#include "kit/foundation/NotificationCenter.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

class AFPServer;
class MRFSServer;
class MRFSVolume;

// The AFP server as the sharing controller sees it: the server's identity and volumes, and the
// listener with its connections. The delegate outlives the facade.
// Thread: main.
class MRFSServer final : private AFPListenerDelegate {
public:
    MRFSServer(MRFSServerDelegate& delegate, std::shared_ptr<kit::net::DnsSd> dnsSd);
    ~MRFSServer() override;
    MRFSServer(const MRFSServer&) = delete;
    MRFSServer& operator=(const MRFSServer&) = delete;

    AFPServer& server() const { return *mServer; }
    AFPListener& listener() { return *mListener; }

    void setServerName(const std::string& name);
    std::string serverName() const;
    std::string UTF8ServerName() const;

    // `port` 0: the system chooses.
    // The limits of `settings` apply to the connections (see AFPListener::start).
    [[nodiscard]] kit::Expected<void> start(std::uint16_t port, const SharingSettings& settings);
    // Without waiting (see AFPListener::stop); `awaitStopped` is the teardown's wait.
    void stop();
    void awaitStopped() { mListener->awaitStopped(); }
    std::size_t activeConnectionCount() const { return mListener->activeConnectionCount(); }
    std::size_t idleSessionCount() const { return mListener->idleSessionCount(); }
    // While enabled, every change of the listener's counts is announced again with the facade as
    // object, under the same names (AFPListener::kActiveConnectionCount, kIdleSessionCount), on
    // the thread that made the change.
    void setStatisticsMonitoringEnabled(bool enabled);
    void allowConnectionToIp(const std::string& ip) { mListener->allowConnectionToIp(ip); }
    void denyConnectionToIp(const std::string& ip) { mListener->denyConnectionToIp(ip); }
    // Thread: any.
    bool isHolding(const std::string& ip) const { return mListener->isHolding(ip); }

    // Only MRFSVolume registers itself.
    void addVolume(const MRFSVolume& volume) { mVolumes.insert(&volume); }
    void removeVolume(const MRFSVolume& volume) { mVolumes.erase(&volume); }

private:
    Consent canConnectToIp(const std::string& ip) override;
    void messageReceived() override;
    void tickleReceived() override;
    void heldConnectionClosed(const std::string& ip) override;

    MRFSServerDelegate& delegate;
    std::shared_ptr<AFPServer> mServer;
    std::unique_ptr<AFPListener> mListener;
    std::set<const MRFSVolume*> mVolumes; // identities only; the volumes belong to their adapters
    bool mStatisticsMonitoring = false;
    std::vector<kit::NotificationCenter::ObserverId> countObservers; // of the listener, while monitoring
};
