#include "gui/PlainText.h"

#include <QLabel>
#include <QTextDocument>

namespace velv {

QString PlainToolTip(const QString& text)
{
    // Text that does not look like markup is already shown as it is, and stays unchanged.
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

void ShowPlainText(QLabel* label)
{
    label->setTextFormat(Qt::PlainText);
}

} // namespace velv
