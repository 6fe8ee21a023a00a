/*
 * Cleans and judges names and makes new ones for the document store. The checks answer without
 * changing a name, while xmlSafeText and the composing functions return altered text;
 * isSafeDiskName rests on xmlSafeText, accepting just what that leaves unchanged. Titles of copies
 * are built by cutting an earlier copy marker off and counting up until no shown title matches.
 * The functions share no state, so they can be called in any order.
 */
#include "app/library/StoreNames.h"

#include "kit/foundation/DateFormatter.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Text.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace {

constexpr std::size_t kLongestDiskName = 255;

// An integer as a number scanner reads one: leading blanks, an optional sign, digits, nothing after.
bool readsAsWholeNumber(std::string_view text)
{
    const auto start = text.find_first_not_of(" \t\n");
    if (start == std::string_view::npos)
        return false;
    text.remove_prefix(start);
    if (text.front() == '-' || text.front() == '+')
        text.remove_prefix(1);
    // A sign with no digit after it leaves the text empty and is refused.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::string xmlSafeText(std::string_view text)
{
    // Nearly every text is printable ASCII, which XML holds as it is: skip the decoding for it.
    if (std::all_of(text.begin(), text.end(),
            [](char c) { return (c >= 0x20 && c < 0x7f) || c == '\t' || c == '\n' || c == '\r'; }))
        return std::string(text);
    std::string safe;
    safe.reserve(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    int32_t offset = 0;
    while (offset < length) {
        const int32_t start = offset;
        UChar32 c = 0;
        U8_NEXT(bytes, offset, length, c);
        // U8_NEXT has moved the offset past the sequence and gives a negative value for malformed
        // bytes. A valid character that XML cannot hold matches neither branch and is dropped.
        if (c < 0)
            safe += "\xEF\xBF\xBD"; // U+FFFD, the replacement character
        else if (kit::isXmlCharacter(static_cast<char32_t>(c)))
            safe.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
    }
    return safe;
}

bool isSafeDiskName(std::string_view name)
{
    if (name.empty() || name == "." || name == ".." || name.size() > kLongestDiskName)
        return false;
    if (name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        return false;
    return xmlSafeText(name) == name;
}

bool isSafeTitle(std::string_view title)
{
    return title != "." && title != ".." && title.find('/') == std::string_view::npos
        && title.find('\0') == std::string_view::npos;
}

bool isPackageFromName(std::string_view title)
{
    const auto extension = kit::lowercased(kit::pathExtension(title), "en");
    return extension == "pages" || extension == "numbers" || extension == "key";
}

std::string titleForCopyOf(
    std::string_view title, bool isPackageFolder, std::span<const std::string> shownTitles, std::string_view copyWord)
{
    std::string base(title);
    std::string extension;
    if (isPackageFolder) {
        extension = kit::pathExtension(title);
        base = kit::deletingPathExtension(title);
    }
    const std::string marker = std::string(" ").append(copyWord);
    // The last marker counts, and just when nothing or a number follows it. "Plan copy 2" has " 2"
    // after " copy" and is cut to "Plan", whereas "Plan copy of May" keeps its whole text.
    if (const auto at = base.rfind(marker); at != std::string::npos) {
        const std::string_view rest = std::string_view(base).substr(at + marker.size());
        if (rest.empty() || readsAsWholeNumber(rest))
            base.erase(at);
    }
    const auto withExtension
        = [&](std::string candidate) { return extension.empty() ? candidate : candidate + "." + extension; };
    const auto isShown = [&](const std::string& candidate) {
        return std::find(shownTitles.begin(), shownTitles.end(), candidate) != shownTitles.end();
    };
    // For "Report.pages" this tries "Report copy.pages", then "Report copy 1.pages", with the
    // number before the extension.
    std::string candidate = withExtension(base + marker);
    for (int number = 1; isShown(candidate); ++number)
        candidate = withExtension(kit::format("%@%@ %d", base, marker, number));
    return candidate;
}

std::string thumbnailFileName(kit::Date moment, std::uint32_t randomNumber)
{
    // The POSIX locale keeps the digits ASCII whatever the user's locale writes numbers with.
    kit::DateFormatter formatter("en_US_POSIX");
    formatter.setDateFormat("yyyyMMdd_hhmmss");
    // The remainder is at most 999999998, so it fits nine digits; 42 is written as 000000042.
    return kit::format("Thumbnail_%@_%09ld.png", formatter.stringFromDate(moment), randomNumber % 999999999u);
}

std::string composedText(std::string_view text)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    // Without the ICU normaliser the text is returned as it came, so a caller cannot tell this
    // from text that was composed already.
    if (U_FAILURE(status))
        return std::string(text);
    const auto source = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    const icu::UnicodeString normalised = nfc->normalize(source, status);
    if (U_FAILURE(status))
        return std::string(text);
    std::string out;
    normalised.toUTF8String(out);
    return out;
}

std::string caselessComposedText(std::string_view text)
{
    // Composing comes second, so the result is in composed form even where lower-casing changed
    // the code points.
    return composedText(kit::lowercased(text));
}
