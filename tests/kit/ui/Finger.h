#pragma once

#include "kit/host/TestHost.h"

namespace test {

// One finger held down across several steps, for tests that look between the moves; whole
// gestures go through the test host's own tap and drag.
class Finger final {
public:
    explicit Finger(kit::TestHost& host)
        : host(host)
    {
    }

    void down(kit::Point at) { host.touch({ { 1, kit::TouchPhase::began, at } }); }
    void move(kit::Point to)
    {
        host.advance(1.0 / 60);
        host.touch({ { 1, kit::TouchPhase::moved, to } });
    }
    void up(kit::Point at) { host.touch({ { 1, kit::TouchPhase::ended, at } }); }

private:
    kit::TestHost& host;
};

} // namespace test
