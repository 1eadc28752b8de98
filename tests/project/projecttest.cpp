/*
 * Gives project tests their own projects root and helpers for files as bytes or JSON. SetUp saves
 * VRIX_PROJECTS_ROOT before replacing it, and TearDown puts the saved value back. The JSON helpers
 * go through the byte helpers.
 */
#include "projecttest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <csignal>

namespace vrix::test {

void ProjectTest::SetUp()
{
    ASSERT_TRUE(dir_.isValid());
    root_ = dir_.path() + QStringLiteral("/Projects");
    previousRoot_ = qgetenv("VRIX_PROJECTS_ROOT");
    qputenv("VRIX_PROJECTS_ROOT", root_.toUtf8());
}

void ProjectTest::TearDown()
{
    qputenv("VRIX_PROJECTS_ROOT", previousRoot_);
}

QString ProjectTest::scratch(const QString& name) const
{
    const QString path = dir_.path() + QLatin1Char('/') + name;
    QDir().mkpath(path);
    return path;
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

QJsonObject readJson(const QString& path)
{
    // A missing file or broken JSON gives an empty object, not an error.
    return QJsonDocument::fromJson(readBytes(path)).object();
}

void writeJson(const QString& path, const QJsonObject& object)
{
    writeBytes(path, QJsonDocument(object).toJson());
}

QString writeProject(const QString& folder, const QJsonObject& document)
{
    QDir().mkpath(folder);
    // Cuts at the first dot, so Duct.case gives duct.vrix.
    const QString name = QFileInfo(folder).fileName().section(QLatin1Char('.'), 0, 0).toLower();
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".vrix");
    writeJson(path, document);
    return path;
}

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    // By default this signal ends the process at the limit; ignored, the write fails instead.
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limit = previous_;
    // The hard limit stays, so the destructor can raise the soft one again.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    setrlimit(RLIMIT_FSIZE, &previous_);
}

}  // namespace vrix::test
