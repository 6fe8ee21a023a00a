#include "app/glview/GLViewTargetSelectorPair.h"

GLViewTargetSelectorPair::GLViewTargetSelectorPair(std::shared_ptr<void> target, const void* selector, Invoker invoker,
    std::shared_ptr<void> object, Callback callbackBlock)
    : target(std::move(target))
    , selector(selector)
    , invoker(invoker)
    , object1(std::move(object))
    , callbackBlock(std::move(callbackBlock))
{
}

bool GLViewTargetSelectorPair::compareWith(const GLViewTargetSelectorPair& other) const
{
    return other.target != nullptr && other.target.get() == target.get() && other.selector == selector
        && other.object1.get() == object1.get();
}

void GLViewTargetSelectorPair::perform()
{
    if (target)
        invoker(target.get(), object1);
    if (auto completion = std::exchange(callbackBlock, nullptr))
        completion();
}
