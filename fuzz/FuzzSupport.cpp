/*
 * Sets up one private temporary folder per process, with a core application and silent message and
 * beep handlers, and points the settings paths into that folder. It then writes each fuzz input to
 * a file there for the parser under test to read.
 */
#include "FuzzSupport.h"

#include "platform/MessageBox.h"
#include "platform/StandardFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace velv::fuzz {

const QString& WorkDir()
{
    // The lambda runs only on the first call, so every target's first WorkDir() does the setup.
    // The folder and application are static, so they last until the process ends.
    static const QString dir = [] {
        static QTemporaryDir temp;
        static int argc = 1;
        static char name[] = "fuzz";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
        SetMessageResponder([](const MessageRequest&) { return Answer::No; });
        SetBeeper([](BeepKind) {});
        const QString root = temp.path() + u'/';
        SettingsDir = root;
        SettingsIniPath = root + u"Velv.ini";
        DocumentsDir = root + u"Documents/";
        return root;
    }();
    return dir;
}

QByteArray Bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

QString PutInput(const QString& name, const uint8_t* data, size_t size)
{
    const QString path = WorkDir() + name;
    QFile file(path);
    // If the file cannot be opened, the path is still returned, and the parser reads whatever is
    // or is not there.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    return path;
}

} // namespace velv::fuzz
