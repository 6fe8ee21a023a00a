#pragma once

#include "kit/devices/Composer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kit {

class MessageComposer;

// The platform's uniform type identifier for messages.
inline constexpr const char* kUniformTypeMessage = "public.message";

// How a message composer ended, numbered as the platform does.
enum class MessageComposeResult : int { cancelled = 0, sent = 1, failed = 2 };

class MessageComposeDelegate {
public:
    virtual ~MessageComposeDelegate() = default;
    // After the composer has left the screen.
    virtual void messageComposeViewControllerDidFinish(MessageComposer&, MessageComposeResult) = 0;
};

// The system text-message composer. The Linux stand-in sends through the same outbox as mail
// (`outboxFolder()`): Send writes the message there as a MIME ".eml" file whose attachments keep
// their type identifiers; Cancel writes nothing; a message that cannot be written ends as failed.
// Thread: main.
class MessageComposer : public Composer {
public:
    // Whether the device sends text messages, and whether they may carry attachments; the
    // stand-in's switches, both on at start (and messages need a usable outbox).
    static bool canSendText();
    static bool canSendAttachments();
    static void setCanSendText(bool enabled);
    static void setCanSendAttachments(bool enabled);

    MessageComposer();

    void setMessageComposeDelegate(std::weak_ptr<MessageComposeDelegate> delegate)
    {
        messageDelegate = std::move(delegate);
    }
    void setSubject(std::string subject) { draft.subject = std::move(subject); }
    void setBody(std::string body) { draft.body = std::move(body); }
    // False, and nothing attached, when the device cannot send attachments. The MIME type of the
    // file comes from the file name's extension.
    bool addAttachmentData(std::vector<std::uint8_t> data, std::string typeIdentifier, std::string fileName);

    // What the panel's buttons do; tests may call them directly.
    void send();
    void cancel();

protected:
    void sendTapped() override { send(); }
    void cancelTapped() override { cancel(); }

private:
    void report(MessageComposeResult result);

    std::weak_ptr<MessageComposeDelegate> messageDelegate;
};

} // namespace kit
