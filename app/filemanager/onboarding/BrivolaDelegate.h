#pragma once

#include <string>

class Brivola;

// What the cross-promotion service tells its owner. Thread: main.
class BrivolaDelegate {
public:
    virtual ~BrivolaDelegate() = default;
    // A query was answered (or failed); the reply's values are in place.
    virtual void BrivolaState(Brivola&) { }
    // The panel closed; its views are gone.
    virtual void BrivolaClosed(Brivola&) { }
    // A "dialog" command of the promotion page, with its name.
    virtual void BrivolaAction(const std::string&) { }
};
