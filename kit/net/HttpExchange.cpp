#include "kit/net/HttpExchange.h"

#include "kit/foundation/Log.h"
#include "kit/net/CloseOnExec.h"
#include "kit/net/UrlText.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kit::net {

namespace {

    constexpr const char* kHttpDomain = "HttpClient";
    constexpr long kBufferSize = 256 * 1024;

    Error systemError(const char* what)
    {
        return Error { kHttpDomain, errno, std::string(what) + ": " + std::strerror(errno) };
    }

    // An open descriptor, closed with its owner.
    struct Descriptor {
        explicit Descriptor(int fd)
            : fd(fd)
        {
        }
        ~Descriptor()
        {
            if (fd >= 0)
                ::close(fd);
        }
        Descriptor(const Descriptor&) = delete;
        Descriptor& operator=(const Descriptor&) = delete;
        int fd = -1;
    };

    std::string trimmed(std::string_view text)
    {
        const auto first = text.find_first_not_of(" \t\r\n");
        if (first == std::string_view::npos)
            return {};
        const auto last = text.find_last_not_of(" \t\r\n");
        return std::string(text.substr(first, last - first + 1));
    }

} // namespace

// The request body: its pieces in order, files opened up front so that one that cannot be read
// fails the exchange before anything is sent.
struct HttpExchange::Body {
    struct Piece {
        const std::vector<std::uint8_t>* bytes = nullptr;
        std::unique_ptr<Descriptor> file;
    };

    static Expected<std::unique_ptr<Body>> open(const std::vector<HttpBodyPart>& parts)
    {
        auto body = std::make_unique<Body>();
        for (const auto& part : parts) {
            if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&part)) {
                body->pieces.push_back({ bytes, nullptr });
                body->total += static_cast<std::int64_t>(bytes->size());
                continue;
            }
            auto file = std::make_unique<Descriptor>(
                ::open(std::get<std::filesystem::path>(part).c_str(), O_RDONLY | O_CLOEXEC));
            struct stat status { };
            if (file->fd < 0 || ::fstat(file->fd, &status) != 0 || !S_ISREG(status.st_mode))
                return Unexpected(file->fd < 0 ? systemError("Cannot read the body file")
                                               : Error { kHttpDomain, EINVAL, "The body file is no regular file" });
            body->total += status.st_size;
            body->pieces.push_back({ nullptr, std::move(file) });
        }
        return body;
    }

    // Fills `buffer` from the current piece on; how much, or nothing on a read error.
    std::optional<std::size_t> read(std::uint8_t* buffer, std::size_t space)
    {
        std::size_t filled = 0;
        while (filled < space && current < pieces.size()) {
            auto& piece = pieces[current];
            if (piece.bytes) {
                const std::size_t count = std::min(space - filled, piece.bytes->size() - offset);
                std::memcpy(buffer + filled, piece.bytes->data() + offset, count);
                filled += count;
                offset += count;
            } else {
                const auto count = ::read(piece.file->fd, buffer + filled, space - filled);
                if (count < 0 && errno == EINTR)
                    continue;
                if (count < 0)
                    return std::nullopt;
                if (count == 0) {
                    ++current;
                    offset = 0;
                    continue;
                }
                filled += static_cast<std::size_t>(count);
                continue;
            }
            if (offset == piece.bytes->size()) {
                ++current;
                offset = 0;
            }
        }
        return filled;
    }

    bool rewind()
    {
        current = 0;
        offset = 0;
        for (auto& piece : pieces)
            if (piece.file && ::lseek(piece.file->fd, 0, SEEK_SET) != 0)
                return false;
        return true;
    }

    std::vector<Piece> pieces;
    std::size_t current = 0;
    std::size_t offset = 0; // into the current piece of bytes
    std::int64_t total = 0;
};

