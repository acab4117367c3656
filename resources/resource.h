// Resource ids of the module (ZAVSaveRestore.rc).
// Several numbers name two resources of different types: a string and a dialog
// template (10719 to 10725), or a string and a control (10772 to 10786). Each use
// has its own name below; the numbers are fixed and must not be renumbered.
// Only comments and #define lines: the resource-script reader parses this file too,
// and repeated identical #defines are harmless when C++ includes it twice.
#define IDC_STATIC                          -1

// Bitmaps and icon
#define IDB_WIZ_HEADER                      10700
// Windows looks a resource up by type and number together, so a number has to be unique within its
// type and may be used again by another type.
#define IDB_RESULT_MARKS                    10701
#define IDB_WIZ_WATERMARK                   10702
// The icon's number lies between the two runs of dialog numbers, 10703 to 10717 and 10719 to
// 10725, so the dialogs are not one unbroken range.
#define IDI_PASSWORD                        10718

// Dialog templates
#define IDD_RESTORE_DEST                    10703
#define IDD_RESTORE_PROGRESS                10704
#define IDD_RESTORE_SRC                     10705
#define IDD_RESTORE_PASSWORD                10706
#define IDD_RESTORE_SELECTION               10707
#define IDD_SAVE_PAGE_COMMENTAIRE           10708
#define IDD_SAVE_PAGE_CONFIG                10709
#define IDD_SAVE_OPTIONS                    10710
// Two dialogs differ here by the word PAGE alone: 10711 and 10712. The same goes for 10713 and
// 10714 below, and for 10716 and 10722. They are plain integers, so the compiler does not notice
// when one is used for the other.
#define IDD_SAVE_PAGE_PASSWORD              10711
#define IDD_SAVE_PASSWORD                   10712
#define IDD_SAVE_PROGRESS                   10713
#define IDD_SAVE_PAGE_PROGRESS              10714
#define IDD_SAVE                            10715
#define IDD_SAVE_ERROR                      10716
#define IDD_SAVE_PAGE_WEB                   10717
// From here to 10725 each number also names a string below. A dialog id passed where a string id
// is expected therefore loads an unrelated text instead of failing: 10719 is also
// IDS_RESTORE_CONFIRM_CANCEL.
#define IDD_SAVE_PAGE_TYPE                  10719
#define IDD_SAVE_PAGE_PRESENTATION          10720
#define IDD_RESTORE_PRESENTATION            10721
#define IDD_SAVE_PAGE_ERROR                 10722
#define IDD_SAVE_PAGE_SUCCES                10723
#define IDD_RESTORE_TYPE                    10724
#define IDD_RESTORE_RAISON                  10725

