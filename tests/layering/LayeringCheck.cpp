/*
 * Turns the text of a layering table into rows and holds the sources under kit/ and app/ against
 * them. `parseLayerTable` goes line by line, replaces group names by their folders, and checks
 * names and cycles once all rows are known. `layeringProblems` then walks the two trees and has
 * `checkFile` resolve each include to a folder and look it up in the row of the including file's
 * folder. Both report by collecting messages, so one mistake does not hide the next.
 */
#include "tests/layering/LayeringCheck.h"

#include "tests/support/Files.h"

#include <algorithm>
#include <sstream>

namespace test {

namespace {

    std::vector<std::string> words(std::string_view text)
    {
        std::istringstream stream { std::string(text) };
        std::vector<std::string> result;
        for (std::string word; stream >> word;)
            result.push_back(word);
        return result;
    }

    // The result is a view into `text`, so it lives no longer than the caller's string. "\r"
    // counts as blank because getline leaves it at the end of a CRLF line.
    std::string_view trimmed(std::string_view text)
    {
        const auto first = text.find_first_not_of(" \t\r");
        if (first == std::string_view::npos)
            return {};
        const auto last = text.find_last_not_of(" \t\r");
        return text.substr(first, last - first + 1);
    }

    // Depth-first search for a row that reaches itself; reports each cycle once, by one of its folders.
    class CycleFinder {
    public:
        CycleFinder(const LayerTable& table, std::vector<std::string>& problems)
            : table(table)
            , problems(problems)
        {
        }

        void run()
        {
            for (const auto& [folder, _] : table.rows)
                visit(folder);
        }

    private:
        // For rows a: b and b: a, the path grows to a, then b, and meets a again, which is
        // reported as a cycle through a. A row that names itself is a cycle too.
        void visit(const std::string& folder)
        {
            if (done.contains(folder))
                return;
            if (onPath.contains(folder)) {
                problems.push_back("the rows form a cycle through " + folder);
                return;
            }
            onPath.insert(folder);
            // A name without a row ends the descent here; `parseLayerTable` reports it separately.
            if (const auto row = table.rows.find(folder); row != table.rows.end())
                for (const auto& below : row->second)
                    visit(below);
            // Off the path again, so that two rows sharing a lower folder are not taken for a
            // cycle. `done` then keeps that folder from being explored, and its cycles from being
            // reported, a second time.
            onPath.erase(folder);
            done.insert(folder);
        }

        const LayerTable& table;
        std::vector<std::string>& problems;
        std::set<std::string> onPath;
        std::set<std::string> done;
    };

    // The name in `#include "name"` or `#include <name>`; empty for any other line.
    std::string includedName(std::string_view line)
    {
        line = trimmed(line);
        if (!line.starts_with('#'))
            return {};
        line = trimmed(line.substr(1));
        if (!line.starts_with("include"))
            return {};
        // 7 is the length of "include". In `include_next <x>` an underscore follows instead of a
        // quote or bracket, so that line yields no name.
        line = trimmed(line.substr(7));
        if (line.empty() || (line.front() != '"' && line.front() != '<'))
            return {};
        // The search starts at 1 to pass the opening mark. In `"a/B.h"` the closing quote is at 6,
        // so 5 characters from position 1 give a/B.h.
        const auto end = line.find(line.front() == '"' ? '"' : '>', 1);
        return end == std::string_view::npos ? std::string {} : std::string(line.substr(1, end - 1));
    }

    bool isSource(const std::filesystem::path& path)
    {
        static const std::set<std::string> kExtensions { ".h", ".hpp", ".cpp", ".cc", ".inl" };
        return kExtensions.contains(path.extension().string());
    }

    // Forward slashes on every platform, to match the table's keys. kit/a/b/X.h gives kit/a/b,
    // which needs a row of its own besides kit/a.
    std::string folderOf(const std::filesystem::path& relativeFile)
    {
        return relativeFile.parent_path().generic_string();
    }

