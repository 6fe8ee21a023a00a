/*
 * Keeps the stack in a vector whose back is the top and finds an object's entries by the object
 * they are bound to, so a remade object matches its older entries only after `rebind`.
 */
#include "app/canvas/UndoStack.h"

#include "app/drawing/DrawObject.h"

#include <algorithm>

std::shared_ptr<UndoStack::Entry> UndoStack::snapshot(const std::shared_ptr<DrawObject>& object, bool created)
{
    std::shared_ptr<Entry> entry = Entry::getRawDrawObjectRepresentationWithDrawObject(object);
    if (entry)
        entry->setWasCreated(created);
    return entry;
}

bool UndoStack::discardUnchanged(const std::shared_ptr<DrawObject>& object)
{
    const auto latest = std::find_if(
        entries.rbegin(), entries.rend(), [&](const auto& entry) { return entry->bindedObjectReference() == object; });
    if (latest == entries.rend())
        return false;
    const auto now = object->createRawDataSegment();
    const auto& then = (*latest)->bindedDataSegmentReference();
    if (!now || *now != then)
        return false;
    // A reverse iterator's `base()` lies one element behind the one it names, hence the step
    // first: for the entry at index 2, `latest.base()` is index 3 and `std::next(latest).base()`
    // is index 2.
    entries.erase(std::next(latest).base());
    return true;
}

std::shared_ptr<UndoStack::Entry> UndoStack::pop()
{
    if (entries.empty())
        return nullptr;
    auto top = std::move(entries.back());
    entries.pop_back();
    return top;
}

void UndoStack::rebind(const Entry& entry, const std::shared_ptr<DrawObject>& object)
{
    for (const auto& other : entries)
        if (other->sameObjectAs(entry))
            other->setBindedObjectReference(object);
}

std::size_t UndoStack::removeTopFor(const std::shared_ptr<DrawObject>& object)
{
    std::size_t removed = 0;
    while (!entries.empty() && entries.back()->bindedObjectReference() == object) {
        entries.pop_back();
        ++removed;
    }
    return removed;
}
