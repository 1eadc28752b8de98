/*
 * Follows an update check from the version record to the question that starts the maintenance
 * tool. check() makes one request and turns the checker's signals into an Answer; the records come
 * from local files through RecordFiles or over HTTP through RecordServer. Another test connects
 * the same signals to the functions that write the label. The UpdateQuestion tests answer prompts
 * from a script and put small shell scripts in the tool's place. The record address and the tool
 * path are shared settings, so they are set back to empty after use.
 */
#include "widgets/updatechecker.h"
#include "platform/settings.h"
#include "support/scriptedprompt.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

namespace {

// What the checker answered to one request.
struct Answer {
    QString kind;  // "available", "none", "failed" or "silent"
    updateInfo info;
    QString error;
};

// Runs one request with its own checker and waits for a signal. The wait is 5 seconds longer than
// the transfer limit, so a timeout is reported by the checker before the wait gives up.
Answer check(const QUrl& url, const QString& running = "1.0.0", int timeoutMs = 10000)
{
    UpdateChecker checker;
    checker.setTransferTimeout(timeoutMs);
    // Stays empty until a signal arrives, which tells silence apart from an answer with empty
    // fields.
    std::optional<Answer> answer;
    QObject::connect(&checker, &UpdateChecker::updateAvailable, [&](const updateInfo& info) {
        answer = Answer{"available", info, {}};
    });
    QObject::connect(&checker, &UpdateChecker::noUpdate, [&] { answer = Answer{"none", {}, {}}; });
    QObject::connect(&checker, &UpdateChecker::checkFailed, [&](const QString& error) {
        answer = Answer{"failed", {}, error};
    });
    // The signals are connected before the request starts, so an early answer is not missed. With
    // an empty address no answer is expected, and the wait is just 200 ms.
    checker.checkForUpdates(running, url);
    (void)QTest::qWaitFor([&] { return answer.has_value(); },
                          url.isEmpty() ? 200 : timeoutMs + 5000);
    return answer.value_or(Answer{"silent", {}, {}});
}

// Serves each body from its own file.
class RecordFiles {
public:
    // Numbers the files record0.json, record1.json and so on, so earlier addresses stay valid
    // until this object goes and its folder is deleted.
    QUrl serve(const QByteArray& body)
    {
        const QString path = dir_.filePath(QString("record%1.json").arg(count_++));
        // Closed when the function returns, so the whole body is on disk before the address is
        // used.
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(body);
        return QUrl::fromLocalFile(path);
    }

private:
    QTemporaryDir dir_;
    int count_ = 0;
};

// A one-page HTTP server on 127.0.0.1: answers every request with the given status and body,
// or never answers when `silent` is set.
class RecordServer {
public:
    RecordServer(int status, QByteArray body, bool silent = false)
    {
        // No port is given, so the system picks a free one; url() asks the server for it.
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this, status, body, silent] {
            // One signal may stand for several waiting connections, so take them until none is
            // left.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                // The connection stays open without a reply, so the client runs into its own time
                // limit.
                if (silent)
                    continue;
                // The lambda keeps copies of status and body, and with the socket as context the
                // connection ends when the socket is deleted.
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, status, body] {
                    // The request is read and dropped, so any path gets the same answer.
                    socket->readAll();
                    socket->write("HTTP/1.1 " + QByteArray::number(status) +
                                  " Status\r\nContent-Type: application/json\r\n"
                                  "Content-Length: " +
                                  QByteArray::number(body.size()) +
                                  "\r\nConnection: close\r\n\r\n" + body);
                    // Closes after the pending bytes have been written, so the reply is not cut
                    // short.
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QUrl url() const
    {
        return QUrl(QString("http://127.0.0.1:%1/version.json").arg(server_.serverPort()));
    }

private:
    QTcpServer server_;
};

}  // namespace

TEST(UpdateChecker, ComparesTheRecordsVersionWithTheRunningOne)
{
    struct Case {
        QByteArray body;
        QString kind;
        QString detail;  // offered version or error text
    };
    const Case cases[] = {
        {R"({"version": "1.0.0.1"})", "available", "1.0.0.1"},
        {R"({"version": "1.0.0"})", "none", ""},
        {R"({"version": "1.0.0.0"})", "available", "1.0.0.0"},
        {R"({"version": "1.0.0-beta"})", "none", ""},
        {R"({"version": "1.0.1-beta"})", "available", "1.0.1-beta"},
        {R"({"version": "0.9.12"})", "none", ""},
        {R"({"version": "beta"})", "none", ""},
        {R"({"version": "2", "extra": [1, 2]})", "available", "2"},
        {R"({"version": )", "failed", "Invalid JSON"},
        {"<html>Not found</html>", "failed", "Invalid JSON"},
        {R"(["version", "2.0"])", "failed", "Invalid JSON"},
        {R"({})", "failed", "Missing version"},
        {R"({"version": ""})", "failed", "Missing version"},
        {R"({"version": 2.5})", "failed", "Missing version"},
    };
    RecordFiles files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        const Answer a = check(files.serve(c.body));
        EXPECT_EQ(a.kind, c.kind);
        // An offer is compared by its version, the other outcomes by their error text, which must
        // be empty for "none".
        EXPECT_EQ(c.kind == "available" ? a.info.version : a.error,
                  c.kind == "none" ? QString() : c.detail);
    }
}