    // The folder, relative to `root`, of what `file` includes as `name`: a name relative to the file's
    // own folder when such a file exists, else a name from the root when it starts in kit/ or app/;
    // empty for outside headers.
    std::string includedFolder(
        const std::filesystem::path& root, const std::filesystem::path& file, const std::string& name)
    {
        // Normalizing resolves "..": from kit/a/X.h the name ../b/Y.h leads to kit/b/Y.h, hence
        // folder kit/b.
        const auto besides = (file.parent_path() / name).lexically_normal();
        std::error_code error;
        if (std::filesystem::is_regular_file(besides, error)) {
            const auto relative = besides.lexically_relative(root);
            // A path that begins with ".." lies outside the root and has no folder in the table.
            if (!relative.empty() && *relative.begin() != "..")
                return folderOf(relative);
        }
        if (name.starts_with("kit/") || name.starts_with("app/"))
            return folderOf(std::filesystem::path(name).lexically_normal());
        return {};
    }

    void checkFile(const std::filesystem::path& root, const std::filesystem::path& file, const LayerTable& table,
        std::vector<std::string>& problems)
    {
        const auto relative = file.lexically_relative(root).generic_string();
        const auto folder = folderOf(file.lexically_relative(root));
        const auto row = table.rows.find(folder);
        if (row == table.rows.end()) {
            problems.push_back(relative + ":1: folder " + folder + " has no row in the layering table");
            return;
        }
        std::istringstream lines(readFile(file));
        int number = 0;
        for (std::string line; std::getline(lines, line);) {
            ++number;
            const auto name = includedName(line);
            if (name.empty())
                continue;
            const auto target = includedFolder(root, file, name);
            // Rows are not followed further down: if a may include b and b may include c, a still
            // needs c in its own row.
            if (target.empty() || target == folder || row->second.contains(target))
                continue;
            problems.push_back(relative + ":" + std::to_string(number) + ": " + folder + " may not include " + name
                + " (" + target + (table.rows.contains(target) ? ")" : ", a folder without a row)"));
        }
    }

} // namespace

LayerTable parseLayerTable(std::string_view text, std::vector<std::string>& problems)
{
    LayerTable table;
    std::map<std::string, std::set<std::string>> groups;
    std::set<std::string> named; // every folder a row or group names, checked against the rows at the end
    std::istringstream lines { std::string(text) };
    int number = 0;
    for (std::string raw; std::getline(lines, raw);) {
        ++number;
        // Without a '#', find gives npos and substr keeps the whole line.
        const auto line = trimmed(std::string_view(raw).substr(0, raw.find('#')));
        if (line.empty())
            continue;
        const auto colon = line.find(':');
        const auto equals = line.find('=');
        // npos is the largest value, so min picks whichever mark is present, or the earlier of the
        // two.
        const auto separator = std::min(colon, equals);
        const auto key
            = separator == std::string_view::npos ? std::vector<std::string> {} : words(line.substr(0, separator));
        // Catches a missing separator, an empty key and a key of several words. Past this point
        // `separator` is a real position, which the comparison with `colon` below relies on.
        if (key.size() != 1) {
            problems.push_back("line " + std::to_string(number) + ": expected `folder: names` or `group = names`");
            continue;
        }
        std::set<std::string> folders;
        for (const auto& name : words(line.substr(separator + 1))) {
            // Groups are replaced while reading, so a group must be defined above its first use;
            // otherwise its name is taken for a folder. Members were already added to `named` by
            // the group's own line.
            if (const auto group = groups.find(name); group != groups.end()) {
                folders.insert(group->second.begin(), group->second.end());
            } else {
                folders.insert(name);
                named.insert(name);
            }
        }
        auto& target = separator == colon ? table.rows : groups;
        // emplace keeps the first entry, so a repeated line changes nothing in the table.
        if (!target.emplace(key.front(), std::move(folders)).second)
            problems.push_back("line " + std::to_string(number) + ": " + key.front() + " is given twice");
    }
    // Waits until all lines are read because a row may name a folder whose row comes later.
    for (const auto& name : named)
        if (!table.rows.contains(name))
            problems.push_back(name + " is named but has no row");
    CycleFinder(table, problems).run();
    return table;
}

std::vector<std::string> layeringProblems(const std::filesystem::path& root, const LayerTable& table)
{
    std::vector<std::string> problems;
    for (const char* top : { "kit", "app" }) {
        std::error_code error;
        std::vector<std::filesystem::path> files;
        // With `error` given, a top folder that cannot be opened yields no entries instead of
        // throwing.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / top, error))
            if (entry.is_regular_file() && isSource(entry.path()))
                files.push_back(entry.path());
        // Directory order is unspecified; sorting keeps the messages in the same order from run to
        // run.
        std::sort(files.begin(), files.end());
        for (const auto& file : files)
            checkFile(root, file, table, problems);
    }
    return problems;
}

} // namespace test
