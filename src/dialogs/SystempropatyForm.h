#pragma once
// The dialog of the program-wide settings: which log lines are shown, the recycle bin, the
// copies at start and close, resident mode with its hot key. It edits a copy of the
// settings; after OK the owner takes them and applies the hot key, tray icon and images.

#include "dialogs/FormBindings.h"
#include "platform/Scheduler.h"
#include "settings/SystemSettings.h"

#include <QDialog>
#include <memory>

namespace Ui {
class TSystempropatyForm;
}

namespace velv {

// What the desktop the program runs on offers for resident mode.
struct TDesktopAbilities
{
    bool HotKey = true; // a global key can be registered (X11, or the desktop portal)
    bool Tray = true;   // tray icons are shown
};

class TSystempropatyForm : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(int helpContext READ helpContext)
public:
    // `activeColorIndex`: the backup whose colour categories the folder chooser shows.
    explicit TSystempropatyForm(const TSystemSettings& settings, int activeColorIndex = -1,
                                QWidget* parent = nullptr);
    ~TSystempropatyForm() override;

    // What OK made of the settings handed in; the values as loaded until then.
    const TSystemSettings& settings() const { return mSettings; }
    // The scheduled task lives outside the settings files (a systemd timer or a crontab
    // line): the owner reads it in and applies what OK hands out. `program` is what the
    // schedule starts; OK refuses a schedule that could not start it.
    void setSchedule(const ScheduleState& state, const QString& program);
    TaskSchedule schedule() const;
    // Where the desktop lacks the hot key or the tray, the dialog says so beside their
    // controls and how to do without them. Call after setSchedule: it names its program.
    void setDesktopAbilities(const TDesktopAbilities& abilities);
    int helpContext() const;

signals:
    void helpRequested(int context);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void loadGeneral();
    void saveGeneral(TSystemSettings& s) const;
    void loadStartEnd();
    void saveStartEnd(TSystemSettings& s) const;
    void loadApplication();
    void saveApplication(TSystemSettings& s) const;
    void OKBClick();
    bool scheduleCanWork();
    void chooseFolder(QLineEdit* box, const QString& error);

    std::unique_ptr<Ui::TSystempropatyForm> ui;
    TSystemSettings mSettings;
    int mActiveColorIndex;
    QString mProgram;
    QList<CheckBinding<TSystemSettings>> mGeneral;
    QList<CheckBinding<TSystemSettings>> mStartEnd;
    QList<CheckBinding<TSystemSettings>> mApplication;
};

} // namespace velv
