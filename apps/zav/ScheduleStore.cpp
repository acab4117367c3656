/*
 * Keeps each schedule and the outcome of its last run on disk, in small text files named after the
 * schedule's id: ".ini" for the settings and ".outcome" for the result. Saving turns a structure
 * into named fields and writes them in one replacement; loading reads the fields back and parses
 * them, with nothing cached in between. The time and day parsers serve both the command line and
 * the stored files, so both obey the same rules. Days are numbered from 1 for lun to 7 for dim,
 * sorted and without duplicates, and an empty list means every day.
 */
#include "ScheduleStore.h"

#include "host/installation/Installation.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ScheduleStore {

namespace {

// The position gives the day number less one. These names are also what the .ini files contain, so
// changing one makes schedules already saved with it fail to load.
const char* const kDayNames[] = {"lun", "mar", "mer", "jeu", "ven", "sam", "dim"};

std::string root() {
    const Installation* installation = Installation::Current();
    return installation ? installation->Root() : std::string();
}

std::string pathOf(const std::string& id, const char* extension) { return Directory() + "/" + id + extension; }

using Fields = std::map<std::string, std::string>;

// "name=value" lines; a value never holds a line break (the writer refuses one).
Fields readFields(const std::string& path) {
    Fields fields;
    struct stat info {};
    // A missing file, a link or a file of another user gives no fields, which the loaders report
    // as nothing stored.
    if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) return fields;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        // Only the first "=" separates, so a value may contain others: "outDir=/a=b" gives "/a=b".
        // Lines without one are skipped.
        const std::size_t equal = line.find('=');
        if (equal != std::string::npos) fields[line.substr(0, equal)] = line.substr(equal + 1);
    }
    return fields;
}

// Written whole or not at all: a temporary file renamed over the old one.
bool writeFields(const std::string& path, const Fields& fields) {
    std::error_code ignored;
    fs::create_directories(Directory(), ignored);
    chmod(Directory().c_str(), 0700);
    std::ostringstream text;
    for (const auto& [name, value] : fields) {
        // A line break inside a value would come back as an extra field: a label ending in a break
        // and "cron=1" could change the kind of schedule. The whole write is refused before any
        // file is touched.
        if (value.find_first_of("\r\n") != std::string::npos) return false;
        text << name << "=" << value << "\n";
    }
    // The temporary file sits in the same directory because rename replaces atomically only within
    // one file system. Its name ends in ".tmp-" and the process number, so All does not take a
    // leftover for a schedule.
    const std::string temporary = path + ".tmp-" + std::to_string(getpid());
    return WriteNewFile(temporary, text.str(), 0600) && std::rename(temporary.c_str(), path.c_str()) == 0;
}

// A missing or non-numeric field gives 0, which means off for online and cron and no pruning for
// keep.
int number(const Fields& fields, const char* name) {
    const auto found = fields.find(name);
    return found == fields.end() ? 0 : std::atoi(found->second.c_str());
}

std::string text(const Fields& fields, const char* name) {
    const auto found = fields.find(name);
    return found == fields.end() ? std::string() : found->second;
}

std::string twoDigits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

}  // namespace

std::string Directory() { return root() + "/Planifications"; }

bool WriteNewFile(const std::string& path, const std::string& text, mode_t mode) {
    unlink(path.c_str());  // a stale one of an earlier run, or a link: never written through
    // O_EXCL makes the open fail if anything has reappeared under the name since the unlink, so
    // the text goes only into a file created here, with the requested mode from the start.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return false;
    bool written = true;
    for (std::size_t done = 0; written && done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // write may take only part of the text, so the loop continues from done; an interrupted
        // call is simply repeated. Zero or any other error ends it as a failure.
        written = n > 0;
        if (written) done += static_cast<std::size_t>(n);
    }
    // The descriptor is closed even after a failed write, and an error from close counts too,
    // since some file systems report a write failure only then.
    return close(fd) == 0 && written;
}

// The hash of the installation's root keeps two installations of one user apart even when their
// folder keys match. The path is made canonical first, so reaching the same root through a link
// gives the same name. For id 12 the result is "zav-", 16 hexadecimal digits, then "-12".
std::string UnitBase(const std::string& id) {
    std::error_code ignored;
    const std::string path = fs::weakly_canonical(root(), ignored).string();
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const unsigned char c : path) hash = (hash ^ c) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return "zav-" + std::string(hex) + "-" + id;
}

bool Save(const Schedule& s, std::string& error) {
    std::string days;
    // Each day must be from 1 to 7, as ParseDays delivers them; {1, 4} is written as "lun,jeu".
    for (const int day : s.days) days += (days.empty() ? "" : ",") + std::string(kDayNames[day - 1]);
    const Fields fields = {{"folder", s.folder},
                           {"label", s.label},
                           {"at", twoDigits(s.hour) + ":" + twoDigits(s.minute)},
                           {"days", days},
                           {"keep", std::to_string(s.keep)},
                           {"online", s.online ? "1" : "0"},
                           {"passwordFile", s.passwordFile},
                           {"outDir", s.outDir},
                           {"cron", s.cron ? "1" : "0"}};
    if (writeFields(pathOf(s.id, ".ini"), fields)) return true;
    error = "La planification ne peut pas être enregistrée dans « " + Directory() + " ».";
    return false;
}

