#pragma once

#include <atomic>
#include <memory>

// Thread: any. A reference that does not keep its object alive, read and written atomically
// because the main thread sets it while the canvas's drawing thread reads it. A holder of the
// slot itself (not of its value) always reads the object registered at the time of reading.
template <typename T> class WeakSlot final {
public:
    WeakSlot() = default;
    WeakSlot(const WeakSlot&) = delete;
    WeakSlot& operator=(const WeakSlot&) = delete;

    std::shared_ptr<T> get() const { return reference.load().lock(); }
    void set(const std::shared_ptr<T>& object) { reference.store(object); }
    void clear() { reference.store(std::weak_ptr<T>()); }

private:
    std::atomic<std::weak_ptr<T>> reference;
};
