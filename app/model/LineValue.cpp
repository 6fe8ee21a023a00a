/*
 * Joins a line's label from its parts, choosing by the value's text: prefix "~" with value "?"
 * gives "~".
 */
#include "app/model/LineValue.h"

namespace {

constexpr const char* kNoValue = "?";

} // namespace

std::string LineValue::fullText() const
{
    const std::string value = length.text();
    if (value != kNoValue)
        return prefixText + value + (value.empty() ? std::string() : length.unitText()) + sufixText;
    if (!prefixText.empty() || !sufixText.empty())
        return prefixText + sufixText;
    return kNoValue;
}
