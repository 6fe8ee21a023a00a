#pragma once

#include <string>
#include <string_view>
#include <vector>

// Volume-relative paths as computers send them: components separated by "/", with or without a
// leading "/", the volume root written "/"; empty components are skipped everywhere. These paths
// are outside input, so every user of them asks `isSafeVolumePath` before touching the disk.
// Thread: any.

// The non-empty components, in order; views into `path`.
std::vector<std::string_view> volumePathComponents(std::string_view path);
// Whether a name may stand as one component: not "." or "..", no NUL and no "/".
bool isSafeComponent(std::string_view component);
// Whether every component of the path is safe.
bool isSafeVolumePath(std::string_view path);
// The path without its last component, "/" when that leaves nothing.
std::string parentVolumePath(std::string_view path);
// The last component, empty for the root.
std::string lastVolumePathComponent(std::string_view path);
