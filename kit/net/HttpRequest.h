#pragma once

#include "kit/foundation/Error.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace kit::net {

struct HttpHeader {
    std::string name;
    std::string value;

    bool operator==(const HttpHeader&) const = default;
};
using HttpHeaders = std::vector<HttpHeader>;

// One piece of a request body: bytes as given, or the whole contents of a file. A body is its
// pieces sent back to back, nothing added: a multipart body is laid out by the caller.
using HttpBodyPart = std::variant<std::vector<std::uint8_t>, std::filesystem::path>;

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    // Sent as given, in place of the client's own (no default content type, no "Expect").
    HttpHeaders headers;
    std::vector<HttpBodyPart> body; // empty: no body
    // When set, the reply body goes into this file, which is replaced, instead of onData.
    std::optional<std::filesystem::path> sinkFile;
};

struct HttpResponse {
    long status = 0;
    HttpHeaders headers; // of the final reply, in arrival order
    std::int64_t expectedLength = -1; // announced body length; -1 when not announced
};

// What an exchange reports, on the main thread, in this order: onResponse once, then onData and
// onDownloadProgress per body chunk, then exactly one of onFinished and onFailed. onUploadProgress
// comes while the body goes out. An HTTP error status is a response like any other. Every
// callback may be empty.
struct HttpCallbacks {
    std::function<void(const HttpResponse&)> onResponse;
    std::function<void(std::span<const std::uint8_t>)> onData; // not called with a sink file
    std::function<void(std::int64_t received, std::int64_t expected)> onDownloadProgress;
    std::function<void(std::int64_t sent, std::int64_t total)> onUploadProgress;
    std::function<void()> onFinished;
    std::function<void(const Error&)> onFailed;
};

} // namespace kit::net