// Strings
#define IDS_RESTORE_CONFIRM_CANCEL          10719
#define IDS_RESTORE_FOLDER_EXISTS           10720
#define IDS_RESTORE_WIZARD_TITLE            10721
#define IDS_RESTORE_STAGED_NOT_DELETED      10722
#define IDS_RESTORE_INCOMPATIBLE            10723
#define IDS_RESTORE_SELECT_FOLDER           10724
#define IDS_FINALISATION                    10725
// The first string whose number is not shared with a dialog. The sharing with controls starts at
// 10772.
#define IDS_SAVE_CONFIRM_CANCEL             10726
#define IDS_WEB_STEP                        10727
#define IDS_SAVE_IN_PROGRESS                10728
#define IDS_SAVING_FILE                     10729
#define IDS_RESTORE_IN_PROGRESS             10730
#define IDS_FILE_EXISTS_REPLACE             10731
#define IDS_DEST_REQUIRED                   10732
#define IDS_DEST_INVALID                    10733
#define IDS_PASSWORD_REQUIRED               10734
#define IDS_PASSWORD_MISMATCH               10735
#define IDS_PASSWORD_TOO_LONG               10736
#define IDS_PASSWORD_TOO_SHORT              10737
// The seven IDS_HDR_ strings from here to 10744 are matched in the same order by the IDS_SUB_
// strings 10749 to 10755, each 11 higher: 10738 goes with 10749, and 10744 with 10755.
#define IDS_HDR_RESTORE_DEST                10738
#define IDS_HDR_PASSWORD                    10739
#define IDS_HDR_RESTORE_PROGRESS            10740
#define IDS_HDR_RESTORE_SELECTION           10741
#define IDS_HDR_COMMENTAIRE                 10742
#define IDS_HDR_SAVE_PROGRESS               10743
#define IDS_HDR_WEB                         10744
#define IDS_RESTORE_WIZARD_CAPTION          10745
#define IDS_COL_RESULT                      10746
#define IDS_WEB_DESC_TOTALE                 10747
#define IDS_WEB_DESC_DOSSIER                10748
#define IDS_SUB_RESTORE_DEST                10749
#define IDS_SUB_PASSWORD                    10750
#define IDS_SUB_RESTORE_PROGRESS            10751
// Pairs with IDS_HDR_RESTORE_SELECTION (10741 + 11 = 10752), although the two names differ.
#define IDS_SUB_TO_RESTORE                  10752
#define IDS_SUB_COMMENTAIRE                 10753
#define IDS_SUB_SAVE_PROGRESS               10754
#define IDS_SUB_WEB                         10755
#define IDS_SUCCES                          10756
#define IDS_SAVE_CREATED                    10757
#define IDS_COL_TASK                        10758
#define IDS_WEB_BAD_CONFIG                  10759
#define IDS_WEB_CANCELLED                   10760
#define IDS_WEB_EXCEPTION                   10761
#define IDS_WEB_SEND_ERROR                  10762
#define IDS_WEB_NO_WINDOW                   10763
// IDC_PASSWORD_WARNING (27342) has the same name but for one letter. That one is a control, this
// one a text.
#define IDS_PASSWORD_WARNING                10764
#define IDS_ZIP_USER_ABORT                  10765
#define IDS_ZIP_NO_MEMORY                   10766
#define IDS_ZIP_BAD_COMMENT                 10767
// The success text sits among the failure texts, so testing for a number from 10765 to 10770 does
// not tell whether an operation failed.
#define IDS_ZIP_SUCCESS                     10768
#define IDS_ZIP_INTERNAL_ERROR              10769
#define IDS_ZIP_WRITE_ERROR                 10770
#define IDS_ZIP_FILTER                      10771
// From here to 10786 most numbers are also control ids, listed further down. Of these fifteen,
// 10777 and 10783 are strings alone.
#define IDS_FILES_LOCKED                    10772
#define IDS_TASK_SAVE_ZIP                   10773
#define IDS_TASK_WEB                        10774
// From here on a header is followed directly by its subtitle: 10775 and 10776, 10777 and 10778,
// 10781 and 10782, 10803 and 10804. The distance of 11 used by the earlier pairs does not hold for
// these, so a subtitle's number cannot be computed from its header's.
#define IDS_HDR_ARCHIVE                     10775
#define IDS_SUB_ARCHIVE                     10776
#define IDS_HDR_TYPE                        10777
#define IDS_SUB_TYPE                        10778
#define IDS_RESTORING_FILE                  10779
#define IDS_TASK_RESTORE_ZIP                10780
#define IDS_HDR_ERRORS                      10781
#define IDS_SUB_ERRORS                      10782
#define IDS_RESTORE_USER_ABORT              10783
#define IDS_SAVE_SUCCEEDED                  10784
#define IDS_RESTORE_SUCCEEDED               10785
#define IDS_PREPARATION                     10786
#define IDS_FILES_READONLY                  10787
#define IDS_DEST_NOT_EMPTY                  10788
#define IDS_FINALISE_FAILED                 10789
#define IDS_FOLDER_PASSWORD                 10790
#define IDS_ALL_EXERCICES                   10791
#define IDS_DUPLICATE_PATHS                 10792
#define IDS_CONFIG_EXISTS                   10793
#define IDS_CANNOT_OVERWRITE                10794
#define IDS_SAVE_TOTALE_NAME                10795
#define IDS_REPORT_TITLE                    10796
#define IDS_REPORT_DIRECTORIES              10797
#define IDS_REPORT_FOLDERS                  10798
#define IDS_EVENT_TOTALE                    10799
#define IDS_EVENT_DOSSIER                   10800
#define IDS_ZIP_CHECK_FAILED                10801
// 10802 is not defined in this file; the numbering goes from 10801 straight to 10803.
#define IDS_HDR_RAISON                      10803
#define IDS_SUB_RAISON                      10804
#define IDS_SAVE_ITEM_VANISHED              10850
#define IDS_SAVE_FILE_CHANGED               10851
#define IDS_SAVE_EVENTLOG_FAILED            10852
#define IDS_SAVE_EVENTLOG_TITLE             10853
#define IDS_SAVE_NOT_IN_PLACE               10854
#define IDS_WEB_MODULE_NOT_LOADED           10860
#define IDS_WEB_MODULE_INCOMPLETE           10861
// The restore plan and its checks (10840-10849)
#define IDS_ARCHIVE_FILE_DIRECTORY_CLASH    10840
// Of the block 10840 to 10849, the numbers from 10842 on are not used in this file.
#define IDS_FINISHING_NOT_CANCELLED         10841

