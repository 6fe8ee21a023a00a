#pragma once

#include "app/model/RawDataSegment.h"

#include <memory>

class DrawObject;

// One entry of the canvas's undo stack: an object, a copy of its segment taken when the entry was
// made, and whether the entry records the object's creation. The object is weak: an entry outlives
// an erased object, answers none for it, and can be bound to the object remade from its segment.
// Thread: the canvas's draw thread.
class RawDrawObjectRepresentation final {
public:
    // None when the object gives no segment.
    static std::unique_ptr<RawDrawObjectRepresentation> getRawDrawObjectRepresentationWithDrawObject(
        const std::shared_ptr<DrawObject>& object);

    RawDrawObjectRepresentation(const std::shared_ptr<DrawObject>& object, RawDataSegment segment);

    std::shared_ptr<DrawObject> bindedObjectReference() const { return bindedObject.lock(); }
    void setBindedObjectReference(const std::shared_ptr<DrawObject>& object) { bindedObject = object; }
    const RawDataSegment& bindedDataSegmentReference() const { return bindedDataSegment; }
    void setBindedDataSegmentReference(RawDataSegment segment) { bindedDataSegment = std::move(segment); }
    // Whether both entries belong to the same object, also after it is gone (its identity outlives it
    // while an entry refers to it, so a new object at the same address is another object).
    bool sameObjectAs(const RawDrawObjectRepresentation& other) const
    {
        return !bindedObject.owner_before(other.bindedObject) && !other.bindedObject.owner_before(bindedObject);
    }
    bool wasCreated() const { return created; }
    void setWasCreated(bool wasCreated) { created = wasCreated; }

private:
    std::weak_ptr<DrawObject> bindedObject;
    RawDataSegment bindedDataSegment;
    bool created = false;
};
