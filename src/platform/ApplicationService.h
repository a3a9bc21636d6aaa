#pragma once
// The program as the desktop starts and reaches it over the session bus: the well-known
// name of its desktop entry and the org.freedesktop.Application interface. A launcher, a
// notification server or a notice's sender that outlived its window starts the program by
// D-Bus activation (or reaches the running one) and names what to show.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace velv {

// The desktop entry's name; the bus name and object path follow from it.
inline constexpr char16_t kApplicationId[] = u"jp.brindle.Velvane";
QString ApplicationObjectPath(); // "/jp/brindle/Velvane"

class TApplicationService : public QObject
{
    Q_OBJECT
public:
    explicit TApplicationService(QObject* parent = nullptr);
    ~TApplicationService() override;

    // Owns the name and exports the interface on the session bus; false where there is no
    // bus or another process owns the name (that one is reached instead).
    bool Register();

signals:
    void activated();
    void openRequested(const QStringList& uris);
    void actionActivated(const QString& name, const QVariantList& parameters);

private:
    bool mRegistered = false;
};

// Calls ActivateAction(`name`, `parameters`) on the program's name, starting the program by
// D-Bus activation when none owns it. False when no bus or no program answered.
bool ActivateApplicationAction(const QString& name, const QVariantList& parameters);

} // namespace velv
