#pragma once
// "Velv.ini": program-wide settings, and "FilterList.ini": the filter history of the file
// browser. Every setting lives in the one record below with its default beside it, so the
// main window, the dialogs and the engine read the same values, and a missing key means
// exactly that default.

#include "settings/DataRec.h"
#include "settings/MenteSettings.h"

#include <QRect>
#include <QString>
#include <QStringList>

namespace velv {

// The format version every save writes.
inline constexpr int kSettingsFormatVersion = 1400;
// The option word of a fresh installation: help item, recycle bin and all four display levels.
inline constexpr int kDefaultConfig1 = 20352;

// Window positions and sizes read from the file are kept within this many pixels (Qt's
// largest widget size), so that a damaged value can never overflow a rectangle.
inline constexpr int kMaxWindowCoordinate = 16777215;
inline constexpr int kMassDeletionMinimum = 100;

// Which key of "Velv.ini" holds which member, and how, is in SystemSettingsKeys.cpp.
struct TSystemSettings
{
    // The main section.
    int SettingsVersion = 0; // as read: the format of the program that last saved
    QString HotKeyText = QStringLiteral("Ctrl+Alt+A");
    QString SolidWorksDir; // "non" = not found
    int WindowTop = 100;   // screen pixels
    int WindowLeft = 100;
    int WindowWidth = 700;    // screen pixels here, 96 DPI in the file
    int WindowHeight = 560;   // as the width, with the vertical factor
    int CurrentRecIndex = -1; // the active tab; -1 = none
    int SplitterPos = 125;    // height of the log panel
    // The log panel's part of the splitter's height in thousandths, which fits a window of
    // any size; 0 where the file has none (older files: SplitterPos only).
    int LogPaneShare = 0;
    bool WindowMaximized = false; // the rectangle above stays the normal one
    int StartCount = 1;           // the stored count + 1 at start; 1 again when the stored
                                  // Documents folder differs from DocumentsDir

    // Bits of the packed option word.
    bool HelpBlockMenuF = true;     // 0x4000
    bool AppCloseAutoExecF = false; // 0x2000
    bool RecycleChk = true;         // 0x800
    bool printlev1 = true;          // 0x400 status lines
    bool printlev2 = true;          // 0x200 per-file lines
    bool printlev3 = true;          // 0x100 warnings
    bool printlev4 = true;          // 0x80 errors
    bool SetupDoneF = false;        // 0x40 backup data exists
    bool CloseErrorF = false;       // 0x20
    bool AppAutoSearchF = false;    // 0x10
    bool AllModeF = false;          // 0x2
    bool ShutdownAfterF = false;    // 0x1

    bool TrayModeF = false;
    bool StartVisible = true;
    bool AppOpenAutoExecF = false;
    // A run nobody watched is announced when it succeeded too.
    bool NotifySuccessF = false;
    // A mirror deletion pass taking more than half of the copy asks first from this many
    // files on. Set by hand in the file, never written; it can only raise the default.
    int MassDeletionMinimum = kMassDeletionMinimum;

    // The maintenance dialog's section.
    TMenteSettings Mente;

    // The file browser's section; sizes in screen pixels here, 96 DPI in the file.
    int FileOpenTop = 100;  // the main window's top when absent
    int FileOpenLeft = 100; // the main window's left when absent
    int FileOpenWidth = 700;
    int FileOpenHeight = 620;
    int FileOpenColumWidth1 = 250;
    int FileOpenColumWidth2 = 100;
    int FileOpenColumWidth3 = 100;
    int FileOpenSplitterPos = 235;
    bool FileOpenAfterCloseF = true;

    // "FilterList.ini", most recent first.
    QStringList FilterHistory;

    friend bool operator==(const TSystemSettings&, const TSystemSettings&) = default;
};

extern TSystemSettings SystemSettings;

// SettingsDir + "FilterList.ini".
QString FilterListPath();

// The packed option word of the flags above, and the flags from a word (reserved bits
// are dropped).
int Config1Of(const TSystemSettings& settings);
void SetConfig1(TSystemSettings& settings, int config1);

// Resets SystemSettings and GlobalFilters to their defaults, then reads "Velv.ini",
// "FilterList.ini" and the backup list, when backup data is recorded (SetupDoneF) or the
// list file exists; a list that loads sets SetupDoneF, unless "Velv.ini" could not be read
// at all. A failure shows "Error:MA005_" + step code; what was read so far stays, the rest
// keeps its default.
// Answers false only when the backup list could not be loaded and the program must end
// without saving (EndWithoutSavingF).
bool LoadSystemSettings();

// Writes "Velv.ini" and "FilterList.ini" from SystemSettings and GlobalFilters, then the
// backup list and the file lists. `normalRect` is the main window's restored geometry;
// it is kept on `virtualScreen` (its left edge at most 100 pixels short of the right
// edge, its top at most 100 short of the bottom). A failed "Velv.ini" shows "Error:MA006";
// the backup list is saved regardless. Writes nothing while EndWithoutSavingF is set.
// Answers whether everything was written.
bool SaveSystemSettings(const QRect& normalRect, const QRect& virtualScreen);

} // namespace velv
