#pragma once

#include "app/cloud/RestManager.h"

#include "kit/foundation/Error.h"
#include "kit/foundation/Value.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Reading the cloud service's replies and writing the client's requests: JSON in and out, the
// client's own refusals, and the query and path pieces of request addresses. Thread: any.
namespace cloud {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json; // request bodies keep the order the service documents

inline constexpr const char* jsonContentType = "application/json; charset=utf-8";

// A discarded value when the body is missing or no JSON.
Json parsed(const std::optional<RestManager::Bytes>& body);

using Failure = std::function<void(const std::optional<kit::Error>&)>;

// A 2xx status: the service did what it was asked.
bool isSuccessStatus(std::int64_t status);
inline constexpr const char* unreadableReply = "Unreadable reply";
// "Unreadable reply", with the HTTP status as its code.
kit::Error unreadable(std::int64_t status);
// The success block of `request` for a reader that needs its HTTP status beside the body.
RestManager::Success withStatus(const std::shared_ptr<RestManager>& request,
    std::function<void(std::int64_t status, const std::optional<RestManager::Bytes>& body)> read);
// The success block of `request`, for a request that reads JSON. `read` takes the decoded reply of
// a success status and says whether it is the answer asked for. An HTTP error, a body that is no
// JSON or not the answer asked for ends in `failure` with `unreadable`: an error page or a
// half-working service never passes for an empty account or folder.
RestManager::Success readJson(
    const std::shared_ptr<RestManager>& request, std::function<bool(const Json&)> read, Failure failure);
// The success block of `request`, for a change whose reply its caller reads: nothing, or the
// service's refusal in JSON. An HTTP error without such a refusal (a proxy's page, no body) says
// nothing of the change and ends in `failure` with `unreadable`.
RestManager::Success readChange(const std::shared_ptr<RestManager>& request,
    std::function<void(const std::optional<RestManager::Bytes>&)> read, Failure failure);
// The text under `key`, empty when the value is missing or no text.
std::string textFor(const Json& reply, const char* key);
// Compact, as the service's documented templates are.
RestManager::Bytes bytesOf(const OrderedJson& body);
// Pretty-printed, for the requests whose bodies the service reads in that form.
RestManager::Bytes prettyBytesOf(const OrderedJson& body);
// A reply without a body: the service's way of saying yes to a change.
bool isEmptyReply(const std::optional<RestManager::Bytes>& body);
// The service's refusal in a reply to a change that should be empty: its error code, or "error";
// none for yes.
std::optional<std::string> refusalOf(const std::optional<RestManager::Bytes>& reply);
// A JSON value as a property-list value (numbers stay integer or real, as written).
kit::Value valueOf(const Json& json);
// A refusal made by the client itself: the message is the domain, code 200.
kit::Error refusal(const char* message);
// A cloud path as a query value: every byte percent-encoded in UTF-8 but the unreserved ones and "/".
std::string queryPath(std::string_view cloudPath);
// An identifier from the service as one path segment, so that it cannot change the address.
std::string segment(std::string_view identifier);

} // namespace cloud
