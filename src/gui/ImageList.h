#pragma once
// The window's images, looked up by name ("backup", "bit3", …). They are painted at run
// time in one consistent style, so every size stays crisp.

#include <QIcon>
#include <QString>

namespace velv {

// An empty icon for an unknown name.
QIcon VelvIcon(const QString& name);
// Every name VelvIcon knows.
QStringList VelvIconNames();

} // namespace velv
