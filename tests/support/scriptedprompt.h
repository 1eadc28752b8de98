#pragma once

#include "platform/prompt.h"

#include <QList>
#include <QQueue>
#include <QVariant>

#include <functional>
#include <memory>

namespace vrix::test {

// A prompt for tests: every box and dialog is recorded and answered from queues. An empty
// queue answers like the headless prompt (default button, cancelled input).
class ScriptedPrompt : public Prompt {
public:
    struct Shown {
        Icon icon;
        QString title;
        QString text;
        QString objectName;
        bool richText = false;
    };

    QList<Shown> messages;
    // Called with every box as it is shown, for a look at the program while the box is up.
    std::function<void(const Shown&)> onMessage;
    QQueue<int> messageAnswers;
    QQueue<QString> fileAnswers;    // open, save and folder dialogs
    QQueue<QVariant> inputAnswers;  // text, item, number; an invalid QVariant cancels
    QList<InputRequest> itemRequests;  // every item choice asked, in order
    QList<InputRequest> textRequests;  // every text asked for, in order
    // Print dialogs: a PDF file to print into accepts the dialog, an empty text cancels it;
    // with an empty queue the dialog is cancelled. Titles of the dialogs shown, in order.
    QQueue<QString> printAnswers;
    QStringList printTitles;

    int message(QWidget* parent, const Message& message) override;
    QString openFileName(QWidget* parent, const FileRequest& request) override;
    QStringList openFileNames(QWidget* parent, const FileRequest& request) override;
    QString saveFileName(QWidget* parent, const FileRequest& request) override;
    QString existingDirectory(QWidget* parent, const FileRequest& request) override;
    QString text(QWidget* parent, const InputRequest& request, bool* ok) override;
    QString item(QWidget* parent, const InputRequest& request, bool* ok) override;
    double number(QWidget* parent, const InputRequest& request, bool* ok) override;
    int integer(QWidget* parent, const InputRequest& request, bool* ok) override;
    bool print(QWidget* parent, const QString& title, QPrinter& printer) override;

    // Texts of all recorded boxes, in order.
    QStringList texts() const;

private:
    QVariant nextInput(bool* ok);
    HeadlessPrompt fallback_;
};

// Installs a ScriptedPrompt for the lifetime of the guard and restores the previous prompt.
class ScopedPrompt {
public:
    ScopedPrompt();
    ~ScopedPrompt();
    ScriptedPrompt& operator*() { return *prompt_; }
    ScriptedPrompt* operator->() { return prompt_; }

private:
    ScriptedPrompt* prompt_;
    std::unique_ptr<Prompt> previous_;
};

}  // namespace vrix::test
