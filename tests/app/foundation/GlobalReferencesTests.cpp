/*
 * Checks that the shared container refers to screens without owning them, that its editor slot
 * shows the current editor, and that device orientations are filtered before being stored. The
 * container outlives each test, so the tests leave the slots they used empty and the orientation
 * at 1.
 */
#include "app/foundation/StaticDataContainer.h"

#include <gtest/gtest.h>
#include <memory>

// The registered screens are incomplete types to the container; these stand-ins complete them.
class ProjectEditingView {
public:
    int identity = 0;
};
class MainDrawView { };

TEST(GlobalReferences, DoNotKeepTheirObjectsAlive)
{
    auto& container = StaticDataContainer::shared();
    auto canvas = std::make_shared<MainDrawView>();
    container.setMainDrawView(canvas);
    EXPECT_EQ(container.mainDrawView(), canvas);
    // The test holds the only owning pointer, so this destroys the object and the container's
    // reference expires.
    canvas.reset();
    EXPECT_EQ(container.mainDrawView(), nullptr);
}

TEST(GlobalReferences, EditorSlotIsReadWhenUsed)
{
    auto& container = StaticDataContainer::shared();
    // The slot is fetched once, before any editor is registered, and still has to follow each
    // later change.
    const auto& slot = container.projectEditingViewRef();
    auto first = std::make_shared<ProjectEditingView>(ProjectEditingView { 1 });
    auto second = std::make_shared<ProjectEditingView>(ProjectEditingView { 2 });

    container.setProjectEditingView(first);
    EXPECT_EQ(slot.get()->identity, 1);
    container.setProjectEditingView(second);
    EXPECT_EQ(slot.get()->identity, 2);
    container.setProjectEditingView(nullptr);
    EXPECT_EQ(slot.get(), nullptr);
}

TEST(GlobalReferences, InterfaceOrientationTakesOnlyUprightDeviceOrientations)
{
    auto& container = StaticDataContainer::shared();
    container.setCurentInterfaceOrientation(3);
    // A refused value must leave the stored 3 in place and not reset it.
    for (int ignored : { 0, 5, 6, 7, -1 }) {
        SCOPED_TRACE(ignored);
        container.setCurentInterfaceOrientationWithDeviceOrientation(ignored);
        EXPECT_EQ(container.curentInterfaceOrientation(), 3);
    }
    container.setCurentInterfaceOrientationWithDeviceOrientation(2);
    EXPECT_EQ(container.curentInterfaceOrientation(), 2);
    container.setCurentInterfaceOrientation(1);
}