// The file a reply body goes to, replaced when the reply arrives.
struct HttpExchange::Sink {
    static Expected<std::unique_ptr<Sink>> open(const std::filesystem::path& path)
    {
        auto sink = std::make_unique<Sink>(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (sink->file.fd < 0)
            return Unexpected(systemError("Cannot create the download file"));
        return sink;
    }
    explicit Sink(int fd)
        : file(fd)
    {
    }

    Expected<void> write(const char* data, std::size_t length)
    {
        while (length > 0) {
            const auto written = ::write(file.fd, data, length);
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0)
                return Unexpected(systemError("Cannot write the download file"));
            data += written;
            length -= static_cast<std::size_t>(written);
        }
        return {};
    }

    Expected<void> close()
    {
        const int fd = std::exchange(file.fd, -1);
        if (::close(fd) != 0)
            return Unexpected(systemError("Cannot write the download file"));
        return {};
    }

    Descriptor file;
};

Expected<std::unique_ptr<HttpExchange>> HttpExchange::create(
    HttpRequest request, const TlsTrust& trust, std::chrono::seconds timeout)
{
    auto exchange = std::unique_ptr<HttpExchange>(new HttpExchange(std::move(request)));
    // The body's pieces point into the request the exchange keeps.
    auto body = Body::open(exchange->request.body);
    if (!body)
        return Unexpected(body.error());
    exchange->body = std::move(*body);
    exchange->configure(trust, timeout);
    return exchange;
}

HttpExchange::HttpExchange(HttpRequest request)
    : request(std::move(request))
    , easy(curl_easy_init())
{
}

HttpExchange::~HttpExchange()
{
    curl_easy_cleanup(easy);
    curl_slist_free_all(headerList);
}

void HttpExchange::configure(const TlsTrust& clientTrust, std::chrono::seconds timeout)
{
    trust = clientTrust;
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kBufferSize);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 20L);
    // No byte either way for `timeout` fails the exchange: while connecting (TCP and TLS) by the
    // connect limit, afterwards by a pace under one byte a second for that long.
    const auto limit = std::max<long>(1, static_cast<long>(timeout.count()));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, limit);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, limit);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpExchange::onWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpExchange::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &HttpExchange::onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    // Verification stays on; the extra authorities join the system's in every TLS context. curl
    // keeps the store it loaded in the client's own multi handle, so clients that trust
    // differently never share one, and a connection does not load the system's authorities again.
    curl_easy_setopt(
        easy, CURLOPT_SSL_CTX_FUNCTION, +[](CURL*, void* context, void* trust) {
            static_cast<TlsTrust*>(trust)->addExtraAuthorities(static_cast<SSL_CTX*>(context));
            return CURLE_OK;
        });
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &trust);
    // With a directory of authorities named beside the bundle file, curl keeps no store in the
    // multi handle and loads the whole bundle again for every new connection. The bundle holds the
    // directory's authorities, so the directory is left out wherever curl has a bundle.
    if (curl_version_info(CURLVERSION_NOW)->cainfo)
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    // curl opens its connections without close-on-exec; the programs this process starts must
    // not hold them.
    curl_easy_setopt(
        easy, CURLOPT_OPENSOCKETFUNCTION, +[](void*, curlsocktype, curl_sockaddr* address) -> curl_socket_t {
            boost::system::error_code error;
            const int descriptor
                = openCloseOnExecDescriptor(address->family, address->socktype, address->protocol, error);
            return descriptor < 0 ? CURL_SOCKET_BAD : descriptor;
        });

    const bool hasBody = !request.body.empty();
    if (request.method == "GET" && !hasBody) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD" && !hasBody) {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (hasBody || request.method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->total));
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &HttpExchange::onRead);
        curl_easy_setopt(easy, CURLOPT_READDATA, this);
        curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &HttpExchange::onSeek);
        curl_easy_setopt(easy, CURLOPT_SEEKDATA, this);
        if (request.method != "POST")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    } else {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    bool hasContentType = false;
    bool hasAccept = false;
    for (const auto& header : request.headers) {
        // curl sends a header with an empty value only when it ends in ";".
        const auto line = header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
        headerList = curl_slist_append(headerList, line.c_str());
        hasContentType = hasContentType || curl_strequal(header.name.c_str(), "Content-Type");
        hasAccept = hasAccept || curl_strequal(header.name.c_str(), "Accept");
    }
    headerList = curl_slist_append(headerList, "Expect:");
    if (!hasContentType)
        headerList = curl_slist_append(headerList, "Content-Type:");
    if (!hasAccept)
        headerList = curl_slist_append(headerList, "Accept:"); // curl's own "*/*" stays out too
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);
}

