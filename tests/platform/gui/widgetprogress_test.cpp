/*
 * Follows one progress task from begin() to its end and checks the dialog from outside, by
 * searching the application's top-level widgets at each stage.
 */
#include "platform/gui/widgetprogress.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>

namespace {
QProgressDialog* shownDialog()
{
    // A dialog that exists but is still hidden counts as none.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QProgressDialog*>(w); d && d->isVisible())
            return d;
    return nullptr;
}
}  // namespace

// A long task shows a parentless modal dialog after half a second; its Cancel button ends the
// task, and closing the task closes the dialog.
TEST(WidgetProgress, ModalDialogShowsLateAndCancels)
{
    vrix::WidgetProgress progress;
    vrix::Progress::Request request;
    request.label = "Working…";
    request.cancelText = "Cancel";
    request.maximum = 10;
    {
        auto task = progress.begin(request);
        EXPECT_TRUE(task->setValue(0));
        EXPECT_EQ(shownDialog(), nullptr) << "shown before the minimum duration";
        // 600 ms passes the half second, and qWait keeps the event loop running so timers can
        // fire.
        QTest::qWait(600);
        EXPECT_TRUE(task->setValue(1));
        QProgressDialog* dialog = shownDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->parent(), nullptr);
        EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(dialog->labelText(), "Working…");
        auto* cancel = dialog->findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(cancel->text(), "Cancel");
        cancel->click();
        // click() runs its slots before returning, so the very next setValue already reports the
        // cancel.
        EXPECT_FALSE(task->setValue(2));
    }
    // The task went out of scope with the block above.
    EXPECT_EQ(shownDialog(), nullptr);
}
