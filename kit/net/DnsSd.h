#pragma once

#include "kit/foundation/Error.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit::net {

// A service as browsing finds it.
struct DnsSdService {
    std::string name; // "Anna's Mac"
    std::string type; // "_afpovertcp._tcp"
    std::string domain; // "local"

    bool operator==(const DnsSdService&) const = default;
};

struct DnsSdResolved {
    std::string name;
    std::string hostName;
    std::vector<std::string> ipv4Addresses; // dotted
    std::uint16_t port = 0;

    bool operator==(const DnsSdResolved&) const = default;
};

// A running publication, browse or resolve; destroying it withdraws or stops it, and none of
// its handlers is called afterwards.
class DnsSdOperation {
public:
    virtual ~DnsSdOperation() = default;
};

// DNS service discovery: publish a service, browse a type, resolve a service. Handlers run on
// the main thread, never inside the call that started the operation. A type may be written
// with or without its final dot.
// Thread: main.
class DnsSd {
public:
    using PublishHandler = std::function<void(const std::optional<Error>& refusal)>;
    using BrowseHandler = std::function<void(const DnsSdService&)>;
    using ResolveHandler = std::function<void(const Expected<DnsSdResolved>&)>;

    virtual ~DnsSd() = default;

    // `onOutcome` runs once: no error when published, else why it was refused (a name
    // collision, no daemon).
    virtual std::unique_ptr<DnsSdOperation> publish(
        const std::string& name, const std::string& type, std::uint16_t port, PublishHandler onOutcome)
        = 0;
    // Each service of the type once when it appears and once when it goes.
    virtual std::unique_ptr<DnsSdOperation> browse(
        const std::string& type, BrowseHandler onFound, BrowseHandler onRemoved)
        = 0;
    virtual std::unique_ptr<DnsSdOperation> resolve(const DnsSdService& service, ResolveHandler onResolved) = 0;
};

} // namespace kit::net
