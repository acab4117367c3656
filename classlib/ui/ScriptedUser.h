// A user played by a test: while a ScriptedUser exists, message boxes, file dialogs and
// folder pickers are not shown; each records what it asked and takes the next scripted
// answer (the default button, or Cancel for the dialogs, when none is left).
#pragma once

#include "classlib/core/WinUser.h"
#include "runtime/Chaine.h"

#include <deque>
#include <mutex>
#include <vector>

class ScriptedUser {
public:
    struct Request {
        enum Kind { MessageBox, OpenFile, SaveFile, Folder, OpenUrl } kind;
        Chaine text;     // message text, or the folder picker's title
        Chaine caption;  // message box caption
        UINT style = 0;  // MB_ styles, or OFN_ flags
        Chaine initial;  // initial file name or folder
        Chaine filter;   // file dialog filter, as given
        Chaine defaultExtension;
    };

    ScriptedUser();
    ~ScriptedUser();
    ScriptedUser(const ScriptedUser&) = delete;
    ScriptedUser& operator=(const ScriptedUser&) = delete;

    static ScriptedUser* Current();

    void AnswerMessageBox(int answer);
    void AnswerFile(const Chaine& path);  // confirms the dialog with this path
    void CancelFile();
    void AnswerFolder(const Chaine& path);
    void CancelFolder();

    std::vector<Request> Requests() const;
    std::vector<Chaine> MessageTexts() const;
    void Clear();

    // Used by the library.
    int AskMessageBox(const Chaine& text, const Chaine& caption, UINT style);
    bool AskFile(Request request, Chaine& path);
    bool AskFolder(Request request, Chaine& path);
    void OpenedUrl(const Chaine& url);

private:
    struct Answer {
        int code;
        Chaine path;
    };
    mutable std::mutex mutex_;
    std::deque<int> messageAnswers_;
    std::deque<Answer> fileAnswers_;
    std::deque<Answer> folderAnswers_;
    std::vector<Request> requests_;
};
