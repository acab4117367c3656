#include "host/eventlog/EEventLog.h"

#include "host/installation/Installation.h"
#include "platform/HostFiles.h"
#include "platform/Win32.h"

#include <sqlite3.h>

#include <ctime>
#include <memory>
#include <string>

namespace {

// Marks the file as one of our logs ("ZAVL"), so that another database is never changed.
constexpr int kApplicationId = 0x5A41564C;

const char* const kSchema =
    "CREATE TABLE events(id INTEGER PRIMARY KEY AUTOINCREMENT, date TEXT NOT NULL, time TEXT NOT NULL,"
    " code TEXT NOT NULL, text1 TEXT NOT NULL, text2 TEXT NOT NULL)";

// Owns the connection but only borrows stopWaiting, which must outlive it. SQLite keeps this
// object's address for the busy handler, so the object can be neither copied nor assigned.
class Db {
public:
    // stopWaiting, when not empty, ends a wait on a busy database.
    Db(const std::string& path, int flags, const std::function<bool()>* stopWaiting = nullptr)
        : stopWaiting_(stopWaiting) {
        if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            // SQLite usually hands back a handle even when opening fails, and it must still be
            // closed. The null left here makes exec and scalar fail without calling SQLite.
            sqlite3_close(db_);
            db_ = nullptr;
        } else {
            sqlite3_busy_handler(db_, &Db::WaitWhileBusy, this);
        }
    }
    ~Db() { sqlite3_close(db_); }
    // Another program uses the log: wait up to two seconds, in steps that pass a
    // safe point, so a worker waiting here can still be paused at once.
    static int WaitWhileBusy(void* self, int attempts) {
        SafePoint();
        // attempts counts the earlier calls for the same wait: 200 steps of 10 ms make the two
        // seconds. Answering 0 makes the blocked statement fail as busy.
        if (attempts >= 200) return 0;
        const std::function<bool()>* stop = static_cast<Db*>(self)->stopWaiting_;
        if (stop != nullptr && *stop && (*stop)()) return 0;
        Sleep(10);
        return 1;
    }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;
    sqlite3* get() const { return db_; }
    bool exec(const char* sql) const { return db_ && sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    // The first column of the first row of a query as a number; -1 on failure.
    long long scalar(const char* sql) const {
        sqlite3_stmt* stmt = nullptr;
        long long value = -1;
        if (db_ && sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            value = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        return value;
    }

private:
    sqlite3* db_ = nullptr;
    const std::function<bool()>* stopWaiting_;
};

// Both the mark and the table are required. A failed query gives -1, which matches neither value.
bool isOurLog(const Db& db) {
    return db.scalar("PRAGMA application_id") == kApplicationId &&
           db.scalar("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'events'") == 1;
}

void bindText(sqlite3_stmt* stmt, int index, const char* text) {
    const std::string utf8 = Chaine(text).ToUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because utf8 is gone when this function
    // returns.
    sqlite3_bind_text(stmt, index, utf8.c_str(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

Chaine columnText(sqlite3_stmt* stmt, int column) {
    const unsigned char* text = sqlite3_column_text(stmt, column);
    return text ? Chaine::FromUtf8(reinterpret_cast<const char*>(text)) : Chaine();
}

}  // namespace

struct EEventLog::Pending {
    std::unique_ptr<Db> db;
};

EEventLog::EEventLog(char const* path) : path_(path) {}
EEventLog::~EEventLog() { Discard(); }

bool EEventLog::AddEvent(char const* code, char const* text1, char const* text2) {
    return Write(code, text1, text2, "BEGIN IMMEDIATE") && Commit();
}

// An exclusive transaction: the wait for other programs happens here, before the
// event is written, and the commit then needs nobody to step aside.
bool EEventLog::Prepare(char const* code, char const* text1, char const* text2) {
    return Write(code, text1, text2, "BEGIN EXCLUSIVE");
}

bool EEventLog::Commit() {
    if (!pending_) return false;
    bool const committed = pending_->db->exec("COMMIT");
    if (!committed) pending_->db->exec("ROLLBACK");
    pending_.reset();
    // A commit that failed once the log was written (the rollback journal could not be
    // removed) leaves that journal hot: every reader would find the log unreadable until
    // the next writer came. A writer's read puts the log back as it was before the event.
    if (!committed) {
        Db const again(Installation::ToPosix(path_), SQLITE_OPEN_READWRITE, &stopWaiting_);
        again.scalar("SELECT count(*) FROM sqlite_master");
    }
    return committed;
}

void EEventLog::Discard() {
    if (!pending_) return;
    pending_->db->exec("ROLLBACK");
    pending_.reset();
}

bool EEventLog::Write(char const* code, char const* text1, char const* text2, char const* begin) {
    Discard();
    const std::string posix = Installation::ToPosix(path_);
    if (posix.empty()) return false;
    const FileKind kind = KindOfFile(posix);
    if (kind != FileKind::missing && kind != FileKind::regular) return false;
    auto db = std::make_unique<Db>(posix, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &stopWaiting_);
    if (!db->get() || !db->exec(begin)) return false;
    bool ok = isOurLog(*db);
    // A new or empty file becomes a log; any other database is left alone.
    if (!ok && db->scalar("SELECT count(*) FROM sqlite_master") == 0 && db->scalar("PRAGMA application_id") == 0)
        ok = db->exec(kSchema) && db->exec(("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
    if (ok) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        const Chaine date = Chaine::Format("%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
        const Chaine time = Chaine::Format("%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
        sqlite3_stmt* stmt = nullptr;
        ok = sqlite3_prepare_v2(db->get(), "INSERT INTO events(date, time, code, text1, text2) VALUES(?, ?, ?, ?, ?)",
                                -1, &stmt, nullptr) == SQLITE_OK;
        if (ok) {
            bindText(stmt, 1, date);
            bindText(stmt, 2, time);
            bindText(stmt, 3, code ? code : "");
            bindText(stmt, 4, text1 ? text1 : "");
            bindText(stmt, 5, text2 ? text2 : "");
            ok = sqlite3_step(stmt) == SQLITE_DONE;
        }
        sqlite3_finalize(stmt);
    }
    if (!ok) {
        db->exec("ROLLBACK");
        return false;
    }
    pending_ = std::make_unique<Pending>();
    pending_->db = std::move(db);
    return true;
}

bool EEventLog::ReadEvents(PTableau<Event>& events) const {
    events.RemoveAll();
    const std::string posix = Installation::ToPosix(path_);
    // Only a regular file: the database library would open a FIFO in its place and wait.
    if (posix.empty() || KindOfFile(posix) != FileKind::regular) return false;
    Db db(posix, SQLITE_OPEN_READONLY);
    if (!db.get() || !isOurLog(db)) return false;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db.get(), "SELECT date, time, code, text1, text2 FROM events ORDER BY id", -1, &stmt,
                           nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        events.Add(Event{columnText(stmt, 0), columnText(stmt, 1), columnText(stmt, 2), columnText(stmt, 3),
                         columnText(stmt, 4)});
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}
