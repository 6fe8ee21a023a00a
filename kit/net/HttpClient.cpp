#include "kit/net/HttpClient.h"

#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/LoopThread.h"
#include "kit/foundation/RunLoop.h"
#include "kit/net/HttpExchange.h"
#include "kit/net/UrlText.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <curl/curl.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kit::net {

namespace {

    void initialiseCurlOnce()
    {
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    }

    // Visits an exchange event with the caller's callbacks; true for the last event.
    bool report(const HttpExchange::Event& event, const HttpCallbacks& callbacks)
    {
        struct Reporter {
            const HttpCallbacks& callbacks;
            bool operator()(const HttpResponse& response) const
            {
                if (callbacks.onResponse)
                    callbacks.onResponse(response);
                return false;
            }
            bool operator()(const HttpExchange::Data& data) const
            {
                if (callbacks.onData)
                    callbacks.onData(data.bytes);
                return false;
            }
            bool operator()(const HttpExchange::Received& received) const
            {
                if (callbacks.onDownloadProgress)
                    callbacks.onDownloadProgress(received.received, received.expected);
                return false;
            }
            bool operator()(const HttpExchange::Uploaded& uploaded) const
            {
                if (callbacks.onUploadProgress)
                    callbacks.onUploadProgress(uploaded.sent, uploaded.total);
                return false;
            }
            bool operator()(const HttpExchange::Finished&) const
            {
                if (callbacks.onFinished)
                    callbacks.onFinished();
                return true;
            }
            bool operator()(const Error& error) const
            {
                if (callbacks.onFailed)
                    callbacks.onFailed(error);
                return true;
            }
        };
        return std::visit(Reporter { callbacks }, event);
    }

} // namespace

// The caller's side, on the main thread: each running exchange's callbacks and the events posted
// back for it, handed out oldest exchange first.
struct HttpClient::Callers {
    using Events = std::deque<HttpExchange::Event>;
    using Batch = std::vector<std::pair<ExchangeId, Events>>;

    struct Running {
        HttpCallbacks callbacks;
        Events events;
    };

    // Events of a cancelled exchange are dropped.
    void receive(Batch batch)
    {
        for (auto& [id, events] : batch)
            if (const auto found = exchanges.find(id); found != exchanges.end())
                std::move(events.begin(), events.end(), std::back_inserter(found->second->events));
        deliver();
    }

    // A callback may cancel any exchange or start new ones; each event is looked up again after
    // every call.
    void deliver()
    {
        if (delivering)
            return;
        delivering = true;
        for (auto next = exchanges.begin(); next != exchanges.end();) {
            const ExchangeId id = next->first;
            auto running = next->second; // alive while its callback runs, even if cancelled
            bool last = false;
            while (!running->events.empty() && !last && exchanges.contains(id)) {
                const auto event = std::move(running->events.front());
                running->events.pop_front();
                last = report(event, running->callbacks);
            }
            if (last)
                exchanges.erase(id);
            next = exchanges.upper_bound(id);
        }
        delivering = false;
    }

    std::map<ExchangeId, std::shared_ptr<Running>> exchanges; // in start order
    bool delivering = false;
};

// The multi handle on the loop thread and its ties to the loop's Asio context: curl names the
// sockets and the time-out it waits for, Asio waits for them and hands them back to curl. What
// the exchanges report is posted to the callers once curl returned.
struct HttpClient::Transport : std::enable_shared_from_this<Transport> {
    static constexpr long kKeptConnections = 4 * kConnectionsPerHost;

    // A socket curl asked us to watch.
    struct Watch {
        std::unique_ptr<boost::asio::posix::stream_descriptor> descriptor;
        int wanted = 0; // CURL_POLL_IN / OUT / INOUT
        bool waitingRead = false;
        bool waitingWrite = false;
        std::uint64_t serial = 0; // tells a reused descriptor number from the one a wait was for
    };

