#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace test {

// The layering table: for each folder under kit/ and app/, the folders its code may include besides
// its own (tests/layering/layers.txt describes the text form).
struct LayerTable {
    std::map<std::string, std::set<std::string>> rows;
};

// The table written in `text`. What is wrong with the text (a malformed line, a name that is neither
// a group nor a folder with a row, a row given twice, a cycle) is added to `problems`.
LayerTable parseLayerTable(std::string_view text, std::vector<std::string>& problems);

// Every include in the sources under `root`/kit and `root`/app that the table does not allow, and
// every such source in a folder without a row, as "file:line: message".
std::vector<std::string> layeringProblems(const std::filesystem::path& root, const LayerTable& table);

} // namespace test
