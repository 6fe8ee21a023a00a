#include "app/foundation/MainEditingStaticObjectContainerProtocol.h"
#include "app/foundation/StaticDataContainer.h"

#include <mutex>
#include <optional>
#include <vector>

namespace {

using Entries = std::vector<std::shared_ptr<MainEditingStaticObjectContainerProtocol>>;

// A registry exists from its first registration to its flush. The lock only guards the list: the
// canvas registers from the main thread while the loupe registers on the draw thread.
class Registry final {
public:
    void add(std::shared_ptr<MainEditingStaticObjectContainerProtocol> object)
    {
        std::lock_guard lock(mutex);
        if (!entries)
            entries.emplace();
        entries->push_back(std::move(object));
    }

    void flush()
    {
        std::optional<Entries> flushed;
        {
            std::lock_guard lock(mutex);
            flushed.swap(entries);
        }
        if (!flushed)
            return;
        for (const auto& entry : *flushed)
            entry->releaseStaticObjects();
    }

private:
    std::mutex mutex;
    std::optional<Entries> entries; // guarded by mutex
};

Registry& mainEditingRegistry()
{
    static Registry registry;
    return registry;
}

Registry& glContextBindedRegistry()
{
    static Registry registry;
    return registry;
}

} // namespace

void StaticDataContainer::addObjectToMainEditingStaticObjectContainer(
    std::shared_ptr<MainEditingStaticObjectContainerProtocol> object)
{
    mainEditingRegistry().add(std::move(object));
}

void StaticDataContainer::flushMainEditingStaticObjectContainer()
{
    mainEditingRegistry().flush();
}

void StaticDataContainer::addObjectToGLContextBindedObjectContainer(
    std::shared_ptr<MainEditingStaticObjectContainerProtocol> object)
{
    glContextBindedRegistry().add(std::move(object));
}

void StaticDataContainer::flushGLContextBindedObjects()
{
    glContextBindedRegistry().flush();
}
