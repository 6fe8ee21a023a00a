/*
 * Runs one queued operation and then its completion, and hashes an item's identity for duplicate
 * lookup.
 */
#include "app/glview/GLViewTargetSelectorPair.h"

#include <functional>

GLViewTargetSelectorPair::GLViewTargetSelectorPair(std::shared_ptr<void> target, const void* selector, Invoker invoker,
    std::shared_ptr<void> object, Callback callbackBlock)
    : target(std::move(target))
    , selector(selector)
    , invoker(invoker)
    , object1(std::move(object))
    , callbackBlock(std::move(callbackBlock))
{
}

std::size_t GLViewTargetSelectorPair::IdentityHash::operator()(const Identity& identity) const noexcept
{
    const std::hash<const void*> hash;
    std::size_t combined = hash(identity.target);
    // Multiplying by 31 makes position count: part hashes 1, 2, 3 give 1026, while 1, 3, 2 give
    // 1056.
    for (const void* part : { identity.selector, identity.object })
        combined = combined * 31 + hash(part);
    return combined;
}

void GLViewTargetSelectorPair::perform()
{
    if (target)
        invoker(target.get(), object1);
    // Emptied before the call, so a repeating item's next perform finds none; a null target skips
    // only the operation, not this.
    if (auto completion = std::exchange(callbackBlock, nullptr))
        completion();
}
