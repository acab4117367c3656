// Where the application object keeps its profile strings (section, key, text).
// The default store is a small per-user INI file; a host may install its own store.
#pragma once

#include <map>
#include <mutex>
#include <string>

class ProfileStore {
public:
    virtual ~ProfileStore() = default;
    // Texts are Windows-1252, as the callers pass them.
    virtual bool Read(const std::string& section, const std::string& key, std::string& value) = 0;
    virtual bool Write(const std::string& section, const std::string& key, const std::string& value) = 0;
};

// An INI file ("[section]" and "key=value" lines, UTF-8 on disk), read at each call and
// rewritten at each write. Section and key names compare without regard to case.
class IniProfileStore : public ProfileStore {
public:
    explicit IniProfileStore(std::string posixPath) : path_(std::move(posixPath)) {}
    // $XDG_CONFIG_HOME/zav/<name>.ini, else $HOME/.config/zav/<name>.ini.
    static std::string DefaultPath(const std::string& name);

    bool Read(const std::string& section, const std::string& key, std::string& value) override;
    bool Write(const std::string& section, const std::string& key, const std::string& value) override;
    const std::string& Path() const { return path_; }

private:
    struct Section {
        std::string name;                                                 // as first written
        std::map<std::string, std::pair<std::string, std::string>> keys;  // folded key -> (key, value)
    };
    using Sections = std::map<std::string, Section>;  // by folded name
    bool load(Sections& sections) const;
    bool save(const Sections& sections) const;

    std::string path_;
    std::mutex mutex_;
};
