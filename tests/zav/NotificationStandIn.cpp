// A stand-in for the desktop's notification service on a private session bus: it
// owns org.freedesktop.Notifications, appends each notification it gets to a file
// ("summary", "body", "urgency N", "---" lines) and answers its id. It creates the
// ready file once it owns the name, and ends after a minute or when killed.
//   zav_notification_standin RECEIVED_FILE READY_FILE
#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char* received = nullptr;

// The urgency hint of the notification's hints dictionary; -1 without one.
int readUrgency(sd_bus_message* m) {
    int urgency = -1;
    if (sd_bus_message_skip(m, "as") < 0 || sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return urgency;
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
        const char* key = nullptr;
        if (sd_bus_message_read(m, "s", &key) < 0) break;
        if (std::strcmp(key, "urgency") == 0) {
            unsigned char value = 0;
            if (sd_bus_message_read(m, "v", "y", &value) >= 0) urgency = value;
        } else {
            sd_bus_message_skip(m, "v");
        }
        sd_bus_message_exit_container(m);
    }
    sd_bus_message_exit_container(m);
    return urgency;
}

int notify(sd_bus_message* m, void*, sd_bus_error*) {
    const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    std::uint32_t replaces = 0;
    const int r = sd_bus_message_read(m, "susss", &app, &replaces, &icon, &summary, &body);
    if (r < 0) return r;
    const std::string said =
        std::string(summary) + "\n" + body + "\nurgency " + std::to_string(readUrgency(m)) + "\n---\n";
    if (FILE* file = std::fopen(received, "a")) {
        std::fputs(said.c_str(), file);
        std::fclose(file);
    }
    return sd_bus_reply_method_return(m, "u", 7u);
}

const sd_bus_vtable kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", notify, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    received = argv[1];
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) return 1;
    if (sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                 kVtable, nullptr) < 0 ||
        sd_bus_request_name(bus, "org.freedesktop.Notifications", 0) < 0)
        return 1;
    if (FILE* ready = std::fopen(argv[2], "w")) std::fclose(ready);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        const int r = sd_bus_process(bus, nullptr);
        if (r < 0) return 1;
        if (r == 0) sd_bus_wait(bus, 500000);
    }
    sd_bus_unref(bus);
    return 0;
}
