#pragma once

namespace test {

// How long, in seconds of real time, a test waits for a step that must succeed: long enough for a
// busy machine (renders, a second process, the cloud stand-in, every core taken). A wait that
// succeeds ends as soon as its condition holds, so only a failing test sits the limit out. Only
// the step under test gets a shorter limit of its own.
constexpr double kPatience = 120;

} // namespace test
