#pragma once

#include "kit/foundation/Date.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kit {

// One attached file: its bytes, MIME type and file name, and for a text message the uniform type
// identifier it was given (empty for mail).
struct MimeAttachment {
    std::vector<std::uint8_t> data;
    std::string mimeType;
    std::string fileName;
    std::string typeIdentifier;

    bool operator==(const MimeAttachment&) const = default;
};

// A message as the composers send it.
struct MimeMessage {
    // Plain addresses ("name@host"); one that is not a plain address is left out of the header.
    std::vector<std::string> toRecipients;
    std::string subject;
    std::string body;
    bool bodyIsHtml = false;
    std::vector<MimeAttachment> attachments;

    bool operator==(const MimeMessage&) const = default;
};

// The message as one RFC 5322 text with CRLF line ends: multipart/mixed with the body first, a
// subject outside printable ASCII as RFC 2047 encoded words, every part base64, attachment names
// as RFC 2231 parameters. Nothing the caller gives can add a header or a part: a MIME type or type
// identifier that is not a plain token is replaced or left out, and names and subjects are
// encoded. Thread: any.
std::string composeMimeMessage(const MimeMessage& message, Date date);

} // namespace kit
