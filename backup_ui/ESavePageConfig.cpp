/*
 * Lets the wizard's user choose the archive and the options, and works out the next page from
 * them. Activation normally refills the page from the sheet's shared ESaveData; leaving it
 * forwards goes through Validate, which writes the choices back and returns a page id. The option
 * boxes also decide whether the sheet offers Next or Finish, so each click on one updates the
 * buttons.
 */
#include "backup_ui/ESavePageConfig.h"

#include "backup/ESaveDestinationRules.h"
#include "backup_ui/ESaveDestination.h"
#include "classlib/core/CWinApp.h"
#include "classlib/ui/CFileDialog.h"
#include "host/folders/EDynFolders.h"
#include "host/folders/EFolder.h"
#include "host/inet/ESaveInetFile.h"
#include "host/installation/RuntimeSettings.h"
#include "host/tools/WebURL.h"
#include "host/utility/SpecialZAVPath.h"
#include "resources/resource.h"

BEGIN_MESSAGE_MAP(ESavePageConfig, ESavePageBase)
ON_BN_CLICKED(IDC_USE_PASSWORD, OnOptionClicked)
ON_BN_CLICKED(IDC_USE_COMMENTAIRE, OnOptionClicked)
ON_BN_CLICKED(IDC_WEB_SAVE, OnOptionClicked)
ON_COMMAND(IDC_DEST_PATH, OnPathButton)
END_MESSAGE_MAP()

namespace {

// The archive the success page wrote down last time.
Chaine LastArchive() {
    CWinApp* app = AfxGetApp();
    return app ? app->GetProfileString("Restauration", "Chemin", "") : Chaine();
}

}  // namespace

ESavePageConfig::ESavePageConfig() : ESavePageBase(IDD, 0, IDS_HDR_ARCHIVE, IDS_SUB_ARCHIVE) {
    EFoldersArray::CApplications const applications =
        EDynFolders::Default(RuntimeSettings::Get("App.ShortName")).GetApplications();
    // Built once and looked up in Refill by the folder's extension, ignoring case. If two
    // applications share an extension, the later one in the array wins.
    for (std::size_t i = 0; i < applications.Size(); ++i) {
        CAppInfos const& app = applications[i];
        m_softwareByExtension[app.GetExtension()] = app.GetSoftware();
        m_applicationByExtension[app.GetExtension()] = app.GetAppName();
    }
}

void ESavePageConfig::DoDataExchange(CDataExchange* dx) {
    ESavePageBase::DoDataExchange(dx);
    DDX_Control(dx, IDC_SITE_LINK, m_siteLink);
    DDX_Control(dx, IDC_USE_PASSWORD, m_passwordBox);
    DDX_Control(dx, IDC_WEB_SAVE, m_webBox);
    DDX_Control(dx, IDC_DEST_PATH, m_pathEdit);
    DDX_Control(dx, IDC_USE_COMMENTAIRE, m_commentBox);
    DDX_Control(dx, IDC_LAST_EXERCICE, m_lastYearBox);
}

BOOL ESavePageConfig::OnInitDialog() {
    ESavePageBase::OnInitDialog();
    ESaveInetConfig online;
    ESaveInetFile("").Read(online);
    if (online.AccountId.IsEmpty()) m_webBox.EnableWindow(FALSE);
    Chaine const site = GetZAVWebURL(11);
    m_siteLink.SetURL(site);
    m_siteLink.SetWindowText(site);
    m_siteLink.SetToolTipText(m_siteLink.GetWindowTextChaine());
    m_pathEdit.ShowButton(true);
    return TRUE;
}

BOOL ESavePageConfig::OnSetActive() {
    UpdateButtons();
    // KeepContent suppresses one refill only: the flag is set again here, so the activation after
    // that proposes a fresh path.
    if (!m_refill)
        m_refill = true;
    else
        Refill();
    return ESavePageBase::OnSetActive();
}

void ESavePageConfig::UpdateButtons() {
    // These three options each have a page of their own, so ticking one means more pages follow.
    // The last-year box has none and is left out. With nothing ticked and no own progress page in
    // the sheet, the buttons are Back and Finish.
    bool const anyOption = m_webBox.GetCheck() == BST_CHECKED || m_passwordBox.GetCheck() == BST_CHECKED ||
                           m_commentBox.GetCheck() == BST_CHECKED;
    SetLastOptionButtons(anyOption);
}

void ESavePageConfig::OnOptionClicked() { UpdateButtons(); }