TEST(UpdateChecker, ReadsEveryFieldOfTheRecordAndToleratesWrongTypes)
{
    RecordFiles files;
    const Answer full = check(files.serve(R"({
        "version": "1.2.0", "date": "2025-03-01",
        "download": {"windows": "https://example.org/vrix-1.2.0.exe", "linux": "x"},
        "changelog": {"summary": "Faster meshing", "details": ["One", 7, "", "Two"]}})"));
    ASSERT_EQ(full.kind, "available");
    EXPECT_EQ(full.info.date, "2025-03-01");
    // The record names a Linux download as well; the Windows one is expected.
    EXPECT_EQ(full.info.downloadUrl, "https://example.org/vrix-1.2.0.exe");
    EXPECT_EQ(full.info.summary, "Faster meshing");
    // The number 7 and the empty string both become empty entries and are not dropped, so the list
    // keeps its four places.
    EXPECT_EQ(full.info.details, QStringList({"One", "", "", "Two"}));

    // Only the version is required. Other fields of the wrong type are left empty, and the update
    // is still offered.
    const Answer odd = check(files.serve(
        R"({"version": "1.2.0", "date": 5, "download": "x", "changelog": {"details": "x"}})"));
    ASSERT_EQ(odd.kind, "available");
    EXPECT_TRUE(odd.info.date.isEmpty());
    EXPECT_TRUE(odd.info.downloadUrl.isEmpty());
    EXPECT_TRUE(odd.info.summary.isEmpty());
    EXPECT_TRUE(odd.info.details.isEmpty());
}

TEST(UpdateChecker, TransferFailuresEndInCheckFailed)
{
    // A good reply first, which shows that the server and the transfer work before the failures
    // are tried.
    RecordServer ok(200, R"({"version": "1.0.0.1"})");
    EXPECT_EQ(check(ok.url()).info.version, "1.0.0.1");

    RecordServer missing(404, "{}");
    const Answer notFound = check(missing.url());
    EXPECT_EQ(notFound.kind, "failed");
    EXPECT_FALSE(notFound.error.isEmpty());
    // The message has to name the host, so a user can tell which server refused.
    EXPECT_TRUE(notFound.error.contains("127.0.0.1")) << notFound.error.toStdString();

    RecordServer stalled(200, "", true);
    // The limit of 300 ms keeps the test short; check() itself would wait up to 5300 ms.
    const Answer timedOut = check(stalled.url(), "1.0.0", 300);
    EXPECT_EQ(timedOut.kind, "failed");
    EXPECT_EQ(timedOut.error, "Timed out waiting for the update service");

    const Answer noFile = check(QUrl::fromLocalFile(vrix::test::tempHome() + "/none.json"));
    EXPECT_EQ(noFile.kind, "failed");
    EXPECT_FALSE(noFile.error.isEmpty());
}

