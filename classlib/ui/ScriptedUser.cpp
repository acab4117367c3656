#include "classlib/ui/ScriptedUser.h"

#include <atomic>

namespace {
std::atomic<ScriptedUser*> current{nullptr};

// The answer of a message box's default button.
int defaultAnswer(UINT style) {
    static const int buttons[][3] = {
        {IDOK, IDOK, IDOK},      {IDOK, IDCANCEL, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE},
        {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO, IDNO},        {IDRETRY, IDCANCEL, IDCANCEL},
    };
    const UINT type = style & MB_TYPEMASK;
    const UINT button = (style & MB_DEFMASK) >> 8;
    return type < 6 && button < 3 ? buttons[type][button] : IDOK;
}
}  // namespace

// The newest instance replaces any earlier one as current.
ScriptedUser::ScriptedUser() { current = this; }

ScriptedUser::~ScriptedUser() {
    // Clears the pointer only if it still names this object, so destroying an older instance
    // leaves a newer one current. The exchange needs an lvalue it can overwrite on failure, hence
    // the copy.
    ScriptedUser* self = this;
    current.compare_exchange_strong(self, nullptr);
}

ScriptedUser* ScriptedUser::Current() { return current; }

void ScriptedUser::AnswerMessageBox(int answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    messageAnswers_.push_back(answer);
}

void ScriptedUser::AnswerFile(const Chaine& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    fileAnswers_.push_back({IDOK, path});
}

void ScriptedUser::CancelFile() {
    std::lock_guard<std::mutex> lock(mutex_);
    fileAnswers_.push_back({IDCANCEL, Chaine()});
}

void ScriptedUser::AnswerFolder(const Chaine& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    folderAnswers_.push_back({IDOK, path});
}

void ScriptedUser::CancelFolder() {
    std::lock_guard<std::mutex> lock(mutex_);
    folderAnswers_.push_back({IDCANCEL, Chaine()});
}

std::vector<ScriptedUser::Request> ScriptedUser::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy made under the lock, so the caller can walk it while requests keep arriving.
    return requests_;
}

std::vector<Chaine> ScriptedUser::MessageTexts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Chaine> texts;
    for (const Request& r : requests_)
        if (r.kind == Request::MessageBox) texts.push_back(r.text);
    return texts;
}

void ScriptedUser::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the record is emptied; queued answers stay pending.
    requests_.clear();
}

int ScriptedUser::AskMessageBox(const Chaine& text, const Chaine& caption, UINT style) {
    std::lock_guard<std::mutex> lock(mutex_);
    Request request{Request::MessageBox, text, caption, style, Chaine(), Chaine(), Chaine()};
    requests_.push_back(request);
    if (messageAnswers_.empty()) return defaultAnswer(style);
    // A queued answer is returned as is, without checking that the style offers that button.
    const int answer = messageAnswers_.front();
    messageAnswers_.pop_front();
    return answer;
}

bool ScriptedUser::AskFile(Request request, Chaine& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
    // No queued answer counts as a cancel.
    if (fileAnswers_.empty()) return false;
    const Answer answer = fileAnswers_.front();
    fileAnswers_.pop_front();
    // A cancel uses up its entry and leaves the caller's path untouched.
    if (answer.code != IDOK) return false;
    path = answer.path;
    return true;
}

bool ScriptedUser::AskFolder(Request request, Chaine& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
    // Folder answers have their own queue, so file requests never consume them.
    if (folderAnswers_.empty()) return false;
    const Answer answer = folderAnswers_.front();
    folderAnswers_.pop_front();
    if (answer.code != IDOK) return false;
    path = answer.path;
    return true;
}

void ScriptedUser::OpenedUrl(const Chaine& url) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The address is stored in the text field; no answer is consumed.
    requests_.push_back(Request{Request::OpenUrl, url, Chaine(), 0, Chaine(), Chaine(), Chaine()});
}
