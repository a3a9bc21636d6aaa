#include "gui/PathBox.h"

#include "platform/MessageBox.h"

#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QValidator>
#include <climits>

namespace velv {

namespace {

qsizetype EncodedSize(const QString& path)
{
    const qsizetype bytes = QFile::encodeName(path).size();
    return path.endsWith(u'/') || path.isEmpty() ? bytes : bytes + 1;
}

class PathLengthValidator : public QValidator
{
public:
    explicit PathLengthValidator(QLineEdit* box) : QValidator(box), mBox(box) {}

    State validate(QString& input, int&) const override
    {
        if (PathFits(input)) return Acceptable;
        refuse(input);
        return Invalid;
    }

private:
    // The box is in the middle of an edit: the message waits until the edit is over.
    void refuse(const QString& input) const
    {
        if (mPending) return;
        mPending = true;
        QTimer::singleShot(0, this, [this, text = PathTooLongText(input)] {
            InfoBox(text);
            mPending = false;
            if (mBox) mBox->setFocus();
        });
    }

    QPointer<QLineEdit> mBox;
    mutable bool mPending = false;
};

} // namespace

qsizetype PathByteLimit()
{
    return PATH_MAX - 1;
}

bool PathFits(const QString& path)
{
    return EncodedSize(path) <= PathByteLimit();
}

QString PathTooLongText(const QString& path)
{
    return QStringLiteral("パスが長すぎます。\rこのシステムのパスは %1 バイトまでですが、"
                          "入力されたパスは %2 バイトあります。\r入力は受け付けられませんでした。")
        .arg(PathByteLimit())
        .arg(EncodedSize(path));
}

void SetPathLimit(QLineEdit* box)
{
    // The validator is the limit; the box's own maximum must never cut first.
    box->setMaxLength(32767);
    box->setValidator(new PathLengthValidator(box));
}

} // namespace velv
