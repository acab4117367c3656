/*
 * Looks up named test points as text or as a number. With ZAV_FAULT_POINTS defined, Text asks the
 * values given to Set first, then the names Set cleared, then the environment, all under one
 * mutex.
 */
#include "runtime/FaultPoints.h"

#include <cstdlib>

#if defined(ZAV_FAULT_POINTS)
#include <map>
#include <mutex>
#include <string>

namespace {

struct Points {
    std::mutex lock;
    std::map<std::string, std::string> set;    // by Set: overrides the environment
    std::map<std::string, std::string> unset;  // cleared by Set(name, nullptr)
};

Points& AllPoints() {
    static Points points;
    return points;
}

}  // namespace

// The pointer belongs to the map or the environment; a later Set of the same name ends its use.
char const* FaultPoints::Text(char const* name) {
    Points& points = AllPoints();
    std::lock_guard hold(points.lock);
    if (auto const found = points.set.find(name); found != points.set.end()) return found->second.c_str();
    if (points.unset.count(name) != 0) return nullptr;
    return std::getenv(name);
}

void FaultPoints::Set(char const* name, char const* value) {
    Points& points = AllPoints();
    std::lock_guard hold(points.lock);
    points.set.erase(name);
    points.unset.erase(name);
    // A cleared name is recorded, not just erased, so that the environment variable stays hidden.
    if (value != nullptr)
        points.set[name] = value;
    else
        points.unset[name] = std::string();
}
#endif

int FaultPoints::Number(char const* name, int fallback) {
    char const* const text = Text(name);
    // Empty text must be caught here: strtol would give 0 with end at the NUL, which passes for a
    // number.
    if (text == nullptr || *text == '\0') return fallback;
    char* end = nullptr;
    long const value = std::strtol(text, &end, 10);
    return *end == '\0' ? static_cast<int>(value) : fallback;
}
