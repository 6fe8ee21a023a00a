#pragma once

#include "kit/graphics/Geometry.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit {

class OpenInMenu;
class SharingBackdrop;
class SharingPanel;
class View;

// What the open-in menu tells its delegate; each default does nothing.
class DocumentInteractionDelegate {
public:
    virtual ~DocumentInteractionDelegate() = default;
    virtual void documentInteractionControllerWillBeginSendingToApplication(OpenInMenu&, const std::string&) { }
    virtual void documentInteractionControllerDidEndSendingToApplication(OpenInMenu&, const std::string&) { }
    // The menu went away without sending (a tap beside it).
    virtual void documentInteractionControllerDidDismissOpenInMenu(OpenInMenu&) { }
};

// An application that can receive a file: its identifier and the name the menu shows.
struct ReceivingApplication {
    std::string identifier;
    std::string name;

    bool operator==(const ReceivingApplication&) const = default;
};

// The menu that offers one file to the other applications of the device, one entry each, shown
// beside a rectangle (a card at the bottom of a phone's screen). Choosing an entry sends the file
// and reports will-begin and then did-end sending with that application's identifier; a tap
// beside the menu reports that it was dismissed. The Linux stand-in's device has one receiving
// application, "Save to Outbox", which copies the file into the outbox (`outboxFolder()`) under
// its own name, or a free one beside it.
// Thread: main.
class OpenInMenu final : public std::enable_shared_from_this<OpenInMenu> {
public:
    static constexpr const char* kOutboxApplication = "org.quillon.outbox";

    // A menu for the file at `path`.
    static std::shared_ptr<OpenInMenu> create(std::string path);

    const std::string& path() const { return filePath; }
    void setDelegate(std::weak_ptr<DocumentInteractionDelegate> delegate) { menuDelegate = std::move(delegate); }
    std::vector<ReceivingApplication> applications() const;

    // False, and nothing shown, when no application takes the file, the view has no window or
    // the menu already shows.
    bool presentOpenInMenuFromRect(const Rect& rect, View& view, bool animated);
    // Goes away as after a tap beside it.
    void dismissMenu(bool animated);
    bool isPresented() const { return backdrop != nullptr; }
    // The shown card, while it shows.
    SharingPanel* panel() const;

    // What choosing an entry does; tests may call it directly.
    void sendToApplication(const std::string& identifier);

    explicit OpenInMenu(std::string path);

private:
    void close(std::function<void()> then);

    std::string filePath;
    std::weak_ptr<DocumentInteractionDelegate> menuDelegate;
    std::shared_ptr<SharingBackdrop> backdrop;
};

} // namespace kit
