#pragma once

#include "app/drawing/DrawObject.h"
#include "app/model/PayloadReader.h"

#include <string>
#include <vector>

namespace test {

// A drawing object with four points (two of them stored), stored as a type-1 segment of their four coordinates; it
// counts the target operations it receives and reports the two points as its area and its movable
// points. `makeSegment` false stands for kinds that are never stored (the loupe).
class TestDrawObject final : public DrawObject {
public:
    // The point table: a (0, 0), b (1, 0), c (1, 1), d (0, 1).
    enum Point : PointIndex { kA, kB, kC, kD };

    explicit TestDrawObject(bool makeSegment = true)
        : DrawObject(4)
        , makeSegment(makeSegment)
    {
        set(kB, { 1, 0, 0 });
        set(kC, { 1, 1, 0 });
        set(kD, { 0, 1, 0 });
    }

    void set(PointIndex index, Vector3f value)
    {
        withPoints([&](Points& points) { points.at(index) = value; });
    }

    std::optional<RawDataSegment> createRawDataSegment() override
    {
        if (!makeSegment)
            return std::nullopt;
        kit::ByteWriter writer;
        const Vector3f a = point(kA);
        const Vector3f b = point(kB);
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
        set(kA, { values[0], values[1], 0 });
        set(kB, { values[2], values[3], 0 });
        return {};
    }

    bool radialHitForPosition(Vector3f position) override { return lengthSquared(position - point(kA)) < 1; }
    std::vector<PointIndex> getMovableObjects() override
    {
        std::vector<PointIndex> list { kA, kB };
        list.insert(list.end(), movableExtras.begin(), movableExtras.end());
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

    std::vector<PointIndex> movableExtras;
    std::vector<std::string> targets;

private:
    bool makeSegment;
};

} // namespace test
