/*
 * Builds a message front to back in one string: the headers, the body part, a part for each
 * attachment and the closing boundary. The helpers above `composeMimeMessage` each prepare one
 * kind of value. Text from the caller enters a header either checked against a small set of plain
 * characters or encoded, while body and file bytes go out as base64 lines. The boundary and the
 * message ID are random, so composing the same message twice gives different text.
 */
#include "kit/devices/MimeMessage.h"

#include "kit/foundation/Base64.h"
#include "kit/foundation/DateFormatter.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <random>
#include <span>
#include <string_view>

namespace kit {

namespace {

    constexpr std::string_view kCrlf = "\r\n";
    // The longest line MIME allows for base64 content, without the CRLF.
    constexpr std::size_t kBase64LineLength = 76;
    // Raw bytes per encoded word: 45 bytes make 60 base64 characters, 72 with "=?utf-8?B?" and "?=".
    constexpr std::size_t kEncodedWordBytes = 45;
    // Limits a quoted value and each numbered section alike. It leaves room for the rest of the
    // line: " filename*10*=" is 14 characters, so such a line stays at 74 plus a semicolon.
    constexpr std::size_t kParameterChunk = 60;

    std::string randomHex(int bytes)
    {
        static constexpr char kDigits[] = "0123456789abcdef";
        std::random_device device;
        std::string out;
        for (int i = 0; i < bytes; ++i) {
            // Keeps one byte of the wider random number; 0xA7 gives "a7". The result is thus twice
            // as long as `bytes`: 12 gives 24 digits.
            const auto value = device() & 0xFF;
            out += kDigits[value >> 4];
            out += kDigits[value & 0xF];
        }
        return out;
    }

    bool isAlphanumeric(char c)
    {
        // Compares ASCII ranges instead of asking the locale, so bytes of a UTF-8 character are
        // refused everywhere.
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    }

    // A letter or digit, then letters, digits and the `others`.
    bool isPlainToken(std::string_view text, std::string_view others)
    {
        if (text.empty() || !isAlphanumeric(text.front()))
            return false;
        // None of the sets passed as `others` holds a blank, a line break, a comma or a semicolon.
        // Keep it so: these values are put into headers without quoting.
        return std::all_of(text.begin(), text.end(),
            [&](char c) { return isAlphanumeric(c) || others.find(c) != std::string_view::npos; });
    }

    // A local part and a domain of plain characters, so an address cannot end the header line.
    bool isPlainAddress(std::string_view address)
    {
        // Splits at the first "@". A second one lands in the domain, whose set lacks it, so the
        // address is refused; so is one with an empty side.
        const auto at = address.find('@');
        return at != std::string_view::npos && isPlainToken(address.substr(0, at), "._%+-")
            && isPlainToken(address.substr(at + 1), ".-");
    }

    std::string recipientsValue(const std::vector<std::string>& addresses)
    {
        std::string out;
        for (const auto& address : addresses) {
            if (!isPlainAddress(address))
                continue;
            // The separator depends on what was written, not on the position, so leaving out the
            // first address does not leave a leading comma. When none is plain the result is
            // empty.
            out += (out.empty() ? "" : ", ") + address;
        }
        return out;
    }

    // "type/subtype" of plain tokens (RFC 6838), else the neutral type.
    std::string safeMimeType(const std::string& type)
    {
        constexpr std::string_view kOthers = "!#$&^_.+-";
        const auto slash = type.find('/');
        // The test for a slash must come first, as npos + 1 would wrap to 0. A type with
        // parameters, such as "text/plain; charset=utf-8", is not plain either and becomes the
        // neutral type.
        const bool plain = slash != std::string::npos
            && isPlainToken(std::string_view(type).substr(0, slash), kOthers)
            && isPlainToken(std::string_view(type).substr(slash + 1), kOthers);
        return plain ? type : "application/octet-stream";
    }

    std::string base64Lines(std::span<const std::uint8_t> bytes)
    {
        const std::string encoded = base64Encoded(bytes);
        std::string out;
        // 100 bytes encode to 136 characters and so give lines of 76 and 60, both ended by CRLF.
        // Empty input gives no line at all.
        for (std::size_t at = 0; at < encoded.size(); at += kBase64LineLength) {
            out += encoded.substr(at, kBase64LineLength);
            out += kCrlf;
        }
        return out;
    }

    std::span<const std::uint8_t> bytesOf(std::string_view text)
    {
        // A view without a copy: `text` must outlive the span.
        return { reinterpret_cast<const std::uint8_t*>(text.data()), text.size() };
    }

    // Whole UTF-8 characters (code points) of at most `limit` bytes from `at` on; malformed bytes
    // count one each.
    std::size_t characterRunEnd(std::string_view text, std::size_t at, std::size_t limit)
    {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        const auto length = static_cast<std::int32_t>(text.size());
        auto end = static_cast<std::int32_t>(at);
        while (end < length) {
            std::int32_t next = end;
            UChar32 c = 0;
            U8_NEXT(bytes, next, length, c);
            // Leaves `end` before the character that does not fit: after 44 ASCII bytes, a
            // two-byte character would reach 46, so a limit of 45 ends the run at 44. The limit
            // must be at least 4, the longest UTF-8 character, or the caller's loop might not
            // advance.
            if (std::size_t(next) - at > limit)
                break;
            end = next;
        }
        return std::size_t(end);
    }

