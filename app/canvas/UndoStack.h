#pragma once

#include "app/drawing/RawDrawObjectRepresentation.h"

#include <cstddef>
#include <memory>
#include <vector>

class DrawObject;

// The canvas's undo stack: snapshots of objects before they change, and marks of their creation,
// the last entry on top, without size limit and without redo. Entries refer to their objects weakly,
// so an entry outlives an erased object and is bound again to the object remade from its segment.
// Thread: the canvas's draw thread (or the thread of an off-screen canvas's cycles).
class UndoStack final {
public:
    using Entry = RawDrawObjectRepresentation;

    // A snapshot of the object as it is now, to be pushed later on the stack's thread; none when the
    // object gives no segment.
    static std::shared_ptr<Entry> snapshot(const std::shared_ptr<DrawObject>& object, bool created);
    void push(std::shared_ptr<Entry> entry) { entries.push_back(std::move(entry)); }
    // Removes the object's latest entry when the object's segment still equals it byte for byte;
    // true when it did.
    bool discardUnchanged(const std::shared_ptr<DrawObject>& object);
    // Takes the top entry off; none when the stack is empty.
    std::shared_ptr<Entry> pop();
    // Binds every entry of the same object as `entry` to `object`.
    void rebind(const Entry& entry, const std::shared_ptr<DrawObject>& object);
    // Removes the entries on top that belong to the object, without undoing them; answers how many.
    std::size_t removeTopFor(const std::shared_ptr<DrawObject>& object);
    void clear() { entries.clear(); }
    std::size_t count() const { return entries.size(); }

private:
    std::vector<std::shared_ptr<Entry>> entries;
};
