/*
 * Turns raw reply bodies into JSON, text or kit values, and outgoing JSON into bytes. The readers
 * wrap a caller's callback into a success block that first looks up the request's HTTP status,
 * then hands the body on or calls the failure callback. A change reply goes on to its reader even
 * under an error status if it is a JSON object, so that refusalOf can draw the service's error
 * code from it.
 */
#include "app/cloud/CloudJson.h"

#include "kit/net/UrlText.h"

namespace cloud {

Json parsed(const std::optional<RestManager::Bytes>& body)
{
    if (!body)
        return Json(Json::value_t::discarded);
    // With exceptions switched off, malformed or empty text gives a discarded value, the same as
    // an absent body, so callers test is_discarded or is_object instead of catching.
    return Json::parse(body->begin(), body->end(), nullptr, false);
}

bool isSuccessStatus(std::int64_t status)
{
    return status >= 200 && status <= 299;
}

kit::Error unreadable(std::int64_t status)
{
    return { unreadableReply, static_cast<int>(status), unreadableReply };
}

RestManager::Success withStatus(const std::shared_ptr<RestManager>& request,
    std::function<void(std::int64_t status, const std::optional<RestManager::Bytes>& body)> read)
{
    // Weak: the request holds this block until it has run, and is alive while it runs.
    return [request = std::weak_ptr(request), read = std::move(read)](const std::optional<RestManager::Bytes>& body) {
        const auto alive = request.lock();
        // A request already gone reads as status 0, which is outside 200 to 299 and so never
        // counts as success.
        read(alive ? alive->statusCode() : 0, body);
    };
}

RestManager::Success readJson(
    const std::shared_ptr<RestManager>& request, std::function<bool(const Json&)> read, Failure failure)
{
    return withStatus(request,
        [read = std::move(read), failure = std::move(failure)](
            std::int64_t status, const std::optional<RestManager::Bytes>& body) {
            const Json answer = parsed(body);
            // The reader can also turn the answer down: when it returns false, failure is called
            // after it, so it should return false only if it has not reported a result itself.
            if (isSuccessStatus(status) && !answer.is_discarded() && read(answer))
                return;
            failure(unreadable(status));
        });
}

RestManager::Success readChange(const std::shared_ptr<RestManager>& request,
    std::function<void(const std::optional<RestManager::Bytes>&)> read, Failure failure)
{
    return withStatus(request,
        [read = std::move(read), failure = std::move(failure)](
            std::int64_t status, const std::optional<RestManager::Bytes>& body) {
            // A 404 with {"error":{"code":"NotFound"}} reaches read, while a 404 with an HTML page
            // or no body goes to failure.
            if (isSuccessStatus(status) || parsed(body).is_object())
                read(body);
            else
                failure(unreadable(status));
        });
}

std::string textFor(const Json& reply, const char* key)
{
    if (!reply.is_object())
        return {};
    const auto found = reply.find(key);
    return found != reply.end() && found->is_string() ? found->get<std::string>() : std::string();
}

RestManager::Bytes bytesOf(const OrderedJson& body)
{
    // Strings in the body must be valid UTF-8, as dump throws on others.
    const std::string text = body.dump();
    return { text.begin(), text.end() };
}

RestManager::Bytes prettyBytesOf(const OrderedJson& body)
{
    const std::string text = body.dump(2);
    return { text.begin(), text.end() };
}

bool isEmptyReply(const std::optional<RestManager::Bytes>& body)
{
    return !body || body->empty();
}

// None means no refusal was found, which covers an empty reply and one that is not JSON. An error
// without a text code gives the plain word "error", so a refusal is still noticed.
std::optional<std::string> refusalOf(const std::optional<RestManager::Bytes>& reply)
{
    if (isEmptyReply(reply))
        return std::nullopt;
    const auto answer = parsed(reply);
    if (answer.is_object() && answer.contains("error")) {
        const auto& error = answer["error"];
        return error.is_object() && error.contains("code") && error["code"].is_string()
            ? error["code"].get<std::string>()
            : std::string("error");
    }
    return std::nullopt;
}

kit::Value valueOf(const Json& json)
{
    switch (json.type()) {
    case Json::value_t::boolean:
        return kit::Value(json.get<bool>());
    case Json::value_t::number_integer:
        return kit::Value(json.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        // The parser stores non-negative integers as unsigned, so a plain 5 comes through here.
        // Above INT64_MAX the number becomes a double and may lose its last digits.
        return json.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX) ? kit::Value(json.get<std::int64_t>())
                                                                                  : kit::Value(json.get<double>());
    case Json::value_t::number_float:
        return kit::Value(json.get<double>());
    case Json::value_t::string:
        return kit::Value(json.get<std::string>());
    case Json::value_t::array: {
        kit::Value::Array array;
        for (const auto& entry : json)
            array.push_back(valueOf(entry));
        return kit::Value(std::move(array));
    }
    case Json::value_t::object: {
        kit::Value::Dictionary dictionary;
        for (const auto& [key, entry] : json.items())
            dictionary.emplace(key, valueOf(entry));
        return kit::Value(std::move(dictionary));
    }
    // Null and discarded values become an empty kit value.
    default:
        return kit::Value();
    }
}

kit::Error refusal(const char* message)
{
    return { message, 200, message };
}

std::string queryPath(std::string_view cloudPath)
{
    return kit::net::percentEncodePath(cloudPath);
}

std::string segment(std::string_view identifier)
{
    return kit::net::percentEncodeQueryValue(identifier);
}

} // namespace cloud
