#pragma once

#include <functional>

// Where the item views draw their random numbers (wobble poses, the fan's tilt): a uniform source
// of integers, replaceable so that a test can fix the digits. Thread: main.
namespace item_random {

// Gives an integer from 0 to bound − 1.
using Source = std::function<int(int bound)>;

int next(int bound);
// None puts the default generator back.
void setSource(Source source);

} // namespace item_random
