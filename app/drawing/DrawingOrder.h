#pragma once

#include <memory>
#include <vector>

class DrawObject;

// The canvas's drawing order, first drawn first, and how bringing an object forward changes it.
// Thread: the canvas's draw thread, which owns the order.
class DrawingOrder final {
public:
    DrawingOrder() = delete;

    // Takes the object out and puts it last (on top), except a picture that may not come in front:
    // that one goes right after the leading run of pictures, beneath every other kind of object
    // (last when only pictures are left).
    static void bringToFront(
        std::vector<std::shared_ptr<DrawObject>>& order, const std::shared_ptr<DrawObject>& object);
};
