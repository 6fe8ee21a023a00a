#include "app/foundation/FMSDCont.h"
#include "tests/app/foundation/DeviceProfileFixture.h"

#include <gtest/gtest.h>

namespace {

// A receiver that claims another screen type and orientation: every inherited operation that asks
// the receiver must follow it.
class TabletInLandscape final : public FMSDCont {
public:
    int screenType() override { return 1; }
    bool iPad() override { return true; }
    bool landscape() override { return true; }
    std::string userDataFolder() override { return "/elsewhere"; }
};

} // namespace

TEST(FMSDContSubclass, OverridesChangeInheritedResults)
{
    useDeviceProfile("iphone-8");
    TabletInLandscape receiver;
    EXPECT_EQ(receiver.numFilesInRow(), 5);
    EXPECT_EQ(receiver.numRows(), 3);
    EXPECT_EQ(receiver.numFoldersPerPage(), 8);
    EXPECT_EQ(receiver.keyboardHeight(), 352);
    EXPECT_EQ(receiver.userDataPath("Files.xml"), "/elsewhere/Files.xml");
    // The screen sizes ask `FMSDCont` itself for the type and the orientation: still the phone's.
    EXPECT_EQ(receiver.screenSize(), (kit::Size { 375, 667 }));
    EXPECT_EQ(receiver.screenWidth(true), 667);
    // The base is untouched.
    EXPECT_EQ(FMSDCont::shared().numFilesInRow(), 2);
    EXPECT_EQ(FMSDCont::shared().keyboardHeight(), 216);
}