    Transport(
        TlsTrust trust, std::chrono::seconds timeout, boost::asio::io_context& context, std::weak_ptr<Callers> callers)
        : trust(std::move(trust))
        , timeout(timeout)
        , context(context)
        , timer(context)
        , callers(std::move(callers))
    {
        initialiseCurlOnce();
        multi = curl_multi_init();
        curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &Transport::onSocket);
        curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &Transport::onTimer);
        curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
        curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, kConnectionsPerHost);
        // Room to keep every host's connections open while no exchange runs; curl's default
        // follows the count of running exchanges and would close them between bursts.
        curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, kKeptConnections);
    }

    // Runs once the loop thread has stopped: nothing else touches curl any more.
    ~Transport()
    {
        for (auto& [id, exchange] : exchanges)
            curl_multi_remove_handle(multi, exchange->handle());
        exchanges.clear();
        curl_multi_cleanup(multi);
        for (auto& [socket, watch] : watches)
            watch.descriptor->release();
    }

    // A body file that cannot be opened fails the exchange before anything is sent.
    void add(ExchangeId id, HttpRequest request)
    {
        const std::string method = request.method;
        const std::string url = request.url;
        auto exchange = HttpExchange::create(std::move(request), trust, timeout);
        if (!exchange) {
            logWarning("HTTP " + method + " " + urlForLog(url) + " failed: " + exchange.error().message);
            batch.emplace_back(id, Callers::Events { exchange.error() });
            post();
            return;
        }
        CURL* handle = (*exchange)->handle();
        exchanges.emplace(id, std::move(*exchange));
        curl_multi_add_handle(multi, handle);
    }

    void remove(ExchangeId id)
    {
        const auto found = exchanges.find(id);
        if (found == exchanges.end())
            return;
        curl_multi_remove_handle(multi, found->second->handle());
        exchanges.erase(found);
    }

    static int onSocket(CURL*, curl_socket_t socket, int what, void* self, void*)
    {
        auto& transport = *static_cast<Transport*>(self);
        if (what == CURL_POLL_REMOVE) {
            transport.forget(socket);
            return 0;
        }
        auto [entry, added] = transport.watches.try_emplace(socket);
        if (added) {
            entry->second.descriptor
                = std::make_unique<boost::asio::posix::stream_descriptor>(transport.context, socket);
            entry->second.serial = transport.nextSerial++;
        }
        entry->second.wanted = what;
        transport.arm(socket);
        return 0;
    }

    static int onTimer(CURLM*, long milliseconds, void* self)
    {
        auto& transport = *static_cast<Transport*>(self);
        if (milliseconds < 0) {
            transport.timer.cancel();
            return 0;
        }
        transport.timer.expires_after(std::chrono::milliseconds(milliseconds));
        transport.timer.async_wait([weakTransport = transport.weak_from_this()](boost::system::error_code error) {
            if (const auto transport = weakTransport.lock(); transport && !error)
                transport->act(CURL_SOCKET_TIMEOUT, 0);
        });
        return 0;
    }

    void forget(curl_socket_t socket)
    {
        const auto found = watches.find(socket);
        if (found == watches.end())
            return;
        found->second.descriptor->release(); // curl closes the socket itself
        watches.erase(found);
    }

    void arm(curl_socket_t socket)
    {
        const auto found = watches.find(socket);
        if (found == watches.end())
            return;
        auto& watch = found->second;
        if ((watch.wanted & CURL_POLL_IN) && !watch.waitingRead) {
            watch.waitingRead = true;
            wait(watch, socket, boost::asio::posix::descriptor_base::wait_read, CURL_CSELECT_IN);
        }
        if ((watch.wanted & CURL_POLL_OUT) && !watch.waitingWrite) {
            watch.waitingWrite = true;
            wait(watch, socket, boost::asio::posix::descriptor_base::wait_write, CURL_CSELECT_OUT);
        }
    }

    void wait(Watch& watch, curl_socket_t socket, boost::asio::posix::descriptor_base::wait_type type, int direction)
    {
        watch.descriptor->async_wait(type,
            [weakTransport = weak_from_this(), socket, serial = watch.serial, direction](
                boost::system::error_code error) {
                const auto transport = weakTransport.lock();
                if (!transport)
                    return;
                const auto found = transport->watches.find(socket);
                if (found == transport->watches.end() || found->second.serial != serial)
                    return; // a wait for a socket curl has closed since
                (direction == CURL_CSELECT_IN ? found->second.waitingRead : found->second.waitingWrite) = false;
                if (error == boost::asio::error::operation_aborted)
                    return;
                transport->act(socket, error ? CURL_CSELECT_ERR : direction);
                transport->arm(socket);
            });
    }

    void act(curl_socket_t socket, int events)
    {
        int running = 0;
        curl_multi_socket_action(multi, socket, events, &running);
        collectFinished();
        for (auto& [id, exchange] : exchanges)
            take(id, *exchange);
        post();
    }

    // A finished exchange's last events join the batch and the exchange goes.
    void collectFinished()
    {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            CURL* handle = message->easy_handle;
            const CURLcode result = message->data.result;
            curl_multi_remove_handle(multi, handle);
            const auto found = std::find_if(exchanges.begin(), exchanges.end(),
                [handle](const auto& entry) { return entry.second->handle() == handle; });
            if (found == exchanges.end())
                continue;
            found->second->complete(result);
            take(found->first, *found->second);
            exchanges.erase(found);
        }
    }

    void take(ExchangeId id, HttpExchange& exchange)
    {
        if (!exchange.events.empty())
            batch.emplace_back(id, std::exchange(exchange.events, {}));
    }

    void post()
    {
        if (batch.empty())
            return;
        RunLoop::main().post([callers = callers, batch = std::exchange(batch, {})]() mutable {
            if (const auto alive = callers.lock())
                alive->receive(std::move(batch));
        });
    }

    const TlsTrust trust;
    std::chrono::seconds timeout;
    boost::asio::io_context& context;
    CURLM* multi = nullptr;
    boost::asio::steady_timer timer;
    std::weak_ptr<Callers> callers;
    std::map<ExchangeId, std::unique_ptr<HttpExchange>> exchanges;
    std::unordered_map<curl_socket_t, Watch> watches;
    Callers::Batch batch; // events taken from curl and not yet posted
    std::uint64_t nextSerial = 1;
};

