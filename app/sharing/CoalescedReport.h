#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

// One kind of report that server threads pass on for the main thread (a reply sent, a document
// being read or written), each text at most once an interval: a report whose text was passed on
// in the current interval is dropped. An interval ends once the main loop has turned and
// `kInterval` has passed on its clock. Turns alone would not do: an idle main loop turns for every
// message it gets, so a fast copy would still wake it for nearly every reply. A text not passed on
// yet in the interval, and every report made on the main thread, is passed on at once, so the
// receiver hears every document.
//
// Thread: any; locked inside. `deliver` runs on the reporting thread, with no lock held.
class CoalescedReport final {
public:
    using Deliver = std::function<void(const std::string&)>;
    // Well under the second the screen keeps its copy indicator after the last report.
    static constexpr double kInterval = 0.1;

    explicit CoalescedReport(Deliver deliver);
    ~CoalescedReport();
    CoalescedReport(const CoalescedReport&) = delete;
    CoalescedReport& operator=(const CoalescedReport&) = delete;

    void report(const std::string& text);

private:
    // Shared with the one mark on its way to the main loop, which may outlive the report. The mark
    // only counts the turn: it takes no lock, so the main thread never waits for a reporting thread
    // that the system keeps from running while it holds the lock.
    struct Interval {
        std::atomic<std::uint64_t> turns = 0; // the main loop's turns, as marks counted them
        std::atomic<bool> markOnItsWay = false;
        std::mutex mutex; // guards the three below; taken by the reporting threads only
        // The texts passed on in the current interval, begun at turn `beganAtTurn` and at time
        // `beganAt` of the main loop's clock.
        std::set<std::string> passed;
        std::uint64_t beganAtTurn = 0;
        double beganAt = 0;
    };
    // True when `text` was passed on in the current interval; else counts it as passed now.
    bool passedInThisInterval(const std::string& text);

    const Deliver deliver;
    std::shared_ptr<Interval> interval = std::make_shared<Interval>();
};
