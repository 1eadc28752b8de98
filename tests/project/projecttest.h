#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace vrix::test {

// Every test gets its own empty projects root inside a temporary folder.
class ProjectTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString root() const { return root_; }
    // A folder inside the temporary folder (not under the projects root), made on demand.
    QString scratch(const QString& name) const;

private:
    QTemporaryDir dir_;
    QString root_;
    QByteArray previousRoot_;
};

QByteArray readBytes(const QString& path);
void writeBytes(const QString& path, const QByteArray& bytes);  // makes the parent folders
QJsonObject readJson(const QString& path);
void writeJson(const QString& path, const QJsonObject& object);
// Makes the folder and writes the document as its project file (lower-case name).
QString writeProject(const QString& folder, const QJsonObject& document);

// While it exists, no file of this process can grow beyond `bytes`: writes past the limit come
// up short, as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();

private:
    rlimit previous_{};
};

}  // namespace vrix::test
