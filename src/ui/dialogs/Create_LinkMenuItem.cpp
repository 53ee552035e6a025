// The web-link file: on a user's first run the main window's load writes one
// line into the contact manager's NetLinks folder, naming a menu caption and
// the maker's software page. An existing file is left as it is.
#include "ui/main/frmMain.h"

#include "app/Module1.h"
#include "automation/qt/convert.h"
#include "texts/maker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace ui {

namespace {

// The file's one line in the system's 8-bit code page: characters the code
// page lacks are written as "?".
QByteArray linkLine(const QString &caption)
{
    const QString line = QStringLiteral("[") + caption + QStringLiteral("]") +
                         QString::fromUtf16(maker::softwarePage) + QStringLiteral("\r\n");
    return line.toLatin1();
}

} // namespace

void frmMain::Create_LinkMenuItem()
{
    using automation::err::BadFileNameOrNumber;
    using automation::err::PathFileAccess;
    using automation::err::PathNotFound;

    QString strFolder;
    QString strFile;
    QString strFound;
    std::int16_t intFileNo = 0;
    std::unique_ptr<QFile> file;

    texts::Procedure p(reporter_, QStringLiteral("Create_LinkMenuItem"), 6260);
    p.run(6120, [&] {
        p.step(6130);
        const QString appPath = automation::qs(m_.objActApp.call(u"GetAppPath").asText());
        strFolder = appPath + QDir::separator() + QStringLiteral("NetLinks") + QDir::separator();

        // From here a failing step makes the folder and the procedure goes on
        // with the next statement.
        p.step(6140);
        p.armRecovery([&] {
            p.step(6230);
            // One level: the contact manager's own folder must exist.
            if (!QDir().mkdir(strFolder))
                automation::raise(PathFileAccess);
            p.step(6240);
        });

        p.resumeStep(6150, [&] {
            if (!QDir::setCurrent(strFolder))
                automation::raise(PathNotFound);
        });
        p.resumeStep(6160, [&] { strFile = strFolder + QStringLiteral("1010du_brenlow.web"); });
        p.resumeStep(6170, [&] {
            const QFileInfo info(strFile);
            strFound = info.isFile() && !info.isHidden() ? info.fileName() : QString();
        });
        p.step(6180);
        if (!strFound.isEmpty())
            return; // the link exists: not touched
        p.resumeStep(6190, [&] { intFileNo = 1; });
        p.resumeStep(6190, [&] {
            auto created = std::make_unique<QFile>(strFile);
            if (!created->open(QIODevice::WriteOnly | QIODevice::Truncate))
                automation::raise(PathFileAccess);
            file = std::move(created);
        });
        p.resumeStep(6200, [&] {
            if (!file || !file->isOpen() || intFileNo != 1)
                automation::raise(BadFileNameOrNumber);
            const QByteArray line = linkLine(text(46));
            if (file->write(line) != line.size())
                automation::raise(PathFileAccess);
        });
        p.resumeStep(6210, [&] {
            if (!file || !file->isOpen())
                automation::raise(BadFileNameOrNumber);
            const bool flushed = file->flush();
            file->close();
            file.reset();
            if (!flushed)
                automation::raise(PathFileAccess);
        });
        p.step(6220);
    });
}

} // namespace ui
