#pragma once
// The dialog in which the user edits one backup of DataRecList in place, and can walk to
// the neighbouring backups without closing it.

#include "settings/DataRec.h"

#include <QDialog>
#include <QList>
#include <memory>

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace Ui {
class TpropatyForm;
}

namespace velv {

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
    enum class TextKind { Plain, Path, List, Extensions };

    struct CheckBinding
    {
        QCheckBox* box;
        bool TDataRec::*field;
    };
    struct RadioBinding
    {
        QRadioButton* yes;
        QRadioButton* no;
        bool TDataRec::*field;
    };
    struct TextBinding
    {
        QLineEdit* box;
        QString TDataRec::*field;
        TextKind kind;
    };
    struct LinkagePair
    {
        QCheckBox* main;
        QCheckBox* summary;
    };

    void buildBindings();
    void connectButtons();
    void loadBindings(const TDataRec& rec);
    void writeBindings(TDataRec& rec) const;
    static QString storedText(const QString& text, TextKind kind);
    QList<QLineEdit*> colourBoxes() const;
    void setIcons();
    void showColours();
    void commitColourBox(int k);

    bool commitRecord();
    bool checkName(TDataRec& rec);
    bool checkTarget(const TDataRec& rec);
    bool checkRevisionPath(const TDataRec& rec);
    bool checkMirror(const TDataRec& rec);
    bool readDays(TDataRec& rec);
    bool readListLength(TDataRec& rec);
    bool fail(const QString& message, Page page, QWidget* control);

    void copyLinkageToSummary();
    void copyLinkageFromSummary();
    void pageChanged(int index);
    void chooseFolder(QLineEdit* box);
    void restoreRemembered();

    std::unique_ptr<Ui::TpropatyForm> ui;
    TpropatySettings mSettings;
    QList<CheckBinding> mChecks;
    QList<RadioBinding> mRadios;
    QList<TextBinding> mTexts;
    QList<LinkagePair> mLinkage;
    int mIndex = 0;
    int mLastPage = TopPage;
    bool mShownOnce = false;
};

} // namespace velv
