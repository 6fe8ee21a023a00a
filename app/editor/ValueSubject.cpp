/*
 * Forwards a value panel's reads and writes straight to a line or arc draw object, keeping no copy
 * of any value. A template holds the calls both objects answer alike, and the two final classes
 * add their own relabelling and the rule that sets each apart. The setters do not call relabel, so
 * a new label is a separate request. The classes are local to this file, and other code gets them
 * through the two factory functions at the end.
 */
#include "app/editor/ValueSubject.h"

#include "app/drawing/ArcDrawObject.h"
#include "app/drawing/LineDrawObject.h"

namespace {

constexpr std::int64_t kFeetAndInches = 4;

// What a line and an arc share: the value, unit and texts of `LabelledValue`.
template <typename Object> class LabelledSubject : public ValueSubject {
public:
    // Shares ownership, so the draw object lives at least as long as the subject.
    explicit LabelledSubject(std::shared_ptr<Object> object)
        : object(std::move(object))
    {
    }
    std::string text() const override { return object->text(); }
    std::string unitText() const override { return object->unitText(); }
    FractionedString value() const override { return object->fractionedString(); }
    void setValue(FractionedString value) override { object->setFractionedString(std::move(value)); }
    std::int64_t unit() const override { return object->metricIndex(); }
    std::string prefixText() const override { return object->prefixText(); }
    std::string sufixText() const override { return object->sufixText(); }
    void setPrefixAndSuffix(std::string prefix, std::string suffix) override
    {
        object->setSufixText(std::move(suffix));
        object->setPrefixText(std::move(prefix));
    }

protected:
    std::shared_ptr<Object> object;
};

class LineSubject final : public LabelledSubject<LineDrawObject> {
public:
    using LabelledSubject::LabelledSubject;
    void relabel() override { object->updateTextLabel(); }
    // Asks the line for its unit on each call, so a unit change counts at once.
    bool feetAndInches() const override { return object->metricIndex() == kFeetAndInches; }
};

class ArcSubject final : public LabelledSubject<ArcDrawObject> {
public:
    using LabelledSubject::LabelledSubject;
    // In computed mode the arc measures its angle again, in its unit, on the draw thread.
    void relabel() override { object->controlPointTargetEdit(); }
    bool hasComputedMode() const override { return true; }
    bool computed() const override { return object->defaultValue(); }
    void setComputed(bool value) override { object->setDefaultValue(value); }
};

} // namespace

std::unique_ptr<ValueSubject> lineValueSubject(const std::shared_ptr<LineDrawObject>& line)
{
    // A null line gives a null subject, which ValueTextPage takes as nothing to edit.
    return line ? std::make_unique<LineSubject>(line) : nullptr;
}

std::unique_ptr<ValueSubject> arcValueSubject(const std::shared_ptr<ArcDrawObject>& arc)
{
    return arc ? std::make_unique<ArcSubject>(arc) : nullptr;
}
