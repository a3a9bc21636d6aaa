#pragma once
// The sub-folder chooser: builds a "name|name" list of folders for the exclusion boxes,
// each click on a folder adding its name or taking it out again.

#include <QDialog>
#include <memory>

namespace Ui {
class TFolderSelectForm;
}

namespace velv {

class TFolderPane;

class TFolderSelectForm : public QDialog
{
    Q_OBJECT
public:
    // Edits `list`; the tree opens on `base1` (or its nearest existing parent). Only direct
    // sub-folders of `base1` and `base2` may be picked unless freeselectF is set.
    TFolderSelectForm(const QString& list, const QString& base1, const QString& base2,
                      QWidget* parent = nullptr);
    ~TFolderSelectForm() override;

    // Shows the chooser modally with `list` and the base folders whose direct
    // sub-folders may be picked (`base2` may equal `base1`). True after OK with the new
    // list in `list`; Cancel leaves it as it was. `freeSelect` lets any folder be picked.
    static bool Choose(QWidget* parent, QString& list, const QString& base1, const QString& base2,
                       bool freeSelect = false, int activeColorIndex = -1);

    int ActiveColorIndex = -1;
    int Dlgfiltmode = 0;
    bool freeselectF = false; // any folder may be picked, not only direct sub-folders

    // The list as OK left it; the list handed in before that.
    const QString& list() const { return mList; }
    const QString& base1() const { return mBase1; }
    const QString& base2() const { return mBase2; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void folderClicked();
    void OKButtonClick();

    std::unique_ptr<Ui::TFolderSelectForm> ui;
    TFolderPane* mPane;
    QString mList;
    QString mBase1;
    QString mBase2;
    bool mShown = false;
};

} // namespace velv
