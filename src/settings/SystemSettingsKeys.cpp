#include "settings/SystemSettingsKeys.h"

#include <climits>

namespace velv {

namespace {

using S = TSystemSettings;
using M = TMenteSettings;

// 0x8000, 0x1000, 0x8 and 0x4 are reserved and always written 0.
constexpr FlagBit<S> kOptionBits[] = {
    {0x4000, &S::HelpBlockMenuF}, {0x2000, &S::AppCloseAutoExecF},
    {0x800, &S::RecycleChk},      {0x400, &S::printlev1},
    {0x200, &S::printlev2},       {0x100, &S::printlev3},
    {0x80, &S::printlev4},        {0x40, &S::SetupDoneF},
    {0x20, &S::CloseErrorF},      {0x10, &S::AppAutoSearchF},
    {0x2, &S::AllModeF},          {0x1, &S::ShutdownAfterF},
};

// The file holds how often the program was started before; this start counts too.
constexpr CustomKey<S> kStartCount{
    [](const IniFile& ini, const QString& section, const QString& key, S& out) {
        const int opened = std::max(ini.readInteger(section, key, 0), 0);
        out.StartCount = opened < INT_MAX ? opened + 1 : INT_MAX;
    },
    [](IniFile& ini, const QString& section, const QString& key, const S& in) {
        ini.writeInteger(section, key, in.StartCount);
    },
};

// A different Documents folder means another user or machine: the counter starts over.
// Read after the counter.
constexpr CustomKey<S> kDocumentsFolder{
    [](const IniFile& ini, const QString& section, const QString& key, S& out) {
        if (ini.readString(section, key, DocumentsDir) != DocumentsDir) out.StartCount = 1;
    },
    [](IniFile& ini, const QString& section, const QString& key, const S&) {
        ini.writeString(section, key, DocumentsDir);
    },
};

// Set by hand only: a file that never had it must not get it, and it can only raise the
// built-in minimum.
constexpr CustomKey<S> kMassDeletion{
    [](const IniFile& ini, const QString& section, const QString& key, S& out) {
        out.MassDeletionMinimum =
            std::max(kMassDeletionMinimum, ini.readInteger(section, key, kMassDeletionMinimum));
    },
    nullptr,
};

constexpr SettingKey<S> kStartCountRow = CustomSettingKey(u"OpenC", kStartCount);

// In the order a new file gets them.
constexpr SettingKey<S> kSystemKeys[] = {
    IntegerKey(u"Version", &S::SettingsVersion),
    TextKey(u"HotkeyC", &S::HotKeyText),
    TextKey(u"SolidWorksPath", &S::SolidWorksDir),
    // Within what a window can have, so that no rectangle built from them overflows.
    CoordinateKey(u"top", &S::WindowTop, 0, kMaxWindowCoordinate),
    CoordinateKey(u"left", &S::WindowLeft, 0, kMaxWindowCoordinate),
    SizeKey(u"width", &S::WindowWidth, NumberKind::SizeX, kMaxWindowCoordinate),
    SizeKey(u"height", &S::WindowHeight, NumberKind::SizeY, kMaxWindowCoordinate),
    kStartCountRow,
    // A panel height: the window subtracts it from its own, which must not overflow.
    IntegerKey(u"SplitterPos", &S::SplitterPos, 0, kMaxStoredExtent),
    // The same panel as a share of the splitter in thousandths, which fits any window size.
    IntegerKey(u"LogPaneShare", &S::LogPaneShare, 0, 1000),
    FlagKey(u"Maximized", &S::WindowMaximized),
    // -1 is "none"; anything below has no meaning.
    IntegerKey(u"ActiveTabIndex", &S::CurrentRecIndex, -1),
    CustomSettingKey(u"MyDocumentdir", kDocumentsFolder),
    FlagWordKey(u"Config1", FlagBits<S>(kOptionBits)),
    FlagKey(u"TrayModeF", &S::TrayModeF),
    FlagKey(u"StartVisible", &S::StartVisible),
    FlagKey(u"NotifySuccessF", &S::NotifySuccessF),
    FlagKey(u"AppOpenAutoExecF", &S::AppOpenAutoExecF),
    CustomSettingKey(u"MassDeletionMinimum", kMassDeletion),
};

constexpr SettingKey<S> kFileOpenKeys[] = {
    CoordinateKey(u"top", &S::FileOpenTop, -kMaxWindowCoordinate, kMaxWindowCoordinate),
    CoordinateKey(u"left", &S::FileOpenLeft, -kMaxWindowCoordinate, kMaxWindowCoordinate),
    SizeKey(u"width", &S::FileOpenWidth, NumberKind::SizeX, kMaxWindowCoordinate),
    SizeKey(u"height", &S::FileOpenHeight, NumberKind::SizeY, kMaxWindowCoordinate),
    SizeKey(u"ColumWidth1", &S::FileOpenColumWidth1, NumberKind::SizeX),
    SizeKey(u"ColumWidth2", &S::FileOpenColumWidth2, NumberKind::SizeX),
    SizeKey(u"ColumWidth3", &S::FileOpenColumWidth3, NumberKind::SizeX),
    IntegerKey(u"SplitterPos", &S::FileOpenSplitterPos, 0, kMaxStoredExtent),
    FlagKey(u"AfterCloseF", &S::FileOpenAfterCloseF),
};

constexpr SettingKey<M> kMenteKeys[] = {
    TextKey(u"FDELDay", &M::FDELDay),
    FlagKey(u"RenameFolderDelRejF", &M::RenameFolderDelRejF),
};

} // namespace

const SettingsSection<TSystemSettings> kSystemSection{u"System", kSystemKeys};
const SettingsSection<TSystemSettings> kFileOpenSection{u"FileOpenDlg", kFileOpenKeys};
const SettingsSection<TMenteSettings> kMenteSection{u"Mentenance", kMenteKeys};
const FlagBits<TSystemSettings> kConfig1Bits{kOptionBits};
const SettingKey<TSystemSettings> kStartCountKey = kStartCountRow;

} // namespace velv
