#include "engine/SyncMarker.h"

#include "platform/MessageBox.h"
#include "platform/SafeRead.h"
#include "platform/TextFile.h"

#include <QFileInfo>

namespace velv {

namespace {

// The marker is one short number: a file of more than this is no marker of ours, and is not
// read further (it may be a planted one of any size).
constexpr qint64 kMarkerByteBound = 4096;

} // namespace

TSynchroMarker ReadSynchroData(const QString& folder, QStringList* remember)
{
    const QString path = folder + kSynchroDataName;
    if (!QFileInfo::exists(path)) return {};
    QStringList lines;
    bool cut = false;
    bool ok = ReadTextLinesHead(path, lines, kMarkerByteBound, cut) == ReadResult::Ok && !cut &&
              !lines.isEmpty();
    const int value = ok ? lines.first().trimmed().toInt(&ok) : 0;
    // A number with bits this program does not know comes from a later version, whose
    // run it could only guess at: read like a damaged marker, nothing is deleted on it.
    if (!ok || value < 0 || value > 3) {
        InfoBox(cut ? u"Error:SubCopy2\r" + OwnFileProblemText(path, OwnFileRead::TooLarge)
                    : QStringLiteral("Error:SubCopy2"));
        return {.unreadable = true};
    }
    if (remember) remember->append(path);
    return {true, (value & 1) != 0, (value & 2) != 0};
}

QString SynchroDataContent(bool deleteF, bool keepNewerF)
{
    return QString::number((keepNewerF ? 2 : 0) + (deleteF ? 1 : 0));
}

QString OverwriteConfirmText(const QString& p1, const QString& p2, bool deleteF)
{
    QString text = u"次の上書きｺﾋﾟｰを実行しますか？\r" + p1 + u" -> " + p2;
    if (deleteF) text += u"\r\r注意! ｺﾋﾟｰ先にある関連のないﾌｧｲﾙはすべて削除されます。";
    return text;
}

} // namespace velv
