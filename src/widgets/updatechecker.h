#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QWidget;

// The newest release as the update service describes it.
struct updateInfo {
    QString version;
    QString date;
    QString summary;
    QStringList details;
    QString downloadUrl;
};
Q_DECLARE_METATYPE(updateInfo)

// Fetches the version record once and compares it with the running version. Exactly one of
// the three signals answers each request; an empty address sends nothing and answers nothing.
class UpdateChecker : public QObject {
    Q_OBJECT
public:
    explicit UpdateChecker(QObject* parent = nullptr);
    ~UpdateChecker() override;

    void checkForUpdates(const QString& currentVersion, const QUrl& url);
    // A transfer that stalls this long fails the check.
    void setTransferTimeout(int milliseconds);

signals:
    void updateAvailable(const updateInfo& info);
    void noUpdate();
    void checkFailed(const QString& error);

private slots:
    void onReply(QNetworkReply* reply);

private:
    QNetworkAccessManager* manager;
    QString currentVersion;
};

// Where the version record is fetched from: the setting "update/versionRecordUrl", empty (no
// check) unless the deployment names one.
QUrl updateRecordUrl();

// The status-bar update label in its three states, and in the fourth of a deployment that
// names no update address: no check is made, so none is claimed.
void showUpdateOffer(QLabel* label, const updateInfo& info);
void showUpToDate(QLabel* label);
void showUpdateCheckFailed(QLabel* label, const QString& error);
void showNoUpdateCheck(QLabel* label);

// Asks whether to close and run the updater for the offered release. Returns true only when
// the user agreed and the maintenance tool started; the caller then quits. A missing tool or
// one that does not start is reported and the program keeps running.
bool askToRunUpdater(QWidget* parent, const QString& runningVersion, const updateInfo& info);
