#pragma once
// What the folder choosers decide without a widget: where they start, whether a typed
// folder is accepted, and how a click on a folder changes a "name|name" list.

#include "settings/DataRec.h"

#include <QString>

namespace velv {

// `path` with its trailing "/" when its folder exists and can be used; otherwise "/",
// after the folder-check message unless `path` is empty (nothing was asked for).
QString ChooserStartFolder(const QString& path);

// The folder chooser's OK on the typed text: asks to create a missing folder and makes
// the write test, each with its message. `text` gets its trailing "/" either way; false
// keeps the dialog open.
bool AcceptChosenFolder(QString& text);

// Doubled, leading and trailing "|" taken out: "|a||b|" is "a|b".
QString CleanFolderList(QString list);

// `folder` lies directly in `base` (both with a trailing "/", case ignored); `base`
// itself is not its own child.
bool IsDirectChildFolder(const QString& folder, const QString& base);

// Where the file browser opens for the entry `entryName` of the backup's list (the
// selected one, else the first): that entry's folder, or the target folder when the
// folder is gone or there is no entry.
QString BrowserStartFolder(const TDataRec& rec, const QString& entryName);

enum class SubFolderClick { Toggled, Refused, Ignored };

// A click on `folder` in the sub-folder chooser. Unless `freeSelect`, only a direct
// sub-folder of `base1` or `base2` may be chosen (else the refusal message, Refused).
// Its name is added at the front of `list`, or taken out when it is already there (case
// ignored). A revision folder's name, and the root, which has none, change nothing.
SubFolderClick ToggleSubFolder(QString& list, const QString& folder, const QString& base1,
                               const QString& base2, bool freeSelect);

} // namespace velv
