#pragma once

#include "kit/net/DnsSd.h"

#include <memory>

namespace kit::net {

// DNS-SD through the Avahi daemon's client library, its D-Bus traffic served on the main loop.
// Without a daemon (or without a system bus) nothing breaks: publishing is refused, with one
// log line for the life of the object, browsing finds nothing and resolving fails.
// Thread: main.
class AvahiDnsSd final : public DnsSd {
public:
    AvahiDnsSd();
    ~AvahiDnsSd() override;
    AvahiDnsSd(const AvahiDnsSd&) = delete;
    AvahiDnsSd& operator=(const AvahiDnsSd&) = delete;

    bool isConnected() const;

    std::unique_ptr<DnsSdOperation> publish(
        const std::string& name, const std::string& type, std::uint16_t port, PublishHandler onOutcome) override;
    std::unique_ptr<DnsSdOperation> browse(
        const std::string& type, BrowseHandler onFound, BrowseHandler onRemoved) override;
    std::unique_ptr<DnsSdOperation> resolve(const DnsSdService& service, ResolveHandler onResolved) override;

    struct Client;

private:
    std::shared_ptr<Client> client; // shared with the operations, which must not outlive it
    bool unavailableLogged = false;
};

} // namespace kit::net
