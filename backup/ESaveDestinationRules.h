// ESaveDestinationRules: where a backup's archive goes, decided once for the backup
// dialog, the wizard's archive page and the command line, which only present the
// answer (a message box, a page that stays, an exit code).
//
// Paths are Windows paths, as everywhere in the component. A typed destination is
// checked in this order: empty, not absolute or a forbidden character in its file
// name, an existing file (a question: asked for the path as typed, before ".zip" is
// added), a directory of the archive that is not there. Only a destination that passed
// every check gives the archive to use, which always ends in ".zip".
#pragma once

#include "foundation/ZAVSaveRestoreExport.h"
#include "runtime/Chaine.h"

class ESaveData;

class ZAVSR_API ESaveDestinationRules {
public:
    enum _eVerdict {
        eDestinationOk,
        eDestinationEmpty,             // 10732
        eDestinationInvalid,           // 10733
        eDestinationExists,            // 10731, a Yes/No question
        eDestinationDirectoryMissing,  // 10894, naming the directory
    };

    struct ZAVSR_API Answer {
        _eVerdict verdict = eDestinationOk;
        Chaine archive;    // the path to back up to, when the verdict is eDestinationOk
        Chaine directory;  // the archive's directory, when it is missing

        bool Ok() const { return verdict == eDestinationOk; }
        // The string id of the verdict's text, 0 for eDestinationOk.
        unsigned MessageId() const;
        // The verdict's French text (the missing directory named in its Windows form).
        Chaine Message() const;
    };

    // The checks of a typed destination; replaceAgreed answers the existing-file
    // question in advance (the user said Yes, or --yes was given).
    static Answer Check(Chaine const& typed, bool replaceAgreed);

    // At least two characters, and "\\" at the start or ":\" as second and third.
    static bool IsAbsolute(Chaine const& path);
    // The file-name part (after the last \, / or :) holds one of \ / : * ? " < > |.
    static bool HasForbiddenNameCharacter(Chaine const& path);
    // No extension: ".zip" appended; another one: replaced by ".zip"; "zip" in any
    // case: kept as typed. A dot in a directory name is no extension.
    static Chaine WithZipExtension(Chaine const& path);

    // The archive the backup dialog (and zav) proposes: the default backup directory
    // and "<application>-<company>-<date>.zip" for a folder, "<publisher>-<date>.zip"
    // for a complete backup. The name is not cleaned.
    static Chaine ProposeDialogArchive(ESaveData const& data);
    // The archive the wizard proposes: the directory of the last archive made (else
    // the default backup directory) and, cleaned as a file name,
    // "<application>-<company>-<date>.zip" for a folder (application: the one that owns
    // the folder's extension) or "<App.Name>-Sauvegarde Complète-<date>.zip".
    static Chaine ProposeWizardArchive(ESaveData const& data, Chaine const& lastArchive, Chaine const& application);

    // The earlier financial years of every folder found below the open folder's
    // directory are added to the exclusion list; true when there were any (the
    // dialog then offers to save the last year only).
    static bool ExcludeEarlierYears(ESaveData& data);
    // Every year is saved unless the user asked for the last one only of a folder.
    static void ApplyLastYearChoice(ESaveData& data, bool lastYearOnly);

    // Today as YYYYMMDD (local date).
    static Chaine Today();
    // directory + name, a backslash inserted when the directory ends with no separator.
    static Chaine Join(Chaine const& directory, Chaine const& name);
};
