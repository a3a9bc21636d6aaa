#pragma once
// The preview of a run: per backup, the direction of each copy, the counts and bytes per
// action, and every action by folder with its reason; deletions and copies over a newer
// file stand out. "この内容で実行" accepts: the caller then runs the backup, which decides
// each file once more as it acts.

#include "engine/PlanJob.h"

#include <QDialog>

class QTreeWidget;
class QTreeWidgetItem;

namespace velv {

class TPreviewForm : public QDialog
{
    Q_OBJECT

public:
    // `offerRun`: with "この内容で実行", which runs the plan's backups.
    explicit TPreviewForm(const PlanReport& report, QWidget* parent = nullptr,
                          bool offerRun = true);

private:
    void AddPlan(const BackUpPlan& plan);
    // The plan's actions grouped by folder below `top`.
    void AddItems(const BackUpPlan& plan, QTreeWidgetItem* top);

    QTreeWidget* mTree = nullptr;
};

} // namespace velv
