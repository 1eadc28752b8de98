#include "platform/gui/widgetprompt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

using vrix::Prompt;

namespace {
// Presses a button of the next message box once it is shown.
void answerNextBox(const QString& buttonText)
{
    QTimer::singleShot(50, [buttonText] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                for (QAbstractButton* b : box->buttons()) {
                    if (b->text().remove('&') == buttonText) {
                        b->click();
                        return;
                    }
                }
            }
        }
    });
}
}  // namespace

TEST(WidgetPrompt, StandardAndCustomButtons)
{
    vrix::WidgetPrompt prompt;
    Prompt::Message m;
    m.icon = Prompt::Icon::Question;
    m.title = "Close";
    m.text = "Close without saving?";
    m.buttons = Prompt::Yes | Prompt::No;
    answerNextBox("No");
    EXPECT_EQ(prompt.message(nullptr, m), Prompt::No);

    m.customButtons = {"Keep", "Replace"};
    answerNextBox("Replace");
    EXPECT_EQ(prompt.message(nullptr, m), 1);
}
