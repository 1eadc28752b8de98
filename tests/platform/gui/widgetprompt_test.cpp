/*
 * Opens message boxes through the prompt and checks the value returned for the button pressed.
 * Each test sets a single-shot timer first, because message() returns only once the box is
 * answered. The timer fires while the box is open, finds it among the top-level widgets and clicks
 * a button.
 */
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
    // The text is captured by value because the lambda runs after this function has returned.
    QTimer::singleShot(50, [buttonText] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                for (QAbstractButton* b : box->buttons()) {
                    // A button's text may hold an & marking its shortcut key, so "&No" has to
                    // match "No".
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

    // Custom buttons are answered by their index from 0, so "Replace" gives 1, although m.buttons
    // still holds Yes and No.
    m.customButtons = {"Keep", "Replace"};
    answerNextBox("Replace");
    EXPECT_EQ(prompt.message(nullptr, m), 1);
}

// A report box: HTML text the user can select and follow links in, found by its object name.
TEST(WidgetPrompt, RichTextBoxWithObjectName)
{
    vrix::WidgetPrompt prompt;
    Prompt::Message m;
    m.icon = Prompt::Icon::NoIcon;
    m.title = "Sound Power Report";
    m.text = "<p><b>Output time:</b> 3</p>";
    m.objectName = "soundPowerReport";
    m.richText = true;
    QString seen;
    QTimer::singleShot(50, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                // Read before the click closes the box; each comparison that holds is written as
                // 1.
                seen = QString("%1 %2 %3")
                           .arg(box->objectName())
                           .arg(box->textFormat() == Qt::RichText)
                           .arg(box->textInteractionFlags() ==
                                (Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse));
                box->button(QMessageBox::Ok)->click();
            }
    });
    EXPECT_EQ(prompt.message(nullptr, m), Prompt::Ok);
    EXPECT_EQ(seen, "soundPowerReport 1 1");
}