TEST(UpdateChecker, WithoutAnAddressNothingIsAskedAndTheLabelStaysUpToDate)
{
    // Clears the address explicitly, because the setting is shared with other tests.
    vrix::platform::setSetting(vrix::platform::kUpdateUrlKey, QString());
    EXPECT_TRUE(updateRecordUrl().isEmpty());
    // "silent" means that none of the three signals came within the 200 ms.
    EXPECT_EQ(check(updateRecordUrl()).kind, "silent");

    RecordFiles files;
    const QUrl url = files.serve(R"({"version": "3.0"})");
    vrix::platform::setSetting(vrix::platform::kUpdateUrlKey, url.toString());
    EXPECT_EQ(updateRecordUrl(), url);
    EXPECT_EQ(check(updateRecordUrl()).kind, "available");
    // Cleared again so that later tests do not use an address whose file is gone.
    vrix::platform::setSetting(vrix::platform::kUpdateUrlKey, QString());
}

TEST(UpdateChecker, LabelShowsTheOutcome)
{
    QLabel label;
    // Also the starting text for the wait below, which ends as soon as the label says something
    // else.
    showUpToDate(&label);
    EXPECT_EQ(label.text(), "Up to date");
    EXPECT_EQ(label.styleSheet(), "color: green;");

    RecordFiles files;
    UpdateChecker checker;
    QObject::connect(&checker, &UpdateChecker::updateAvailable,
                     [&](const updateInfo& info) { showUpdateOffer(&label, info); });
    QObject::connect(&checker, &UpdateChecker::noUpdate, [&] { showUpToDate(&label); });
    QObject::connect(&checker, &UpdateChecker::checkFailed,
                     [&](const QString& error) { showUpdateCheckFailed(&label, error); });
    QSignalSpy links(&label, &QLabel::linkActivated);

    // The same checker makes both requests, so this also covers a second check after a finished
    // one.
    checker.checkForUpdates(
        "1.0.0", files.serve(R"({"version": "1.0.0.1", "changelog": {"summary": "Fixes"}})"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return label.text() != "Up to date"; }, 5000));
    // "updates" is not an address. With external links off, the label reports the click through
    // linkActivated and opens nothing itself.
    EXPECT_EQ(label.text(), "<a style='color: orange; font-weight: bold; text-decoration: none;' "
                            "href=\"updates\">Update 1.0.0.1 available</a>");
    EXPECT_EQ(label.textFormat(), Qt::RichText);
    EXPECT_FALSE(label.openExternalLinks());
    EXPECT_EQ(label.toolTip(), "Fixes");

    checker.checkForUpdates("1.0.0", files.serve("not json"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return label.text() == "Update check failed"; }, 5000));
    // The failure must replace the whole look of the offer: text, colour and tool tip.
    EXPECT_EQ(label.styleSheet(), "color: gray;");
    EXPECT_EQ(label.toolTip(), "Invalid JSON");

    // Markup in the offered version stays text.
    showUpdateOffer(&label, updateInfo{"2<b>x</b>", {}, {}, {}, {}});
    // The label shows rich text, so an unescaped "<b>" would turn bold and disappear from the
    // version.
    EXPECT_TRUE(label.text().contains("Update 2&lt;b&gt;x&lt;/b&gt; available"));
}

namespace {

struct UpdateQuestion : testing::Test {
    QTemporaryDir dir;
    vrix::test::ScopedPrompt prompt;

    // Done in the destructor so that it also happens when an assertion ends the test early.
    ~UpdateQuestion() override
    {
        vrix::platform::setSetting(vrix::platform::kMaintenanceToolKey, QString());
    }

    // An executable script as the maintenance tool; returns the file its arguments go to.
    QString installTool(const QByteArray& script)
    {
        const QString tool = dir.filePath("maintenancetool");
        QFile file(tool);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(script);
        // Writes the script out before it is run; Linux also refuses to execute a file that is
        // still open for writing.
        file.close();
        // A newly written file is not executable, so the right is added to those it has.
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        vrix::platform::setSetting(vrix::platform::kMaintenanceToolKey, tool);
        // Only names the place. The file appears when a script that writes it has run.
        return dir.filePath("arguments.txt");
    }
};

}  // namespace

