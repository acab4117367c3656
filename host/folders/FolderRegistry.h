// FolderRegistry: one connection to the installation's registry of folders
// (SQLite), opened for the time of one operation. Every value is bound, never
// written into the SQL text.
#pragma once

#include "runtime/Chaine.h"

#include <cstdint>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

class FolderRegistry {
public:
    FolderRegistry();  // opens the current installation's registry (Ok() tells)
    ~FolderRegistry();
    FolderRegistry(const FolderRegistry&) = delete;
    FolderRegistry& operator=(const FolderRegistry&) = delete;

    bool Ok() const { return db_ != nullptr; }
    sqlite3* Db() const { return db_; }

    // Registry forms of a path and a set name: paths and names are found ignoring case.
    static std::string PathKey(const Chaine& path);
    static std::string SetKey(const Chaine& shortName);

    // One statement at a time.
    class Statement {
    public:
        Statement(const FolderRegistry& registry, const char* sql);
        ~Statement();
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;
        bool Ok() const { return stmt_ != nullptr; }
        void Bind(int index, const std::string& text);
        void Bind(int index, std::uint64_t value);
        bool Step();  // true while a row is there
        bool Run();   // runs to the end; true on success
        std::string Text(int column) const;
        std::uint64_t Key(int column) const;

    private:
        sqlite3_stmt* stmt_ = nullptr;
    };

    bool Exec(const char* sql);

private:
    sqlite3* db_ = nullptr;
};
