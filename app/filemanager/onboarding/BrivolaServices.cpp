/*
 * Finds out where the promotion server is and fetches from it. BrivolaConfiguration::load takes
 * the bundle's settings and lets a property list override some of them, and address turns the host
 * into a full URL. brivola::fetch then moves to the main thread, runs one GET and hands over
 * either the body or the error, keeping its client alive through the callbacks alone.
 */
#include "app/filemanager/onboarding/BrivolaServices.h"

#include "kit/foundation/Bundle.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/FileContents.h"
#include "kit/foundation/PropertyList.h"
#include "kit/net/HttpClient.h"

#include <cstdlib>

namespace {

// A missing key and a value that is not a string both give an empty text.
std::string textFor(const kit::Value& dictionary, std::string_view key)
{
    const kit::Value* value = dictionary.find(key);
    return value && value->string() ? *value->string() : std::string();
}

} // namespace

BrivolaConfiguration BrivolaConfiguration::load()
{
    const auto& bundle = kit::Bundle::main();
    BrivolaConfiguration configuration { bundle.infoString("QuillonPromotionHost"), {},
        { bundle.infoString("QuillonPromotionSigningPattern"), bundle.infoString("QuillonPromotionDotCode") } };
    // Once the variable names a file, the bundle's host is given up: a list that does not parse
    // leaves the host empty, and address then returns an empty text. The signing settings still
    // come from the bundle.
    if (const char* named = std::getenv("QUILLON_PROMOTION_CONFIG"); named && *named) {
        const auto contents = kit::readFileContents(named);
        const auto parsed = contents ? kit::parsePropertyList(*contents) : kit::Expected<kit::Value>(kit::Value());
        configuration.host = parsed ? textFor(*parsed, "host") : std::string();
        configuration.caFile = parsed ? textFor(*parsed, "caFile") : std::string();
    }
    return configuration;
}

std::string BrivolaConfiguration::address(std::string_view path) const
{
    // Only https: the requests carry identifiers and the page is shown to the user.
    return host.empty() ? std::string() : "https://" + host + "/" + std::string(path);
}

namespace brivola {

void fetch(const std::string& url, const std::string& caFile,
    std::function<void(std::optional<std::string>, std::optional<kit::Error>)> done)
{
    // The block may run after the caller has returned, so it takes copies of both texts.
    kit::dispatchMain([url, caFile, done = std::move(done)] {
        // The client lives until its exchange ends: its callbacks hold it, and let it go from a
        // later turn of the run loop, never from inside its own callback.
        auto holder = std::make_shared<std::unique_ptr<kit::net::HttpClient>>(
            std::make_unique<kit::net::HttpClient>(kit::net::TlsTrust { caFile }));
        auto body = std::make_shared<std::string>();
        // Resetting the inner pointer destroys the client although its callbacks still share the
        // outer one; without it, client and callbacks would keep each other alive.
        const auto release = [holder] { kit::dispatchMain([holder] { holder->reset(); }); };
        kit::net::HttpCallbacks callbacks;
        // The body can come in several pieces, so they are gathered here and handed over whole at
        // the end.
        callbacks.onData = [body](std::span<const std::uint8_t> bytes) { body->append(bytes.begin(), bytes.end()); };
        callbacks.onFinished = [body, done, release] {
            done(*body, std::nullopt);
            release();
        };
        callbacks.onFailed = [done, release](const kit::Error& error) {
            done(std::nullopt, error);
            release();
        };
        kit::net::HttpRequest request;
        request.url = url;
        (*holder)->start(std::move(request), std::move(callbacks));
    });
}

} // namespace brivola
