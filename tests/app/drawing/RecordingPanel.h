#pragma once

#include "app/drawing/ObjectEditingPanel.h"
#include "app/foundation/MainEditingStaticObjectContainerProtocol.h"
#include "app/foundation/StaticDataContainer.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace test {

// An object's editing panel as the editor will make it, reduced to a log of what the object asks of
// it ("<name> <call>"). Like the editor's panels it lets go of its resources at the main-editing
// flush. `shownChanged` stands for what a real panel does to its owner when it opens (true) and
// closes (false).
class RecordingPanel final : public ObjectEditingPanel, public MainEditingStaticObjectContainerProtocol {
public:
    RecordingPanel(std::string name, std::vector<std::string>& log)
        : name(std::move(name))
        , log(log)
    {
    }

    std::shared_ptr<DrawObject> owner() const override { return edited.lock(); }
    void updateFrame() override { record("updateFrame"); }
    void dismiss(const std::shared_ptr<DrawObject>& successor) override
    {
        record("dismiss");
        dismissedFor = successor;
        if (const auto object = edited.lock(); object && shownChanged)
            shownChanged(object, false);
        StaticDataContainer::shared().setCurrentEditingView(nullptr);
    }
    void releaseStaticObjects() override { record("releaseStaticObjects"); }
    void setCenter(kit::Point point) override
    {
        record("setCenter");
        center = point;
    }
    void setOwner(const std::shared_ptr<DrawObject>& owner) override
    {
        record("setOwner");
        edited = owner;
    }
    void show(const std::shared_ptr<DrawObject>& owner) override
    {
        record("show");
        if (shownChanged)
            shownChanged(owner, true);
    }
    bool resignResponder() override
    {
        record("resignResponder");
        return false;
    }
    void becomeResponder() override { record("becomeResponder"); }

    std::function<void(const std::shared_ptr<DrawObject>&, bool shown)> shownChanged;
    kit::Point center;
    std::weak_ptr<DrawObject> dismissedFor;

private:
    void record(const std::string& call) { log.push_back(name + " " + call); }

    std::string name;
    std::vector<std::string>& log;
    std::weak_ptr<DrawObject> edited;
};

} // namespace test
