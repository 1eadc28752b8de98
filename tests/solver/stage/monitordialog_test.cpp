/*
 * Checks which variables the monitor dialog offers and in what order, then drives a real dialog
 * through the widgets of its form. The ordering functions are tested on plain name lists; the form
 * test sets a name and variables, presses the button and reads the emitted signal back through a
 * spy. It creates widgets, so a QApplication must exist first.
 */
#include "solver/stage/monitordialog.h"

#include "ui_MonitorDialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

struct MonitorDialogProbe {
    MonitorDialog& d;
    Ui::MonitorDialog& ui() { return *d.ui; }
    QStringList items()
    {
        QStringList out;
        for (int i = 0; i < ui().comboBox_monitor->count(); ++i)
            out << ui().comboBox_monitor->itemText(i);
        return out;
    }
};

TEST(MonitorVariables, OrderOfTheDialog)
{
    // Names are trimmed but keep their spelling, so " umag " comes back as "umag"; nut and alphat
    // drop out in any case. Repeats stay: p given twice is returned twice.
    struct Case {
        QStringList in, out;
    } cases[] = {
        {{"U", "p", "Ux", "k", "T", "nut", "omega", "Umag", "alphat", "epsilon", "rho", "Uz",
          "pGauge"},
         {"Umag", "Ux", "Uz", "pGauge", "T", "rho", "p", "epsilon", "k", "omega"}},
        {{"nut"}, {}},
        {{" umag ", "p", "Umag"}, {"umag", "Umag", "p"}},
        {{"p", "alpha.water", "p", "NUT", "Alphat"}, {"alpha.water", "p", "p"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(monitorVariableChoices(c.in), c.out) << c.in.join(',').toStdString();
}

TEST(MonitorVariables, OtherTablesOrderTheSameWay)
{
    const QHash<QString, int> table{{"t", 0}, {"p", 1}};
    EXPECT_TRUE(monitorVariableLess(table, "T", "p"));
    // A name is not less than itself, as the strict ordering of a sort requires.
    EXPECT_FALSE(monitorVariableLess(table, "p", "p"));
    // An unlisted name follows the listed p here, yet precedes turbulence names such as epsilon
    // and k.
    EXPECT_TRUE(monitorVariableLess(table, "p", "alpha"));
    EXPECT_TRUE(monitorVariableLess(table, "zeta", "Epsilon"));
    EXPECT_FALSE(monitorVariableLess(table, "k", "zeta"));
    EXPECT_TRUE(isTurbulenceVariable(" Omega "));
    EXPECT_FALSE(isTurbulenceVariable("nut"));
}

TEST(MonitorDialogForm, ReportsTheEditedNameAndChoice)
{
    MonitorDialog dialog;
    MonitorDialogProbe p{dialog};
    EXPECT_EQ(p.items(), QStringList{"none"});
    EXPECT_EQ(dialog.size(), QSize(229, 106));

    dialog.setMonitorName("Pnt1");
    dialog.setVariables({"p", "U", "Ux"});
    EXPECT_EQ(p.items(), (QStringList{"Ux", "p"}));
    EXPECT_EQ(p.ui().comboBox_monitor->currentText(), "Ux");
    p.ui().comboBox_monitor->setCurrentIndex(1);
    p.ui().lineEdit_monitor->setText("  Pnt7 ");

    QSignalSpy spy(&dialog, &MonitorDialog::monitorToMainWin);
    dialog.show();
    p.ui().pushButton->click();
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy[0][0].toString(), "Pnt7");
    EXPECT_EQ(spy[0][1].toString(), "p");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    // nut is filtered out, which leaves nothing to choose, so the second press reports an empty
    // variable.
    dialog.setVariables({"nut"});
    p.ui().pushButton->click();
    EXPECT_EQ(spy[1][1].toString(), "");
}
