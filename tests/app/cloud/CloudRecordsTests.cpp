/*
 * Feeds JSON literals to the initWithDictionary functions of items, activities, mounts and users
 * and compares the resulting fields, with most weight on missing, null and wrongly typed input.
 * Tables pair each JSON text with its expected values, and the text itself serves as the trace for
 * a failing case. The last test builds users from JSON and checks how a mount adds and removes
 * them.
 */
#include "app/cloud/CloudRecords.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;

Json parse(const char* text)
{
    return Json::parse(text);
}

} // namespace

// The type is matched exactly, so "DIR" is no directory. A size keeps the form it came in, be it
// 12, 1.5 or the string "12", while an array counts as missing.
TEST(CloudRecords, ItemsReadTheirKeysAndTreatNullsAndWrongTypesAsMissing)
{
    struct Case {
        const char* json;
        bool isDirectory;
        const char* name;
        std::optional<double> modified;
        kit::Value size;
        const char* hash;
    };
    const Case cases[] = {
        { R"({"type":"dir","name":"Plans","modified":1700000000123})", true, "Plans", 1700000000.123, {}, "" },
        { R"({"type":"file","name":"a.qlf","size":12,"hash":"abc"})", false, "a.qlf", std::nullopt, kit::Value(12),
            "abc" },
        { R"({"name":"b"})", false, "b", std::nullopt, {}, "" },
        { R"({"type":"DIR","size":1.5})", false, "", std::nullopt, kit::Value(1.5), "" },
        { R"({"type":null,"name":null,"modified":null,"size":null,"hash":null})", false, "", std::nullopt, {}, "" },
        { R"({"type":1,"name":7,"modified":"1700000000123","size":[1],"hash":{}})", false, "", std::nullopt, {}, "" },
        { R"({"size":"12"})", false, "", std::nullopt, kit::Value("12"), "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const kItem item = kItem::initWithDictionary(parse(c.json));
        EXPECT_EQ(item.isDirectory, c.isDirectory);
        EXPECT_EQ(item.name, c.name);
        // This must stop the test on a mismatch, because the check below dereferences the item's
        // date.
        ASSERT_EQ(item.modified.has_value(), c.modified.has_value());
        if (c.modified) {
            // Milliseconds become seconds with their fraction kept: 1700000000123 gives
            // 1700000000.123. A double can't hold that fraction exactly, hence the tolerance.
            EXPECT_NEAR(item.modified->timeIntervalSince1970, *c.modified, 1e-6);
        }
        EXPECT_EQ(item.size, c.size);
        EXPECT_EQ(item.hashValue, c.hash);
        // No case supplies permissions or sub-items, so both must stay at their defaults.
        EXPECT_FALSE(item.permissions.READ);
        EXPECT_TRUE(item.subItems.empty());
    }
}

// Dates drop to whole seconds: 1700000000999 gives 1700000000, where rounding would give
// 1700000001. A timestamp sent as a string is converted too, unlike an item's modified date, and
// the raw value stays in its original form. An unknown kind maps to 0 but keeps its text; a kind
// that is no string gives 0 and an empty text.
TEST(CloudRecords, ActivitiesMapTheirKindsAndTruncateTheirDates)
{
    struct Case {
        const char* json;
        std::int32_t type;
        const char* typeString;
        kit::Value timestamp;
        std::optional<double> dateTime;
    };
    const Case cases[] = {
        { R"({"type":"file_uploaded","timestamp":1700000000999})", 1, "file_uploaded", kit::Value(1700000000999),
            1700000000 },
        { R"({"type":"file_renamed","timestamp":"1700000000999"})", 2, "file_renamed", kit::Value("1700000000999"),
            1700000000 },
        { R"({"type":"file_deleted"})", 3, "file_deleted", {}, std::nullopt },
        { R"({"type":"file_dir_created"})", 4, "file_dir_created", {}, std::nullopt },
        { R"({"type":"file_moved","timestamp":null})", 5, "file_moved", {}, std::nullopt },
        { R"({"type":"file_shared"})", 0, "file_shared", {}, std::nullopt },
        { R"({"type":5})", 0, "", {}, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const kActivity activity = kActivity::initWithDictionary(parse(c.json));
        EXPECT_EQ(activity.type, c.type);
        EXPECT_EQ(activity.typeString, c.typeString);
        EXPECT_EQ(activity.timestamp, c.timestamp);
        ASSERT_EQ(activity.dateTime.has_value(), c.dateTime.has_value());
        if (c.dateTime) {
            // Whole seconds are exact in a double, so plain equality is enough here.
            EXPECT_EQ(activity.dateTime->timeIntervalSince1970, *c.dateTime);
        }
    }
    // Every key gets a different value, so two swapped fields would show. Some fields reverse the
    // key's word order: "newMountId" fills mountIdNew and "newPath" fills pathNew.
    const kActivity full = kActivity::initWithDictionary(parse(R"({"id":"a1","user_agent":"web","mountId":"m",
        "mountName":"M","newMountId":"n","newMountName":"N","user":{"id":"u","email":"e"},"path":"/p",
        "newPath":"/q","version":"3"})"));
    EXPECT_EQ(std::vector<std::string>({ full.id, full.userAgent, full.mountId, full.mountName, full.mountIdNew,
                  full.mountNameNew, full.user.ID, full.user.email, full.path, full.pathNew, full.version }),
        std::vector<std::string>({ "a1", "web", "m", "M", "n", "N", "u", "e", "/p", "/q", "3" }));
}

TEST(CloudRecords, MountsReadRootsOwnersUsersAndPermissions)
{
    struct Case {
        const char* json;
        const char* path;
        bool write;
        std::size_t users;
        std::int64_t spaceUsed;
    };
    // One slash is taken from each end of the root path, so "//a//" leaves "/a/" and "/" leaves
    // nothing. Entries of "users" that are not objects are skipped, which makes two out of four.
    // Space is cut to an integer, 12.9 to 12; a string counts as 0, and 1e300 is held at the
    // largest 64-bit value.
    const Case cases[] = {
        { R"({"id":"m","type":"export","root":{"path":"/Quillon/Projects/"},"permissions":{"WRITE":true},
              "users":[{"id":"u1"},{"id":"u2"},null,3],"spaceUsed":12.9})",
            "Quillon/Projects", true, 2, 12 },
        { R"({"root":{"path":"/"}})", "", false, 0, 0 },
        { R"({"root":{"path":"//a//"}})", "/a/", false, 0, 0 },
        { R"({"root":null,"permissions":null,"users":null,"spaceUsed":"5"})", "", false, 0, 0 },
        { R"({"permissions":{"WRITE":1,"READ":0}})", "", true, 0, 0 },
        { R"({"spaceUsed":1e300})", "", false, 0, std::numeric_limits<std::int64_t>::max() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const kMount mount = kMount::initWithDictionary(parse(c.json));
        EXPECT_EQ(mount.path, c.path);
        EXPECT_EQ(mount.permissions.WRITE, c.write);
        // READ is absent or 0 in every case, so a granted WRITE must not bring it along.
        EXPECT_FALSE(mount.permissions.READ);
        EXPECT_EQ(mount.users.size(), c.users);
        EXPECT_EQ(mount.spaceUsed, c.spaceUsed);
    }
    const kMount shared = kMount::initWithDictionary(parse(R"({"id":"m","name":"Quillon.P","type":"import",
        "online":true,"isShared":1,"origin":"hosted","version":2,"isPrimary":false,"canWrite":true,"canUpload":true,
        "overQuota":false,"spaceTotal":100,"owner":{"id":"o","name":"Olga","email":"o@x","isGroup":true,
        "permissions":{"OWNER":true}}})"));
    // The JSON key "type" fills the field device.
    EXPECT_EQ(shared.device, "import");
    EXPECT_EQ(shared.online, kit::Value(true));
    EXPECT_EQ(shared.isShared, kit::Value(1));
    EXPECT_EQ(shared.spaceTotal, 100);
    EXPECT_TRUE(shared.owner.isGroup);
    EXPECT_TRUE(shared.owner.permissions.OWNER);
    EXPECT_EQ(shared.owner.email, "o@x");
}

// Adding compares ids, so the twin with the same id is dropped and the first user stays. Removing
// compares the objects themselves: passing the twin changes nothing, and a caller must hand over
// the pointer that the mount holds.
TEST(CloudRecords, AddUserKeepsOneEntryPerIdAndRemoveUserTakesThatObject)
{
    kMount mount;
    auto first = std::make_shared<kUser>(kUser::initWithDictionary(Json::parse(R"({"id":"u","name":"A"})")));
    auto twin = std::make_shared<kUser>(kUser::initWithDictionary(Json::parse(R"({"id":"u","name":"B"})")));
    mount.adduser(first);
    mount.adduser(twin);
    ASSERT_EQ(mount.users.size(), 1u);
    EXPECT_EQ(mount.users[0]->name, "A");
    mount.removeUser(twin);
    EXPECT_EQ(mount.users.size(), 1u);
    mount.removeUser(first);
    EXPECT_TRUE(mount.users.empty());
}
