#pragma once

#include "kit/foundation/Date.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace kit {

// A property-list value: null, bool, integer, real, string, data, date, array or dictionary.
// Equality is by type and content (the integer 1, the real 1.0 and `true` are three different
// values). Dictionaries keep their keys sorted. Thread: any (a plain value).
class Value final {
public:
    using Data = std::vector<std::uint8_t>;
    using Array = std::vector<Value>;
    using Dictionary = std::map<std::string, Value, std::less<>>;
    enum class Type { null, boolean, integer, real, string, data, date, array, dictionary };

    Value() = default;
    Value(std::nullptr_t) { }
    Value(bool value)
        : storage(value)
    {
    }
    // Any integer type (sizes, counts, enums' underlying values) is stored as a 64-bit integer.
    template <typename Integer>
        requires(std::is_integral_v<Integer> && !std::is_same_v<Integer, bool>)
    Value(Integer value)
        : storage(static_cast<std::int64_t>(value))
    {
    }
    Value(double value)
        : storage(value)
    {
    }
    Value(const char* value)
        : storage(std::string(value))
    {
    }
    Value(std::string_view value)
        : storage(std::string(value))
    {
    }
    Value(std::string value)
        : storage(std::move(value))
    {
    }
    Value(Data value)
        : storage(std::move(value))
    {
    }
    Value(Date value)
        : storage(value)
    {
    }
    Value(Array value)
        : storage(std::move(value))
    {
    }
    Value(Dictionary value)
        : storage(std::move(value))
    {
    }

    Type type() const { return static_cast<Type>(storage.index()); }
    bool isNull() const { return type() == Type::null; }

    // Typed access: nullptr when the value holds another type.
    const bool* boolean() const { return std::get_if<bool>(&storage); }
    const std::int64_t* integer() const { return std::get_if<std::int64_t>(&storage); }
    const double* real() const { return std::get_if<double>(&storage); }
    const std::string* string() const { return std::get_if<std::string>(&storage); }
    const Data* data() const { return std::get_if<Data>(&storage); }
    const Date* date() const { return std::get_if<Date>(&storage); }
    const Array* array() const { return std::get_if<Array>(&storage); }
    const Dictionary* dictionary() const { return std::get_if<Dictionary>(&storage); }
    Array* array() { return std::get_if<Array>(&storage); }
    Dictionary* dictionary() { return std::get_if<Dictionary>(&storage); }

    // An integer, real or bool (0 or 1) as a double; 0 for any other type.
    bool isNumber() const { return integer() || real() || boolean(); }
    double numberValue() const;

    // The entry of a dictionary; nullptr when absent or when this is no dictionary.
    const Value* find(std::string_view key) const;

    bool operator==(const Value& other) const { return storage == other.storage; }

private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string, Data, Date, Array, Dictionary> storage;
};

} // namespace kit
