#pragma once

#include "kit/foundation/Date.h"
#include "kit/foundation/Value.h"
#include "kit/graphics/Image.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The records the cloud client reads from the cloud service's JSON replies. Each is built from
// one decoded JSON object by `initWithDictionary`. A missing key, a JSON null, or a value of
// another type than the field's leaves the field empty (no text, false, 0); fields the service's
// value is kept "as sent" for hold it in a kit::Value with its JSON type (null when missing).
// Thread: any (plain values); the mount and user records are shared on the main thread.

struct kPermissions {
    bool READ = false;
    bool OWNER = false;
    bool MOUNT = false;
    bool CREATE_RECEIVER = false;
    bool COMMENT = false;
    bool WRITE = false;
    bool CREATE_LINK = false;

    // Each flag is the truth value of its key: true, or a number other than 0.
    static kPermissions initWithDictionary(const nlohmann::json& dictionary);
};

struct kItem {
    bool isDirectory = false; // "type" is exactly "dir"
    std::string name;
    std::optional<kit::Date> modified; // "modified" milliseconds since 1970 / 1000.0
    kit::Value size; // as sent
    std::string contentType;
    std::string hashValue; // "hash"
    std::string path;
    std::vector<std::shared_ptr<kItem>> subItems;
    std::string mountID;
    kPermissions permissions;

    static kItem initWithDictionary(const nlohmann::json& dictionary);
};

struct kUser {
    std::string ID;
    std::string name;
    std::string email;
    kPermissions permissions;
    std::optional<kit::Image> profilePicture;

    static kUser initWithDictionary(const nlohmann::json& dictionary);
};

struct kOwner {
    bool isGroup = false;
    std::string ID;
    std::string name;
    std::string email;
    kPermissions permissions;

    static kOwner initWithDictionary(const nlohmann::json& dictionary);
};

struct kMount {
    std::string ID;
    std::string name;
    std::string device; // the mount type: "device", "import" or "export"
    kit::Value online;
    kOwner owner;
    std::vector<std::shared_ptr<kUser>> users;
    bool hasUsers = false; // the record carried a users list, even an empty one
    std::vector<kit::Value> groups;
    kit::Value isShared;
    kPermissions permissions;
    std::string origin;
    std::string path; // "root" → "path" without one leading and one trailing "/"
    std::int64_t spaceTotal = 0;
    std::int64_t spaceUsed = 0;
    kit::Value version;
    kit::Value isPrimary;
    kit::Value canWrite;
    kit::Value canUpload;
    kit::Value overQuota;
    std::vector<std::shared_ptr<kItem>> subItems;

    static kMount initWithDictionary(const nlohmann::json& dictionary);
    // Appends `user` unless a user with an equal ID is listed.
    void adduser(const std::shared_ptr<kUser>& user);
    // Removes that very user object.
    void removeUser(const std::shared_ptr<kUser>& user);
    static std::string clipFirstAndLastSlashFromPath(std::string_view path);
};

struct kActivity {
    std::int32_t type = 0; // 1 uploaded, 2 renamed, 3 deleted, 4 folder created, 5 moved, 0 other
    std::string typeString;
    std::string id;
    kit::Value timestamp; // milliseconds since 1970, as sent
    std::optional<kit::Date> dateTime; // the timestamp in whole seconds (truncated)
    std::string userAgent;
    std::string mountId;
    std::string mountName;
    std::string mountIdNew;
    std::string mountNameNew;
    kUser user;
    std::string path;
    std::string pathNew;
    std::string version;

    static kActivity initWithDictionary(const nlohmann::json& dictionary);
};

// One download link or receive link of the cloud service, read from one JSON object of its replies.
// Text fields take the JSON text unchanged (empty when missing or of another type); `path` holds the
// cloud path as read and the local path once the client has stored the record. Records are shared
// and compared by identity: a changed link is a new record. Thread: main.
struct kLink {
    std::int64_t counter = 0;
    bool hasPassword = false;
    std::string linkHash; // "hash"
    std::string host;
    std::string ID; // "id"
    std::string name;
    bool passwordRequired = false;
    std::string path;
    std::string shortUrl;
    std::string url;
    std::string password;
    bool alert = false;
    bool isUploadLink = false; // a receive link; not from JSON

    static std::shared_ptr<kLink> initWithDictionary(const nlohmann::json& dictionary, bool isUploadLink);
};
