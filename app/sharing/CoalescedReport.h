#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

// One kind of report that server threads pass on for the main thread (a reply sent, a document
// being read or written), each text at most once per turn of the main loop: a report whose text
// was passed on since the main loop last turned is dropped, so a fast copy costs the main loop a
// message per turn instead of one per reply. A text not passed on yet this turn, and every report
// made on the main thread, is passed on at once, so the receiver hears every document.
//
// Thread: any; locked inside. `deliver` runs on the reporting thread, with no lock held.
class CoalescedReport final {
public:
    using Deliver = std::function<void(const std::string&)>;

    explicit CoalescedReport(Deliver deliver);
    ~CoalescedReport();
    CoalescedReport(const CoalescedReport&) = delete;
    CoalescedReport& operator=(const CoalescedReport&) = delete;

    void report(const std::string& text);

private:
    // Shared with the one mark on its way to the main loop, which may outlive the report. The mark
    // only counts the turn: it takes no lock, so the main thread never waits for a reporting thread
    // that the system keeps from running while it holds the lock.
    struct Turn {
        std::atomic<std::uint64_t> number = 0; // the main loop's turns, as marks counted them
        std::atomic<bool> markOnItsWay = false;
        std::mutex mutex; // guards the two below; taken by the reporting threads only
        // The texts passed on in turn `passedTurn`; while the turn has any, a mark is on its way.
        std::set<std::string> passed;
        std::uint64_t passedTurn = 0;
    };
    // True when `text` was passed on since the main loop last turned; else counts it as passed now.
    bool passedOnThisTurn(const std::string& text);

    const Deliver deliver;
    std::shared_ptr<Turn> turn = std::make_shared<Turn>();
};
