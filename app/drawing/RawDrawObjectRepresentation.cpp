/*
 * Builds an undo entry by asking the object for its segment and moving that into the entry, or
 * gives null when the object is null or has no segment.
 */
#include "app/drawing/RawDrawObjectRepresentation.h"

#include "app/drawing/DrawObject.h"

std::unique_ptr<RawDrawObjectRepresentation> RawDrawObjectRepresentation::getRawDrawObjectRepresentationWithDrawObject(
    const std::shared_ptr<DrawObject>& object)
{
    if (!object)
        return nullptr;
    auto segment = object->createRawDataSegment();
    if (!segment)
        return nullptr;
    return std::make_unique<RawDrawObjectRepresentation>(object, std::move(*segment));
}

RawDrawObjectRepresentation::RawDrawObjectRepresentation(
    const std::shared_ptr<DrawObject>& object, RawDataSegment segment)
    : bindedObject(object)
    , bindedDataSegment(std::move(segment))
{
}
