#include "RestoreTestSupport.h"

#include "platform/Win32.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace restoretest {

namespace {

std::map<unsigned, char const*> const kStrings = {
    {10722, "Des fichiers \".new\" se trouvant dans votre répertoire de destination n'ont pu être supprimés.\n"
            "La restauration n'a donc pas été lancée."},
    {10725, "Finalisation..."},
    {10772, "Certains fichiers (%s) sont en accès exclusif. Erreur %d : %s"},
    {10779, "Restauration du fichier "},
    {10783, "La restauration de la sauvegarde a été annulée par une action de l'utilisateur."},
    {10787, "Certains fichiers sont en lecture seule."},
    {10789, "Un problème a eu lieu lors de la finalisation de la restauration.\n"
            "Votre base est instable, veuillez refaire une restauration."},
};

bool Lookup(unsigned id, Chaine& text) {
    auto const found = kStrings.find(id);
    if (found == kStrings.end()) return false;
    text = Chaine::FromUtf8(found->second);
    return true;
}

std::string Quote(std::string const& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

void InstallStrings() { SetStringResourceLookup(&Lookup); }

std::string Utf8(Chaine const& text) { return text.ToUtf8(); }

void Sink::Log(std::string event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(event));
    changed_.notify_all();
}

void Sink::Cancel() {
    ++cancelCalls;
    Log("cancel");
    if (confirmCancel) cancel_ = true;
}

void Sink::SetCurrentStatusMessage(Chaine const& text) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back("msg " + text.ToUtf8());
        ++messages_;
        changed_.notify_all();
    }
    if (onMessage) onMessage(text.ToUtf8());
    if (int const delay = perMessageDelayMs.load(); delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
}

void Sink::End() {
    if (onEnd) onEnd();
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back("end");
    ended_ = true;
    changed_.notify_all();
}

std::vector<std::string> Sink::Events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

std::vector<std::string> Sink::Messages() const {
    std::vector<std::string> messages;
    for (std::string const& event : Events())
        if (event.rfind("msg ", 0) == 0) messages.push_back(event.substr(4));
    return messages;
}

bool Sink::WaitForEnd(int milliseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return ended_; });
}

bool Sink::WaitForMessages(int count, int milliseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return messages_ >= count || ended_; });
}

std::string Shell(std::string const& command, int* status) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        if (status) *status = -1;
        return output;
    }
    char buffer[4096];
    std::size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    int const rc = pclose(pipe);
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return output;
}

bool WriteZip(std::string const& posixArchive, std::vector<std::pair<std::string, std::string>> const& entries) {
    // The entries travel as a small script: one name and one content per line pair, hex-encoded.
    std::string const script = posixArchive + ".py";
    {
        std::ofstream out(script);
        out << "import sys, zipfile\n"
               "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
               "lines = open(sys.argv[2]).read().split('\\n')\n"
               "for i in range(0, len(lines) - 1, 2):\n"
               "    z.writestr(bytes.fromhex(lines[i]).decode('utf-8'), bytes.fromhex(lines[i + 1]))\n"
               "z.close()\n";
    }
    std::string const list = posixArchive + ".lst";
    {
        std::ofstream out(list);
        auto hex = [](std::string const& text) {
            static char const digits[] = "0123456789abcdef";
            std::string h;
            for (unsigned char c : text) h += std::string{digits[c >> 4], digits[c & 15]};
            return h;
        };
        for (auto const& [name, content] : entries) out << hex(name) << "\n" << hex(content) << "\n";
    }
    int status = -1;
    Shell("python3 " + Quote(script) + " " + Quote(posixArchive) + " " + Quote(list) + " 2>&1", &status);
    fs::remove(script);
    fs::remove(list);
    return status == 0;
}

bool ZipTree(std::string const& directory, std::string const& posixArchive, std::string const& paths,
             std::string const& password) {
    int status = -1;
    std::string const pw = password.empty() ? "" : " -P " + Quote(password);
    Shell("cd " + Quote(directory) + " && zip -q -r" + pw + " " + Quote(posixArchive) + " " + paths + " 2>&1", &status);
    return status == 0;
}

std::map<std::string, std::string> Snapshot(std::string const& posixDirectory) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    if (!fs::exists(posixDirectory, ec)) return files;
    for (auto const& entry : fs::recursive_directory_iterator(posixDirectory, ec)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        files[fs::relative(entry.path(), posixDirectory).string()] = content.str();
    }
    return files;
}

std::vector<std::string> FilesEndingWith(std::string const& posixDirectory, std::string const& suffix) {
    std::vector<std::string> found;
    for (auto const& [path, content] : Snapshot(posixDirectory))
        if (path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
            found.push_back(path);
    return found;
}

LockHolder::LockHolder(Chaine const& windowsPath) {
    int toChild[2];
    int fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        close(toChild[1]);
        close(fromChild[0]);
        HANDLE const file = CreateFileA(windowsPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        char const answer = file != INVALID_HANDLE_VALUE ? 'r' : 'x';
        if (write(fromChild[1], &answer, 1) != 1) _exit(1);
        char c;
        while (read(toChild[0], &c, 1) > 0) {}
        _exit(0);
    }
    close(toChild[0]);
    close(fromChild[1]);
    toChild_ = toChild[1];
    char answer = 0;
    held_ = read(fromChild[0], &answer, 1) == 1 && answer == 'r';
    close(fromChild[0]);
}

void LockHolder::Release() {
    if (toChild_ >= 0) {
        close(toChild_);
        toChild_ = -1;
    }
    if (pid_ > 0) {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
}

Outcome RunRestore(ERestoreEngine& engine, Sink& sink) {
    Outcome outcome;
    if (!engine.Start()) return outcome;
    sink.WaitForEnd();
    engine.WaitForThread();
    outcome.resultCode = engine.ResultCode();
    outcome.message = Utf8(engine.ResultMessage());
    outcome.state = engine.GetThreadState();
    return outcome;
}

Analysis ReadAndAnalyse(ERestoreEngine& engine, Chaine const& archive, Chaine const& password) {
    Analysis analysis;
    engine.Data()->SetArchivePath(archive);
    engine.Data()->SetPassword(password);
    Chaine error;
    analysis.content = engine.ReadArchive(analysis.isProtected, error);
    analysis.readError = Utf8(error);
    if (analysis.content > 1) {
        analysis.result = engine.AnalyseArchive(error);
        analysis.analyseError = Utf8(error);
    }
    return analysis;
}

}  // namespace restoretest