// Links met while a restore runs, directories other users can write (10830-10839)
#define IDS_RESTORE_LINK_MET                10830
// The statement and the question that goes with it are separate strings, 10831 and 10832.
#define IDS_DEST_WRITABLE_BY_OTHERS         10831
#define IDS_DEST_WRITABLE_QUESTION          10832

// Texts of the engines and pages written since (10875-10899)
#define IDS_SAVE_MARKER_FAILED              10875
#define IDS_SAVE_WARNINGS_MORE              10876
#define IDS_SAVE_WARNING_TITLE              10877
#define IDS_SAVE_WARNINGS_TITLE             10878
#define IDS_SAVE_WAITING_OPERATION          10879
#define IDS_SAVE_TOO_MANY_LOCKS             10880
#define IDS_SAVE_FILE_VANISHED              10881
#define IDS_RESTORE_MOVES_COMPLETING        10882
#define IDS_RESTORE_NOT_DURABLE             10883
#define IDS_ANALYSIS_DIR_FAILED             10884
#define IDS_ARCHIVE_UNSAFE_NAME             10885
#define IDS_ARCHIVE_STAGED_NAME             10886
#define IDS_ARCHIVE_SAME_NAME               10887
// The strings for refused items run from here to 10893, with IDS_RESTORE_PATH_TOO_LONG at 10892
// between them.
#define IDS_RESTORE_REFUSED_LINK            10888
#define IDS_RESTORE_REFUSED_DIRECTORY       10889
#define IDS_RESTORE_REFUSED_SPECIAL         10890
#define IDS_RESTORE_REFUSED_FILE            10891
#define IDS_RESTORE_PATH_TOO_LONG           10892
#define IDS_RESTORE_REFUSED_CASE_TWINS      10893
#define IDS_DEST_DIRECTORY_MISSING          10894
// The restore journal and its recovery
#define IDS_JOURNAL_COMPLETED               10810
#define IDS_JOURNAL_ROLLED_BACK             10811
#define IDS_PUTTING_IN_PLACE                10812
#define IDS_JOURNAL_BUSY                    10813
#define IDS_JOURNAL_NOT_WRITTEN             10814
#define IDS_JOURNAL_REFUSED                 10815
// The seven WHY strings, 10816 to 10822, are consecutive and follow IDS_JOURNAL_REFUSED.
#define IDS_JOURNAL_WHY_LINK                10816
#define IDS_JOURNAL_WHY_NOT_REGULAR         10817
#define IDS_JOURNAL_WHY_OWNER               10818
#define IDS_JOURNAL_WHY_MODE                10819
#define IDS_JOURNAL_WHY_UNREADABLE          10820
#define IDS_JOURNAL_WHY_FORGED              10821
#define IDS_JOURNAL_WHY_OUTSIDE             10822
#define IDS_JOURNAL_UNUSABLE                10823
#define IDS_JOURNAL_SET_ASIDE               10824
#define IDS_JOURNAL_KEPT_FORMER             10825
#define IDS_JOURNAL_KEPT_NEW                10826
#define IDS_JOURNAL_QUESTION                10827
// A different text from IDS_RESTORE_LINK_MET (10830), IDS_RESTORE_REFUSED_LINK (10888) and
// IDS_JOURNAL_WHY_LINK (10816).
#define IDS_JOURNAL_LINK_MET                10828
#define IDS_JOURNAL_DAMAGED                 10829
// This and the next line run downwards, 10899 then 10898. Check the whole file for a number before
// taking it, since the order of the lines does not show which ones are free.
#define IDS_JOURNAL_STAGED_GONE             10899
#define IDS_JOURNAL_QUESTION_BOX            10898
#define IDS_MOVE_TARGET_IS_DIRECTORY        10895
#define IDS_RESTORE_MOVE_FAILED             10896
#define IDS_JOURNAL_MOVE_UNDONE             10897

