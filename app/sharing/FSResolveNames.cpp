/*
 * Joins two flows in one table keyed by IPv4 text: service names found by DNS-SD, and consent
 * statuses that callers read and set. Each service found starts a resolve operation held in
 * services; its addresses enter the table through addPairWithIp, and the operation is dropped
 * later from the main loop. tableMutex covers ipNamePairs only, so services and serviceBrowser
 * must stay on the main thread.
 */
#include "app/sharing/FSResolveNames.h"

#include "kit/foundation/RunLoop.h"

#include <algorithm>

FSResolveNames::FSResolveNames(std::shared_ptr<kit::net::DnsSd> dnsSd)
    : dnsSd(std::move(dnsSd))
{
    // The parameter of the same name has been moved from, so the member is tested. When it is null
    // nothing is browsed, and the table still works.
    if (this->dnsSd)
        serviceBrowser = this->dnsSd->browse(
            "_afpovertcp._tcp", [this](const kit::net::DnsSdService& service) { didFindService(service); }, nullptr);
}

FSResolveNames::~FSResolveNames()
{
    // The handlers of these operations capture this, so the operations go before the table and its
    // mutex do.
    services.clear();
    serviceBrowser.reset();
}

void FSResolveNames::didFindService(const kit::net::DnsSdService& service)
{
    const std::string name = service.name;
    // A service found again under the same name replaces its earlier operation.
    services[name] = dnsSd->resolve(
        service, [this, name](const kit::Expected<kit::net::DnsSdResolved>& resolved) { didResolve(name, resolved); });
}

void FSResolveNames::didResolve(const std::string& serviceName, const kit::Expected<kit::net::DnsSdResolved>& resolved)
{
    if (!resolved)
        return; // stays among the services, without effect
    for (const auto& address : resolved->ipv4Addresses)
        addPairWithIp(address, serviceName);
    // The resolve operation is running this handler: let it finish before it is dropped.
    kit::RunLoop::main().post([this, serviceName, alive = std::weak_ptr(alive)] {
        if (!alive.expired())
            services.erase(serviceName);
    });
}

FSResolveNames::Record& FSResolveNames::recordForIp(const std::string& ip)
{
    auto found
        = std::find_if(ipNamePairs.begin(), ipNamePairs.end(), [&](const Record& record) { return record.ip == ip; });
    if (found != ipNamePairs.end())
        return *found;
    // The reference points into the vector, and a later insertion may move the records, so callers
    // use it at once under the same lock.
    return ipNamePairs.emplace_back(Record { ip, {}, kUnknown });
}

int FSResolveNames::canConnectToIp(const std::string& ip)
{
    std::lock_guard lock(tableMutex);
    return recordForIp(ip).status;
}

void FSResolveNames::allowConnectionToIp(const std::string& ip)
{
    std::lock_guard lock(tableMutex);
    recordForIp(ip).status = kAllowed;
}

void FSResolveNames::denyConnectionToIp(const std::string& ip)
{
    std::lock_guard lock(tableMutex);
    recordForIp(ip).status = kDenied;
}

void FSResolveNames::setStatusForIp(const std::string& ip, int status)
{
    std::lock_guard lock(tableMutex);
    for (auto& record : ipNamePairs) {
        if (record.ip == ip) {
            record.status = status;
            return;
        }
    }
}

std::string FSResolveNames::getNameForIp(const std::string& ip) const
{
    // No lock is taken here: getDictForIp takes tableMutex, which cannot be locked twice by one
    // thread.
    const auto record = getDictForIp(ip);
    return record ? record->name : std::string();
}

void FSResolveNames::addPairWithIp(const std::string& ip, const std::string& name)
{
    if (ip == "0.0.0.0")
        return;
    std::lock_guard lock(tableMutex);
    recordForIp(ip).name = name;
}

std::optional<FSResolveNames::Record> FSResolveNames::getDictForIp(const std::string& ip) const
{
    std::lock_guard lock(tableMutex);
    for (const auto& record : ipNamePairs) {
        if (record.ip == ip)
            return record;
    }
    return std::nullopt;
}
