// ESaveData: what one backup is to do (destination, password, comment, kind,
// online flag, paths left out). A plain value, copied by the engine at start.
#pragma once

#include "foundation/ZAVSaveRestoreExport.h"
#include "runtime/Chaine.h"
#include "runtime/PTableau.h"

class EFolder;

class ZAVSR_API ESaveData {
public:
    enum _SaveType : std::int32_t {
        eSaveDossier = 0,  // one folder, the one named by the folder path
        eSaveTotale = 1,   // every folder and the shared data directories
    };

    ESaveData() = default;
    ESaveData(Chaine const& destination, Chaine const& password, Chaine const& passwordPartenaire,
              Chaine const& commentaire, Chaine const& pathDossier, _SaveType const& type, bool const& webSave);
    ESaveData(ESaveData const& other) = default;
    ESaveData& operator=(ESaveData const& other) = default;
    ~ESaveData() = default;

    Chaine const& DestinationPath() const { return destination_; }
    Chaine const& Password() const { return password_; }
    Chaine const& PasswordPartenaire() const { return passwordPartenaire_; }
    Chaine const& Commentaire() const { return commentaire_; }
    Chaine const& PathDossier() const { return pathDossier_; }
    bool const& WebSave() const { return webSave_; }
    _SaveType const& GetSaveType() const { return type_; }
    bool const& UseCommentaire() const { return useCommentaire_; }
    bool const& UsePassWord() const { return usePassWord_; }
    PTableau<Chaine> const& ExcludedPaths() const { return excludedPaths; }

    void SetDestinationPath(Chaine const& value) { destination_ = value; }
    void SetPassword(Chaine const& value) { password_ = value; }
    void SetPasswordPartenaire(Chaine const& value) { passwordPartenaire_ = value; }
    void SetCommentaire(Chaine const& value) { commentaire_ = value; }
    void SetPathDossier(Chaine const& value) { pathDossier_ = value; }
    void SetWebSave(bool const& value) { webSave_ = value; }
    void SetUseCommentaire(bool const& value) { useCommentaire_ = value; }
    void SetUsePassWord(bool const& value) { usePassWord_ = value; }
    void SetSaveType(_SaveType const& value) { type_ = value; }

    // False exactly when a folder backup has a destination but no folder.
    bool IsValid() const;

    void AddPathToExclude(Chaine const& fragment);
    bool IsInPathExclude(Chaine const& path) const;
    // Leaves out the financial years 0 .. last-1 of the folder's software.
    bool MakePathExoExclude(EFolder const& folder, Chaine const& software);
    void RemovePathExoExclude();

    // Company name of the folder whose description file is given; empty when unknown.
    static Chaine GetFolderName(Chaine const& folderPath);

private:
    Chaine destination_;
    Chaine password_;
    Chaine passwordPartenaire_;
    Chaine commentaire_;
    Chaine pathDossier_;
    bool webSave_ = false;
    _SaveType type_ = eSaveTotale;
    bool useCommentaire_ = false;
    bool usePassWord_ = false;
    PTableau<Chaine> excludedPaths;
};
