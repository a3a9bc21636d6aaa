#pragma once
// Small services the text component shares: clipboard text, the program's version
// strings and product name, and the information box captioned with that name.

#include <QString>
#include <cstdint>

namespace velv {

enum class TListError : std::uint8_t;

struct TMyFileVersionInfo
{
    QString Comments;
    QString CompanyName;
    QString FileDescription;
    QString FileVersion;
    QString InternalName;
    QString LegalCopyright;
    QString LegalTrademarks;
    QString OriginalFilename;
    QString PrivateBuild;
    QString ProductName;
    QString ProductVersion;
    QString SpecialBuild;
};

// Unicode text of the clipboard with every line break as CR LF; empty when it holds none.
QString ReadClipboardText();

// Executables here carry no version resource: the running program answers from its
// application settings, any other file leaves every value empty (and answers false).
bool ReadFileVersionInfo(const QString& path, TMyFileVersionInfo& info);

// The running program's product name, else its file name without folder and extension.
QString GetAppProductName();

// An information box with one OK button (captioned with the product name by the box module).
void ShowAppMessage(const QString& text);
// The information box for a string-list operation that failed; nothing for TListError::None.
void ShowListError(TListError error);

// CR, LF and CR LF each become CR LF.
QString NormalizeToCrLf(const QString& text);

} // namespace velv
