/*
 * Keeps the process-wide prompt and supplies the one that answers without a user. The static box
 * shorthands all pack their arguments into a Message and pass it to whichever prompt is current,
 * so installing another one redirects them too. The slot starts with a headless prompt and is
 * never left empty.
 */
#include "platform/prompt.h"

namespace vrix {
namespace {
std::unique_ptr<Prompt>& slot()
{
    static std::unique_ptr<Prompt> prompt = std::make_unique<HeadlessPrompt>();
    return prompt;
}

// Fields not set here keep their defaults; customButtons in particular stays empty, so the answer
// is a Button value and not an index.
int showBox(QWidget* parent, Prompt::Icon icon, const QString& title, const QString& text,
            int buttons, int defaultButton)
{
    Prompt::Message m;
    m.icon = icon;
    m.title = title;
    m.text = text;
    m.buttons = buttons;
    m.defaultButton = defaultButton;
    return Prompt::current().message(parent, m);
}

// Yes | No is 0x4000 | 0x10000, so the scan meets Yes first. It stops at bit 30 because 1 << 31
// does not fit a positive int.
int lowestButton(int buttons)
{
    for (int bit = 0; bit < 31; ++bit)
        if (buttons & (1 << bit))
            return 1 << bit;
    return Prompt::NoButton;
}

void cancelled(bool* ok)
{
    if (ok)
        *ok = false;
}
}  // namespace

Prompt& Prompt::current()
{
    return *slot();
}

std::unique_ptr<Prompt> Prompt::install(std::unique_ptr<Prompt> prompt)
{
    if (!prompt)
        prompt = std::make_unique<HeadlessPrompt>();
    // The swap leaves the previous prompt in the parameter, handing its ownership to the caller;
    // references from current() last only as long as that object.
    std::swap(slot(), prompt);
    return prompt;
}

int Prompt::information(QWidget* parent, const QString& title, const QString& text, int buttons,
                        int defaultButton)
{
    return showBox(parent, Icon::Information, title, text, buttons, defaultButton);
}

int Prompt::warning(QWidget* parent, const QString& title, const QString& text, int buttons,
                    int defaultButton)
{
    return showBox(parent, Icon::Warning, title, text, buttons, defaultButton);
}

int Prompt::critical(QWidget* parent, const QString& title, const QString& text, int buttons,
                     int defaultButton)
{
    return showBox(parent, Icon::Critical, title, text, buttons, defaultButton);
}

int Prompt::question(QWidget* parent, const QString& title, const QString& text, int buttons,
                     int defaultButton)
{
    return showBox(parent, Icon::Question, title, text, buttons, defaultButton);
}

int HeadlessPrompt::message(QWidget*, const Message& message)
{
    // Custom buttons are tested first since they replace the standard ones; the answer is then an
    // index, -1 if no default was given.
    if (!message.customButtons.isEmpty())
        return message.defaultCustomButton;
    if (message.defaultButton != NoButton)
        return message.defaultButton;
    return lowestButton(message.buttons);
}

QString HeadlessPrompt::openFileName(QWidget*, const FileRequest&)
{
    return {};
}

QStringList HeadlessPrompt::openFileNames(QWidget*, const FileRequest&)
{
    return {};
}

QString HeadlessPrompt::saveFileName(QWidget*, const FileRequest&)
{
    return {};
}

QString HeadlessPrompt::existingDirectory(QWidget*, const FileRequest&)
{
    return {};
}

QString HeadlessPrompt::text(QWidget*, const InputRequest&, bool* ok)
{
    cancelled(ok);
    return {};
}

QString HeadlessPrompt::item(QWidget*, const InputRequest&, bool* ok)
{
    cancelled(ok);
    return {};
}

double HeadlessPrompt::number(QWidget*, const InputRequest& request, bool* ok)
{
    cancelled(ok);
    // The initial number comes back even though *ok says cancelled.
    return request.value;
}

// Not pure virtual, so HeadlessPrompt inherits this refusal.
bool Prompt::print(QWidget*, const QString&, QPrinter&)
{
    return false;
}

int HeadlessPrompt::integer(QWidget*, const InputRequest& request, bool* ok)
{
    cancelled(ok);
    // The cast drops the fraction: 2.9 gives 2.
    return static_cast<int>(request.value);
}

}  // namespace vrix
