#pragma once

#include "kit/net/HttpRequest.h"
#include "kit/net/TlsTrust.h"

#include <cstdint>
#include <memory>

namespace kit::net {

// HTTP and HTTPS exchanges, many at once, on libcurl driven by the main run loop's Asio context:
// no thread of its own, every callback on the main thread (see HttpCallbacks). The exchanges with
// one host share at most `kConnectionsPerHost` connections, kept open between exchanges; the
// others wait, in the order started, for one of them. A new connection costs a TLS handshake and
// loading the system's authorities, far more than a small exchange over a kept one.
//
// Failures are kit::Error values in the domain "HttpClient": the transport's own (no connection,
// a broken one, a refused certificate), a sink file that cannot be written, a body file that
// cannot be read (then nothing is sent). A reply with any status is not a failure.
// TLS verifies the peer and its host name against `trust`; nothing turns that off.
// Nothing is logged of a URL's query, of header values or of bodies: they carry tokens.
// Thread: main.
class HttpClient final {
public:
    using ExchangeId = std::uint64_t;

    static constexpr long kConnectionsPerHost = 4;

    explicit HttpClient(TlsTrust trust = {});
    // Cancels every exchange still running.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    ExchangeId start(HttpRequest request, HttpCallbacks callbacks);
    // Ends the exchange; none of its callbacks is called afterwards. Unknown ids are ignored.
    void cancel(ExchangeId exchange);
    std::size_t activeCount() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl; // shared with its pending Asio waits, which hold it weakly
};

} // namespace kit::net