HttpClient::HttpClient(TlsTrust trust, std::chrono::seconds timeout)
    : callers(std::make_shared<Callers>())
    , loop(std::make_unique<LoopThread>("http"))
    , transport(std::make_shared<Transport>(std::move(trust), timeout, loop->ioContext(), callers))
{
}

HttpClient::~HttpClient()
{
    loop->stop(); // the transport's work and waits end here; it is then released on this thread
}

HttpClient::ExchangeId HttpClient::start(HttpRequest request, HttpCallbacks callbacks)
{
    KIT_ASSERT(isMainThread());
    const ExchangeId id = nextId++;
    callers->exchanges.emplace(id, std::make_shared<Callers::Running>(Callers::Running { std::move(callbacks), {} }));
    loop->post([weakTransport = std::weak_ptr(transport), id, request = std::move(request)]() mutable {
        if (const auto transport = weakTransport.lock())
            transport->add(id, std::move(request));
    });
    return id;
}

void HttpClient::setTimeout(std::chrono::seconds timeout)
{
    KIT_ASSERT(isMainThread());
    // Posted behind the starts before it, so it reaches exactly the exchanges started after it.
    loop->post([weakTransport = std::weak_ptr(transport), timeout] {
        if (const auto transport = weakTransport.lock())
            transport->timeout = timeout;
    });
}

void HttpClient::cancel(ExchangeId exchange)
{
    KIT_ASSERT(isMainThread());
    if (callers->exchanges.erase(exchange) == 0)
        return;
    loop->post([weakTransport = std::weak_ptr(transport), exchange] {
        if (const auto transport = weakTransport.lock())
            transport->remove(exchange);
    });
}

std::size_t HttpClient::activeCount() const
{
    return callers->exchanges.size();
}

} // namespace kit::net
