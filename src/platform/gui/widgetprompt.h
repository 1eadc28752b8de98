/*
 * Declares the Prompt implementation that blocks on modal dialogs, which therefore belongs on the
 * GUI thread.
 */
#pragma once

#include "platform/prompt.h"

namespace vrix {

// The prompt the running program uses: real message boxes and file and input dialogs.
class WidgetPrompt : public Prompt {
public:
    // Returns the index of the clicked custom button if the message has custom labels, otherwise
    // the value of the standard button.
    int message(QWidget* parent, const Message& message) override;
    QString openFileName(QWidget* parent, const FileRequest& request) override;
    // The list is empty when the user cancels.
    QStringList openFileNames(QWidget* parent, const FileRequest& request) override;
    QString saveFileName(QWidget* parent, const FileRequest& request) override;
    QString existingDirectory(QWidget* parent, const FileRequest& request) override;
    QString text(QWidget* parent, const InputRequest& request, bool* ok) override;
    QString item(QWidget* parent, const InputRequest& request, bool* ok) override;
    // Cancelling returns the starting value, so check ok before using the result.
    double number(QWidget* parent, const InputRequest& request, bool* ok) override;
    int integer(QWidget* parent, const InputRequest& request, bool* ok) override;
    bool print(QWidget* parent, const QString& title, QPrinter& printer) override;
};

}  // namespace vrix
