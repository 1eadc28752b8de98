/*
 * Asks an update service for a JSON record, compares its version with the running one and presents
 * the outcome. A check runs asynchronously: checkForUpdates sends the request and onReply turns
 * the answer into one signal, for failure, an update or no update. The free functions put the
 * matching state on a label and, once the user agrees, start the external updater.
 */
#include "widgets/updatechecker.h"

#include "base/logger.h"
#include "platform/prompt.h"
#include "platform/settings.h"
#include "platform/tools.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QVersionNumber>

namespace {
// Qt counts this as time without any data moving, so a slow transfer that keeps progressing is not
// cut off after 30 seconds.
constexpr int kDefaultTransferTimeoutMs = 30000;

// Free functions have no tr() of their own; texts are looked up in the "MainWindow" translation
// context and appear untranslated if they are absent there.
QString tr(const char* text)
{
    return QCoreApplication::translate("MainWindow", text);
}
}  // namespace

UpdateChecker::UpdateChecker(QObject* parent)
    : QObject(parent)
    , manager(new QNetworkAccessManager(this))
{
    // Registration lets updateInfo travel as a signal argument through queued connections.
    qRegisterMetaType<updateInfo>();
    manager->setTransferTimeout(kDefaultTransferTimeoutMs);
    connect(manager, &QNetworkAccessManager::finished, this, &UpdateChecker::onReply);
}

UpdateChecker::~UpdateChecker() = default;

// Affects requests sent afterwards; one already under way keeps the timeout it started with.
void UpdateChecker::setTransferTimeout(int milliseconds)
{
    manager->setTransferTimeout(milliseconds);
}

// The version is kept for the comparison in onReply. An empty or invalid address returns without a
// request and without any signal, so a caller must not wait for one in that case.
void UpdateChecker::checkForUpdates(const QString& currentVersion, const QUrl& url)
{
    this->currentVersion = currentVersion;
    if (url.isEmpty() || !url.isValid())
        return;
    manager->get(QNetworkRequest(url));
}

void UpdateChecker::onReply(QNetworkReply* reply)
{
    if (reply->error() != QNetworkReply::NoError) {
        // Only the transfer timeout cancels a reply; Qt calls that "Operation canceled".
        const QString error = reply->error() == QNetworkReply::OperationCanceledError
                                  ? QStringLiteral("Timed out waiting for the update service")
                                  : reply->errorString();
        // The reply is still emitting its finished signal here, so it must be deleted later and
        // not directly.
        reply->deleteLater();
        emit checkFailed(error);
        return;
    }
    const QByteArray body = reply->readAll();
    reply->deleteLater();

    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        emit checkFailed(QStringLiteral("Invalid JSON"));
        return;
    }
    // Missing or wrongly typed fields read as empty strings or lists, so an incomplete record
    // still gets through; only the version is required.
    const QJsonObject record = doc.object();
    updateInfo info;
    info.version = record.value(QStringLiteral("version")).toString();
    info.date = record.value(QStringLiteral("date")).toString();
    info.downloadUrl = record.value(QStringLiteral("download"))
                           .toObject()
                           .value(QStringLiteral("windows"))
                           .toString();
    const QJsonObject changelog = record.value(QStringLiteral("changelog")).toObject();
    info.summary = changelog.value(QStringLiteral("summary")).toString();
    for (const QJsonValue& line : changelog.value(QStringLiteral("details")).toArray())
        info.details << line.toString();

    if (info.version.isEmpty()) {
        emit checkFailed(QStringLiteral("Missing version"));
        return;
    }
    // Compared number by number, so 1.10 is newer than 1.9, which a text comparison would reverse.
    // A suffix is ignored: 1.2.0-beta counts as equal to 1.2.0 and gives noUpdate.
    const QVersionNumber offered = QVersionNumber::fromString(info.version);
    const QVersionNumber running = QVersionNumber::fromString(currentVersion);
    if (QVersionNumber::compare(offered, running) > 0)
        emit updateAvailable(info);
    else
        emit noUpdate();
}

