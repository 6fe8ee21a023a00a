#pragma once

#include "app/drawing/DrawObject.h"
#include "app/model/PayloadReader.h"

#include <string>
#include <vector>

namespace test {

// A drawing object with two points, stored as a type-1 segment of their four coordinates; it
// counts the target operations it receives and reports the two points as its area and its movable
// points. `makeSegment` false stands for kinds that are never stored (the loupe).
class TestDrawObject final : public DrawObject {
public:
    explicit TestDrawObject(bool makeSegment = true)
        : makeSegment(makeSegment)
    {
    }

    std::optional<RawDataSegment> createRawDataSegment() override
    {
        if (!makeSegment)
            return std::nullopt;
        kit::ByteWriter writer;
        for (float value : { a.x, a.y, b.x, b.y })
            writer.writeLittle(value);
        return RawDataSegment(1, writer.takeBytes());
    }

    kit::Expected<void> loadFromRawDataSegment(const RawDataSegment& segment) override
    {
        PayloadReader reader(segment.data());
        float values[4];
        for (float& value : values) {
            auto read = reader.read<float>();
            if (!read)
                return kit::Unexpected(read.error());
            value = *read;
        }
        a = { values[0], values[1], 0 };
        b = { values[2], values[3], 0 };
        return {};
    }

    bool radialHitForPosition(Vector3f position) override { return lengthSquared(position - a) < 1; }
    TemporaryVectorArray getMovableObjects() override
    {
        TemporaryVectorArray list;
        list.push(&a, &b);
        for (Vector3f* extra : movableExtras)
            list.push(extra);
        return list;
    }

    void controlPointTargetVectorMove() override { targets.push_back("vectorMove"); }
    void controlPointTargetVectorMoveSubsystem() override { targets.push_back("vectorMoveSubsystem"); }
    void controlPointTargetObjectMove() override { targets.push_back("objectMove"); }
    void controlPointTargetResize() override { targets.push_back("resize"); }
    void controlPointTargetSideMove() override { targets.push_back("sideMove"); }
    void controlPointTargetRotate() override { targets.push_back("rotate"); }
    void controlPointTargetCreate() override { targets.push_back("create"); }

    void addHandle(std::shared_ptr<ControllPoint> handle) { handles.push_back(std::move(handle)); }

    Vector3f a { 0, 0, 0 };
    Vector3f b { 1, 0, 0 };
    Vector3f c { 1, 1, 0 };
    Vector3f d { 0, 1, 0 };
    std::vector<Vector3f*> movableExtras;
    std::vector<std::string> targets;

private:
    bool makeSegment;
};

} // namespace test
