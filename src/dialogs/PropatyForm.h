#pragma once
// The dialog in which the user edits one backup of DataRecList in place, and can walk to
// the neighbouring backups without closing it.

#include "dialogs/FormBindings.h"
#include "settings/DataRec.h"

#include <QDialog>
#include <QList>
#include <functional>
#include <memory>

class QAbstractButton;
class QPushButton;

namespace Ui {
class TpropatyForm;
}

namespace velv {

class TDrivePanel;

// Program-wide settings the dialog reads; the main window fills them from its system
// settings when it creates the dialog.
struct TpropatySettings
{
    bool SetupDoneF = true;
    bool AppOpenAutoExecF = false;
    bool AppCloseAutoExecF = false;
};

class TpropatyForm : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(int helpContext READ helpContext)
public:
    // Loads record `recIndex` of DataRecList and selects the first page. Show it with
    // exec(); it ends Accepted only after a successful commit of the backup on show.
    explicit TpropatyForm(int recIndex, const TpropatySettings& settings = {},
                          QWidget* parent = nullptr);
    ~TpropatyForm() override;

    // Index of the backup on show; follows "<<前" and ">>次".
    int propertyActiveindex() const { return mIndex; }
    // Help topic of the page on show.
    int helpContext() const;

    void load(int index);
    // Validates the controls and writes them into the record on show. A failure has shown
    // its message, selected the page of the control at fault and focused it, and leaves
    // the record as it was.
    bool commit();

    // Dialog state, named after the program's own fields.
    bool paraminitF = false;
    QString SbackUpbname;
    QString sbackupname;
    QString stagetdir;
    QString sMirrorPath;
    QString sRevisionpath;
    int sAutodelday = 0;
    Tfilttext sfilttext;

signals:
    // A commit gave the backup at `index` this name; the main window sets its tab caption.
    void backUpNameCommitted(int index, const QString& name);
    // "ヘルプ" or F1; the main window opens the topic.
    void helpRequested(int context);

public slots:
    void OKBClick();
    void BackBClick();
    void NextBClick();
    void HelpBClick();

protected:
    void done(int result) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum Page {
        TopPage,
        RevisionPage,
        MirrorPage,
        SubCopy1Page,
        SubCopy2Page,
        ColourPage,
        AutosetPage,
    };
    struct LinkagePair
    {
        QCheckBox* main;
        QCheckBox* summary;
    };
    // One row of the rule set that keeps the controls consistent with each other. Rows
    // are applied in order, so the unticking rows come first and the rows after them see
    // the result.
    enum class Effect { Untick, Enable, Show };
    struct ControlRule
    {
        Effect effect;
        QList<QWidget*> controls;
        std::function<bool()> when;
    };
    // The seven boxes of one copy kind's linkage: "実行する", "ﾘｽﾄを更新する" and the five
    // triggers. The main pages and the page "連動" each have a set.
    struct LinkSet
    {
        QCheckBox *exec, *update, *all, *backup, *open, *close, *task;
    };
    // A sync copy page's controls that the rules and the copy buttons look at.
    struct SyncControls
    {
        QCheckBox* subFolders;
        QLineEdit *folder1, *folder2, *ext, *rej, *allRej;
        QList<QWidget*> rejControls; // captions, lists and "選択" buttons of both lists
        QRadioButton *extYes, *extNo, *folderYes, *folderNo;
    };

    void buildBindings();
    void buildRules();
    void addLinkageRules(const LinkSet& s, std::function<bool()> gate,
                         std::function<bool()> updateGate);
    LinkSet linkSet(int kind, bool summary) const;
    SyncControls syncControls(int n) const;
    void connectButtons();
    void connectRules();
    void connectCopyButtons();
    void connectExplorerButtons();
    QList<QLineEdit*> colourBoxes() const;
    void setIcons();
    void showColours();
    void commitColourBox(int k);

    bool commitRecord();
    bool recordFromForm(TDataRec& rec);
    bool checkName(TDataRec& rec);
    void confirmPlaces(const TDataRec& before, const TDataRec& after);
    void commitOverdue(const QString& oldName, const QString& newName);
    // The drive `folder` was on and the one it is on now become rotation drives of `backUp`.
    void addRotationDrive(const QString& backUp, const QString& folder);
    bool checkTarget(const TDataRec& rec);
    bool checkRevisionPath(const TDataRec& rec);
    bool checkMirror(const TDataRecList& list, int index, const TDataRec& rec);
    bool confirmOutsideTarget(const QString& what, const QString& folder, const QString& target,
                              Page page, QLineEdit* box);
    bool readDays(TDataRec& rec);
    void loadThinning(const TThinRule& rule);
    TThinRule readThinning() const;
    void ThinPreviewBClick();
    void PreviewBClick();
    bool checkRuleTexts();
    bool readListLength(TDataRec& rec);
    bool fail(const QString& message, Page page, QWidget* control);

    void applyRules();
    void ruleInputChanged();
    void targetChanged();
    void otherCopyClicked();
    void applyExtPreset();
    void copyLinkageToSummary();
    void copyLinkageFromSummary();
    void pageChanged(int index);
    void fillFromTarget(int page);
    void syncOtherCopy();
    void connectChooserButtons();
    void runChooser(const char16_t* error, const std::function<void()>& choose);
    void chooseFolder(QLineEdit* box);
    void openExplorer(const QLineEdit* box);
    void restoreRemembered();
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::unique_ptr<Ui::TpropatyForm> ui;
    TpropatySettings mSettings;
    QList<CheckBinding<TDataRec>> mChecks;
    QList<RadioBinding<TDataRec>> mRadios;
    QList<TextBinding<TDataRec>> mTexts;
    QList<LinkagePair> mLinkage;
    QList<ControlRule> mRules;
    int mIndex = 0;
    int mLastPage = TopPage;
    bool mShownOnce = false;
    int mOverdueDays = 0;               // in force when the backup was loaded; 0: off
    TDrivePanel* mDrivePanel = nullptr; // the page "USBﾃﾞｨｽｸ"
};

} // namespace velv
