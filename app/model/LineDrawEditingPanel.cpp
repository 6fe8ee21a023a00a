/*
 * Keeps the maker and one weak slot per layout behind a mutex, and makes a panel when its slot is
 * empty. A new panel is centred, given to the registry and only then remembered, so the slot does
 * not keep it alive by itself.
 */
#include "app/model/LineDrawEditingPanel.h"

#include "app/foundation/StaticDataContainer.h"

#include <array>
#include <mutex>

namespace {

struct SharedPanels {
    std::mutex mutex;
    LineDrawEditingPanel::Maker maker; // guarded by mutex
    // The registry owns the panels; these expire when its flush discards them.
    std::array<std::weak_ptr<LineDrawEditingPanel>, 2> panels; // guarded by mutex
};

SharedPanels& sharedPanels()
{
    static SharedPanels shared;
    return shared;
}

} // namespace

void LineDrawEditingPanel::setMaker(Maker maker)
{
    auto& shared = sharedPanels();
    std::lock_guard lock(shared.mutex);
    shared.maker = std::move(maker);
}

std::shared_ptr<LineDrawEditingPanel> LineDrawEditingPanel::sharedPanel(Layout layout)
{
    auto& shared = sharedPanels();
    auto& container = StaticDataContainer::shared();
    std::shared_ptr<LineDrawEditingPanel> panel;
    Maker maker;
    {
        std::lock_guard lock(shared.mutex);
        panel = shared.panels[static_cast<std::size_t>(layout)].lock();
        // Returns the live panel, or null when there is neither a panel nor a maker.
        if (panel || !shared.maker)
            return panel;
        // Copied under the lock, so `setMaker` may replace the shared maker while this copy runs.
        maker = shared.maker;
    }
    // The editor's code runs without the lock held.
    panel = maker(layout, container.projectEditingViewRef());
    // A maker that gives nothing leaves the slot untouched, so the next call tries again.
    if (!panel)
        return nullptr;
    panel->setCenter(container.screenCenter());
    StaticDataContainer::addObjectToMainEditingStaticObjectContainer(panel);
    std::lock_guard lock(shared.mutex);
    shared.panels[static_cast<std::size_t>(layout)] = panel;
    return panel;
}

std::vector<std::shared_ptr<LineDrawEditingPanel>> LineDrawEditingPanel::existingPanels()
{
    auto& shared = sharedPanels();
    std::lock_guard lock(shared.mutex);
    std::vector<std::shared_ptr<LineDrawEditingPanel>> result;
    for (const auto& slot : shared.panels) {
        // Expired slots are skipped; the returned pointers keep their panels alive while the
        // caller holds them.
        if (auto panel = slot.lock())
            result.push_back(std::move(panel));
    }
    return result;
}