void HttpExchange::noteResponse()
{
    if (responseNoted)
        return;
    responseNoted = true;
    long status = 0;
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    expectedLength = length;
    events.push_back(HttpResponse { status, replyHeaders, expectedLength });
    if (request.sinkFile) {
        auto opened = Sink::open(*request.sinkFile);
        if (opened)
            sink = std::move(*opened);
        else
            localError = opened.error();
    }
}

void HttpExchange::queueReceived(std::size_t count)
{
    receivedLength += static_cast<std::int64_t>(count);
    if (!events.empty())
        if (auto* last = std::get_if<Received>(&events.back())) {
            last->received = receivedLength;
            return;
        }
    events.push_back(Received { receivedLength, expectedLength });
}

std::size_t HttpExchange::onWrite(char* data, std::size_t size, std::size_t count, void* self)
{
    auto& exchange = *static_cast<HttpExchange*>(self);
    const std::size_t length = size * count;
    exchange.noteResponse();
    if (exchange.localError)
        return 0;
    if (exchange.sink) {
        if (auto written = exchange.sink->write(data, length); !written) {
            exchange.localError = written.error();
            return 0;
        }
    } else {
        exchange.events.push_back(Data { std::vector<std::uint8_t>(data, data + length) });
    }
    exchange.queueReceived(length);
    return length;
}

std::size_t HttpExchange::onHeader(char* data, std::size_t size, std::size_t count, void* self)
{
    auto& exchange = *static_cast<HttpExchange*>(self);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        exchange.replyHeaders.clear(); // a new reply: after a redirect or an interim 1xx
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        exchange.replyHeaders.push_back({ trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)) });
    }
    return size * count;
}

std::size_t HttpExchange::onRead(char* buffer, std::size_t size, std::size_t count, void* self)
{
    auto& exchange = *static_cast<HttpExchange*>(self);
    const auto filled = exchange.body->read(reinterpret_cast<std::uint8_t*>(buffer), size * count);
    if (filled)
        return *filled;
    exchange.localError = systemError("Cannot read the body file");
    return CURL_READFUNC_ABORT;
}

int HttpExchange::onSeek(void* self, std::int64_t offset, int origin)
{
    // Curl rewinds a body to send it again (after a redirect or an authentication round).
    auto& exchange = *static_cast<HttpExchange*>(self);
    if (offset != 0 || origin != SEEK_SET || !exchange.body->rewind())
        return CURL_SEEKFUNC_CANTSEEK;
    exchange.lastUploaded = -1;
    return CURL_SEEKFUNC_OK;
}

int HttpExchange::onProgress(void* self, std::int64_t, std::int64_t, std::int64_t, std::int64_t uploaded)
{
    auto& exchange = *static_cast<HttpExchange*>(self);
    if (exchange.body->total > 0 && uploaded != exchange.lastUploaded && uploaded > 0) {
        exchange.lastUploaded = uploaded;
        exchange.events.push_back(Uploaded { uploaded, exchange.body->total });
    }
    return 0;
}

void HttpExchange::complete(int result)
{
    const auto code = static_cast<CURLcode>(result);
    std::optional<Error> failure = localError;
    if (!failure && code != CURLE_OK)
        failure = Error { kHttpDomain, code, errorText[0] ? errorText : curl_easy_strerror(code) };
    if (!failure)
        noteResponse();
    if (sink) {
        auto closed = sink->close();
        if (!failure && !closed)
            failure = closed.error();
    }
    if (!failure && localError)
        failure = localError;
    if (failure) {
        logWarning("HTTP " + request.method + " " + urlForLog(request.url) + " failed: " + failure->message);
        events.push_back(*failure);
    } else {
        events.push_back(Finished {});
    }
}

} // namespace kit::net
