#pragma once

#include <string>
#include <tl/expected.hpp>

namespace kit {

// A failure the outside world caused (a file, a peer, parsed input, the disk). `domain` names the
// service that failed, `code` is that service's own number, `message` is for logs and alerts.
struct Error {
    std::string domain;
    int code = 0;
    std::string message;

    bool operator==(const Error&) const = default;
};

template <typename T> using Expected = tl::expected<T, Error>;
using Unexpected = tl::unexpected<Error>;

inline Unexpected fail(std::string domain, int code, std::string message)
{
    return Unexpected(Error { std::move(domain), code, std::move(message) });
}

} // namespace kit
