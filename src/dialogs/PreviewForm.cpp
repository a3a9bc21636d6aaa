/*
 * Builds the run preview from a PlanReport. A red label lists what would stop the run: unusable
 * folders and room shortages. Below it a three-column tree holds one expanded node per plan. Each
 * node lists the plan's directions, each action used with its file count and bytes, the questions
 * asked at run time (in red), and every item under a node for its folder. The run button only
 * accepts the dialog.
 */
#include "dialogs/PreviewForm.h"

#include "engine/Maintenance.h"

#include <QBrush>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace velv {

namespace {

// One trailing "/" is cut first, so a folder path yields its parent. "/a/b/" gives "/a/",
// "/a/b.txt" gives "/a/", and a path without "/" gives an empty string.
QString FolderOf(const QString& path)
{
    const QString trimmed = path.endsWith(u'/') ? path.chopped(1) : path;
    return trimmed.left(trimmed.lastIndexOf(u'/') + 1);
}

QString NameOf(const QString& path)
{
    // The rest of the path after its folder, so "/a/b/" gives "b/" with the slash kept.
    return path.mid(FolderOf(path).size());
}

} // namespace

TPreviewForm::TPreviewForm(const PlanReport& report, QWidget* parent, bool offerRun)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("PreviewForm"));
    setWindowTitle(QStringLiteral("ﾌﾟﾚﾋﾞｭｰ"));
    resize(760, 520);
    auto* layout = new QVBoxLayout(this);
    // What would stop the run, first: a folder it cannot use, a destination without room.
    QStringList problems = report.unusableFolders;
    for (const BackUpPlan& plan : report.plans)
        for (const RoomShortage& s : RoomShortages(plan))
            problems << RoomShortageLine(s);
    auto* problemsLabel = new QLabel(problems.join(u'\n'), this);
    problemsLabel->setObjectName(QStringLiteral("PreviewProblems"));
    problemsLabel->setStyleSheet(QStringLiteral("color: #c00000"));
    problemsLabel->setTextFormat(Qt::PlainText); // paths are text, never markup
    // The label takes no room when nothing would stop the run.
    problemsLabel->setVisible(!problems.isEmpty());
    layout->addWidget(problemsLabel);

    mTree = new QTreeWidget(this);
    mTree->setObjectName(QStringLiteral("PlanTree"));
    mTree->setHeaderLabels(
        {QStringLiteral("内容"), QStringLiteral("件数/理由"), QStringLiteral("ｻｲｽﾞ")});
    mTree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    layout->addWidget(mTree);
    for (const BackUpPlan& plan : report.plans)
        AddPlan(plan);

    auto* buttons = new QDialogButtonBox(this);
    // Without offerRun only the close button is there, so the dialog can never be accepted.
    if (offerRun) {
        QPushButton* run =
            buttons->addButton(QStringLiteral("この内容で実行"), QDialogButtonBox::AcceptRole);
        run->setObjectName(QStringLiteral("RunPlanButton"));
        // A run that would stop at once has nothing to start from here.
        run->setEnabled(problems.isEmpty() && !report.plans.isEmpty());
    }
    QPushButton* close = buttons->addButton(QStringLiteral("閉じる"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("CloseButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void TPreviewForm::AddPlan(const BackUpPlan& plan)
{
    auto* top = new QTreeWidgetItem(mTree, {plan.name});
    for (const QString& d : plan.directions)
        new QTreeWidgetItem(top, {d});
    if (plan.IsEmpty()) new QTreeWidgetItem(top, {QStringLiteral("変更はありません。")});
    // Every action index is tried; an action with no files gets no row.
    for (int k = 0; k < kPlanActionCount; ++k) {
        const auto a = PlanAction(k);
        if (plan.Count(a) == 0) continue;
        new QTreeWidgetItem(top, {PlanActionName(a), QString::number(plan.Count(a)) + u" ﾌｧｲﾙ",
                                  SizeText(plan.Bytes(a))});
    }
    for (const QString& q : plan.questions) {
        auto* item = new QTreeWidgetItem(top, {QStringLiteral("実行時に確認します"), q});
        item->setForeground(1, QBrush(QColor(0xc0, 0, 0)));
    }
    AddItems(plan, top);
    top->setExpanded(true);
}

void TPreviewForm::AddItems(const BackUpPlan& plan, QTreeWidgetItem* top)
{
    // One folder node per distinct folder within this plan. It is made at its folder's first item,
    // so the order of plan.items sets the order of the folders.
    QHash<QString, QTreeWidgetItem*> folders;
    for (const PlanItem& p : plan.items) {
        const QString folder = FolderOf(p.path);
        // A reference into the hash, so the new node is stored for the next item of the same
        // folder.
        QTreeWidgetItem*& node = folders[folder];
        if (!node) node = new QTreeWidgetItem(top, {folder});
        auto* row =
            new QTreeWidgetItem(node, {u'[' + PlanActionName(p.action) + u"] " + NameOf(p.path),
                                       p.reason, p.bytes > 0 ? SizeText(p.bytes) : QString()});
        // Marked items are shown in red in all three columns.
        if (p.marked)
            for (int c = 0; c < 3; ++c)
                row->setForeground(c, QBrush(QColor(0xc0, 0, 0)));
    }
    // Items not listed in the plan are shown as one count row at the end.
    if (plan.itemsLeftOut > 0)
        new QTreeWidgetItem(top, {u"ほか " + QString::number(plan.itemsLeftOut) + u" 件"});
}

} // namespace velv
