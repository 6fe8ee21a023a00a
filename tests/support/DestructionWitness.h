#pragma once

#include <future>
#include <thread>

namespace test {

// Tells the thread that destroyed it: given to an owner whose end is under test, it goes with the
// owner. The promise must outlive the witness.
class DestructionWitness final {
public:
    explicit DestructionWitness(std::promise<std::thread::id>& destroyedOn)
        : destroyedOn(destroyedOn)
    {
    }
    ~DestructionWitness() { destroyedOn.set_value(std::this_thread::get_id()); }
    DestructionWitness(const DestructionWitness&) = delete;
    DestructionWitness& operator=(const DestructionWitness&) = delete;

private:
    std::promise<std::thread::id>& destroyedOn;
};

} // namespace test
