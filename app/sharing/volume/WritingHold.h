#pragma once

#include <atomic>
#include <functional>

// A computer's hold of a document's file while it may write it, from the register of writers: let go
// when its last owner lets go of it. The holder says when it changes the file through the hold (a
// write, a size set, an emptying), so that the let-go tells the register whether this writer made
// the file its own: a copy cut off while this writer had it open is this writer's once changed, and
// still the half copy left when the writer goes without a change.
// Thread: any; `changes` on the holder's thread, the let-go on whichever thread lets go last.
class WritingHold final {
public:
    // Told once, at the let-go, whether the holder changed the file.
    using LetGo = std::function<void(bool changed)>;

    explicit WritingHold(LetGo letGo);
    ~WritingHold();
    WritingHold(const WritingHold&) = delete;
    WritingHold& operator=(const WritingHold&) = delete;

    void changes() { changed = true; }

private:
    LetGo letGo;
    std::atomic<bool> changed = false;
};
