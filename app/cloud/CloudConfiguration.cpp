/*
 * Picks one property list, parses it and copies its text entries into a configuration; callers get
 * no error, only empty fields.
 */
#include "app/cloud/CloudConfiguration.h"

#include "kit/foundation/Bundle.h"
#include "kit/foundation/FileContents.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/PropertyList.h"

#include <cstdlib>

namespace {

std::string textFor(const kit::Value& dictionary, std::string_view key)
{
    // An entry that isn't a string reads as empty, like a missing one.
    const kit::Value* value = dictionary.find(key);
    return value && value->string() ? *value->string() : std::string();
}

} // namespace

CloudConfiguration CloudConfiguration::load()
{
    // An empty variable counts as unset, but a named file that can't be read doesn't fall back to
    // the shipped one.
    if (const char* named = std::getenv("QUILLON_CLOUD_CONFIG"); named && *named)
        return fromFile(named);
    const auto shipped = kit::Bundle::main().pathForResource("CloudService", "plist");
    return shipped ? fromFile(*shipped) : CloudConfiguration {};
}

CloudConfiguration CloudConfiguration::fromFile(const std::string& path)
{
    const auto contents = kit::readFileContents(path);
    // An unreadable file becomes a null value, so only a parse failure logs the warning.
    const auto parsed = contents ? kit::parsePropertyList(*contents) : kit::Expected<kit::Value>(kit::Value());
    if (!parsed) {
        kit::logWarning("cloud configuration unreadable: " + parsed.error().message);
        return {};
    }
    // Filled by position, so the order must match the struct's fields; requestTimeout keeps its
    // default.
    return { textFor(*parsed, "host"), textFor(*parsed, "caFile"), textFor(*parsed, "clientId"),
        textFor(*parsed, "clientSecret") };
}
