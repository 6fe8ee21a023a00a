/*
 * Shows a card with an entry for each receiving application, and sends the file when one is
 * chosen. Both ways out go through `close`, which fades the backdrop and only then runs its
 * follow-up: the dismissal report, or the delivery with its two delegate calls.
 * `sendToApplication` also works with no menu shown and then delivers at once.
 */
#include "kit/devices/OpenInMenu.h"

#include "kit/devices/DeliveryNotice.h"
#include "kit/devices/SharingFolders.h"
#include "kit/devices/SharingPanel.h"
#include "kit/foundation/FileContents.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/ui/Window.h"

#include <algorithm>
#include <filesystem>

namespace kit {

namespace {

    constexpr double kMenuFadeDuration = 0.2;

    // Copies the file into the outbox under a name no other file there has.
    void copyToOutbox(const std::string& path)
    {
        // A failed read or write is only logged; the delegate still gets its did-end call.
        const auto contents = readFileContents(path);
        if (!contents) {
            logWarning("open in: cannot read " + path);
            return;
        }
        const std::string name = lastPathComponent(path);
        auto written = writeNewFile(outboxFolder(), deletingPathExtension(name), pathExtension(name),
            std::span(reinterpret_cast<const std::uint8_t*>(contents->data()), contents->size()));
        if (written)
            DeliveryNotice::show("Saved to the Outbox", *written);
        else
            logWarning("open in: " + written.error().message);
    }

} // namespace

std::shared_ptr<OpenInMenu> OpenInMenu::create(std::string path) { return std::make_shared<OpenInMenu>(std::move(path)); }

OpenInMenu::OpenInMenu(std::string path)
    : filePath(std::move(path))
{
}

std::vector<ReceivingApplication> OpenInMenu::applications() const
{
    std::error_code error;
    // The form with an error code returns false for a missing path instead of throwing. The file
    // is checked on each call, so one deleted while the menu shows can no longer be sent.
    if (!std::filesystem::is_regular_file(filePath, error))
        return {};
    return { { kOutboxApplication, "Save to Outbox" } };
}

SharingPanel* OpenInMenu::panel() const { return backdrop ? &backdrop->panel() : nullptr; }

bool OpenInMenu::presentOpenInMenuFromRect(const Rect& rect, View& view, bool)
{
    Window* window = view.window();
    const auto receivers = applications();
    if (backdrop || !window || receivers.empty())
        return false;
    auto card = std::make_shared<SharingPanel>(lastPathComponent(filePath));
    card->setLeftButton("Cancel", [this] { dismissMenu(true); });
    for (const auto& receiver : receivers)
        card->addChoice(receiver.name, [this, identifier = receiver.identifier] { sendToApplication(identifier); });
    // The backdrop covers the whole window, so the rectangle is converted from the view's
    // coordinates to the window's.
    backdrop = std::make_shared<SharingBackdrop>(
        window->bounds(), card, panelPlacement(true, true), view.convertRectToView(rect, window));
    backdrop->outsideTapped = [this] { dismissMenu(true); };
    window->addSubview(backdrop);
    return true;
}

void OpenInMenu::close(std::function<void()> then)
{
    // With no menu shown `then` is dropped, so dismissing twice reports once.
    if (!backdrop)
        return;
    auto keepAlive = shared_from_this(); // the delegate usually lets go of the menu
    // Cleared before the fade begins: `isPresented` is false at once, and another tap during the
    // fade ends at the check above.
    auto leaving = std::exchange(backdrop, nullptr);
    View::animate(
        kMenuFadeDuration, [leaving] { leaving->setAlpha(0); },
        [keepAlive, leaving, then = std::move(then)](bool) {
            leaving->removeFromSuperview();
            then();
        });
}

void OpenInMenu::dismissMenu(bool)
{
    close([this] {
        if (auto listener = menuDelegate.lock())
            listener->documentInteractionControllerDidDismissOpenInMenu(*this);
    });
}

void OpenInMenu::sendToApplication(const std::string& identifier)
{
    const auto receivers = applications();
    // An unknown identifier, or a file that has gone, ends here without any delegate call and
    // leaves the menu as it was.
    if (std::none_of(receivers.begin(), receivers.end(),
            [&](const ReceivingApplication& receiver) { return receiver.identifier == identifier; }))
        return;
    auto keepAlive = shared_from_this();
    // The closure may run after the fade, so it holds its own copy of `identifier` and keeps the
    // menu alive until both delegate calls are made.
    auto deliver = [this, keepAlive, identifier] {
        if (auto listener = menuDelegate.lock())
            listener->documentInteractionControllerWillBeginSendingToApplication(*this, identifier);
        if (identifier == kOutboxApplication)
            copyToOutbox(filePath);
        // Locked again because the delegate may have gone away during will-begin or the copying.
        if (auto listener = menuDelegate.lock())
            listener->documentInteractionControllerDidEndSendingToApplication(*this, identifier);
    };
    if (backdrop)
        close(deliver);
    else
        deliver();
}

} // namespace kit
