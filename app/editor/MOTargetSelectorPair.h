#pragma once

#include <functional>
#include <memory>

namespace kit {
class Control;
}

// One registered action: a target, held weakly, the member it runs and the sender it passes (the
// item that recorded it, not retained), so that the action can run again without a touch. A pair
// whose target has gone does nothing.
// Thread: main.
class MOTargetSelectorPair final {
public:
    // The member a target runs, with the sender or null.
    template <typename Target> using Selector = void (Target::*)(kit::Control* sender);

    template <typename Target>
    static std::shared_ptr<MOTargetSelectorPair> getPairForTarget(
        const std::shared_ptr<Target>& target, Selector<Target> selector)
    {
        return getPairForTarget(target, selector, nullptr);
    }
    template <typename Target>
    static std::shared_ptr<MOTargetSelectorPair> getPairForTarget(
        const std::shared_ptr<Target>& target, Selector<Target> selector, kit::Control* object)
    {
        return std::make_shared<MOTargetSelectorPair>(
            target, [selector](void* self, kit::Control* sender) { (static_cast<Target*>(self)->*selector)(sender); },
            object);
    }

    MOTargetSelectorPair(
        std::weak_ptr<void> target, std::function<void(void*, kit::Control*)> call, kit::Control* object)
        : targetRef(std::move(target))
        , call(std::move(call))
        , sender(object)
    {
    }

    std::shared_ptr<void> target() const { return targetRef.lock(); }
    kit::Control* object() const { return sender; }
    // Runs the member with the sender, unless the target has gone.
    void perform() const;

private:
    std::weak_ptr<void> targetRef;
    std::function<void(void*, kit::Control*)> call;
    kit::Control* sender;
};
