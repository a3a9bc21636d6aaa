#pragma once
// The folder chooser: one folder, typed or picked in the tree, created on request. It
// opens on the folder of the box it was called from and hands back the chosen one.

#include <QDialog>
#include <memory>

namespace Ui {
class TDirSelectForm;
}

namespace velv {

class TFolderPane;

class TDirSelectForm : public QDialog
{
    Q_OBJECT
public:
    // Opens on `path` (or, while it does not exist yet, its nearest existing parent in the
    // tree, the path itself staying in the box); set the fields below before showing it.
    explicit TDirSelectForm(const QString& path = {}, QWidget* parent = nullptr);
    ~TDirSelectForm() override;

    // Shows the chooser modally on `path`. True after OK, with the chosen folder (ending
    // in "/") in `path`; Cancel leaves `path` as it was. `activeColorIndex` names the
    // backup whose colour categories mark the files (-1: none); `filtMode` 1 lists only
    // "*.exe".
    static bool Choose(QWidget* parent, QString& path, int activeColorIndex = -1, int filtMode = 0);

    int ActiveColorIndex = -1; // backup whose colour categories mark the files
    int Dlgfiltmode = 0;       // 0: every file, 1: "*.exe" only

    // The folder chosen with OK, ending in "/"; the start path before that.
    const QString& folder() const { return mFolder; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OKButtonClick();
    void typedPathEntered();

    std::unique_ptr<Ui::TDirSelectForm> ui;
    TFolderPane* mPane;
    QString mFolder;
    bool mShown = false;
};

} // namespace velv
