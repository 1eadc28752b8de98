#pragma once

// Helpers for the tests of the case-wide Setup dialogs: widgets are found by their object
// names in the real forms, the way a user finds them by their labels.
#include "base/units.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QWidget>

namespace casewidetest {

template <class T>
T* child(const QWidget& dialog, const char* name)
{
    T* w = dialog.findChild<T*>(QString::fromLatin1(name));
    if (!w)
        ADD_FAILURE() << "no widget " << name << " in " << dialog.objectName().toStdString();
    return w;
}

// Replaces a field's text the way a user does: select all, type.
inline void type(const QWidget& dialog, const char* field, const QString& text)
{
    QLineEdit* edit = child<QLineEdit>(dialog, field);
    if (!edit)
        return;
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

inline QString text(const QWidget& dialog, const char* field)
{
    const QLineEdit* edit = child<QLineEdit>(dialog, field);
    return edit ? edit->text() : QString();
}

inline void click(const QWidget& dialog, const char* button)
{
    if (QAbstractButton* b = child<QAbstractButton>(dialog, button))
        QTest::mouseClick(b, Qt::LeftButton);
}

// Runs a test body in imperial units and returns to SI afterwards, also when it fails.
class ImperialUnits {
public:
    ImperialUnits() { setUnitSystem(1); }
    ~ImperialUnits() { setUnitSystem(0); }
    ImperialUnits(const ImperialUnits&) = delete;
    ImperialUnits& operator=(const ImperialUnits&) = delete;
};

}  // namespace casewidetest