// A blank or missing setting gives an empty QUrl, for which checkForUpdates sends nothing.
QUrl updateRecordUrl()
{
    const QString address =
        vrix::platform::setting(QString::fromLatin1(vrix::platform::kUpdateUrlKey)).toString();
    return address.trimmed().isEmpty() ? QUrl() : QUrl(address.trimmed());
}

void showUpdateOffer(QLabel* label, const updateInfo& info)
{
    // The version comes from outside: escaped, so it can only ever be text in the link.
    label->setText(QStringLiteral("<a style='color: orange; font-weight: bold; "
                                  "text-decoration: none;' href=\"updates\">%1</a>")
                       .arg(tr("Update %1 available").arg(info.version.toHtmlEscaped())));
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                   Qt::LinksAccessibleByKeyboard);
    // With this off, a click makes the label emit linkActivated instead of opening "updates" as an
    // address.
    label->setOpenExternalLinks(false);
    label->setToolTip(info.summary);
}

void showUpToDate(QLabel* label)
{
    label->setText(tr("Up to date"));
    label->setStyleSheet(QStringLiteral("color: green;"));
    // Clears what an earlier state left behind, such as an error or a summary.
    label->setToolTip(QString());
}

// The label keeps a short fixed text; the detail is in the tooltip.
void showUpdateCheckFailed(QLabel* label, const QString& error)
{
    label->setText(tr("Update check failed"));
    label->setStyleSheet(QStringLiteral("color: gray;"));
    label->setToolTip(error);
}

void showNoUpdateCheck(QLabel* label)
{
    label->setText(tr("No update check"));
    label->setStyleSheet(QStringLiteral("color: gray;"));
    label->setToolTip(tr("No update address is set up (setting \"%1\").")
                          .arg(QLatin1String(vrix::platform::kUpdateUrlKey)));
}

// Returns true only when the updater has been started. Nothing here closes the program, so the
// caller has to quit on true and carry on running on false.
bool askToRunUpdater(QWidget* parent, const QString& runningVersion, const updateInfo& info)
{
    QString changes;
    // Details "A" and "B" become two bulleted lines; an empty list leaves just this sentence, as
    // the loop then adds nothing.
    if (info.details.isEmpty())
        changes = tr("No detailed changelog available.\n");
    for (const QString& line : info.details)
        changes += QStringLiteral("• ") + line + QLatin1Char('\n');
    const QString date = info.date.isEmpty() ? tr("Unknown") : info.date;
    const QString summary =
        info.summary.isEmpty() ? QString() : tr("Summary: %1\n\n").arg(info.summary);
    // All values go into a single arg() call, which fills the places in one pass, so a "%1" inside
    // the summary or changelog stays as plain text.
    const QString message =
        tr("A new version of Vrix is available.\n\nCurrent version: %1\nNew version: %2\n"
           "Release date: %3\n\n%4%5\nDo you want to close Vrix and run the updater now?")
            .arg(runningVersion, info.version, date, summary, changes);

    using vrix::Prompt;
    if (Prompt::question(parent, tr("Vrix Update Available"), message, Prompt::Yes | Prompt::No) !=
        Prompt::Yes)
        return false;

    const QString tool = vrix::platform::maintenanceTool();
    if (tool.isEmpty()) {
        Prompt::warning(parent, tr("Updater Missing"),
                        tr("The updater (maintenancetool.exe) was not found in the installation "
                           "directory.\nPlease reinstall Vrix from the latest installer."));
        return false;
    }
    Prompt::information(parent, tr("Vrix Updater"),
                        tr("Vrix will now close and start the updater."));
    // Quit only once the tool runs: a failed start must not leave the user with nothing.
    if (!QProcess::startDetached(tool, {QStringLiteral("--updater")}, QString())) {
        Logger::instance().log(1, QString(),
                               QStringLiteral("The updater %1 could not be started.").arg(tool));
        Prompt::warning(
            parent, tr("Vrix Updater"),
            tr("The updater (%1) could not be started.\nVrix keeps running.").arg(tool));
        return false;
    }
    // The updater was started detached, so it goes on running after this program exits.
    return true;
}
