/*
 * Publishes, browses and resolves DNS-SD services through an Avahi client whose events arrive on
 * the main loop. One shared Client holds the connection and the reason it failed, if it did. An
 * operation keeps that Client alive, owns one Avahi object made from it, and frees that object in
 * its destructor. Avahi's callbacks are static functions that get the operation back from their
 * user data pointer. What they learn reaches the caller's handler through a posted task, which is
 * dropped once the operation is gone.
 */
#include "kit/net/AvahiDnsSd.h"

#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/net/AvahiLoopPoll.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>

#include <map>

namespace kit::net {

namespace {

    constexpr const char* kDnsSdDomain = "DnsSd";

    // Removes one dot at most: "_afpovertcp._tcp." becomes "_afpovertcp._tcp", and an empty type
    // stays empty.
    std::string withoutFinalDot(std::string type)
    {
        if (type.ends_with('.'))
            type.pop_back();
        return type;
    }

    // Runs `work` on the main loop later, unless the operation holding `token` ended meanwhile.
    void postUnlessEnded(const std::shared_ptr<int>& token, std::function<void()> work)
    {
        // The task holds the token weakly, so it does not prolong the operation's life; the
        // captured pointer may be used only after the expiry check. Posting also keeps handlers
        // out of Avahi's callbacks and out of the call that started the operation.
        RunLoop::main().post([token = std::weak_ptr(token), work = std::move(work)] {
            if (!token.expired())
                work();
        });
    }

} // namespace

// The connection to the daemon, or why there is none.
struct AvahiDnsSd::Client {
    Client()
    {
        int error = 0;
        // Avahi may call onState before this returns, while the member is still null, so onState
        // works with the client it is passed.
        client = avahi_client_new(poll.poll(), static_cast<AvahiClientFlags>(0), &Client::onState, this, &error);
        if (!client)
            failure = Error { kDnsSdDomain, error, avahi_strerror(error) };
    }
    ~Client()
    {
        if (client)
            avahi_client_free(client);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // A failure can also come long after construction. It is kept from then on, so later
    // operations see it and do not start.
    static void onState(AvahiClient* client, AvahiClientState state, void* self)
    {
        if (state == AVAHI_CLIENT_FAILURE)
            static_cast<Client*>(self)->failure
                = Error { kDnsSdDomain, avahi_client_errno(client), avahi_strerror(avahi_client_errno(client)) };
    }

    Error lastError() const
    {
        // Without a client there is no Avahi error to ask for, but then the constructor has set
        // `failure`, so reading its code is valid.
        const int code = client ? avahi_client_errno(client) : failure->code;
        return Error { kDnsSdDomain, code, avahi_strerror(code) };
    }

    AvahiLoopPoll poll; // first: outlives the client
    AvahiClient* client = nullptr;
    std::optional<Error> failure; // the daemon cannot be reached
};

namespace {

    class Publication final : public DnsSdOperation {
    public:
        Publication(std::shared_ptr<AvahiDnsSd::Client> client, DnsSd::PublishHandler onOutcome)
            : client(std::move(client))
            , onOutcome(std::move(onOutcome))
        {
        }
        ~Publication() override
        {
            // Runs before the members go, so the shared Client, and with it the Avahi client the
            // group belongs to, is still there.
            if (group)
                avahi_entry_group_free(group);
        }

        void start(const std::string& name, const std::string& type, std::uint16_t port)
        {
            // The group's state callback may run inside this call, before `group` is assigned;
            // onGroup therefore uses its own argument.
            group = avahi_entry_group_new(client->client, &Publication::onGroup, this);
            if (!group)
                return report(client->lastError());
            // The null domain and host leave the choice of both to Avahi, and the last null ends
            // an empty list of TXT records. The commit is tried only when adding succeeded; if
            // either fails, the refusal is reported here, otherwise the outcome comes through
            // onGroup.
            if (avahi_entry_group_add_service(group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                    static_cast<AvahiPublishFlags>(0), name.c_str(), type.c_str(), nullptr, nullptr, port, nullptr)
                    < 0
                || avahi_entry_group_commit(group) < 0)
                report(client->lastError());
        }