void ESavePageConfig::Refill() {
    ESaveData& data = Data();
    if (data.GetSaveType() == ESaveData::eSaveTotale) {
        data.SetSaveType(ESaveData::eSaveTotale);
        m_pathEdit.SetWindowText(ESaveDestinationRules::ProposeWizardArchive(data, LastArchive(), Chaine()));
        m_lastYearBox.ShowWindow(SW_HIDE);
        return;
    }
    // Drops the exclusions of an earlier visit, perhaps for another folder, before
    // MakePathExoExclude works them out again below.
    data.RemovePathExoExclude();
    data.SetSaveType(ESaveData::eSaveDossier);
    Chaine const extension = data.PathDossier().GetExtension();
    // An extension found in neither map falls back to the running application's own name and short
    // name.
    auto const application = m_applicationByExtension.find(extension);
    auto const software = m_softwareByExtension.find(extension);
    Chaine const appName =
        application != m_applicationByExtension.end() ? application->second : RuntimeSettings::ApplicationName();
    m_pathEdit.SetWindowText(ESaveDestinationRules::ProposeWizardArchive(data, LastArchive(), appName));
    Chaine const code =
        software != m_softwareByExtension.end() ? software->second : RuntimeSettings::Get("App.ShortName");
    bool const earlierYears = data.MakePathExoExclude(EFolder(data.PathDossier()), code);
    // Shown explicitly because a visit for a full backup hides the box. Without earlier years it
    // stays visible but disabled.
    m_lastYearBox.ShowWindow(SW_SHOW);
    m_lastYearBox.EnableWindow(earlierYears ? TRUE : FALSE);
    m_lastYearBox.SetCheck(BST_UNCHECKED);
}

void ESavePageConfig::OnPathButton() {
    Chaine initial = m_pathEdit.GetWindowTextChaine();
    // An empty edit would give the file dialog no starting folder, so a "*.zip" pattern in a
    // default folder is used.
    if (initial.IsEmpty())
        initial = ESaveDestinationRules::Join(SpecialZAVPath::Get(21, SpecialZAVPath::eNotExistReturn), "*.zip");
    CFileDialog dialog(FALSE, "zip", initial, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, Chaine(IDS_ZIP_FILTER), nullptr,
                       0, TRUE);
    if (dialog.DoModal() == IDOK) m_pathEdit.SetWindowText(dialog.GetPathName());
}

LRESULT ESavePageConfig::Validate() {
    // Nothing is written to the shared data until the path is accepted, so a refusal leaves the
    // earlier settings as they were.
    Chaine const archive = ESaveDestination::Check(m_pathEdit.GetWindowTextChaine(), &m_pathEdit);
    if (archive.IsEmpty()) return -1;
    ESaveData& data = Data();
    data.SetDestinationPath(archive);
    bool const web = m_webBox.GetCheck() == BST_CHECKED;
    bool const password = m_passwordBox.GetCheck() == BST_CHECKED;
    bool const comment = m_commentBox.GetCheck() == BST_CHECKED;
    data.SetWebSave(web);
    data.SetUsePassWord(password);
    data.SetUseCommentaire(comment);
    // The engine encrypts with any password it is given: one typed on the password page
    // and then given up here must not reach the archive.
    if (!password) data.SetPassword("");
    // The tick alone is not enough: Refill hides the box for a full backup without unticking it,
    // so a tick from an earlier folder backup may remain.
    bool const lastYearOnly =
        m_lastYearBox.IsWindowVisible() && m_lastYearBox.IsWindowEnabled() && m_lastYearBox.GetCheck() == BST_CHECKED;
    ESaveDestinationRules::ApplyLastYearChoice(data, lastYearOnly);
    // The first ticked option in page order wins. With comment and online ticked, the comment page
    // comes next; with none, the progress page.
    if (password) return IDD_SAVE_PAGE_PASSWORD;
    if (comment) return IDD_SAVE_PAGE_COMMENTAIRE;
    if (web) return IDD_SAVE_PAGE_WEB;
    return IDD_SAVE_PAGE_PROGRESS;
}

// The sheet takes the returned value as the id of the page to show, and -1 as staying here.
LRESULT ESavePageConfig::OnWizardNext() { return Validate(); }

// Finish runs the same checks and stores the same data, but uses only whether they passed; the
// page id is dropped.
BOOL ESavePageConfig::OnWizardFinish() { return Validate() != -1 ? TRUE : FALSE; }

LRESULT ESavePageConfig::OnWizardBack() {
    // With no folder set, the type page is skipped on the way back.
    return Data().PathDossier().IsEmpty() ? IDD_SAVE_PAGE_PRESENTATION : IDD_SAVE_PAGE_TYPE;
}
