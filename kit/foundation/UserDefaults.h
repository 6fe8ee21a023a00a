#pragma once

#include "kit/foundation/Error.h"
#include "kit/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

// The per-user settings store: values by key, persisted as an XML property list.
//
// Reads look at the stored values, then at the registered defaults (`registerDefaults`, never
// persisted). Typed getters convert the way settings code expects: a bool reads YES from true, a
// non-zero number, or a string starting with "Y", "y", "T", "t" or a digit 1-9 (so a registered
// "1" is YES); numbers read from numbers, bools and the leading number of a string; an absent key
// reads NO, 0 or no value. `hasKey` tells absent from present.
//
// Writes change memory at once; `synchronize` writes the file atomically when something changed
// (the destructor does too). A write to the disk holds no reader or writer of the values up, so
// it may run on a thread of its own; writes begun on several threads land in the order they
// began, each with the values as they were when it began. A file that cannot be read as a property list is renamed
// aside
// ("<file>.damaged-<seconds since 1970>"), logged, and the store starts empty: never silently
// lost.
//
// Thread: any; locked inside.
class UserDefaults final {
public:
    // The store of the current home: <home>/Library/Preferences/quillon.plist. A change of the
    // home (tests give every case its own) gives a fresh store for the new home.
    static std::shared_ptr<UserDefaults> standard();

    explicit UserDefaults(std::string path);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    const std::string& path() const { return filePath; }

    bool hasKey(std::string_view key) const;
    std::optional<Value> objectForKey(std::string_view key) const;
    bool boolForKey(std::string_view key) const;
    std::int64_t integerForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;
    // A string, or a number written as text.
    std::optional<std::string> stringForKey(std::string_view key) const;
    std::optional<Value::Data> dataForKey(std::string_view key) const;
    std::optional<Value::Array> arrayForKey(std::string_view key) const;
    std::optional<Value::Dictionary> dictionaryForKey(std::string_view key) const;

    // Storing null removes the key.
    void setObject(std::string_view key, Value value);
    void setBool(std::string_view key, bool value) { setObject(key, Value(value)); }
    void setInteger(std::string_view key, std::int64_t value) { setObject(key, Value(value)); }
    void setDouble(std::string_view key, double value) { setObject(key, Value(value)); }
    void setString(std::string_view key, std::string value) { setObject(key, Value(std::move(value))); }
    void removeObjectForKey(std::string_view key) { setObject(key, Value()); }

    // Adds to the registered defaults (later registrations win per key).
    void registerDefaults(const Value::Dictionary& defaults);

    // Writes the file when anything changed since the last write; the failure is also logged.
    [[nodiscard]] Expected<void> synchronize();

private:
    void load();
    const Value* find(std::string_view key) const; // with mutex held

    const std::string filePath;
    // Held across a whole write and taken before `mutex`, which is held only to copy the values.
    std::mutex writeMutex;
    mutable std::mutex mutex; // guards the fields below
    Value::Dictionary stored;
    Value::Dictionary registered;
    std::uint64_t changes = 0; // counts the changes of `stored`
    std::uint64_t changesWritten = 0; // `changes` as the file last took them
};

} // namespace kit