// Where the results are: the archive and the restored folder, their folders and the report (10900-10919)
#define IDS_OPEN_ARCHIVE_FOLDER             10900
#define IDS_SUCCES_ARCHIVE                  10901
#define IDS_SUCCES_DESTINATION              10902
#define IDS_FOLDER_NOT_OPENED               10903
#define IDS_REPORT_NOT_OPENED               10904
// The two controls of this block share their numbers with no string, unlike the group below. A new
// string must therefore skip 10905 and 10906.
#define IDC_SUCCES_PATH                     10905  // success page: the archive or the destination
#define IDC_OPEN_FOLDER                     10906  // success page: opens that folder

// Controls that share their number with a string
#define IDC_LINE_READY                      10772  // progress pages: "prêt à lancer ..."
#define IDC_LINE_NEXT                       10773  // progress pages: "Lorsque vous appuierez ..."
// 10774 names two controls, and so does 10775 below. That works because a control is looked up
// within its own dialog, so an id must be unique on one page and not across pages. Neither pair
// may ever be put on the same page.
#define IDC_SUCCES_TEXT                     10774  // success page: result text
#define IDC_LINE_NEXT_CONFIG                10774  // restore progress: configuration restore line
// The configuration lines are numbered in the opposite order to the plain ones: ready goes from
// 10772 to 10775 and next from 10773 to 10774, so there is no common offset between the two sets.
#define IDC_LINE_READY_CONFIG               10775  // restore progress: configuration restore line
#define IDC_RADIO_DOSSIER                   10775  // restore type: folder restore
// Adjacent to IDC_RADIO_DOSSIER, so a radio group given as a first and a last id, as
// CheckRadioButton takes it, covers just these two.
#define IDC_RADIO_CONFIG                    10776  // restore type: configuration restore
#define IDC_RECOMMENCER                     10778
#define IDC_TEXT_RESTORE_AGAIN              10779
#define IDC_DETAILS                         10780
#define IDC_TEXT_SAVE_AGAIN                 10781
#define IDC_EXERCICE                        10782
#define IDC_EXERCICE_LABEL                  10784
#define IDC_NOTICE                          10785
#define IDC_RAISONS                         10786

// Controls
#define IDC_CHECK_ALL                       27320
#define IDC_UNCHECK_ALL                     27321
#define IDC_LAST_EXERCICE                   27322
#define IDC_ARCHIVE_PASSWORD                27323
#define IDC_PATH_EDIT                       27324  // restore archive and destination pages
#define IDC_RESTORE_BAR                     27325
#define IDC_RESTORE_STATUS                  27326
#define IDC_FOLDER_LIST                     27327
#define IDC_PROGRESS_CANCEL                 27328
#define IDC_BROWSE                          27329
#define IDC_USE_COMMENTAIRE                 27330
#define IDC_COMMENTAIRE                     27331
#define IDC_SAVE_TOTALE                     27332
#define IDC_SAVE_DOSSIER                    27333
#define IDC_RESULT_LIST                     27334
#define IDC_PARTNER_TEXT                    27335
#define IDC_OPTIONS                         27336
// The partner's password and confirmation, 27337 and 27338, are separate controls from
// IDC_PASSWORD and IDC_PASSWORD_CONFIRM, 27347 and 27348, which are exactly 10 higher.
#define IDC_PARTNER_PASSWORD                27337
#define IDC_PARTNER_CONFIRM                 27338
#define IDC_SAUVEGARDER                     27339
#define IDC_PROGRESS_BAR                    27340
#define IDC_PARTNER_GROUP                   27341
#define IDC_PASSWORD_WARNING                27342
#define IDC_MESSAGE                         27343
#define IDC_SITE_LINK                       27344
#define IDC_USE_PASSWORD                    27345
#define IDC_WEB_SAVE                        27346
#define IDC_PASSWORD                        27347
#define IDC_PASSWORD_CONFIRM                27348
#define IDC_DEST_PATH                       27349

