/*
 * Exercises a settings store that holds changes until synchronize, or its own end, writes them to
 * a plist file. Most tests place the store in a TempHome and open a second one on the same path to
 * see what really reached the disk. They cover typed reading, registered fallback values, writes
 * from several threads, failed writes, damaged files and the notification sent after a write. The
 * last test uses the shared standard store, whose path depends on the current home.
 */
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/foundation/UserDefaultsWritten.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/Files.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// Declare the TempHome before any store on this path: locals end in reverse order, so the store's
// final write then comes while the home still exists.
std::string defaultsPath(const test::TempHome& home)
{
    return (home.path() / "prefs.plist").string();
}

const kit::Value::Dictionary& everyType()
{
    // Values that a careless encoding would change. The integer is one beyond 2 to the 53rd in
    // size, so passing it through a double would turn its last digit from 3 to 2. The string has
    // '&' and '<', which XML text must escape, and the data has zero and high bytes.
    static const kit::Value::Dictionary values {
        { "bool", true },
        { "integer", std::int64_t { -9007199254740993 } },
        { "real", 0.1 },
        { "string", "Grüße & <tags>" },
        { "data", kit::Value::Data { 0, 1, 2, 253, 254, 255 } },
        { "date", kit::Date { 1709805600 } },
        { "fileNameTemplate", kit::Value::Array { "", 40, "" } },
        { "dictionary", kit::Value::Dictionary { { "nested", kit::Value::Array { 1.5, false } } } },
    };
    return values;
}

} // namespace

TEST(UserDefaults, RoundTripsEveryTypeThroughRestart)
{
    test::TempHome home;
    {
        // The block ends this store before the next one opens the file, as a restart would.
        kit::UserDefaults defaults(defaultsPath(home));
        for (const auto& [key, value] : everyType())
            defaults.setObject(key, value);
        ASSERT_TRUE(defaults.synchronize());
    }
    kit::UserDefaults reopened(defaultsPath(home));
    for (const auto& [key, value] : everyType()) {
        SCOPED_TRACE(key);
        EXPECT_EQ(reopened.objectForKey(key), value);
    }
    EXPECT_EQ(reopened.arrayForKey("fileNameTemplate"), (kit::Value::Array { "", 40, "" }));
    EXPECT_EQ(reopened.dataForKey("data")->size(), 6u);
    EXPECT_TRUE(reopened.dictionaryForKey("dictionary"));
    EXPECT_FALSE(reopened.hasKey("absent"));
}

TEST(UserDefaults, WritesFromSeveralThreadsLeaveEachThreadsLastValueInTheFile)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 50;
    test::TempHome home;
    kit::UserDefaults defaults(defaultsPath(home));
    {
        // The jthreads join when the vector goes at the end of the block, so all writers are done
        // before the file is read.
        std::vector<std::jthread> writers;
        for (int thread = 0; thread < kThreads; ++thread)
            writers.emplace_back([&, key = "writer" + std::to_string(thread)] {
                for (int round = 1; round <= kRounds; ++round) {
                    // Each thread writes just its own key, so the expected end value is known
                    // however the threads interleave. A save that put an older state over a newer
                    // one could leave a key below 50.
                    defaults.setInteger(key, round);
                    EXPECT_TRUE(defaults.synchronize());
                }
            });
    }
    // Read while `defaults` lives: the write its end makes would hide one lost before.
    const kit::UserDefaults onDisk(defaultsPath(home));
    for (int thread = 0; thread < kThreads; ++thread)
        EXPECT_EQ(onDisk.integerForKey("writer" + std::to_string(thread)), kRounds) << thread;
}

