// EEventLog: a folder's event log ("EventLog.btr"), an SQLite database of events,
// each with its local date and time, a code ("SAV", "RES", ...) and two texts.
// Each call opens the file, works and closes it, so no handle stays open.
#pragma once

#include "runtime/Chaine.h"
#include "runtime/PTableau.h"

#include <functional>

class EEventLog {
public:
    struct Event {
        Chaine date;   // "YYYY-MM-DD", local
        Chaine time;   // "HH:MM:SS", local
        Chaine code;
        Chaine text1;
        Chaine text2;
    };

    explicit EEventLog(char const* path);   // Windows path

    // Appends an event, creating the log when the file is missing or empty. False,
    // quietly, when the file is not such a log or cannot be written. While another
    // program holds the log busy, it waits up to two seconds, passing safe points, and
    // gives up at once when the function given to StopWaitingWhen answers true.
    bool AddEvent(char const* code, char const* text1, char const* text2);
    void StopWaitingWhen(std::function<bool()> stop) { stopWaiting_ = std::move(stop); }
    // The events in the order they were added; false when the file is not a log.
    bool ReadEvents(PTableau<Event>& events) const;

    const Chaine& Path() const { return path_; }

private:
    Chaine path_;
    std::function<bool()> stopWaiting_;
};