        void report(std::optional<Error> refusal)
        {
            // Only the first outcome counts. If the group is established and later collides, the
            // second report stops here and the handler does not run again.
            if (std::exchange(reported, true))
                return;
            postUnlessEnded(token, [this, refusal = std::move(refusal)] {
                if (onOutcome)
                    onOutcome(refusal);
            });
        }

    private:
        static void onGroup(AvahiEntryGroup* group, AvahiEntryGroupState state, void* self)
        {
            auto& publication = *static_cast<Publication*>(self);
            // The states not named here are steps on the way and settle nothing, so they are
            // passed over.
            if (state == AVAHI_ENTRY_GROUP_ESTABLISHED)
                publication.report(std::nullopt);
            else if (state == AVAHI_ENTRY_GROUP_COLLISION)
                publication.report(Error { kDnsSdDomain, AVAHI_ERR_COLLISION, "The service name is taken" });
            else if (state == AVAHI_ENTRY_GROUP_FAILURE)
                publication.report(Error {
                    kDnsSdDomain, avahi_client_errno(avahi_entry_group_get_client(group)), "Publishing failed" });
        }

        std::shared_ptr<AvahiDnsSd::Client> client;
        DnsSd::PublishHandler onOutcome;
        AvahiEntryGroup* group = nullptr;
        bool reported = false;
        std::shared_ptr<int> token = std::make_shared<int>(0);
    };

    class Browse final : public DnsSdOperation {
    public:
        Browse(std::shared_ptr<AvahiDnsSd::Client> client, const std::string& type, DnsSd::BrowseHandler onFound,
            DnsSd::BrowseHandler onRemoved)
            : client(std::move(client))
            , onFound(std::move(onFound))
            , onRemoved(std::move(onRemoved))
        {
            // On a failed connection `browser` stays null: the operation is still valid to hold
            // and destroy, but its handlers are never called.
            if (!this->client->failure)
                browser = avahi_service_browser_new(this->client->client, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET,
                    type.c_str(), nullptr, static_cast<AvahiLookupFlags>(0), &Browse::onEvent, this);
        }
        ~Browse() override
        {
            if (browser)
                avahi_service_browser_free(browser);
        }

    private:
        // Avahi reports a service once per interface; the caller hears of it once.
        static void onEvent(AvahiServiceBrowser*, AvahiIfIndex, AvahiProtocol, AvahiBrowserEvent event,
            const char* name, const char* type, const char* domain, AvahiLookupResultFlags, void* self)
        {
            auto& browse = *static_cast<Browse*>(self);
            // Avahi's other events tell about the browse itself and may carry null names, from
            // which the strings below must not be built.
            if (event != AVAHI_BROWSER_NEW && event != AVAHI_BROWSER_REMOVE)
                return;
            const DnsSdService service { name, type, domain };
            const auto key = std::make_tuple(service.name, service.type, service.domain);
            // Counts the interfaces the service is now seen on. Two NEW events take it to 1 and 2,
            // and only the first calls onFound; two REMOVE events take it to 1 and 0, and only the
            // last calls onRemoved. An entry left at 0 lets a returning service be announced
            // again, and a REMOVE at 0 is ignored.
            int& count = browse.seen[key];
            if (event == AVAHI_BROWSER_NEW && ++count == 1)
                postUnlessEnded(browse.token, [&browse, service] {
                    if (browse.onFound)
                        browse.onFound(service);
                });
            if (event == AVAHI_BROWSER_REMOVE && count > 0 && --count == 0)
                postUnlessEnded(browse.token, [&browse, service] {
                    if (browse.onRemoved)
                        browse.onRemoved(service);
                });
        }

        std::shared_ptr<AvahiDnsSd::Client> client;
        DnsSd::BrowseHandler onFound;
        DnsSd::BrowseHandler onRemoved;
        AvahiServiceBrowser* browser = nullptr;
        std::map<std::tuple<std::string, std::string, std::string>, int> seen;
        std::shared_ptr<int> token = std::make_shared<int>(0);
    };

