/*
 * Checks that a document title becomes a single file name, and that paths built from titles stay
 * in one private folder below the temporary folder. The first test looks at the name alone. The
 * second creates the folder, builds paths from titles holding separators and parent steps, and
 * then alters the folder on disk to see it repaired or refused.
 */
#include "app/foundation/ExportFiles.h"
#include "kit/foundation/Paths.h"
#include "tests/support/TempHome.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Whether `path` names a file directly inside `folder`, after resolving "." and "..".
bool liesDirectlyIn(const std::string& path, const std::string& folder)
{
    // The comparison works on the text alone, so the file need not exist: "/t/Exports/../x"
    // becomes "/t/x", whose parent "/t" is not the folder. Links are not followed.
    const auto resolved = std::filesystem::path(path).lexically_normal();
    return resolved.parent_path() == std::filesystem::path(folder).lexically_normal();
}

} // namespace

TEST(ExportFiles, TitleBecomesOneSafePathComponent)
{
    std::string wide;
    for (int i = 0; i < 150; ++i)
        wide += "\xC3\xA9"; // "é", two bytes each: 300 bytes
    struct Case {
        const char* name;
        std::string title;
        std::string expected;
    };
    // Leading dots go and a separator becomes an underscore, so "../x" ends as "_x". The explicit
    // length of 9 carries the NUL into the title, since a plain literal would stop before it.
    const Case cases[] = {
        { "plain", "Kitchen", "Kitchen" },
        { "parent and separator", "../x", "_x" },
        { "separator", "a/b", "a_b" },
        { "backslash", "a\\b", "a_b" },
        { "dot", ".", "Untitled" },
        { "dot dot", "..", "Untitled" },
        { "empty", "", "Untitled" },
        { "hidden", ".hidden", "hidden" },
        { "long two-byte title", wide, wide.substr(0, 200) },
        { "control character and NUL", std::string("Plan\x07\n1\0b", 9), "Plan__1_b" },
        { "malformed UTF-8", "Plan \xFF.pdf", "Plan _.pdf" },
        { "already safe", "Küche détail (2) – Wand", "Küche détail (2) – Wand" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = ExportFiles::exportFileName(c.title);
        EXPECT_EQ(name, c.expected);
        EXPECT_LE(name.size(), ExportFiles::kMaxNameBytes);
    }
    // Cut between characters: an odd limit leaves 199 bytes, never half of an "é".
    EXPECT_EQ(kit::safePathComponent(wide, "x", 199).size(), 198u);
}

TEST(ExportFiles, EveryPathLiesInsideThePrivateFolder)
{
    test::TempHome home;
    const auto folder = ExportFiles::exportFolder();
    ASSERT_TRUE(folder) << folder.error().message;
    EXPECT_EQ(*folder, kit::appendPathComponent(kit::temporaryFolder(), "Exports"));
    struct stat info { };
    ASSERT_EQ(::stat(folder->c_str(), &info), 0);
    // The mask keeps the permission, set-id and sticky bits and drops the file type, so exactly
    // owner-only access passes.
    EXPECT_EQ(info.st_mode & 07777, 0700u);

    for (const char* title : { "Kitchen", "../../Documents/Files", "/etc/passwd", "..", "a/../../b" }) {
        SCOPED_TRACE(title);
        for (const char* suffix : { ".pdf", ".jpg", ".Quillon", " detail.jpg" }) {
            const auto path = ExportFiles::exportPath(title, suffix);
            ASSERT_TRUE(path);
            EXPECT_TRUE(liesDirectlyIn(*path, *folder)) << *path;
        }
    }
    EXPECT_EQ(*ExportFiles::exportPath("Kitchen", ".pdf"), *folder + "/Kitchen.pdf");

    // A folder left with wider rights is narrowed again; a link in its place is refused.
    ASSERT_EQ(::chmod(folder->c_str(), 0755), 0);
    ASSERT_TRUE(ExportFiles::exportFolder());
    ASSERT_EQ(::stat(folder->c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    // The folder has to go before the link can take its name. The link leads to an existing
    // directory, so a check that followed it would accept it.
    std::filesystem::remove_all(*folder);
    std::filesystem::create_directory_symlink(home.path(), *folder);
    EXPECT_FALSE(ExportFiles::exportFolder());
    EXPECT_FALSE(ExportFiles::exportPath("Kitchen", ".pdf"));
}
