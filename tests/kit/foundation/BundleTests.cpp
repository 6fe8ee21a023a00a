/*
 * Checks the parser for strings tables and the bundle that uses it to look up texts, information
 * and resource files. The bundle tests build a small resource folder in a temporary home, set the
 * language through environment variables and then ask the bundle. The last two tests also compare
 * with the real resource folder when the environment names it.
 */
#include "kit/foundation/Bundle.h"
#include "kit/foundation/StringsTable.h"
#include "tests/support/Files.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Sets environment variables for one test and restores them afterwards.
class EnvironmentScope final {
public:
    // A null value unsets the variable. Name a variable once per list: restoring runs in list
    // order, so with a repeated name the value saved last would win.
    EnvironmentScope(std::initializer_list<std::pair<const char*, const char*>> values)
    {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name);
            // The old value is copied, because the setenv below may invalidate the pointer that
            // getenv gave. An unset variable is kept as nullopt, which differs from one set to an
            // empty text.
            saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            if (value)
                setenv(name, value, 1);
            else
                unsetenv(name);
        }
    }
    ~EnvironmentScope()
    {
        for (const auto& [name, value] : saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

} // namespace

TEST(StringsTable, ParsesEntriesEscapesAndComments)
{
    // The backslashes are doubled for C++, so the parser sees \101, octal for 65, which is "A".
    // The pair \UD83D\UDE00 is two UTF-16 halves that must be joined into one character, U+1F600.
    const char* text = "/* A comment\n   over lines */\n"
                       "\"Project\" = \"Projekt\";\n"
                       "// a line comment\n"
                       "\"quote\"=\"say \\\"hi\\\"\\n\\ttab \\\\ back\";\n"
                       "\"unicode\" = \"\\U00e9 \\UD83D\\UDE00\";\n"
                       "\"octal\" = \"\\101\";\n"
                       "bare_key = bare.value;\n"
                       "\"same\";\n"
                       "\"%@: %@\" = \"%1$@ - %2$@\";\n"
                       "\"Project\" = \"Later wins\";";
    const auto table = kit::parseStringsTable(text);
    ASSERT_TRUE(table) << table.error().message;
    // A repeated key keeps its last value, and a key without a value stands for itself. Format
    // markers such as %1$@ pass through unchanged.
    const kit::StringsTable expected {
        { "Project", "Later wins" },
        { "quote", "say \"hi\"\n\ttab \\ back" },
        { "unicode", "é 😀" },
        { "octal", "A" },
        { "bare_key", "bare.value" },
        { "same", "same" },
        { "%@: %@", "%1$@ - %2$@" },
    };
    EXPECT_EQ(*table, expected);
}

TEST(StringsTable, ReadsUtf16WithByteOrderMark)
{
    const std::u16string text = u"\"Name\" = \"Név\";";
    // FF FE announces the low byte first, which is the order the loop writes: é, U+00E9, becomes
    // E9 00. Plain letters give zero bytes, so the text must be passed with its length and not as
    // a C string.
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    const auto table = kit::parseStringsTable(bytes);
    ASSERT_TRUE(table) << table.error().message;
    EXPECT_EQ(table->at("Name"), "Név");
}

TEST(StringsTable, RefusesMalformedTables)
{
    struct Case {
        const char* name;
        const char* text;
        // Has to appear somewhere in the error message.
        const char* line;
    };
    const Case cases[] = {
        { "missing semicolon", "\"a\" = \"b\"\n\"c\" = \"d\";", "line 2" },
        { "unterminated string", "\"a\" = \"b;", "line 1" },
        { "unterminated comment", "\"a\" = \"b\";\n/* open", "line 2" },
        { "missing value", "\"a\" = ;", "line 1" },
        { "bad unicode escape", "\"a\" = \"\\U12\";", "line 1" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto table = kit::parseStringsTable(c.text);
        ASSERT_FALSE(table);
        EXPECT_NE(table.error().message.find(c.line), std::string::npos) << table.error().message;
    }
}

TEST(Bundle, LooksUpLocalizedStringsWithFallbacks)
{
    test::TempHome folder;
    const auto root = folder.path();
    ASSERT_TRUE(test::writeFile(
        root / "en.lproj/FileManager.strings", "\"Project\" = \"Project\"; \"Only English\" = \"English\";"));
    ASSERT_TRUE(test::writeFile(root / "de.lproj/FileManager.strings", "\"Project\" = \"Projekt\";"));
    ASSERT_TRUE(test::writeFile(root / "de.lproj/Localizable.strings", "\"Hello\" = \"Hallo\";"));
    // The missing semicolon is deliberate: it makes the French table unreadable for the check near
    // the end.
    ASSERT_TRUE(test::writeFile(root / "fr.lproj/FileManager.strings", "\"Project\" = \"Projet\" /* no semicolon */"));
    // The three variables that are unset take precedence over LANG, so a setting of the machine
    // could otherwise decide the language.
    EnvironmentScope language(
        { { "LANGUAGE", nullptr }, { "LC_ALL", nullptr }, { "LC_MESSAGES", nullptr }, { "LANG", "de_AT.UTF-8" } });
    test::LogCapture log;
    const kit::Bundle bundle(root.string());

    EXPECT_EQ(bundle.localizations(), (std::vector<std::string> { "de", "en", "fr" }));
    // There is no folder for de_AT, so the region is dropped and the plain language is used.
    EXPECT_EQ(bundle.preferredLocalization(), "de");
    struct Case {
        const char* key;
        const char* defaultValue;
        const char* table;
        const char* expected;
    };
    // The lookup goes from the German table to the English one, then to the default value, and
    // ends with the key itself. "Only English" stops at the second step and "_MISSING_KEY_" goes
    // to the end. An empty default counts as none, and an empty table name means Localizable.
    const Case cases[] = {
        { "Project", "", "FileManager", "Projekt" },
        { "Only English", "", "FileManager", "English" },
        { "_MISSING_KEY_", "", "FileManager", "_MISSING_KEY_" },
        { "_MISSING_KEY_", "Fallback", "FileManager", "Fallback" },
        { "Hello", "", "", "Hallo" },
        { "Project", "", "NoSuchTable", "Project" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " in " + c.table);
        EXPECT_EQ(bundle.localizedString(c.key, c.defaultValue, c.table), c.expected);
    }

    // The other variables are still unset by the scope above. The same bundle now answers in
    // another language, so the choice is not fixed when the bundle is made.
    EnvironmentScope french({ { "LANG", "fr_FR.UTF-8" } });
    EXPECT_EQ(bundle.localizedString("Project", "", "FileManager"), "Project"); // French table is broken: English
    EXPECT_TRUE(log.contains("cannot read strings table"));

    // The folders are listed once, as the tables are read once: a bundle's resources do not change.
    std::filesystem::remove_all(root / "de.lproj");
    EXPECT_EQ(bundle.localizations(), (std::vector<std::string> { "de", "en", "fr" }));
}

TEST(Bundle, ReadsInfoAndFindsResources)
{
    test::TempHome folder;
    const auto root = folder.path();
    ASSERT_TRUE(test::writeFile(root / "Info.plist",
        "<plist version=\"1.0\"><dict><key>CFBundleShortVersionString</key><string>6.10</string>"
        "<key>CFBundleName</key><string>Quillon</string><key>CFBundleIdentifier</key><string>org.quillon.app</string>"
        "</dict></plist>"));
    ASSERT_TRUE(test::writeFile(root / "shaders/line.vsh", "void main() {}"));
    ASSERT_TRUE(test::writeFile(root / "en.lproj/help.html", "<p>help</p>"));
    EnvironmentScope language({ { "LANGUAGE", nullptr }, { "LC_ALL", nullptr }, { "LANG", "en_US.UTF-8" } });
    const kit::Bundle bundle(root.string());

    EXPECT_EQ(bundle.shortVersionString(), "6.10");
    EXPECT_EQ(bundle.bundleIdentifier(), "org.quillon.app");
    EXPECT_EQ(bundle.infoString("CFBundleName"), "Quillon");
    // An absent key gives an empty text, whereas a missing resource below gives nullopt.
    EXPECT_EQ(bundle.infoString("absent"), "");
    // The name may contain folders of its own.
    EXPECT_EQ(bundle.pathForResource("shaders/line", "vsh"), (root / "shaders/line.vsh").string());
    // Found inside en.lproj although the caller names no language folder.
    EXPECT_EQ(bundle.pathForResource("help", "html"), (root / "en.lproj/help.html").string());
    EXPECT_EQ(bundle.pathForResource("missing", "png"), std::nullopt);
}

TEST(Bundle, MainBundleUsesResourcesEnvironment)
{
    const char* resources = std::getenv("QUILLON_RESOURCES");
    if (!resources)
        GTEST_SKIP() << "run through ctest, which sets QUILLON_RESOURCES";
    EXPECT_EQ(kit::Bundle::main().resourcePath(), resources);
    EXPECT_EQ(kit::Bundle::main().infoString("CFBundleName"), "Quillon");
    EXPECT_FALSE(kit::Bundle::main().shortVersionString().empty());
}

TEST(Bundle, ProgramInAnyBuildFolderFindsTheNearestResources)
{
    test::TempHome folder;
    const auto build = folder.path() / "build";
    ASSERT_TRUE(test::writeFile(build / "resources/Info.plist", "<plist version=\"1.0\"><dict/></plist>"));
    ASSERT_TRUE(test::writeFile(build / "bench/resources/stray.txt", "a folder without Info.plist is no bundle"));
    const std::string expected = (build / "resources").string();
    struct Case {
        const char* executable;
        std::string resources;
    };
    // The search climbs from the program's folder. For bench/model it meets build/bench/resources
    // first, passes over it for want of an Info.plist, and settles on build/resources. From
    // elsewhere/bin no bundle is found on the way up, and the answer is a folder that need not
    // exist.
    const Case cases[] = {
        { "app/quillon", expected }, { "bench/model/model_line_bench", expected },
        { "tests/app/library/store_tests", expected },
        { "../elsewhere/bin/quillon", (folder.path() / "elsewhere/resources").string() }, // none: beside bin
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.executable);
        // The ".." is resolved as text, because the program folders in these cases are not on
        // disk.
        EXPECT_EQ(kit::Bundle::resourceFolderFor((build / c.executable).lexically_normal().string()), c.resources);
    }

    const char* built = std::getenv("QUILLON_RESOURCES");
    if (!built)
        GTEST_SKIP() << "run through ctest, which sets QUILLON_RESOURCES";
    std::error_code error;
    // The link names the running test program, so this checks the search on the real build folder.
    // If the link cannot be read, the path is empty and no exception is thrown.
    EXPECT_EQ(kit::Bundle::resourceFolderFor(std::filesystem::read_symlink("/proc/self/exe", error).string()),
        std::filesystem::path(built).lexically_normal().string());
}
