/*
 * Builds plain records from decoded JSON objects, one key at a time. The helpers share a single
 * lookup that turns a missing key, a null and a parent that is no object into the same null
 * pointer, then check the type before they convert, so a malformed reply gives default fields
 * instead of an exception. Inner objects are read by the same functions, with an empty object
 * standing in for an absent one.
 */
#include "app/cloud/CloudRecords.h"

#include "app/foundation/HelperFunctions.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using Json = nlohmann::json;

// The pointer leads into the given JSON, so it holds only while that object lives unchanged.
const Json* valueFor(const Json& dictionary, const char* key)
{
    if (!dictionary.is_object())
        return nullptr;
    const auto found = dictionary.find(key);
    return found == dictionary.end() || found->is_null() ? nullptr : &*found;
}

std::string text(const Json& dictionary, const char* key)
{
    const Json* value = valueFor(dictionary, key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

bool flag(const Json& dictionary, const char* key)
{
    const Json* value = valueFor(dictionary, key);
    if (!value)
        return false;
    if (value->is_boolean())
        return value->get<bool>();
    // Unlike a cast to a whole number, this keeps 0.5 true. A text such as "true" counts as false.
    return value->is_number() && value->get<double>() != 0;
}

// A JSON number as a whole number; a fraction is dropped, a value outside 64 bits saturates.
std::optional<std::int64_t> wholeNumber(const Json& value)
{
    // The library counts unsigned numbers as integers too, so the sign is asked separately:
    // 18446744073709551615 read directly as signed would wrap to -1, and gives the largest signed
    // value instead.
    if (value.is_number_integer())
        return value.is_number_unsigned()
                && value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max())
            ? std::numeric_limits<std::int64_t>::max()
            : value.get<std::int64_t>();
    if (!value.is_number_float() || std::isnan(value.get<double>()))
        return std::nullopt;
    const double number = value.get<double>();
    // A double past the 64-bit range must not be cast, so values from 9.2e18 on, slightly below
    // 2^63, already saturate.
    if (number >= 9.2e18)
        return std::numeric_limits<std::int64_t>::max();
    if (number <= -9.2e18)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(number);
}

// A number, or a text that begins with a whole number (a timestamp is a text to some readers).
std::optional<std::int64_t> wholeNumberOf(const Json* value)
{
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        return wholeNumber(*value);
    const std::string& digits = value->get_ref<const std::string&>();
    try {
        // Leading blanks are skipped and reading stops at the first character that is no digit:
        // "1700000000000 ms" gives 1700000000000. Text without a leading number, or with one
        // beyond 64 bits, throws and ends as no value, where a JSON number of that size would
        // saturate.
        return std::stoll(digits);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::int64_t integer(const Json& dictionary, const char* key)
{
    const Json* value = valueFor(dictionary, key);
    return value && value->is_number() ? wholeNumber(*value).value_or(0) : 0;
}

// Texts, numbers and flags keep their JSON type; any other value counts as missing.
kit::Value asSent(const Json& dictionary, const char* key)
{
    const Json* value = valueFor(dictionary, key);
    if (!value)
        return {};
    if (value->is_string())
        return kit::Value(value->get<std::string>());
    if (value->is_boolean())
        return kit::Value(value->get<bool>());
    // Only an unsigned number above the signed maximum fails to fit. It falls through to the
    // double below, which keeps its size but may lose its last digits.
    const bool fitsInteger = value->is_number_unsigned()
        ? value->get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max())
        : value->is_number_integer();
    if (fitsInteger)
        return kit::Value(value->get<std::int64_t>());
    if (value->is_number())
        return kit::Value(value->get<double>());
    return {};
}

const Json& nested(const Json& dictionary, const char* key)
{
    // Static because a reference is returned: it must outlive the call, and all absent objects
    // share it.
    static const Json empty = Json::object();
    const Json* value = valueFor(dictionary, key);
    return value && value->is_object() ? *value : empty;
}

} // namespace

kPermissions kPermissions::initWithDictionary(const Json& dictionary)
{
    // Filled by position, so the order must follow the fields' declaration; as all are flags, a
    // swapped pair would still compile.
    return { flag(dictionary, "READ"), flag(dictionary, "OWNER"), flag(dictionary, "MOUNT"),
        flag(dictionary, "CREATE_RECEIVER"), flag(dictionary, "COMMENT"), flag(dictionary, "WRITE"),
        flag(dictionary, "CREATE_LINK") };
}

kItem kItem::initWithDictionary(const Json& dictionary)
{
    kItem item;
    item.isDirectory = text(dictionary, "type") == "dir";
    item.name = text(dictionary, "name");
    const Json* modified = valueFor(dictionary, "modified");
    // Dividing as a double keeps the milliseconds: 1700000000123 becomes 1700000000.123 seconds.
    // Only a JSON number is taken here; a text leaves the date unset.
    if (const auto milliseconds = modified && modified->is_number() ? wholeNumber(*modified) : std::nullopt)
        item.modified = kit::Date { static_cast<double>(*milliseconds) / 1000.0 };
    item.size = asSent(dictionary, "size");
    item.contentType = text(dictionary, "contentType");
    item.hashValue = text(dictionary, "hash");
    return item;
}

kUser kUser::initWithDictionary(const Json& dictionary)
{
    kUser user;
    user.ID = text(dictionary, "id");
    user.name = text(dictionary, "name");
    user.email = text(dictionary, "email");
    user.permissions = kPermissions::initWithDictionary(nested(dictionary, "permissions"));
    return user;
}

kOwner kOwner::initWithDictionary(const Json& dictionary)
{
    // Also by position: id, name and email are all texts, so the compiler would not notice a wrong
    // order.
    return { flag(dictionary, "isGroup"), text(dictionary, "id"), text(dictionary, "name"), text(dictionary, "email"),
        kPermissions::initWithDictionary(nested(dictionary, "permissions")) };
}

kMount kMount::initWithDictionary(const Json& dictionary)
{
    kMount mount;
    mount.ID = text(dictionary, "id");
    mount.name = text(dictionary, "name");
    mount.device = text(dictionary, "type");
    mount.online = asSent(dictionary, "online");
    mount.owner = kOwner::initWithDictionary(nested(dictionary, "owner"));
    // The flag tells an empty list from none at all. Entries that are no objects are skipped, so
    // the flag can be set while the list stays empty.
    if (const Json* users = valueFor(dictionary, "users"); users && users->is_array()) {
        mount.hasUsers = true;
        for (const auto& user : *users)
            if (user.is_object())
                mount.users.push_back(std::make_shared<kUser>(kUser::initWithDictionary(user)));
    }
    mount.isShared = asSent(dictionary, "isShared");
    mount.permissions = kPermissions::initWithDictionary(nested(dictionary, "permissions"));
    mount.origin = text(dictionary, "origin");
    // A root that is present but no object reads as an empty one, which gives an empty text to
    // clip. With a root path of "/Docs/" the mount's path is "Docs".
    if (valueFor(dictionary, "root"))
        mount.path = clipFirstAndLastSlashFromPath(text(nested(dictionary, "root"), "path"));
    mount.spaceTotal = integer(dictionary, "spaceTotal");
    mount.spaceUsed = integer(dictionary, "spaceUsed");
    mount.version = asSent(dictionary, "version");
    mount.isPrimary = asSent(dictionary, "isPrimary");
    mount.canWrite = asSent(dictionary, "canWrite");
    mount.canUpload = asSent(dictionary, "canUpload");
    mount.overQuota = asSent(dictionary, "overQuota");
    return mount;
}

void kMount::adduser(const std::shared_ptr<kUser>& user)
{
    // Both the given pointer and those listed are dereferenced, so none may be null. Two users
    // without an ID count as the same user.
    const bool listed
        = std::any_of(users.begin(), users.end(), [&](const auto& known) { return known->ID == user->ID; });
    if (!listed)
        users.push_back(user);
}

void kMount::removeUser(const std::shared_ptr<kUser>& user)
{
    // Shared pointers compare by address, so a separate record with an equal ID stays listed,
    // although adduser would take the two for one.
    std::erase(users, user);
}

std::string kMount::clipFirstAndLastSlashFromPath(std::string_view path)
{
    return HelperFunctions::clipFirstAndLastSlashFromPath(path);
}

kActivity kActivity::initWithDictionary(const Json& dictionary)
{
    static const std::pair<const char*, std::int32_t> kinds[] = { { "file_uploaded", 1 }, { "file_renamed", 2 },
        { "file_deleted", 3 }, { "file_dir_created", 4 }, { "file_moved", 5 } };
    kActivity activity;
    activity.typeString = text(dictionary, "type");
    // An unknown kind matches no entry and leaves the code at 0, while its text is still kept for
    // the reader.
    for (const auto& [name, code] : kinds)
        if (activity.typeString == name)
            activity.type = code;
    activity.id = text(dictionary, "id");
    activity.timestamp = asSent(dictionary, "timestamp");
    // The whole-number division comes before the cast, so 1700000000999 gives 1700000000 seconds,
    // without the fraction an item's date keeps. The timestamp may be a number or a text here; the
    // field above holds it in the form it came.
    if (const auto milliseconds = wholeNumberOf(valueFor(dictionary, "timestamp")))
        activity.dateTime = kit::Date { static_cast<double>(*milliseconds / 1000) };
    activity.userAgent = text(dictionary, "user_agent");
    activity.mountId = text(dictionary, "mountId");
    activity.mountName = text(dictionary, "mountName");
    activity.mountIdNew = text(dictionary, "newMountId");
    activity.mountNameNew = text(dictionary, "newMountName");
    activity.user = kUser::initWithDictionary(nested(dictionary, "user"));
    activity.path = text(dictionary, "path");
    activity.pathNew = text(dictionary, "newPath");
    activity.version = text(dictionary, "version");
    return activity;
}

std::shared_ptr<kLink> kLink::initWithDictionary(const Json& dictionary, bool isUploadLink)
{
    auto link = std::make_shared<kLink>();
    link->counter = integer(dictionary, "counter");
    link->hasPassword = flag(dictionary, "hasPassword");
    link->linkHash = text(dictionary, "hash");
    link->host = text(dictionary, "host");
    link->ID = text(dictionary, "id");
    link->name = text(dictionary, "name");
    link->passwordRequired = flag(dictionary, "passwordRequired");
    link->path = text(dictionary, "path");
    link->shortUrl = text(dictionary, "shortUrl");
    link->url = text(dictionary, "url");
    link->password = text(dictionary, "password");
    link->alert = flag(dictionary, "alert");
    // Comes from the caller, since none of the keys read here tells the two kinds of link apart.
    link->isUploadLink = isUploadLink;
    return link;
}
