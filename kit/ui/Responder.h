#pragma once

#include <memory>
#include <string_view>
#include <vector>

namespace kit {

class Event;
class Touch;

using TouchSet = std::vector<std::shared_ptr<Touch>>;

// Something that can take part in event handling. Touch handlers not overridden pass the touches
// to the next responder, so an unhandled touch climbs the chain (view, superview, ..., window,
// application). One responder in the process is the first responder: it receives typed text.
// Thread: main.
class Responder {
public:
    Responder() = default;
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;
    virtual ~Responder();

    virtual Responder* nextResponder() const { return nullptr; }

    virtual void touchesBegan(const TouchSet& touches, const Event& event);
    virtual void touchesMoved(const TouchSet& touches, const Event& event);
    virtual void touchesEnded(const TouchSet& touches, const Event& event);
    virtual void touchesCancelled(const TouchSet& touches, const Event& event);

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    // Takes the first-responder role from the current holder if it agrees to resign.
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const { return currentFirstResponder() == this; }
    static Responder* currentFirstResponder();

    // Keyboard input reaching the first responder; a responder that takes text overrides these.
    virtual bool acceptsTextInput() const { return false; }
    virtual void insertText(std::string_view) { }
    virtual void deleteBackward() { }
};

} // namespace kit
