/*
 * Forwards unhandled touches along the responder chain and keeps the process's single first
 * responder in one file-level pointer. Taking the role goes through the present holder's
 * resignFirstResponder, so the pointer changes hands only with its consent.
 */
#include "kit/ui/Responder.h"

namespace kit {

namespace {
    Responder* firstResponder = nullptr;
}

Responder::~Responder()
{
    // Clears the pointer so it never outlives its object; no resign method is called here.
    if (firstResponder == this)
        firstResponder = nullptr;
}

void Responder::touchesBegan(const TouchSet& touches, const Event& event)
{
    if (auto* next = nextResponder())
        next->touchesBegan(touches, event);
}

void Responder::touchesMoved(const TouchSet& touches, const Event& event)
{
    if (auto* next = nextResponder())
        next->touchesMoved(touches, event);
}

void Responder::touchesEnded(const TouchSet& touches, const Event& event)
{
    if (auto* next = nextResponder())
        next->touchesEnded(touches, event);
}

void Responder::touchesCancelled(const TouchSet& touches, const Event& event)
{
    if (auto* next = nextResponder())
        next->touchesCancelled(touches, event);
}

Responder* Responder::currentFirstResponder()
{
    return firstResponder;
}

bool Responder::becomeFirstResponder()
{
    if (firstResponder == this)
        return true;
    if (!canBecomeFirstResponder())
        return false;
    // Asked last, so a candidate that cannot take the role leaves the present holder undisturbed.
    if (firstResponder && !firstResponder->resignFirstResponder())
        return false;
    firstResponder = this;
    return true;
}

bool Responder::resignFirstResponder()
{
    // Not holding the role counts as having resigned.
    if (firstResponder != this)
        return true;
    if (!canResignFirstResponder())
        return false;
    firstResponder = nullptr;
    return true;
}

} // namespace kit
