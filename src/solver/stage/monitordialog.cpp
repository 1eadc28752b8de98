/*
 * Lets the user pick the variable of a monitor and hands the choice back by signal. The free
 * functions turn raw variable names into the combo box entries: filtered first, then sorted by one
 * comparison that draws on a rank table. The dialog keeps its state in the widgets alone, so the
 * monitor name and the variables have to be set before it is shown, and the button slot reads both
 * fields back.
 */
#include "solver/stage/monitordialog.h"

#include "ui_MonitorDialog.h"

#include <algorithm>

const QHash<QString, int>& monitorVariablePriority()
{
    static const QHash<QString, int> table = [] {
        QHash<QString, int> t;
        // Array position becomes the rank, so reordering this list reorders the dialog. Keys are
        // stored in lower case; a lookup has to lower its name first, as monitorVariableLess does.
        const char* const names[] = {"Umag",   "Ux",      "Uy", "Uz", "pAbs",
                                     "pGauge", "pTotAbs", "T",  "rho"};
        int rank = 0;
        for (const char* name : names)
            t.insert(QString::fromLatin1(name).toLower(), rank++);
        return t;
    }();
    return table;
}

bool isTurbulenceVariable(const QString& name)
{
    const QString n = name.trimmed().toLower();
    return n == QLatin1String("k") || n == QLatin1String("epsilon") || n == QLatin1String("omega");
}

bool monitorVariableLess(const QHash<QString, int>& table, const QString& a, const QString& b)
{
    const QString la = a.toLower();
    const QString lb = b.toLower();
    const auto ra = table.constFind(la);
    const auto rb = table.constFind(lb);
    const bool hasA = ra != table.constEnd();
    const bool hasB = rb != table.constEnd();
    if (hasA && hasB)
        return *ra < *rb;
    if (hasA != hasB)
        return hasA;
    const bool turbulentA = isTurbulenceVariable(a);
    if (turbulentA == isTurbulenceVariable(b))
        return a.compare(b, Qt::CaseInsensitive) < 0;
    // Reached only when neither name is ranked and just one is a turbulence variable: omega, CO2,
    // Ux come out as Ux, CO2, omega.
    return !turbulentA;
}

QStringList monitorVariableChoices(const QStringList& variables)
{
    QStringList out;
    for (const QString& raw : variables) {
        const QString v = raw.trimmed();
        // A vector and the turbulent viscosities are no monitor value.
        if (v.compare(QLatin1String("U"), Qt::CaseInsensitive) == 0 ||
            v.compare(QLatin1String("nut"), Qt::CaseInsensitive) == 0 ||
            v.compare(QLatin1String("alphat"), Qt::CaseInsensitive) == 0)
            continue;
        out.append(v);
    }
    const QHash<QString, int>& table = monitorVariablePriority();
    std::stable_sort(out.begin(), out.end(), [&table](const QString& a, const QString& b) {
        return monitorVariableLess(table, a, b);
    });
    return out;
}

MonitorDialog::MonitorDialog(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::MonitorDialog)
{
    ui->setupUi(this);
    ui->comboBox_monitor->addItem(QStringLiteral("none"));
}

MonitorDialog::~MonitorDialog()
{
    delete ui;
}

void MonitorDialog::setMonitorName(const QString& name)
{
    ui->lineEdit_monitor->setText(name);
}

void MonitorDialog::setVariables(const QStringList& variables)
{
    // Also drops the "none" entry from the constructor; an empty list leaves the box empty.
    ui->comboBox_monitor->clear();
    ui->comboBox_monitor->addItems(monitorVariableChoices(variables));
}

void MonitorDialog::on_pushButton_clicked()
{
    emit monitorToMainWin(ui->lineEdit_monitor->text().trimmed(),
                          ui->comboBox_monitor->currentText().trimmed());
    accept();
}
