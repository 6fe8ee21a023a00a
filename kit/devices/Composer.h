#pragma once

#include "kit/devices/MimeMessage.h"
#include "kit/foundation/Error.h"
#include "kit/ui/ViewController.h"

#include <functional>
#include <memory>
#include <string>

namespace kit {

class SharingPanel;

// What the mail and message composers share: the message being written, the panel that shows it
// (a full screen on a phone, a sheet on a tablet) and how a finished message leaves. The owner
// fills the message before presenting the composer; the panel shows it as it was then.
// Thread: main.
class Composer : public ViewController {
public:
    const MimeMessage& message() const { return draft; }
    // The shown card, made with the view.
    SharingPanel& panel();

    void loadView() override;

protected:
    Composer(std::string title, std::string sendTitle);

    // Writes the message as a new ".eml" file in `folder`, named after its subject, then tells the
    // user with `delivered` ("Mail sent") where it went.
    [[nodiscard]] Expected<std::string> writeMessage(const std::string& folder, const std::string& delivered) const;
    // Leaves the screen (at once when it is not shown), then runs `report`: a finished composer
    // tells its delegate only once it is gone.
    void finish(std::function<void()> report);

    // The panel's buttons.
    virtual void sendTapped() = 0;
    virtual void cancelTapped() = 0;
    // The "To:" row; by default it shows the recipients the owner gave.
    virtual void addRecipientRow(SharingPanel& card);
    // The recipients as one line, comma-separated.
    std::string recipientsText() const;

    MimeMessage draft;

private:
    std::string panelTitle;
    std::string sendTitle;
    std::shared_ptr<SharingPanel> card;
    bool finished = false;
};

} // namespace kit
