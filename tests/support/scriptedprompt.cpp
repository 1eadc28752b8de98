/*
 * Answers the program's boxes and dialogs from queues that a test fills beforehand, and keeps what
 * was asked for later checks. The four file dialogs share one queue and the four input dialogs
 * another, so answers must be queued in the order the program will ask. ScopedPrompt puts such a
 * prompt in place and hands the earlier one back on destruction.
 */
#include "support/scriptedprompt.h"

#include <QPrinter>

namespace vrix::test {

int ScriptedPrompt::message(QWidget* parent, const Message& message)
{
    messages.append(
        {message.icon, message.title, message.text, message.objectName, message.richText});
    // The hook runs before an answer is taken, so it can still queue the answer for this very box.
    if (onMessage)
        onMessage(messages.last());
    if (!messageAnswers.isEmpty())
        return messageAnswers.dequeue();
    return fallback_.message(parent, message);
}

QString ScriptedPrompt::openFileName(QWidget*, const FileRequest&)
{
    return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
}

QStringList ScriptedPrompt::openFileNames(QWidget*, const FileRequest&)
{
    // One call takes the whole queue, answers meant for later file dialogs included.
    QStringList files;
    while (!fileAnswers.isEmpty())
        files << fileAnswers.dequeue();
    return files;
}

QString ScriptedPrompt::saveFileName(QWidget*, const FileRequest&)
{
    return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
}

QString ScriptedPrompt::existingDirectory(QWidget*, const FileRequest&)
{
    return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
}

QVariant ScriptedPrompt::nextInput(bool* ok)
{
    // An empty queue and a queued invalid value both count as cancelled.
    QVariant answer = inputAnswers.isEmpty() ? QVariant() : inputAnswers.dequeue();
    if (ok)
        *ok = answer.isValid();
    return answer;
}

QString ScriptedPrompt::text(QWidget*, const InputRequest& request, bool* ok)
{
    textRequests.append(request);
    return nextInput(ok).toString();
}

QString ScriptedPrompt::item(QWidget*, const InputRequest& request, bool* ok)
{
    itemRequests.append(request);
    return nextInput(ok).toString();
}

double ScriptedPrompt::number(QWidget*, const InputRequest& request, bool* ok)
{
    const QVariant v = nextInput(ok);
    // A cancelled number gives the request's own value back, not zero.
    return v.isValid() ? v.toDouble() : request.value;
}

int ScriptedPrompt::integer(QWidget*, const InputRequest& request, bool* ok)
{
    const QVariant v = nextInput(ok);
    return v.isValid() ? v.toInt() : static_cast<int>(request.value);
}

bool ScriptedPrompt::print(QWidget*, const QString& title, QPrinter& printer)
{
    printTitles << title;
    const QString pdf = printAnswers.isEmpty() ? QString() : printAnswers.dequeue();
    if (pdf.isEmpty())
        return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    return true;
}

QStringList ScriptedPrompt::texts() const
{
    QStringList all;
    for (const Shown& m : messages)
        all << m.text;
    return all;
}

ScopedPrompt::ScopedPrompt()
{
    auto prompt = std::make_unique<ScriptedPrompt>();
    // The pointer is taken before the move gives the ownership away.
    prompt_ = prompt.get();
    previous_ = Prompt::install(std::move(prompt));
}

ScopedPrompt::~ScopedPrompt()
{
    Prompt::install(std::move(previous_));
}

}  // namespace vrix::test