// The id comes from the file name, not from a field. A false result with fields present means a
// bad time or day list, and s is then already partly filled, so callers must not use it.
bool Load(const std::string& id, Schedule& s) {
    const Fields fields = readFields(pathOf(id, ".ini"));
    if (fields.empty()) return false;
    s = Schedule{};
    s.id = id;
    s.folder = text(fields, "folder");
    s.label = text(fields, "label");
    s.keep = number(fields, "keep");
    s.online = number(fields, "online") != 0;
    s.passwordFile = text(fields, "passwordFile");
    s.outDir = text(fields, "outDir");
    s.cron = number(fields, "cron") != 0;
    return ParseTime(text(fields, "at"), s.hour, s.minute) && ParseDays(text(fields, "days"), s.days);
}

// Deletes the settings only. The outcome file stays, so the last run can still be reported.
void Remove(const std::string& id) {
    std::error_code ignored;
    fs::remove(pathOf(id, ".ini"), ignored);
}

std::vector<Schedule> All() {
    std::vector<Schedule> schedules;
    std::error_code ignored;
    // A missing directory gives an empty list rather than an error. The order is whatever the file
    // system returns, and files that fail to load are passed over.
    for (const auto& item : fs::directory_iterator(Directory(), ignored)) {
        if (item.path().extension() != ".ini") continue;
        Schedule s;
        if (Load(item.path().stem().string(), s)) schedules.push_back(s);
    }
    return schedules;
}

bool SaveOutcome(const std::string& id, const ScheduleOutcome& o) {
    // Messages can span several lines, and writeFields would refuse the whole outcome for one
    // break, so breaks become spaces here.
    auto oneLine = [](std::string value) {
        for (char& c : value)
            if (c == '\n' || c == '\r') c = ' ';
        return value;
    };
    return writeFields(pathOf(id, ".outcome"), {{"time", std::to_string(o.time)},
                                                {"result", o.result},
                                                {"status", std::to_string(o.status)},
                                                {"message", oneLine(o.message)},
                                                {"archive", oneLine(o.archive)},
                                                {"notification", oneLine(o.notification)}});
}

bool LoadOutcome(const std::string& id, ScheduleOutcome& o) {
    const Fields fields = readFields(pathOf(id, ".outcome"));
    if (fields.empty()) return false;
    o.time = std::atoll(text(fields, "time").c_str());
    o.result = text(fields, "result");
    o.status = number(fields, "status");
    o.message = text(fields, "message");
    o.archive = text(fields, "archive");
    o.notification = text(fields, "notification");
    return true;
}

// Accepts exactly five characters: "02:30" gives 2 and 30, "2:30" fails on length and "24:00" on
// range. In the last case hour and minute have already been overwritten.
bool ParseTime(const std::string& text, int& hour, int& minute) {
    if (text.size() != 5 || text[2] != ':') return false;
    for (const std::size_t i : {0u, 1u, 3u, 4u})
        if (text[i] < '0' || text[i] > '9') return false;
    hour = (text[0] - '0') * 10 + (text[1] - '0');
    minute = (text[3] - '0') * 10 + (text[4] - '0');
    return hour < 24 && minute < 60;
}

bool ParseDays(const std::string& text, std::vector<int>& days) {
    days.clear();
    if (text.empty()) return true;
    // Marking days instead of appending them sorts the list and drops repeats: "jeu,lun,lun" gives
    // {1, 4}. LongestGapDays depends on that order.
    bool seen[7] = {};
    std::istringstream words(text);
    for (std::string word; std::getline(words, word, ',');) {
        int day = 0;
        for (int i = 0; i < 7; ++i)
            if (word == kDayNames[i]) day = i + 1;
        if (day == 0) return false;
        seen[day - 1] = true;
    }
    for (int i = 0; i < 7; ++i)
        if (seen[i]) days.push_back(i + 1);
    return !days.empty();
}

std::string Describe(const Schedule& s) {
    std::string when;
    for (const int day : s.days) when += (when.empty() ? "" : ", ") + std::string(kDayNames[day - 1]);
    // All seven days listed one by one read the same as the empty list; {1, 4} at 2:30 gives "lun,
    // jeu à 02:30".
    if (s.days.empty() || s.days.size() == 7) when = "tous les jours";
    return when + " à " + twoDigits(s.hour) + ":" + twoDigits(s.minute);
}

int LongestGapDays(const Schedule& s) {
    if (s.days.empty()) return 1;
    int longest = 0;
    for (std::size_t i = 0; i < s.days.size(); ++i) {
        // After the last day comes the first one of the following week, hence the 7. For {1, 4}
        // the gaps are 3 and 8 - 4 = 4, so 4; a single day gives 7.
        const int next = i + 1 < s.days.size() ? s.days[i + 1] : s.days[0] + 7;
        longest = std::max(longest, next - s.days[i]);
    }
    return longest;
}

}  // namespace ScheduleStore
