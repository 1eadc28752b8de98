#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

namespace vrix::test {
class ScriptedPrompt;
}
class QComboBox;
class QLineEdit;

namespace vrix::test {

// A project folder in a temporary directory, for the boundary dialogs.
class BoundaryProject {
public:
    BoundaryProject();

    QString path() const { return dir_.path(); }
    QString meshDir() const { return dir_.path() + QStringLiteral("/Mesh"); }
    QString boundary() const;

    // Writes the mesh boundary with one patch per "name type" pair, indented and padded as
    // the mesh tools write it.
    bool writeBoundary(const QList<QPair<QString, QString>>& patches) const;
    // Makes the project's Mesh folder point at an existing case, so its files are read in place.
    bool linkMesh(const QString& caseDir) const;
    // The boundary's block of the patch, from its name line to its closing brace.
    QString patchBlock(const QString& patch) const;

private:
    QTemporaryDir dir_;
};

// Drives a dialog's form through the object names of its widgets.
class FormDriver {
public:
    explicit FormDriver(QWidget& form) : form_(form) {}

    template <class W>
    W* child(const char* name) const
    {
        return form_.findChild<W*>(QLatin1String(name));
    }
    QLineEdit* edit(const char* name) const;
    QComboBox* combo(const char* name) const;
    // Replaces the input's text by typing it.
    void type(const char* edit, const QString& text) const;
    void click(const char* button) const;
    QStringList items(const char* combo) const;

private:
    QWidget& form_;
};

// Expects exactly one box, a warning with this title and text.
void expectOneWarning(const ScriptedPrompt& prompt, const QString& title, const QString& text);

// The folder of a v1912 tutorial case, or empty when the examples are not installed.
QString exampleCase(const QString& relative);

}  // namespace vrix::test
