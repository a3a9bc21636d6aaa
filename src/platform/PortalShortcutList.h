#pragma once
// One entry of the desktop portal's a(sa{sv}) shortcut lists, as the portal's client and the
// tests' stand-in portal both put it on the bus.

#include <QDBusArgument>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

struct PortalShortcut
{
    QString Id;
    QVariantMap Properties;
};

inline QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.Id << shortcut.Properties;
    argument.endStructure();
    return argument;
}

inline const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.Id >> shortcut.Properties;
    argument.endStructure();
    return argument;
}

Q_DECLARE_METATYPE(PortalShortcut)
