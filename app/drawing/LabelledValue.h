#pragma once

#include "app/drawing/Guarded.h"
#include "app/model/FractionedString.h"
#include "app/model/LabelledRecord.h"

#include <cstdint>
#include <string>

// The typed value a labelled object shows (a length for a dimension line, an angle for an angle
// arc) with the prefix and suffix around it: the editing panel changes them on the main thread
// while the draw thread renders and stores them, so each accessor takes the one lock they share.
// `Typed` is `TypedLength` or `TypedAngle`.
// Thread: any; locked inside.
template <typename Typed> class LabelledValue {
public:
    struct Fields {
        Typed typed;
        std::string prefixText;
        std::string sufixText;
    };

    std::int64_t metricIndex() const
    {
        return fields.with([](const Fields& f) { return f.typed.metricIndex; });
    }
    void setMetricIndex(std::int64_t metricIndex)
    {
        fields.with([&](Fields& f) { f.typed.metricIndex = metricIndex; });
    }
    std::string prefixText() const
    {
        return fields.with([](const Fields& f) { return f.prefixText; });
    }
    void setPrefixText(std::string text)
    {
        fields.with([&](Fields& f) { f.prefixText = std::move(text); });
    }
    std::string sufixText() const
    {
        return fields.with([](const Fields& f) { return f.sufixText; });
    }
    void setSufixText(std::string text)
    {
        fields.with([&](Fields& f) { f.sufixText = std::move(text); });
    }
    FractionedString fractionedString() const
    {
        return fields.with([](const Fields& f) { return f.typed.fractionedString; });
    }
    void setFractionedString(FractionedString value)
    {
        fields.with([&](Fields& f) { f.typed.fractionedString = std::move(value); });
    }
    // The value's text in its unit ("12.5", "1 3/4", "45.06").
    std::string text() const
    {
        return fields.with([](const Fields& f) { return f.typed.text(); });
    }
    std::string unitText() const
    {
        return fields.with([](const Fields& f) { return std::string(f.typed.unitText()); });
    }
    // Metres for a length, degrees for an angle, read in the value's unit.
    void setWithUniversalValue(double value)
    {
        fields.with([&](Fields& f) { f.typed.setWithUniversalValue(value); });
    }

protected:
    LabelledValue() = default;
    ~LabelledValue() = default;

    // The stored form: the unit index, texts and typed value.
    void storeValue(LabelledRecord& record) const
    {
        fields.with([&](const Fields& f) {
            record.metricIndex = f.typed.metricIndex;
            record.prefixText = f.prefixText;
            record.sufixText = f.sufixText;
            record.fractionedString = f.typed.fractionedString;
        });
    }
    void loadValue(LabelledRecord& record)
    {
        fields.with([&](Fields& f) {
            f.typed.metricIndex = record.metricIndex;
            f.prefixText = std::move(record.prefixText);
            f.sufixText = std::move(record.sufixText);
            f.typed.fractionedString = std::move(record.fractionedString);
        });
    }

    Guarded<Fields> fields;
};
