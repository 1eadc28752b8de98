#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QPrinter;
class QWidget;

namespace vrix {

// Every message box and every file, folder or value dialog of the program goes through the
// current Prompt, so tests can answer them without a modal loop. The program installs the
// widget implementation at start; until then (and in model tests) a headless one answers with
// each box's default button and empty input.
class Prompt {
public:
    // Values equal to QMessageBox::StandardButton, so either can be passed through.
    enum Button : int {
        NoButton = 0x00000000,
        Ok = 0x00000400,
        Save = 0x00000800,
        SaveAll = 0x00001000,
        Open = 0x00002000,
        Yes = 0x00004000,
        YesToAll = 0x00008000,
        No = 0x00010000,
        NoToAll = 0x00020000,
        Abort = 0x00040000,
        Retry = 0x00080000,
        Ignore = 0x00100000,
        Close = 0x00200000,
        Cancel = 0x00400000,
        Discard = 0x00800000,
        Help = 0x01000000,
        Apply = 0x02000000,
        Reset = 0x04000000,
        RestoreDefaults = 0x08000000,
    };
    enum class Icon { NoIcon, Information, Warning, Critical, Question };

    struct Message {
        Icon icon = Icon::Information;
        QString title;
        QString text;
        QString informativeText;  // a second paragraph under the text
        QString detailedText;
        int buttons = Ok;  // OR of Button values
        int defaultButton = NoButton;
        // When not empty, these buttons are shown instead of `buttons` and the answer is the
        // index of the chosen one (-1 when the box is closed without a choice).
        QStringList customButtons;
        int defaultCustomButton = -1;
        QString objectName;     // the box's object name, for boxes that need one
        bool richText = false;  // the text is HTML, selectable and with usable links
    };

    struct FileRequest {
        QString caption;
        QString directory;
        QString filter;
        QString selectedFilter;
    };

    struct InputRequest {
        QString title;
        QString label;
        QString text;        // initial text
        QStringList items;   // for item choices
        int current = 0;     // initial item
        double value = 0.0;  // initial number
        double minimum = -2147483647.0;
        double maximum = 2147483647.0;
        int decimals = 1;
        bool editable = true;  // item choice may be typed
    };

    virtual ~Prompt() = default;

    virtual int message(QWidget* parent, const Message& message) = 0;
    virtual QString openFileName(QWidget* parent, const FileRequest& request) = 0;
    virtual QStringList openFileNames(QWidget* parent, const FileRequest& request) = 0;
    virtual QString saveFileName(QWidget* parent, const FileRequest& request) = 0;
    virtual QString existingDirectory(QWidget* parent, const FileRequest& request) = 0;
    // Each input returns false in *ok (when given) if the user cancelled.
    virtual QString text(QWidget* parent, const InputRequest& request, bool* ok) = 0;
    virtual QString item(QWidget* parent, const InputRequest& request, bool* ok) = 0;
    virtual double number(QWidget* parent, const InputRequest& request, bool* ok) = 0;
    virtual int integer(QWidget* parent, const InputRequest& request, bool* ok) = 0;
    // The print dialog for the printer; true when the user accepted it (the printer then
    // holds the chosen settings). Without a dialog of its own a prompt prints nothing.
    virtual bool print(QWidget* parent, const QString& title, QPrinter& printer);

    // The prompt in use. Never null.
    static Prompt& current();
    // Replaces the prompt in use and returns the previous one (null restores the headless one).
    static std::unique_ptr<Prompt> install(std::unique_ptr<Prompt> prompt);

    // Shorthands for the common boxes.
    static int information(QWidget* parent, const QString& title, const QString& text,
                           int buttons = Ok, int defaultButton = NoButton);
    static int warning(QWidget* parent, const QString& title, const QString& text, int buttons = Ok,
                       int defaultButton = NoButton);
    static int critical(QWidget* parent, const QString& title, const QString& text,
                        int buttons = Ok, int defaultButton = NoButton);
    static int question(QWidget* parent, const QString& title, const QString& text,
                        int buttons = Yes | No, int defaultButton = NoButton);
};

// Answers without asking: a box returns its default button (or its first button), every
// input is cancelled. Used until the program installs its widget prompt.
class HeadlessPrompt : public Prompt {
public:
    int message(QWidget* parent, const Message& message) override;
    QString openFileName(QWidget* parent, const FileRequest& request) override;
    QStringList openFileNames(QWidget* parent, const FileRequest& request) override;
    QString saveFileName(QWidget* parent, const FileRequest& request) override;
    QString existingDirectory(QWidget* parent, const FileRequest& request) override;
    QString text(QWidget* parent, const InputRequest& request, bool* ok) override;
    QString item(QWidget* parent, const InputRequest& request, bool* ok) override;
    double number(QWidget* parent, const InputRequest& request, bool* ok) override;
    int integer(QWidget* parent, const InputRequest& request, bool* ok) override;
};

}  // namespace vrix
