#pragma once

#include "kit/foundation/Error.h"
#include "kit/net/HttpRequest.h"
#include "kit/net/TlsTrust.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <variant>

typedef void CURL;
struct curl_slist;

namespace kit::net {

// One HTTP exchange as libcurl runs it: the easy handle with its options, the body streamed from
// bytes and files, the reply written to memory or a sink file. What curl reports inside its
// callbacks is only queued as events; HttpClient hands them to the caller once curl returned,
// so a caller may cancel or start exchanges from any callback.
// Thread: the client's loop thread, which makes it and runs curl.
class HttpExchange final {
public:
    struct Data {
        std::vector<std::uint8_t> bytes;
    };
    struct Received {
        std::int64_t received = 0;
        std::int64_t expected = -1;
    };
    struct Uploaded {
        std::int64_t sent = 0;
        std::int64_t total = 0;
    };
    struct Finished { };
    using Event = std::variant<HttpResponse, Data, Received, Uploaded, Finished, Error>;

    // A handle ready for a multi handle; a body file that cannot be opened fails here.
    // `timeout`: how long it may go without a byte either way, connecting included (see HttpClient).
    static Expected<std::unique_ptr<HttpExchange>> create(
        HttpRequest request, const TlsTrust& trust, std::chrono::seconds timeout);

    ~HttpExchange();
    HttpExchange(const HttpExchange&) = delete;
    HttpExchange& operator=(const HttpExchange&) = delete;

    CURL* handle() const { return easy; }
    // Curl finished the transfer with `result` (a CURLcode).
    void complete(int result);

    std::deque<Event> events;

private:
    struct Body;
    struct Sink;

    explicit HttpExchange(HttpRequest request);
    void configure(const TlsTrust& trust, std::chrono::seconds timeout);
    void noteResponse();
    void queueReceived(std::size_t count);

    static std::size_t onWrite(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t onRead(char* buffer, std::size_t size, std::size_t count, void* self);
    static int onSeek(void* self, std::int64_t offset, int origin);
    static int onProgress(void* self, std::int64_t, std::int64_t, std::int64_t, std::int64_t uploaded);

    const HttpRequest request;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    std::unique_ptr<Body> body;
    std::unique_ptr<Sink> sink;
    HttpHeaders replyHeaders;
    bool responseNoted = false;
    std::int64_t expectedLength = -1;
    std::int64_t receivedLength = 0;
    std::int64_t lastUploaded = -1;
    std::optional<Error> localError; // the sink or a body file failed; curl only saw an abort
    TlsTrust trust;
    char errorText[256] = {};
};

} // namespace kit::net
