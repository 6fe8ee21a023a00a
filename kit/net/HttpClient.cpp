#include "kit/net/HttpClient.h"

#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/net/HttpExchange.h"
#include "kit/net/UrlText.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <curl/curl.h>

#include <map>
#include <mutex>
#include <unordered_map>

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

// The multi handle and its ties to the main loop: curl names the sockets and the time-out it
// waits for, Asio waits for them on the main loop's context and hands them back to curl.
struct HttpClient::Impl : std::enable_shared_from_this<Impl> {
    static constexpr long kKeptConnections = 4 * kConnectionsPerHost;

    struct Running {
        std::unique_ptr<HttpExchange> exchange; // none: it failed before it could start
        HttpCallbacks callbacks;
        std::deque<HttpExchange::Event> early; // events of an exchange that never started
        bool inCurl = false;
    };
    // A socket curl asked us to watch.
    struct Watch {
        std::unique_ptr<boost::asio::posix::stream_descriptor> descriptor;
        int wanted = 0; // CURL_POLL_IN / OUT / INOUT
        bool waitingRead = false;
        bool waitingWrite = false;
        std::uint64_t serial = 0; // tells a reused descriptor number from the one a wait was for
    };

    explicit Impl(TlsTrust trust)
        : trust(std::move(trust))
        , timer(RunLoop::main().ioContext())
    {
        initialiseCurlOnce();
        multi = curl_multi_init();
        curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &Impl::onSocket);
        curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &Impl::onTimer);
        curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
        curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, kConnectionsPerHost);
        // Room to keep every host's connections open while no exchange runs; curl's default
        // follows the count of running exchanges and would close them between bursts.
        curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, kKeptConnections);
    }

    ~Impl()
    {
        for (auto& [id, running] : exchanges)
            if (running->inCurl)
                curl_multi_remove_handle(multi, running->exchange->handle());
        curl_multi_cleanup(multi);
        for (auto& [socket, watch] : watches)
            watch.descriptor->release();
    }

    static int onSocket(CURL*, curl_socket_t socket, int what, void* self, void*)
    {
        auto& impl = *static_cast<Impl*>(self);
        if (what == CURL_POLL_REMOVE) {
            impl.forget(socket);
            return 0;
        }
        auto [entry, added] = impl.watches.try_emplace(socket);
        if (added) {
            entry->second.descriptor
                = std::make_unique<boost::asio::posix::stream_descriptor>(RunLoop::main().ioContext(), socket);
            entry->second.serial = impl.nextSerial++;
        }
        entry->second.wanted = what;
        impl.arm(socket);
        return 0;
    }

    static int onTimer(CURLM*, long milliseconds, void* self)
    {
        auto& impl = *static_cast<Impl*>(self);
        if (milliseconds < 0) {
            impl.timer.cancel();
            return 0;
        }
        impl.timer.expires_after(std::chrono::milliseconds(milliseconds));
        impl.timer.async_wait([weakImpl = impl.weak_from_this()](boost::system::error_code error) {
            if (const auto impl = weakImpl.lock(); impl && !error)
                impl->act(CURL_SOCKET_TIMEOUT, 0);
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
            [weakImpl = weak_from_this(), socket, serial = watch.serial, direction](boost::system::error_code error) {
                const auto impl = weakImpl.lock();
                if (!impl)
                    return;
                const auto found = impl->watches.find(socket);
                if (found == impl->watches.end() || found->second.serial != serial)
                    return; // a wait for a socket curl has closed since
                (direction == CURL_CSELECT_IN ? found->second.waitingRead : found->second.waitingWrite) = false;
                if (error == boost::asio::error::operation_aborted)
                    return;
                impl->act(socket, error ? CURL_CSELECT_ERR : direction);
                impl->arm(socket);
            });
    }

    void act(curl_socket_t socket, int events)
    {
        int running = 0;
        curl_multi_socket_action(multi, socket, events, &running);
        collectFinished();
        deliver();
    }

    void collectFinished()
    {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            HttpExchange* exchange = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &exchange);
            const CURLcode result = message->data.result;
            curl_multi_remove_handle(multi, message->easy_handle);
            for (auto& [id, running] : exchanges)
                if (running->exchange.get() == exchange)
                    running->inCurl = false;
            exchange->complete(result);
        }
    }

    // Hands queued events to the callers, oldest exchange first. A callback may cancel any
    // exchange or start new ones; each event is looked up again after every call.
    void deliver()
    {
        if (delivering)
            return;
        delivering = true;
        for (auto next = exchanges.begin(); next != exchanges.end();) {
            const ExchangeId id = next->first;
            auto running = next->second; // alive while its callback runs, even if cancelled
            auto& events = running->exchange ? running->exchange->events : running->early;
            bool last = false;
            while (!events.empty() && !last && exchanges.contains(id)) {
                const auto event = std::move(events.front());
                events.pop_front();
                last = report(event, running->callbacks);
            }
            if (last)
                exchanges.erase(id);
            next = exchanges.upper_bound(id);
        }
        delivering = false;
    }

    TlsTrust trust;
    CURLM* multi = nullptr;
    boost::asio::steady_timer timer;
    std::map<ExchangeId, std::shared_ptr<Running>> exchanges; // in start order
    std::unordered_map<curl_socket_t, Watch> watches;
    ExchangeId nextId = 1;
    std::uint64_t nextSerial = 1;
    bool delivering = false;
};

HttpClient::HttpClient(TlsTrust trust)
    : impl(std::make_shared<Impl>(std::move(trust)))
{
}

HttpClient::~HttpClient() = default;

HttpClient::ExchangeId HttpClient::start(HttpRequest request, HttpCallbacks callbacks)
{
    KIT_ASSERT(isMainThread());
    const ExchangeId id = impl->nextId++;
    auto running = std::make_shared<Impl::Running>();
    running->callbacks = std::move(callbacks);
    const std::string method = request.method;
    const std::string url = request.url;
    auto exchange = HttpExchange::create(std::move(request), impl->trust);
    if (!exchange) {
        logWarning("HTTP " + method + " " + urlForLog(url) + " failed: " + exchange.error().message);
        running->early.push_back(exchange.error());
        impl->exchanges.emplace(id, std::move(running));
        RunLoop::main().post([weakImpl = impl->weak_from_this()] {
            if (const auto impl = weakImpl.lock())
                impl->deliver();
        });
        return id;
    }
    running->exchange = std::move(*exchange);
    running->inCurl = true;
    CURL* handle = running->exchange->handle();
    impl->exchanges.emplace(id, std::move(running));
    curl_multi_add_handle(impl->multi, handle);
    return id;
}

void HttpClient::cancel(ExchangeId exchange)
{
    KIT_ASSERT(isMainThread());
    const auto found = impl->exchanges.find(exchange);
    if (found == impl->exchanges.end())
        return;
    if (found->second->inCurl) {
        curl_multi_remove_handle(impl->multi, found->second->exchange->handle());
        found->second->inCurl = false;
    }
    impl->exchanges.erase(found);
}

std::size_t HttpClient::activeCount() const
{
    return impl->exchanges.size();
}

} // namespace kit::net