    // The subject's value: as it is when it is short printable ASCII, else encoded words on
    // folded lines. Line breaks and tabs become blanks first: a subject is one line.
    std::string subjectValue(std::string subject)
    {
        bool plain = subject.size() <= 60;
        for (char& c : subject) {
            // Replaced before the check for control characters, so a tab alone does not force
            // encoding: "a", tab, "b" goes out as "a b".
            if (c == '\r' || c == '\n' || c == '\t')
                c = ' ';
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
                plain = false;
        }
        // A reader would take "=?" for the start of an encoded word, so even a short ASCII subject
        // holding it is encoded.
        if (plain && subject.find("=?") == std::string::npos)
            return subject;
        std::string out;
        for (std::size_t at = 0; at < subject.size();) {
            const std::size_t end = characterRunEnd(subject, at, kEncodedWordBytes);
            // Readers drop the white space between neighbouring encoded words, so folding adds no
            // blank to the subject. 100 ASCII characters make three words, of 45, 45 and 10 bytes.
            if (!out.empty())
                out += std::string(kCrlf) + " ";
            out += "=?utf-8?B?" + base64Encoded(bytesOf(std::string_view(subject).substr(at, end - at))) + "?=";
            at = end;
        }
        return out;
    }

    bool isAttributeCharacter(unsigned char c)
    {
        // "%", "*" and "'" are missing because the extended form gives them a meaning of its own;
        // they are escaped instead.
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || std::string_view("!#$&+-.^_`|~").find(char(c)) != std::string_view::npos;
    }

    // `name="value"` when the value is plain ASCII, else the RFC 2231 form in UTF-8, split into
    // numbered sections when long, each section on its own folded line and never inside an
    // escape.
    std::string parameter(std::string_view name, std::string_view value)
    {
        bool plain = value.size() <= kParameterChunk;
        // The quoted form below escapes nothing, so a quote or backslash must take the extended
        // form.
        for (char c : value)
            plain = plain && c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
        if (plain)
            return std::string(name) + "=\"" + std::string(value) + "\"";
        static constexpr char kDigits[] = "0123456789ABCDEF";
        // The character set stands only in the first section and counts towards its length,
        // leaving 53 characters there.
        std::vector<std::string> chunks { "utf-8''" };
        for (char signedC : value) {
            const auto c = static_cast<unsigned char>(signedC);
            std::string piece = isAttributeCharacter(c) ? std::string(1, char(c))
                                                        : std::string { '%', kDigits[c >> 4], kDigits[c & 0xF] };
            // A piece moves to the next section whole. A name of 20 "é" is 40 escapes: 17 fit
            // after the prefix (58 characters), 20 fill the second section and 3 are left for the
            // third.
            if (chunks.back().size() + piece.size() > kParameterChunk)
                chunks.emplace_back();
            chunks.back() += piece;
        }
        if (chunks.size() == 1)
            return std::string(name) + "*=" + chunks.front();
        std::string out;
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            if (i > 0) {
                out += ';';
                out += kCrlf;
                out += ' ';
            }
            out += std::string(name) + "*" + std::to_string(i) + "*=" + chunks[i];
        }
        return out;
    }

    std::string rfc5322Date(Date date)
    {
        // The POSIX locale keeps day and month names English, as mail headers require, and UTC
        // makes the literal "+0000" in the format true.
        DateFormatter formatter("en_US_POSIX", "UTC");
        formatter.setDateFormat("EEE, dd MMM yyyy HH:mm:ss '+0000'");
        return formatter.stringFromDate(date);
    }

    void appendAttachment(std::string& out, const MimeAttachment& attachment)
    {
        // The file name is given here and again in the disposition, since mail readers may look at
        // either.
        out += "Content-Type: " + safeMimeType(attachment.mimeType) + ";" + std::string(kCrlf) + " "
            + parameter("name", attachment.fileName) + std::string(kCrlf);
        out += "Content-Disposition: attachment;" + std::string(kCrlf) + " " + parameter("filename", attachment.fileName)
            + std::string(kCrlf);
        // An empty identifier is not a plain token, so mail attachments get no such header.
        if (isPlainToken(attachment.typeIdentifier, ".-"))
            out += "X-Uniform-Type-Identifier: " + attachment.typeIdentifier + std::string(kCrlf);
        out += "Content-Transfer-Encoding: base64" + std::string(kCrlf) + std::string(kCrlf);
        out += base64Lines(attachment.data);
    }

} // namespace

std::string composeMimeMessage(const MimeMessage& message, Date date)
{
    // Base64 never holds "=_", so the boundary cannot occur inside a part.
    const std::string boundary = "=_quillon_" + randomHex(12);
    // A `std::string` copy, because `+` does not join strings with a `string_view`.
    const std::string crlf(kCrlf);
    std::string out;
    out += "From: Quillon <outbox@quillon.invalid>" + crlf;
    // With no plain address left, the whole header is omitted instead of standing empty.
    if (const std::string to = recipientsValue(message.toRecipients); !to.empty())
        out += "To: " + to + crlf;
    out += "Date: " + rfc5322Date(date) + crlf;
    out += "Message-ID: <" + randomHex(16) + "@quillon.invalid>" + crlf;
    out += "Subject: " + subjectValue(message.subject) + crlf;
    out += "MIME-Version: 1.0" + crlf;
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"" + crlf + crlf;
    out += "This is a multi-part message in MIME format." + crlf;
    // The CRLF before the dashes belongs to the boundary, not to the text in front of it.
    out += crlf + "--" + boundary + crlf;
    out += std::string("Content-Type: ") + (message.bodyIsHtml ? "text/html" : "text/plain") + "; charset=utf-8" + crlf;
    out += "Content-Transfer-Encoding: base64" + crlf + crlf;
    out += base64Lines(bytesOf(message.body));
    for (const auto& attachment : message.attachments) {
        out += crlf + "--" + boundary + crlf;
        appendAttachment(out, attachment);
    }
    // The two dashes at the end mark the last boundary, so this must follow all the parts.
    out += crlf + "--" + boundary + "--" + crlf;
    return out;
}

} // namespace kit
