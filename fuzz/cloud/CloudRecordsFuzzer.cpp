// Feeds arbitrary bytes, read as JSON, to every reader of the cloud service's records, at the top
// level and under each list a reply nests them in, and checks what the readers promise whatever they
// are given: no throw, slash-clipped mount roots, activity kinds from the table only.
#include "app/cloud/CloudRecords.h"
#include "fuzz/FuzzCheck.h"

#include <nlohmann/json.hpp>

namespace {

// A mount's root path as the reader must keep it: "root" → "path" without one leading and then one
// trailing "/"; empty when either is missing or of another type.
std::string expectedRoot(const nlohmann::json& object)
{
    if (!object.is_object() || !object.contains("root") || !object["root"].is_object())
        return {};
    const auto& root = object["root"];
    if (!root.contains("path") || !root["path"].is_string())
        return {};
    std::string path = root["path"];
    if (path.starts_with('/'))
        path.erase(0, 1);
    if (path.ends_with('/'))
        path.pop_back();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto json = nlohmann::json::parse(data, data + size, nullptr, false);
    if (json.is_discarded())
        return 0;
    std::vector<const nlohmann::json*> objects { &json };
    for (const char* list : { "mounts", "files", "activity" })
        if (json.is_object() && json.contains(list) && json[list].is_array())
            for (const auto& entry : json[list])
                objects.push_back(&entry);
    for (const auto* object : objects) {
        kItem::initWithDictionary(*object);
        kUser::initWithDictionary(*object);
        kOwner::initWithDictionary(*object);
        kPermissions::initWithDictionary(*object);
        const kMount mount = kMount::initWithDictionary(*object);
        fuzz::require(mount.path == expectedRoot(*object));
        for (const auto& user : mount.users)
            fuzz::require(user != nullptr);
        const kActivity activity = kActivity::initWithDictionary(*object);
        fuzz::require(activity.type >= 0 && activity.type <= 5);
        fuzz::require(activity.type == 0 || activity.typeString.starts_with("file_"));
    }
    return 0;
}
