// ESaveRapportHtml: the HTML page listing the saved directories and companies,
// written to the application's temporary directory and opened by the shell.
#pragma once

#include "runtime/Chaine.h"
#include "runtime/PTableau.h"

class ESaveRapportHtml {
public:
    ESaveRapportHtml(PTableau<Chaine> const& configurationDirectories, PTableau<Chaine> const& folderDirectories,
                     bool complete);
    virtual ~ESaveRapportHtml() = default;

    // True when the shell started a program for the page; false when none could start
    // (the page is written all the same, at ReportPath()).
    bool Generate();
    // The page as Generate writes it (built from the lists and the folders on disk).
    Chaine BuildPage();
    // Where Generate writes the page; empty without a temporary directory.
    static Chaine ReportPath();

private:
    static Chaine LinkLine(Chaine const& directory, Chaine const& text);
    static bool FindCompany(Chaine const& folderDirectory, Chaine& company);

    PTableau<Chaine> configurationDirectories_;
    PTableau<Chaine> folderDirectories_;
    bool complete_;
};