TEST_F(UpdateQuestion, QuestionShowsTheRecordAndNoChangesNothing)
{
    struct Case {
        updateInfo info;
        QString middle;  // text between "New version: " and the question
    };
    // With nothing but a version, the date and the changelog get fallback texts and there is no
    // summary line. The second record holds "%1" and "%2", which must survive: building the text
    // with chained QString::arg() calls could replace them. Its empty detail stays as an empty
    // bullet.
    const Case cases[] = {
        {{"1.1", {}, {}, {}, {}},
         "1.1\nRelease date: Unknown\n\nNo detailed changelog available.\n\n"},
        {{"1.2", "2025-03-01", "Fast %1 meshing", {"One", "", "Two %2"}, {}},
         "1.2\nRelease date: 2025-03-01\n\nSummary: Fast %1 meshing\n\n• One\n• \n• Two %2\n\n"},
    };
    for (const Case& c : cases) {
        // Both cases share the fixture's prompt, so clear the record to count this case's messages
        // alone.
        prompt->messages.clear();
        prompt->messageAnswers.enqueue(vrix::Prompt::No);
        // False tells the caller to keep the program running.
        EXPECT_FALSE(askToRunUpdater(nullptr, "1.0.0", c.info));
        ASSERT_EQ(prompt->messages.size(), 1);
        EXPECT_EQ(prompt->messages[0].title, "Vrix Update Available");
        EXPECT_EQ(prompt->messages[0].text,
                  "A new version of Vrix is available.\n\nCurrent version: 1.0.0\nNew version: " +
                      c.middle + "Do you want to close Vrix and run the updater now?");
    }
}

TEST_F(UpdateQuestion, YesStartsTheToolAndOnlyThenAsksToQuit)
{
    // No tool configured.
    prompt->messageAnswers.enqueue(vrix::Prompt::Yes);
    // The first message is the question, the second the warning. Saying yes is not enough to quit
    // when there is no tool.
    EXPECT_FALSE(askToRunUpdater(nullptr, "1.0.0", {"1.1", {}, {}, {}, {}}));
    ASSERT_EQ(prompt->messages.size(), 2);
    EXPECT_EQ(prompt->messages[1].icon, vrix::Prompt::Icon::Warning);
    EXPECT_EQ(prompt->messages[1].title, "Updater Missing");
    EXPECT_EQ(prompt->messages[1].text,
              "The updater (maintenancetool.exe) was not found in the installation directory.\n"
              "Please reinstall Vrix from the latest installer.");

    // A tool that cannot start: its interpreter does not exist.
    prompt->messages.clear();
    // The file exists and is executable, so the failure comes from starting it and not from
    // looking for it.
    installTool("#!/nonexistent/interpreter\n");
    prompt->messageAnswers.enqueue(vrix::Prompt::Yes);
    EXPECT_FALSE(askToRunUpdater(nullptr, "1.0.0", {"1.1", {}, {}, {}, {}}));
    // Question, announcement and warning: the failed start shows after the user was told the
    // program would close, and the result must still be false.
    ASSERT_EQ(prompt->messages.size(), 3);
    EXPECT_EQ(prompt->messages[1].text, "Vrix will now close and start the updater.");
    EXPECT_EQ(prompt->messages[2].icon, vrix::Prompt::Icon::Warning);
    EXPECT_TRUE(prompt->messages[2].text.contains("could not be started"));

    // A working tool gets "--updater" and the caller is told to quit.
    prompt->messages.clear();
    // The script writes its arguments next to itself, found through "$0", so the working directory
    // does not matter.
    const QString marker =
        installTool("#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/arguments.txt\"\n");
    prompt->messageAnswers.enqueue(vrix::Prompt::Yes);
    EXPECT_TRUE(askToRunUpdater(nullptr, "1.0.0", {"1.1", {}, {}, {}, {}}));
    ASSERT_EQ(prompt->messages.size(), 2);
    EXPECT_EQ(prompt->messages[1].title, "Vrix Updater");
    // The shell creates the file before it writes the line: wait for the whole line.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(marker).size() >= 10; }, 20000));
    QFile written(marker);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The option's nine characters and the newline are the 10 bytes waited for, and the exact
    // match shows that no other argument was passed.
    EXPECT_EQ(written.readAll(), "--updater\n");
}
