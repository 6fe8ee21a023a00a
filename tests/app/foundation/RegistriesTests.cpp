/*
 * Runs the same checks on two separate registries, reached through pointers to their add and flush
 * functions. Entries are shared pointers: a registry keeps them alive until its flush, which calls
 * releaseStaticObjects() on them and drops them.
 */
#include "app/foundation/MainEditingStaticObjectContainerProtocol.h"
#include "app/foundation/StaticDataContainer.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

struct CountingEntry final : MainEditingStaticObjectContainerProtocol {
    void releaseStaticObjects() override { ++released; }
    int released = 0;
};

TEST(Registries, EachFlushReleasesItsEntriesOnce)
{
    struct Case {
        const char* name;
        void (*add)(std::shared_ptr<MainEditingStaticObjectContainerProtocol>);
        void (*flush)();
    };
    const Case cases[] = {
        { "main editing", StaticDataContainer::addObjectToMainEditingStaticObjectContainer,
            StaticDataContainer::flushMainEditingStaticObjectContainer },
        { "GL bound", StaticDataContainer::addObjectToGLContextBindedObjectContainer,
            StaticDataContainer::flushGLContextBindedObjects },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto first = std::make_shared<CountingEntry>();
        auto second = std::make_shared<CountingEntry>();
        c.add(first);
        c.add(second);
        // One reference is the test's own and the other is the registry's.
        EXPECT_EQ(first.use_count(), 2) << "the registry holds its entries";
        c.flush();
        // The second flush must find nothing, or the released counts would reach 2.
        c.flush();
        EXPECT_EQ(first->released, 1);
        EXPECT_EQ(second->released, 1);
        EXPECT_EQ(first.use_count(), 1) << "and lets go at the flush";

        // A registry must accept entries again after a flush, without bringing back the old ones.
        auto later = std::make_shared<CountingEntry>();
        c.add(later);
        c.flush();
        EXPECT_EQ(later->released, 1);
        EXPECT_EQ(first->released, 1) << "a new registry holds only the new entry";
    }
}

} // namespace
