#pragma once

#include "kit/devices/MailComposer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One attachment of a mail request: its bytes, MIME type and file name.
struct MFMailComposerAttachmentDataStructure {
    std::vector<std::uint8_t> attachemntData;
    std::string mimeType;
    std::string fileName;

    static MFMailComposerAttachmentDataStructure makeWithData(
        std::vector<std::uint8_t> data, std::string mimeType, std::string fileName)
    {
        return { std::move(data), std::move(mimeType), std::move(fileName) };
    }

    bool operator==(const MFMailComposerAttachmentDataStructure&) const = default;
};

// A mail the editor wants composed: who hears the composer's result, the subject, the attachments
// in order and an optional plain-text body.
struct MFMailComposerDataStructure {
    std::weak_ptr<kit::MailComposeDelegate> delegate;
    std::string subject;
    std::vector<MFMailComposerAttachmentDataStructure> attachemntData;
    std::optional<std::string> bodyText;
};
