#pragma once
// The window's images, looked up by name ("backup", "bit3", …). They are painted at run
// time in one consistent style, so every size stays crisp.

#include <QIcon>
#include <QString>

namespace velv {

// An empty icon for an unknown name. "name+mark" draws a corner mark over the icon `name`:
// "failed" (red "!"), "errors" (orange "!"), "overdue" (a clock).
QIcon VelvIcon(const QString& name);
// Every name VelvIcon knows.
QStringList VelvIconNames();

} // namespace velv
