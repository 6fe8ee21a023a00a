/*
 * Plays DNS-SD in memory: publications and browses live in one shared Network, and results are
 * posted to the main run loop instead of being delivered inside the call. Each operation handed
 * out controls the lifetime of its work. Destroying it withdraws the publication or removes the
 * browse, and drops results still queued for it. Operations hold the Network weakly, so they may
 * outlive the FakeDnsSd that made them.
 */
#include "tests/support/net/FakeDnsSd.h"

#include "kit/foundation/RunLoop.h"

#include <algorithm>
#include <map>

namespace test {

namespace {

    // Types are compared as text, so `_demo._tcp.` and `_demo._tcp` must be reduced to one form
    // first.
    std::string withoutFinalDot(std::string type)
    {
        if (type.ends_with('.'))
            type.pop_back();
        return type;
    }

} // namespace

struct FakeDnsSd::Network : std::enable_shared_from_this<Network> {
    struct Entry {
        kit::net::DnsSdService service;
        std::uint16_t port = 0;
    };
    struct Browser {
        std::string type;
        BrowseHandler onFound;
        BrowseHandler onRemoved;
    };

    // Later, on the main loop, unless the operation behind `token` ended meanwhile.
    static void later(const std::shared_ptr<int>& token, std::function<void()> work)
    {
        // Only a weak reference travels with the work. Once the last strong one is gone, the check
        // at delivery time skips the handler, whose captures may refer to a destroyed owner.
        kit::RunLoop::main().post([token = std::weak_ptr(token), work = std::move(work)] {
            if (!token.expired())
                work();
        });
    }

    void announce(const kit::net::DnsSdService& service, bool found)
    {
        // The browser and service are copied into the queued work, so a change to either list
        // before delivery doesn't affect it.
        for (auto& [token, browser] : browsers)
            if (browser.type == service.type)
                later(token, [browser, service, found] {
                    const auto& handler = found ? browser.onFound : browser.onRemoved;
                    if (handler)
                        handler(service);
                });
    }

    bool daemonRunning = true;
    // Numbers only grow, so walking the map gives publications in the order they were made.
    std::map<int, Entry> entries; // by publication number
    int nextEntry = 1;
    std::vector<std::pair<std::shared_ptr<int>, Browser>> browsers;
};

namespace {

    // Ends with its owner: a publication is withdrawn, a browse or resolve forgotten.
    class FakeOperation final : public kit::net::DnsSdOperation {
    public:
        // An empty `end` suits operations with nothing to undo, such as a refused publication or a
        // resolve.
        explicit FakeOperation(std::function<void()> end = {})
            : end(std::move(end))
        {
        }
        ~FakeOperation() override
        {
            if (end)
                end();
        }
        std::shared_ptr<int> token = std::make_shared<int>(0);

    private:
        std::function<void()> end;
    };

} // namespace

FakeDnsSd::FakeDnsSd()
    : network(std::make_shared<Network>())
{
}

FakeDnsSd::~FakeDnsSd() = default;

// Affects later publish and browse calls only: existing entries stay published, current browsers
// stay registered, and resolve() doesn't consult the flag.
void FakeDnsSd::setDaemonRunning(bool running)
{
    network->daemonRunning = running;
}

std::vector<kit::net::DnsSdService> FakeDnsSd::published() const
{
    std::vector<kit::net::DnsSdService> services;
    for (const auto& [number, entry] : network->entries)
        services.push_back(entry.service);
    return services;
}

std::unique_ptr<kit::net::DnsSdOperation> FakeDnsSd::publish(
    const std::string& name, const std::string& type, std::uint16_t port, PublishHandler onOutcome)
{
    const kit::net::DnsSdService service { name, withoutFinalDot(type), "local" };
    const bool taken = std::any_of(network->entries.begin(), network->entries.end(),
        [&](const auto& entry) { return entry.second.service == service; });
    std::optional<kit::Error> refusal;
    // A stopped daemon is reported ahead of a name collision when both apply.
    if (!network->daemonRunning)
        refusal = kit::Error { "DnsSd", -1, "Daemon not running" };
    else if (taken)
        refusal = kit::Error { "DnsSd", -8, "The service name is taken" };
    std::unique_ptr<FakeOperation> operation;
    if (refusal) {
        operation = std::make_unique<FakeOperation>();
    } else {
        const int number = network->nextEntry++;
        network->entries[number] = { service, port };
        network->announce(service, true);
        operation = std::make_unique<FakeOperation>([weakNetwork = std::weak_ptr(network), number] {
            if (const auto network = weakNetwork.lock()) {
                // Copied before the erase, because the removal notice still needs the service
                // after its entry is gone.
                const auto service = network->entries[number].service;
                network->entries.erase(number);
                network->announce(service, false);
            }
        });
    }
    // Success and refusal both arrive this way, so the caller holds the returned operation before
    // its handler runs, and can cancel the outcome by destroying it.
    Network::later(operation->token, [onOutcome = std::move(onOutcome), refusal] {
        if (onOutcome)
            onOutcome(refusal);
    });
    return operation;
}

std::unique_ptr<kit::net::DnsSdOperation> FakeDnsSd::browse(
    const std::string& type, BrowseHandler onFound, BrowseHandler onRemoved)
{
    // This browse is never registered, so it stays silent even if the daemon is switched on later.
    if (!network->daemonRunning)
        return std::make_unique<FakeOperation>();
    const auto token = std::make_shared<int>(0);
    Network::Browser browser { withoutFinalDot(type), std::move(onFound), std::move(onRemoved) };
    network->browsers.emplace_back(token, browser);
    // Entries already published are reported from here; those that come later reach the browser
    // through announce().
    for (const auto& [number, entry] : network->entries)
        if (entry.service.type == browser.type)
            Network::later(token, [onFound = browser.onFound, service = entry.service] {
                if (onFound)
                    onFound(service);
            });
    return std::make_unique<FakeOperation>([weakNetwork = std::weak_ptr(network), token] {
        // The list and this closure hold the token's strong references. Ending the operation
        // releases both, which also cancels notices already queued.
        if (const auto network = weakNetwork.lock())
            std::erase_if(network->browsers, [&](const auto& entry) { return entry.first == token; });
    });
}

std::unique_ptr<kit::net::DnsSdOperation> FakeDnsSd::resolve(
    const kit::net::DnsSdService& service, ResolveHandler onResolved)
{
    auto operation = std::make_unique<FakeOperation>();
    // The answer is settled during the call: a service withdrawn before delivery is still reported
    // as found. Name and type must match; the domain isn't compared.
    kit::Expected<kit::net::DnsSdResolved> result = kit::fail("DnsSd", -2, "Not found");
    for (const auto& [number, entry] : network->entries)
        if (entry.service.name == service.name && entry.service.type == withoutFinalDot(service.type))
            result = kit::net::DnsSdResolved { service.name, "fake.local", { "127.0.0.1" }, entry.port };
    Network::later(operation->token, [onResolved = std::move(onResolved), result] {
        if (onResolved)
            onResolved(result);
    });
    return operation;
}

} // namespace test
