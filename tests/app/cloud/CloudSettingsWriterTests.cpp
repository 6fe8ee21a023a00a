/*
 * Asks a writer to save the same defaults forty times in quick succession, lets the writer go and
 * reads the file back through a second defaults object. The last state must be on disk and whole.
 */
#include "app/cloud/CloudSettingsWriter.h"
#include "kit/foundation/UserDefaults.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <memory>

TEST(CloudSettingsWriter, TheLastOfSeveralQuickSavesWinsAndTheFileIsComplete)
{
    constexpr int kSaves = 40;
    test::TempHome home;
    const auto defaults = std::make_shared<kit::UserDefaults>((home.path() / "prefs.plist").string());
    {
        CloudSettingsWriter writer;
        for (int save = 1; save <= kSaves; ++save) {
            kit::Value::Array records;
            // Save n stores n records numbered from 0, so save 3 holds 0, 1 and 2. A stale or
            // shortened file therefore shows in the array's size as well as in "saves".
            for (int record = 0; record < save; ++record)
                records.emplace_back(kit::Value::Dictionary { { "action", record } });
            defaults->setObject("koofrQueue", std::move(records));
            defaults->setInteger("saves", save);
            writer.save(defaults);
        }
    } // every save asked is written before the writer goes
    // Read while `defaults` lives: the write its end makes would hide one the writer lost.
    const kit::UserDefaults onDisk(defaults->path());
    EXPECT_EQ(onDisk.integerForKey("saves"), kSaves);
    const auto queue = onDisk.arrayForKey("koofrQueue");
    ASSERT_TRUE(queue);
    ASSERT_EQ(queue->size(), static_cast<std::size_t>(kSaves));
    for (int record = 0; record < kSaves; ++record)
        EXPECT_EQ(
            (*queue)[static_cast<std::size_t>(record)], kit::Value(kit::Value::Dictionary { { "action", record } }));
}
