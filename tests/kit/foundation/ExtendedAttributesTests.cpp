/*
 * Drives set, get, list and remove of kit::ExtendedAttributes on a real file in a temporary home.
 * A table of writes runs in order on that one file, so a row depends on what the rows before it
 * left there. The later checks of offsets, listing, removal and links use the attributes those
 * rows created. Calls are expected to return 0 or an errno value, and sizes come back through the
 * length argument.
 */
#include "kit/foundation/ExtendedAttributes.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sys/xattr.h>

namespace {

using kit::ExtendedAttributes;
using Bytes = std::vector<std::uint8_t>;

Bytes text(const std::string& value)
{
    return Bytes(value.begin(), value.end());
}

std::string valueOf(const std::string& path, const std::string& name)
{
    // The values read here hold at most five bytes, so 100 leaves ample room. The string is cut by
    // the returned length, not at a zero byte, so values with embedded zeros compare in full.
    Bytes buffer(100);
    std::size_t length = 0;
    if (ExtendedAttributes::get(path, name, buffer, 0, length, 0) != 0)
        return "<none>";
    return std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length));
}

} // namespace

TEST(ExtendedAttributes, KeepsUserAttributesWithTheirOptionsAndPositions)
{
    test::TempHome home;
    const std::string path = (home.path() / "doc").string();
    std::ofstream(path) << "content";
    if (!ExtendedAttributes::supported(path))
        GTEST_SKIP() << "the file system keeps no user attributes";
    // Written with the raw system call under "user.plain", yet listed below as "plain": the class
    // leaves the "user." prefix out of the names it returns.
    ASSERT_EQ(setxattr(path.c_str(), "user.plain", "p", 1, 0), 0);

    struct Step {
        const char* name;
        std::string attribute;
        std::string data;
        std::uint64_t position;
        int options;
        int result;
        // What valueOf reads after the step, also when the step was refused, which shows that a
        // failed write leaves the old value alone.
        std::string after;
    };
    // Order matters. Writing "J" at position 0 replaces all of "hello" instead of giving "Jello";
    // "!" at 3 then keeps byte 0 and fills bytes 1 and 2 with zeros, giving four bytes. Such
    // strings need an explicit length, or they would end at the first zero.
    const Step steps[] = {
        { "replace-only of a missing one", "note", "x", 0, ExtendedAttributes::kReplaceOnly, ENODATA, "<none>" },
        { "create", "note", "hello", 0, ExtendedAttributes::kCreateOnly, 0, "hello" },
        { "create-only of an existing one", "note", "again", 0, ExtendedAttributes::kCreateOnly, EEXIST, "hello" },
        { "write inside", "note", "J", 0, ExtendedAttributes::kReplaceOnly, 0, "J" },
        { "write past the end fills zeros", "note", "!", 3, 0, 0, std::string("J\0\0!", 4) },
        { "positional create-only", "note", "?", 1, ExtendedAttributes::kCreateOnly, EEXIST, std::string("J\0\0!", 4) },
        { "positional into a new one", "other", "ab", 2, 0, 0, std::string("\0\0ab", 4) },
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(ExtendedAttributes::set(path, s.attribute, text(s.data), s.position, s.options), s.result);
        EXPECT_EQ(valueOf(path, s.attribute), s.after);
    }

    // Two bytes read from position 1 of the value "\0\0ab" are "\0a"; a value longer than the
    // buffer is no error here.
    Bytes buffer(2);
    std::size_t length = 0;
    EXPECT_EQ(ExtendedAttributes::get(path, "other", buffer, 1, length, 0), 0);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length)), text(std::string("\0a", 2)));
    // An empty buffer asks just for the size.
    EXPECT_EQ(ExtendedAttributes::get(path, "other", {}, 0, length, 0), 0);
    EXPECT_EQ(length, 4u);

    EXPECT_EQ(ExtendedAttributes::list(path, {}, length, 0), 0);
    // Names are each followed by a zero: 6 + 5 + 6 = 17 bytes. Just the size is compared, since
    // the system promises no order of names.
    const std::string expected = std::string("plain\0note\0other\0", 17);
    EXPECT_EQ(length, expected.size());
    Bytes names(length);
    ASSERT_EQ(ExtendedAttributes::list(path, names, length, 0), 0);
    std::string listed(names.begin(), names.end());
    for (const char* name : { "plain", "note", "other" }) {
        SCOPED_TRACE(name);
        EXPECT_NE(listed.find(std::string(name) + '\0'), std::string::npos);
    }
    Bytes small(3);
    EXPECT_EQ(ExtendedAttributes::list(path, small, length, 0), ERANGE);

    EXPECT_EQ(ExtendedAttributes::remove(path, "note", 0), 0);
    EXPECT_EQ(ExtendedAttributes::remove(path, "note", 0), ENODATA);
    EXPECT_EQ(ExtendedAttributes::set(path, "huge", Bytes(1 << 20, 1), 0, 0), EFBIG);

    // No-follow acts on a link itself, which keeps no user attributes; following reaches the file.
    const std::string link = (home.path() / "link").string();
    std::filesystem::create_symlink(path, link);
    EXPECT_EQ(valueOf(link, "other"), std::string("\0\0ab", 4));
    std::size_t none = 0;
    // Which error comes back is left open; it only has to fail.
    EXPECT_NE(ExtendedAttributes::get(link, "other", buffer, 0, none, ExtendedAttributes::kNoFollow), 0);
}
