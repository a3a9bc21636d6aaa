#pragma once
// The values a caller hands to a chooser or a small dialog before showing it and reads
// back after OK. Program-wide on purpose: a dialog is created, shown and released in one
// go, and every caller sets them anew.

#include <QString>

namespace velv {

// A folder (or a file path) in, the result out.
extern QString DialogPath;
// The sub-folder chooser's second base folder.
extern QString DialogPath2;
// A "name|name" list in and out; the folder chooser also puts its folder here.
extern QString DialogList;

} // namespace velv
