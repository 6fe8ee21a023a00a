#pragma once

#include "kit/net/HttpRequest.h"
#include "kit/net/TlsTrust.h"

#include <chrono>
#include <cstdint>
#include <memory>

namespace kit {
class LoopThread;
}

namespace kit::net {

// HTTP and HTTPS exchanges, many at once, on libcurl driven by a loop thread of the client's own:
// connections, TLS handshakes, request bodies read from files and replies written to sink files
// never hold the main thread up. Every callback comes on the main thread (see HttpCallbacks),
// posted back in the order curl reported. The exchanges with one host share at most
// `kConnectionsPerHost` connections, kept open between exchanges; the others wait, in the order
// started, for one of them. A new connection costs a TLS handshake, far more than a small exchange
// over a kept one; the system's authorities are loaded once per client.
//
// Failures are kit::Error values in the domain "HttpClient": the transport's own (no connection,
// a broken one, a refused certificate), a sink file that cannot be written, a body file that
// cannot be read (then nothing is sent), an exchange that went `timeout` without a byte either way
// (code CURLE_OPERATION_TIMEDOUT). A reply with any status is not a failure.
// TLS verifies the peer and its host name against `trust`; nothing turns that off.
// Nothing is logged of a URL's query, of header values or of bodies: they carry tokens.
// Thread: main (its calls and callbacks); curl runs on the client's loop thread.
class HttpClient final {
public:
    using ExchangeId = std::uint64_t;

    static constexpr long kConnectionsPerHost = 4;
    // A phone's URL loading gives every request this long without data, connecting and the TLS
    // handshake included, before it fails. Without a limit a peer that accepts and never answers
    // holds its exchange, and one of the host's connections, for good. The clock starts once the
    // exchange has a connection to try; waiting for one of the host's connections does not count.
    // Curl judges the pace over a few seconds, so a silence right after a body went out ends up to
    // five seconds later.
    static constexpr std::chrono::seconds kDefaultTimeout { 60 };

    explicit HttpClient(TlsTrust trust = {}, std::chrono::seconds timeout = kDefaultTimeout);
    // Cancels every exchange still running.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    ExchangeId start(HttpRequest request, HttpCallbacks callbacks);
    // The exchanges started from now on get `timeout`; those already started keep theirs.
    void setTimeout(std::chrono::seconds timeout);
    // Ends the exchange; none of its callbacks is called afterwards. Unknown ids are ignored.
    void cancel(ExchangeId exchange);
    std::size_t activeCount() const;

private:
    struct Callers;
    struct Transport;

    ExchangeId nextId = 1;
    // Shared with the deliveries posted to the main thread, which hold it weakly.
    std::shared_ptr<Callers> callers;
    std::unique_ptr<LoopThread> loop;
    // Lives on the loop thread; its pending work and waits hold it weakly. Destroyed before the
    // loop, whose Asio context its sockets and timer belong to.
    std::shared_ptr<Transport> transport;
};

} // namespace kit::net
