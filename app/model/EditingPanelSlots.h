#pragma once

#include "app/foundation/StaticDataContainer.h"
#include "app/foundation/WeakSlot.h"

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class ProjectEditingView;

// The two layouts of an object kind's editing panel: one for every iPad and phones in portrait, one
// for phones in landscape.
enum class EditingPanelLayout { normal, phoneLandscape };

// The shared editing panels of one object kind, one per layout, each made on first use by the maker
// the editor installs, centred on the screen and registered with the main-editing registry. The
// registry owns them until its flush (`releaseStaticObjects`); the slots only follow them, so the
// next edit after a flush makes new ones. `Panel` offers `setCenter(kit::Point)` and is a
// `MainEditingStaticObjectContainerProtocol`.
// Thread: main (the maker runs without the lock held).
template <typename Panel> class EditingPanelSlots final {
public:
    using Maker = std::function<std::shared_ptr<Panel>(EditingPanelLayout, const WeakSlot<ProjectEditingView>&)>;

    void setMaker(Maker panelMaker)
    {
        std::lock_guard lock(mutex);
        maker = std::move(panelMaker);
    }

    // The panel of the layout, made on first use; none without a maker.
    std::shared_ptr<Panel> sharedPanel(EditingPanelLayout layout)
    {
        auto& container = StaticDataContainer::shared();
        Maker make;
        {
            std::lock_guard lock(mutex);
            if (auto panel = panels[index(layout)].lock(); panel || !maker)
                return panel;
            make = maker;
        }
        auto panel = make(layout, container.projectEditingViewRef());
        if (!panel)
            return nullptr;
        panel->setCenter(container.screenCenter());
        StaticDataContainer::addObjectToMainEditingStaticObjectContainer(panel);
        std::lock_guard lock(mutex);
        panels[index(layout)] = panel;
        return panel;
    }

    // The panels that exist now (none, one or both).
    std::vector<std::shared_ptr<Panel>> existingPanels()
    {
        std::lock_guard lock(mutex);
        std::vector<std::shared_ptr<Panel>> result;
        for (const auto& slot : panels) {
            if (auto panel = slot.lock())
                result.push_back(std::move(panel));
        }
        return result;
    }

private:
    static std::size_t index(EditingPanelLayout layout) { return static_cast<std::size_t>(layout); }

    std::mutex mutex;
    Maker maker; // guarded by mutex
    std::array<std::weak_ptr<Panel>, 2> panels; // guarded by mutex
};
