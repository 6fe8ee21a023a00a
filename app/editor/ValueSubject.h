#pragma once

#include "app/model/FractionedString.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class ArcDrawObject;
class LineDrawObject;

// The typed value, unit and prefix and suffix of the object a value panel edits, as the keypad and
// the text page change them. A dimension line and an angle arc differ only in two rules: the arc
// shows its measured angle (computed mode) until a key is pressed, and only a length has the
// feet-and-inches unit whose fraction key first moves to the inches.
// Thread: main.
class ValueSubject {
public:
    virtual ~ValueSubject() = default;

    virtual std::string text() const = 0;
    virtual std::string unitText() const = 0;
    virtual FractionedString value() const = 0;
    virtual void setValue(FractionedString value) = 0;
    virtual std::int64_t unit() const = 0;
    virtual std::string prefixText() const = 0;
    virtual std::string sufixText() const = 0;
    virtual void setPrefixAndSuffix(std::string prefix, std::string suffix) = 0;
    // The object's label shows its current text again.
    virtual void relabel() = 0;

    // Computed mode: the object shows the value it measures itself.
    virtual bool hasComputedMode() const { return false; }
    virtual bool computed() const { return false; }
    virtual void setComputed(bool) { }
    // The unit reads feet, then inches: the fraction key marks "-" before the inches.
    virtual bool feetAndInches() const { return false; }
};

// The subject of the object being edited now, or none once it is gone.
using ValueSubjectSource = std::function<std::unique_ptr<ValueSubject>()>;

std::unique_ptr<ValueSubject> lineValueSubject(const std::shared_ptr<LineDrawObject>& line);
std::unique_ptr<ValueSubject> arcValueSubject(const std::shared_ptr<ArcDrawObject>& arc);
