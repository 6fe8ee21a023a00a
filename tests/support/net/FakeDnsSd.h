#pragma once

#include "kit/net/DnsSd.h"

#include <memory>

namespace test {

// DNS-SD without a network, behind the same interface: what one FakeDnsSd publishes, its own
// browses find and its resolves answer (host "fake.local", address 127.0.0.1). A name already
// published under a type is refused as a collision; with `setDaemonRunning(false)` every
// publication is refused and browsing finds nothing, as without a daemon.
// Thread: main.
class FakeDnsSd final : public kit::net::DnsSd {
public:
    FakeDnsSd();
    ~FakeDnsSd() override;

    void setDaemonRunning(bool running);
    std::vector<kit::net::DnsSdService> published() const;

    std::unique_ptr<kit::net::DnsSdOperation> publish(
        const std::string& name, const std::string& type, std::uint16_t port, PublishHandler onOutcome) override;
    std::unique_ptr<kit::net::DnsSdOperation> browse(
        const std::string& type, BrowseHandler onFound, BrowseHandler onRemoved) override;
    std::unique_ptr<kit::net::DnsSdOperation> resolve(
        const kit::net::DnsSdService& service, ResolveHandler onResolved) override;

    struct Network;

private:
    std::shared_ptr<Network> network;
};

} // namespace test
