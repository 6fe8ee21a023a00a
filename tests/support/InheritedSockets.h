#pragma once

#include <set>
#include <string>

namespace test {

// The sockets this process holds, by the names the kernel gives them ("socket:[1234]").
std::set<std::string> socketsHeld();
// Those it holds now and did not hold at `before`.
std::set<std::string> socketsOpenedSince(const std::set<std::string>& before);

// Of `sockets`, those that a program this process starts finds open in itself: it lists its own
// descriptors, so whatever it inherited shows.
std::set<std::string> inheritedByAChild(const std::set<std::string>& sockets);

} // namespace test
