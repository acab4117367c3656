#include "host/folders/FolderRegistry.h"

#include "host/installation/Installation.h"

#include <sqlite3.h>

FolderRegistry::FolderRegistry() {
    const Installation* inst = Installation::Current();
    if (!inst) return;
    // Without SQLITE_OPEN_CREATE a missing registry is an error, not a new empty database.
    if (sqlite3_open_v2(inst->RegistryPath().c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // SQLite can return a handle even when the open fails, and it must still be closed.
        sqlite3_close(db_);
        db_ = nullptr;
        return;
    }
    sqlite3_busy_timeout(db_, 5000);
}

FolderRegistry::~FolderRegistry() { sqlite3_close(db_); }

std::string FolderRegistry::PathKey(const Chaine& path) {
    Chaine key(path);
    key.ReplaceSlashes();
    key.RemoveTrailingSeparators();
    key.MakeUpper();
    return key.ToUtf8();
}

std::string FolderRegistry::SetKey(const Chaine& shortName) {
    Chaine key(shortName);
    key.Trim();
    key.MakeUpper();
    return key.ToUtf8();
}

bool FolderRegistry::Exec(const char* sql) {
    return db_ && sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

FolderRegistry::Statement::Statement(const FolderRegistry& registry, const char* sql) {
    if (!registry.Db() || sqlite3_prepare_v2(registry.Db(), sql, -1, &stmt_, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
}

FolderRegistry::Statement::~Statement() { sqlite3_finalize(stmt_); }

void FolderRegistry::Statement::Bind(int index, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's string may be a temporary.
    if (stmt_) sqlite3_bind_text(stmt_, index, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void FolderRegistry::Statement::Bind(int index, std::uint64_t value) {
    // Values from 2^63 up are stored as negative integers; Key() casts them back to the same
    // unsigned value.
    if (stmt_) sqlite3_bind_int64(stmt_, index, static_cast<sqlite3_int64>(value));
}

bool FolderRegistry::Statement::Step() { return stmt_ && sqlite3_step(stmt_) == SQLITE_ROW; }

bool FolderRegistry::Statement::Run() {
    if (!stmt_) return false;
    int rc;
    while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {}
    return rc == SQLITE_DONE;
}

std::string FolderRegistry::Statement::Text(int column) const {
    const unsigned char* text = stmt_ ? sqlite3_column_text(stmt_, column) : nullptr;
    return text ? reinterpret_cast<const char*>(text) : "";
}

std::uint64_t FolderRegistry::Statement::Key(int column) const {
    return stmt_ ? static_cast<std::uint64_t>(sqlite3_column_int64(stmt_, column)) : 0;
}