    class Resolve final : public DnsSdOperation {
    public:
        Resolve(
            std::shared_ptr<AvahiDnsSd::Client> client, const DnsSdService& service, DnsSd::ResolveHandler onResolved)
            : client(std::move(client))
            , onResolved(std::move(onResolved))
        {
            // An empty domain is passed as null, which asks for Avahi's default domain. The type
            // loses its final dot here because it comes inside the service rather than as an
            // argument of its own.
            if (!this->client->failure)
                resolver = avahi_service_resolver_new(this->client->client, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET,
                    service.name.c_str(), withoutFinalDot(service.type).c_str(),
                    service.domain.empty() ? nullptr : service.domain.c_str(), AVAHI_PROTO_INET,
                    static_cast<AvahiLookupFlags>(0), &Resolve::onEvent, this);
            // Covers both a failed connection, where no resolver was tried, and a resolver that
            // could not be made.
            if (!resolver)
                report(Unexpected(this->client->lastError()));
        }
        ~Resolve() override
        {
            if (resolver)
                avahi_service_resolver_free(resolver);
        }

    private:
        static void onEvent(AvahiServiceResolver*, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
            const char* name, const char*, const char*, const char* hostName, const AvahiAddress* address,
            std::uint16_t port, AvahiStringList*, AvahiLookupResultFlags, void* self)
        {
            auto& resolve = *static_cast<Resolve*>(self);
            // Any event but a found service ends as an error, taken from the client at once,
            // before another call can change it.
            if (event != AVAHI_RESOLVER_FOUND)
                return resolve.report(Unexpected(resolve.client->lastError()));
            DnsSdResolved resolved { name, hostName ? hostName : "", {}, port };
            // Without an IPv4 address the result still counts as resolved, with an empty address
            // list.
            if (address && address->proto == AVAHI_PROTO_INET) {
                char text[AVAHI_ADDRESS_STR_MAX] = {};
                avahi_address_snprint(text, sizeof text, address);
                resolved.ipv4Addresses.emplace_back(text);
            }
            resolve.report(std::move(resolved));
        }

        void report(Expected<DnsSdResolved> result)
        {
            // Avahi may answer more than once, for instance for several interfaces. The first
            // answer wins, and later ones are dropped, even a success after a failure.
            if (std::exchange(reported, true))
                return;
            postUnlessEnded(token, [this, result = std::move(result)] {
                if (onResolved)
                    onResolved(result);
            });
        }

        std::shared_ptr<AvahiDnsSd::Client> client;
        DnsSd::ResolveHandler onResolved;
        AvahiServiceResolver* resolver = nullptr;
        bool reported = false;
        std::shared_ptr<int> token = std::make_shared<int>(0);
    };

} // namespace

// The connection is tried here, once. If it fails, the object stays usable and its operations
// answer from the stored failure.
AvahiDnsSd::AvahiDnsSd()
    : client(std::make_shared<Client>())
{
}

// Releases only this object's share: the connection closes when the last operation holding the
// Client is gone too.
AvahiDnsSd::~AvahiDnsSd() = default;

bool AvahiDnsSd::isConnected() const
{
    return !client->failure;
}

std::unique_ptr<DnsSdOperation> AvahiDnsSd::publish(
    const std::string& name, const std::string& type, std::uint16_t port, PublishHandler onOutcome)
{
    KIT_ASSERT(isMainThread());
    auto publication = std::make_unique<Publication>(client, std::move(onOutcome));
    if (client->failure) {
        // The flag limits the log line, not the report: a second refused publication logs nothing,
        // but its handler still hears the reason.
        if (!std::exchange(unavailableLogged, true))
            logWarning("DNS-SD: no daemon, services are not published: " + client->failure->message);
        publication->report(*client->failure);
    } else {
        publication->start(name, withoutFinalDot(type), port);
    }
    // A refused publication is returned as well, and the caller must keep it until the handler has
    // run, since destroying it drops the posted outcome.
    return publication;
}

std::unique_ptr<DnsSdOperation> AvahiDnsSd::browse(
    const std::string& type, BrowseHandler onFound, BrowseHandler onRemoved)
{
    KIT_ASSERT(isMainThread());
    return std::make_unique<Browse>(client, withoutFinalDot(type), std::move(onFound), std::move(onRemoved));
}

std::unique_ptr<DnsSdOperation> AvahiDnsSd::resolve(const DnsSdService& service, ResolveHandler onResolved)
{
    KIT_ASSERT(isMainThread());
    return std::make_unique<Resolve>(client, service, std::move(onResolved));
}

} // namespace kit::net