TEST(UserDefaults, TypedGettersConvert)
{
    test::TempHome home;
    kit::UserDefaults defaults(defaultsPath(home));
    // Registered values answer only where nothing is stored: "overridden" reads 7 while the stored
    // value is there, and 5 once it is removed.
    defaults.registerDefaults({ { "registeredOne", "1" }, { "registeredNo", "NO" }, { "overridden", 5 } });
    defaults.setObject("overridden", 7);
    defaults.setObject("yes", "YES");
    defaults.setObject("zero padded", " 007");
    defaults.setObject("text number", "12.75cm");
    defaults.setObject("real", 2.9);
    defaults.setObject("flag", true);
    struct Case {
        const char* key;
        bool present;
        bool boolean;
        std::int64_t integer;
        double real;
        std::optional<std::string> string;
    };
    // Strings convert leniently: "YES" is true but reads as the number 0, and "12.75cm" gives 12
    // and 12.75. The real 2.9 is cut to 2, not rounded. Numbers have a text form, but the stored
    // boolean has none, so its string is empty.
    const Case cases[] = {
        { "absent", false, false, 0, 0, std::nullopt },
        { "registeredOne", true, true, 1, 1, "1" },
        { "registeredNo", true, false, 0, 0, "NO" },
        { "overridden", true, true, 7, 7, "7" },
        { "yes", true, true, 0, 0, "YES" },
        { "zero padded", true, true, 7, 7, " 007" },
        { "text number", true, true, 12, 12.75, "12.75cm" },
        { "real", true, true, 2, 2.9, "2.9" },
        { "flag", true, true, 1, 1, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(defaults.hasKey(c.key), c.present);
        EXPECT_EQ(defaults.boolForKey(c.key), c.boolean);
        EXPECT_EQ(defaults.integerForKey(c.key), c.integer);
        EXPECT_DOUBLE_EQ(defaults.doubleForKey(c.key), c.real);
        EXPECT_EQ(defaults.stringForKey(c.key), c.string);
    }
    // A value of another type is not wrapped into an array; the getter gives an empty result.
    EXPECT_FALSE(defaults.arrayForKey("yes"));
    defaults.removeObjectForKey("overridden");
    EXPECT_EQ(defaults.integerForKey("overridden"), 5); // the registered value shows again
}

TEST(UserDefaults, RegisteredDefaultsAreNotPersisted)
{
    test::TempHome home;
    {
        // No synchronize here: the store writes its pending change when the block ends.
        kit::UserDefaults defaults(defaultsPath(home));
        defaults.registerDefaults({ { "registered", 1 } });
        defaults.setBool("stored", false);
    }
    kit::UserDefaults reopened(defaultsPath(home));
    EXPECT_FALSE(reopened.hasKey("registered"));
    // The stored value is false, so only hasKey can tell it from a missing key.
    EXPECT_TRUE(reopened.hasKey("stored"));
}

TEST(UserDefaults, InterruptedWriteLeavesOldFileIntact)
{
    test::TempHome home;
    test::LogCapture log;
    kit::UserDefaults defaults(defaultsPath(home));
    defaults.setString("old", "value");
    ASSERT_TRUE(defaults.synchronize());
    const std::string before = test::readFile(defaultsPath(home));

    // 64 KiB of data cannot fit in a file limited to the old size plus 100 bytes, so the next save
    // is bound to fail.
    defaults.setObject("large", kit::Value::Data(64 * 1024, 0x55));
    {
        // The limit holds just for this block; the final synchronize needs it lifted.
        test::FileSizeLimit limit(before.size() + 100);
        EXPECT_FALSE(defaults.synchronize());
    }
    EXPECT_EQ(test::readFile(defaultsPath(home)), before);
    EXPECT_TRUE(log.contains("cannot save user defaults"));
    // Opened while the first store still holds the unsaved change, so it shows what the disk has.
    kit::UserDefaults reopened(defaultsPath(home));
    EXPECT_EQ(reopened.stringForKey("old"), "value");
    EXPECT_FALSE(reopened.hasKey("large"));
    EXPECT_TRUE(defaults.synchronize()); // the change is still pending and lands once the disk allows
}

// Whoever waits for the settings to be on disk hears each write that lands, whichever part wrote
// it, and never one that failed or had nothing to write.
TEST(UserDefaults, EachWriteThatLandsIsTold)
{
    test::TempHome home;
    test::LogCapture log;
    kit::UserDefaults defaults(defaultsPath(home));
    int told = 0;
    auto& center = kit::NotificationCenter::defaultCenter();
    // The store is passed as the sender, to count its own writes and not those of another store.
    const auto observer = center.addObserver(
        kit::kUserDefaultsWrittenNotification, &defaults, [&](const kit::Notification&) { ++told; });
    defaults.setString("key", "value");
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(told, 1);
    ASSERT_TRUE(defaults.synchronize()); // nothing changed: nothing written
    EXPECT_EQ(told, 1);

    std::filesystem::remove(defaultsPath(home));
    // A folder that is not empty cannot be replaced by a file, so this save fails regardless of
    // the user's permissions.
    std::filesystem::create_directories(defaultsPath(home) + "/blocker"); // a folder where the file goes
    defaults.setString("key", "changed");
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_EQ(told, 1) << "a write that failed was told";
    std::filesystem::remove_all(defaultsPath(home));
    // Nothing is set again: the failed change must still be pending, or there would be nothing to
    // write or tell.
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(told, 2);
    // The callback refers to the local counter, which ends before the store does. Left registered,
    // it could be called after the counter is gone.
    center.removeObserver(observer);
}

TEST(UserDefaults, DamagedFileIsKeptAsideAndStoreStartsEmpty)
{
    test::TempHome home;
    test::LogCapture log;
    // Cut off inside the key element, with no closing tags, so parsing must fail.
    const std::string damaged = "<plist><dict><key>half";
    ASSERT_TRUE(test::writeFile(defaultsPath(home), damaged));
    kit::UserDefaults defaults(defaultsPath(home));
    EXPECT_FALSE(defaults.hasKey("half"));
    std::filesystem::path aside;
    // The end of the kept file's name is not known here, so the folder is searched for the prefix.
    for (const auto& entry : std::filesystem::directory_iterator(home.path())) {
        if (entry.path().filename().string().starts_with("prefs.plist.damaged-"))
            aside = entry.path();
    }
    ASSERT_FALSE(aside.empty());
    EXPECT_EQ(test::readFile(aside), damaged);
    // The damaged file was moved, not copied, which leaves the path free for the next save.
    EXPECT_FALSE(std::filesystem::exists(defaultsPath(home)));
    EXPECT_TRUE(log.contains("user defaults file " + defaultsPath(home) + " is damaged"));
    EXPECT_TRUE(log.contains("kept as " + aside.string()));
}

TEST(UserDefaults, StandardStoreFollowsTheHome)
{
    // Outlives the block, so the path from the first home can be compared with the second.
    std::string firstPath;
    {
        test::TempHome home;
        auto defaults = kit::UserDefaults::standard();
        firstPath = defaults->path();
        EXPECT_EQ(firstPath, (home.path() / "Library/Preferences/quillon.plist").string());
        defaults->setBool("wifiDriveEnabled", true);
        ASSERT_TRUE(defaults->synchronize());
        EXPECT_TRUE(defaults->arrayForKey("AppleLanguages"));
        EXPECT_TRUE(std::filesystem::exists(firstPath));
    }
    test::TempHome other;
    // The standard store must follow the new home; one kept for the whole process would still give
    // the old path and the old key.
    EXPECT_NE(kit::UserDefaults::standard()->path(), firstPath);
    EXPECT_FALSE(kit::UserDefaults::standard()->hasKey("wifiDriveEnabled"));
}
