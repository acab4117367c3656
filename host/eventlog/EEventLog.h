// EEventLog: a folder's event log ("EventLog.btr"), an SQLite database of events,
// each with its local date and time, a code ("SAV", "RES", ...) and two texts.
// Each call opens the file, works and closes it, so no handle stays open (but for a
// prepared event, until it is committed or discarded).
#pragma once

#include "runtime/Chaine.h"
#include "runtime/PTableau.h"

#include <functional>
#include <memory>

class EEventLog {
public:
    struct Event {
        Chaine date;  // "YYYY-MM-DD", local
        Chaine time;  // "HH:MM:SS", local
        Chaine code;
        Chaine text1;
        Chaine text2;
    };

    explicit EEventLog(char const* path);  // Windows path

    // Appends an event, creating the log when the file is missing or empty. False,
    // quietly, when the file is not such a log or cannot be written. While another
    // program holds the log busy, it waits up to two seconds, passing safe points, and
    // gives up at once when the function given to StopWaitingWhen answers true.
    bool AddEvent(char const* code, char const* text1, char const* text2);

    // The same in two steps, for an event that must appear only once what it records
    // has happened: Prepare takes the log for this process alone (waiting as AddEvent
    // does) and writes the event inside a transaction nobody else sees; Commit makes
    // it part of the log. An event prepared and not committed (Discard, the
    // destructor, or a process killed meanwhile) never appears. False when the log
    // could not be taken or written (not a log, unwritable, busy, a full disk).
    bool Prepare(char const* code, char const* text1, char const* text2);
    bool Commit();
    void Discard();
    bool IsPrepared() const { return pending_ != nullptr; }

    ~EEventLog();
    EEventLog(EEventLog const&) = delete;  // a prepared event's wait refers to this object
    EEventLog& operator=(EEventLog const&) = delete;
    void StopWaitingWhen(std::function<bool()> stop) { stopWaiting_ = std::move(stop); }
    // The events in the order they were added; false when the file is not a log.
    bool ReadEvents(PTableau<Event>& events) const;

    const Chaine& Path() const { return path_; }

private:
    struct Pending;
    bool Write(char const* code, char const* text1, char const* text2, char const* begin);

    Chaine path_;
    std::function<bool()> stopWaiting_;
    std::unique_ptr<Pending> pending_;  // the open log of a prepared event
};
