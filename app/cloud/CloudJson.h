#pragma once

#include "app/cloud/RestManager.h"

#include "kit/foundation/Error.h"
#include "kit/foundation/Value.h"

#include <nlohmann/json.hpp>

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
// The text under `key`, empty when the value is missing or no text.
std::string textFor(const Json& reply, const char* key);
// Compact, as the service's documented templates are.
RestManager::Bytes bytesOf(const OrderedJson& body);
// Pretty-printed, for the requests whose bodies the service reads in that form.
RestManager::Bytes prettyBytesOf(const OrderedJson& body);
// A reply without a body: the service's way of saying yes to a change.
bool isEmptyReply(const std::optional<RestManager::Bytes>& body);
// A JSON value as a property-list value (numbers stay integer or real, as written).
kit::Value valueOf(const Json& json);
// A refusal made by the client itself: the message is the domain, code 200.
kit::Error refusal(const char* message);
// A cloud path as a query value: every byte percent-encoded in UTF-8 but the unreserved ones and "/".
std::string queryPath(std::string_view cloudPath);
// An identifier from the service as one path segment, so that it cannot change the address.
std::string segment(std::string_view identifier);

} // namespace cloud
