#pragma once
// What the file browser keeps between showings: its window in a section of its own in
// "Velv.ini", and the program-wide filter history.

#include <QString>
#include <QStringList>

namespace velv {

inline constexpr int kMaxFilterHistory = 100;

// `text` goes to the top; an equal entry is taken out first and the oldest falls off
// beyond 100. Empty text is not kept.
void AddToFilterHistory(QStringList& history, const QString& text);

// Writes the browser's window settings of SystemSettings (sizes at 96 DPI). A failure
// shows "Error:FO003" and answers false.
bool SaveFileOpenSettings();

} // namespace velv
