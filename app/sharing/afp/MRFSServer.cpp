/*
 * Joins the AFP server object and its listener behind one facade. Control calls go down to one of
 * the two, while the listener's questions and events come back through the private delegate
 * interface and pass on to the outer delegate, labelled as AFP.
 */
#include "app/sharing/afp/MRFSServer.h"

#include "app/sharing/afp/AFPServer.h"

#include <utility>

MRFSServer::MRFSServer(MRFSServerDelegate& delegate, std::shared_ptr<kit::net::DnsSd> dnsSd)
    : delegate(delegate)
    , mServer(std::make_shared<AFPServer>())
    , mListener(std::make_unique<AFPListener>(mServer, static_cast<AFPListenerDelegate&>(*this), std::move(dnsSd)))
{
}

MRFSServer::~MRFSServer()
{
    // The observers capture `this`, so they must be gone before the facade is.
    setStatisticsMonitoringEnabled(false);
}

void MRFSServer::setStatisticsMonitoringEnabled(bool enabled)
{
    // A repeated call stops here; otherwise enabling twice would register the observers twice and
    // post every change twice.
    if (enabled == mStatisticsMonitoring)
        return;
    mStatisticsMonitoring = enabled;
    mListener->setStatisticsMonitoring(enabled);
    auto& center = kit::NotificationCenter::defaultCenter();
    if (!enabled) {
        for (const auto id : std::exchange(countObservers, {}))
            center.removeObserver(id);
        return;
    }
    for (const char* key : { AFPListener::kActiveConnectionCount, AFPListener::kIdleSessionCount }) {
        // Filtering on the listener as sender keeps the facade's own posts, which carry the same
        // names, from triggering these observers again.
        countObservers.push_back(center.addObserver(key, mListener.get(), [this](const kit::Notification& change) {
            kit::NotificationCenter::defaultCenter().post(change.name, this);
        }));
    }
}

void MRFSServer::setServerName(const std::string& name)
{
    mServer->setServerName(name);
}
std::string MRFSServer::serverName() const
{
    return mServer->serverName();
}
std::string MRFSServer::UTF8ServerName() const
{
    return mServer->UTF8ServerName();
}

kit::Expected<void> MRFSServer::start(std::uint16_t port, const SharingSettings& settings)
{
    return mListener->start(port, settings);
}
void MRFSServer::stop()
{
    mListener->stop();
}

Consent MRFSServer::canConnectToIp(const std::string& ip)
{
    return delegate.canConnectToIp(ip, "", SharingServer::afp);
}
void MRFSServer::messageReceived()
{
    delegate.messageReceived("AFP");
}
void MRFSServer::tickleReceived()
{
    delegate.tickleReceived("AFP");
}
void MRFSServer::heldConnectionClosed(const std::string& ip)
{
    delegate.heldConnectionClosed(ip);
}
