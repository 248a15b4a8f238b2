// Misc > Run Test Script..., Run Again and the recent scripts against the simulated PIN-pad.
#include "window_fixture.h"

#include "app/mainwindow/operator_question.h"
#include "app/mainwindow/test_run_window.h"
#include "state/profile_file.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <functional>

namespace kestrova::testing {
namespace {

class TestRun : public WindowTest {
protected:
    TestRun() {
        device_.setCommPort(1);
        EXPECT_TRUE(device_.setPortOpen(true));
        device_.setRThreshold(1);
        state().bAckRcvd = true;
    }
    std::string script(const std::string& name, const std::string& text) {
        const std::string path = dir_.filePath(QString::fromStdString(name)).toStdString();
        QFile file(QString::fromStdString(path));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), static_cast<qint64>(text.size()));
        return path;
    }
    // Lets both clocks run (the simulated device's and the run's own) until `done` holds.
    bool runUntil(const std::function<bool()>& done, double seconds = 10.0) {
        const double end = pump_.seconds + seconds;
        while (pump_.seconds < end) {
            if (done()) {
                return true;
            }
            pump_.seconds += 0.01;
            pump_.processEvents();
            QTest::qWait(2);
        }
        return done();
    }
    bool runToEnd() {
        return runUntil([this] { return !window().testRunGoing(); });
    }
    std::string details() const {
        return window_->testRunWindow()->failureDetails()->toPlainText().toStdString();
    }
    std::string folder() const { return QDir::toNativeSeparators(dir_.path()).toStdString(); }
    QTemporaryDir dir_;
};

TEST_F(TestRun, ScriptRunsWithVerdictsInThePaneWhileSendsWait) {
    const std::string path = script("smoke.txt", "44\r\n;@expect response <STX>44KT-PP*\r\n44\r\n");
    prompts_.openAnswers.push_back(path);
    window().menuItem("mnuRunScript")->trigger();
    ASSERT_TRUE(window().testRunGoing());
    TestRunWindow* runWindow = window().testRunWindow();
    ASSERT_NE(runWindow, nullptr);
    EXPECT_TRUE(runWindow->isVisible());

    // The operator's send waits: a beep, nothing on the wire.
    EXPECT_FALSE(window().controls().btnSend->isEnabled());
    box()->setEditText(QStringLiteral("72"));
    window().btnSend_Click();
    EXPECT_EQ(prompts_.beeps, 1);

    ASSERT_TRUE(runToEnd());
    const std::string pane = window().terminal().text();
    EXPECT_NE(pane.find("Test run: smoke.txt, 2 steps\r\n"), std::string::npos) << pane;
    EXPECT_NE(pane.find("2 passed, 0 failed\r\n"), std::string::npos) << pane;
    EXPECT_EQ(pane.find("72"), std::string::npos) << pane;
    EXPECT_EQ(device_.model().receivedFrames().size(), 2u);
    EXPECT_EQ(device_.model().hostAcks(), 2);
    EXPECT_EQ(runWindow->progressBar()->value(), runWindow->progressBar()->maximum());
    EXPECT_TRUE(runWindow->failureDetails()->isHidden());
    EXPECT_FALSE(runWindow->verdictLabel()->isHidden());
    EXPECT_EQ(runWindow->verdictLabel()->text(), QStringLiteral("PASS"));
    EXPECT_EQ(runWindow->failureCountLabel()->text(), QStringLiteral("Failures: 0"));
    // Step lines name the script, not the folder it was picked from.
    EXPECT_NE(pane.find("  smoke.txt:3  44\r\n"), std::string::npos) << pane;
    EXPECT_EQ(pane.find(dir_.path().toStdString()), std::string::npos) << pane;
    EXPECT_TRUE(window().controls().btnSend->isEnabled());

    // The window's own receive handler has the port again.
    window().btnSend_Click();
    EXPECT_EQ(device_.model().receivedFrames().size(), 3u);

    // The report: one test case per step.
    const std::string report = dir_.filePath(QStringLiteral("smoke.xml")).toStdString();
    ASSERT_TRUE(runWindow->saveReport(report));
    QFile xml(QString::fromStdString(report));
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    QXmlStreamReader reader(&xml);
    int cases = 0;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement &&
            reader.name() == QStringLiteral("testcase")) {
            ++cases;
        }
    }
    EXPECT_FALSE(reader.hasError());
    EXPECT_EQ(cases, 2);
}

TEST_F(TestRun, FailuresCountWhileRunningAndEndInAFailVerdict) {
    // The first step fails at once; the run then waits in a long pause, still going.
    const std::string path =
        script("count.txt", ";@expect response <STX>44XX*\r\n44\r\n;@pause 600000\r\n44\r\n");
    ASSERT_TRUE(window().runTestScript(path));
    TestRunWindow* runWindow = window().testRunWindow();
    ASSERT_TRUE(runUntil([&] {
        return runWindow->failureCountLabel()->text() == QStringLiteral("Failures: 1");
    })) << runWindow->failureCountLabel()->text().toStdString();
    EXPECT_TRUE(window().testRunGoing());
    EXPECT_TRUE(runWindow->verdictLabel()->isHidden());
    // The details are there during the run, expected and got each on a line of its own.
    const std::string shown = details();
    EXPECT_NE(shown.find("count.txt:2  44  -- "), std::string::npos) << shown;
    EXPECT_NE(shown.find("\n    expected: <STX>44XX*\n    got:      <STX>44KT-PP"),
              std::string::npos)
        << shown;
    EXPECT_EQ(runWindow->failureDetails()->wordWrapMode(),
              QTextOption::WrapAtWordBoundaryOrAnywhere);

    runWindow->stop();
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(runWindow->verdictLabel()->text(), QStringLiteral("FAIL"));
    EXPECT_FALSE(runWindow->verdictLabel()->isHidden());
    EXPECT_NE(window().terminal().text().find("0 passed, 1 failed, 1 error (stopped: "), std::string::npos);
    EXPECT_TRUE(runWindow->saveButton()->isEnabled());

    // The report is offered beside the script, named after it.
    prompts_.saveAnswers.push_back(std::nullopt);
    EXPECT_FALSE(runWindow->saveReport());
    ASSERT_EQ(prompts_.saveRequests.size(), 1u);
    EXPECT_EQ(prompts_.saveRequests[0].folder, folder());
    EXPECT_EQ(prompts_.saveRequests[0].fileName,
              dir_.filePath(QStringLiteral("count.xml")).toStdString());
}

// The device answers the command the run was stopped in after the stop: the run's window
// takes the answer (and acknowledges it) under the stopped step, the pane gets nothing after
// its closing line, and the window's own handler has the port afterwards.
TEST_F(TestRun, LateAnswerAfterStopBelongsToTheStoppedStep) {
    const std::string path = script("late.txt", "44\r\n");
    ASSERT_TRUE(window().runTestScript(path));
    TestRunWindow* runWindow = window().testRunWindow();
    runWindow->stop(); // the command is out, its answer not yet in
    const std::string paneAtStop = window().terminal().text();
    // The stopped step is an error, as every face tells it, never a failure of the device.
    EXPECT_NE(paneAtStop.find("[1/1] ERROR "), std::string::npos) << paneAtStop;
    EXPECT_NE(paneAtStop.find("0 passed, 0 failed, 1 error (stopped: the run was stopped)\r\n"),
              std::string::npos)
        << paneAtStop;
    EXPECT_TRUE(window().testRunGoing()); // the port is not the window's yet

    ASSERT_TRUE(runToEnd());
    // The late response frame was answered (whoever had the port then).
    ASSERT_TRUE(runUntil([&] { return device_.model().hostAcks() == 1; }));
    EXPECT_EQ(window().terminal().text(), paneAtStop);
    const std::string shown = details();
    EXPECT_NE(shown.find("Late answer after the stop, to [1/1] late.txt:1:\n    <ACK>\n"
                         "    <STX>44KT-PP"),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("(ACK sent)"), std::string::npos) << shown;

    box()->setEditText(QStringLiteral("44"));
    window().btnSend_Click();
    EXPECT_EQ(device_.model().receivedFrames().size(), 2u);
    EXPECT_TRUE(waitFor("Rcvd <--"));
}

TEST_F(TestRun, RunAgainAndTheRecentScripts) {
    showActive(); // shortcuts reach the active window only
    const std::string smoke = script("smoke.txt", "44\r\n");
    prompts_.openAnswers.push_back(smoke);
    window().menuItem("mnuRunScript")->trigger();
    ASSERT_TRUE(runToEnd());
    ASSERT_EQ(prompts_.openRequests.size(), 1u);
    EXPECT_EQ(prompts_.openRequests[0].folder, window().programFolder());
    EXPECT_EQ(device_.model().receivedFrames().size(), 1u);

    // F5 runs it again, with no dialog, also from the command box.
    QAction* again = window().menuItem("mnuRunAgain");
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isEnabled());
    EXPECT_EQ(again->text(), QStringLiteral("Run &Again"));
    EXPECT_EQ(again->shortcut(), QKeySequence(Qt::Key_F5));
    QTest::keyClick(box(), Qt::Key_F5);
    ASSERT_TRUE(window().testRunGoing());
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(device_.model().receivedFrames().size(), 2u);
    EXPECT_EQ(prompts_.openRequests.size(), 1u);

    // The dialog now starts in the script's folder.
    prompts_.openAnswers.push_back(std::nullopt);
    window().menuItem("mnuRunScript")->trigger();
    ASSERT_EQ(prompts_.openRequests.size(), 2u);
    EXPECT_EQ(prompts_.openRequests[1].folder, folder());

    // Six more scripts (the port closed: each is refused, but was picked): the last five,
    // most recent first, each once.
    device_.setPortOpen(false);
    std::vector<std::string> paths;
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt"}) {
        paths.push_back(script(name, "44\r\n"));
        EXPECT_FALSE(window().runTestScript(paths.back()));
    }
    EXPECT_FALSE(window().runTestScript(paths[3])); // d again
    const std::vector<std::string> expected = {paths[3], paths[5], paths[4], paths[2], paths[1]};
    EXPECT_EQ(window().recentScripts(), expected);
    QAction* second = window().menuItem("mnuRecentScript2");
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(second->text().toStdString(), "&2 f.txt  (" + folder() + ")");

    // A recent entry runs its script and moves it to the front.
    device_.setPortOpen(true);
    second->trigger();
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(device_.model().receivedFrames().size(), 3u);
    EXPECT_EQ(window().recentScripts().front(), paths[5]);

    // The list outlives the session: written at shutdown, read by the next window.
    const std::string ini = dir_.filePath(QStringLiteral("kestrova-tester.INI")).toStdString();
    window().setIniFileName(ini);
    state().bUnsavedEdits = false;
    const std::vector<std::string> kept = window().recentScripts();
    window().close();
    SimSerialComponent device;
    frmMain next(device, prompts_, pump_);
    EXPECT_FALSE(next.menuItem("mnuRunAgain")->isEnabled());
    next.LoadSettings(ProfileFile(ini).read());
    EXPECT_EQ(next.recentScripts(), kept);
    EXPECT_TRUE(next.menuItem("mnuRunAgain")->isEnabled());
    EXPECT_TRUE(next.menuItem("mnuRecentScript5")->isVisible());
}

TEST_F(TestRun, OperatorChecksAreAskedInTheRunWindowAndTheRunWaitsForThem) {
    const std::string path = script(
        "checks.txt", ";@prompt Does the display show HELLO?\r\n;@prompt Beep heard?\r\n44\r\n");
    ASSERT_TRUE(window().runTestScript(path));
    TestRunWindow* runWindow = window().testRunWindow();
    OperatorQuestion* question = runWindow->operatorQuestion();
    ASSERT_TRUE(runUntil([&] { return question->asking(); }));
    EXPECT_EQ(question->questionLabel()->text(), QStringLiteral("Does the display show HELLO?"));
    EXPECT_FALSE(question->isHidden());
    // Nothing goes on past an open question, however long it stays open.
    EXPECT_FALSE(runUntil([&] { return !window().testRunGoing(); }, 2.0));
    EXPECT_TRUE(device_.model().receivedFrames().empty());

    question->failButton()->click();
    ASSERT_TRUE(runUntil(
        [&] { return question->questionLabel()->text() == QStringLiteral("Beep heard?"); }));
    question->passButton()->click();
    ASSERT_TRUE(runToEnd());
    EXPECT_TRUE(question->isHidden());
    EXPECT_EQ(runWindow->verdictLabel()->text(), QStringLiteral("FAIL"));
    EXPECT_NE(window().terminal().text().find("2 passed, 1 failed\r\n"), std::string::npos)
        << window().terminal().text();
    EXPECT_EQ(device_.model().receivedFrames().size(), 1u);
}

TEST_F(TestRun, AValueAskedIsTypedIntoTheRunWindowAndEnterGivesIt) {
    const std::string path = script("lot.txt", ";@ask lot \"Lot number?\" L-*\r\n44\r\n");
    ASSERT_TRUE(window().runTestScript(path));
    OperatorQuestion* question = window().testRunWindow()->operatorQuestion();
    ASSERT_TRUE(runUntil([&] { return question->asking(); }));
    EXPECT_FALSE(question->valueEdit()->isHidden());
    EXPECT_TRUE(question->passButton()->isHidden());
    QTest::keyClicks(question->valueEdit(), QStringLiteral("7"));
    QTest::keyClick(question->valueEdit(), Qt::Key_Return);
    ASSERT_TRUE(runUntil([&] {
        return question->questionLabel()->text() ==
               QStringLiteral("Lot number? (\"7\" does not match L-*: again)");
    })) << window().terminal().text(); // Enter gives the value and does not stop the run
    EXPECT_TRUE(question->valueEdit()->text().isEmpty());
    QTest::keyClicks(question->valueEdit(), QStringLiteral("L-7"));
    QTest::keyClick(question->valueEdit(), Qt::Key_Return);
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(window().testRunWindow()->verdictLabel()->text(), QStringLiteral("PASS"));
    EXPECT_EQ(device_.model().receivedFrames().size(), 1u);
}

TEST_F(TestRun, ARunAskedForDuringAnExchangeStartsWhenTheExchangeEnds) {
    const std::string path = script("late.txt", "44\r\n;@expect response <STX>44KT-PP*\r\n44\r\n");
    TestRunWindow* runWindow = nullptr;
    {
        // The window's own exchange (the device test after the port opened) is waiting.
        const DepthCount exchange(window().link().exchangeDepth);
        ASSERT_TRUE(window().runTestScript(path));
        runWindow = window().testRunWindow();
        EXPECT_FALSE(runUntil([&] { return !device_.model().receivedFrames().empty(); }, 1.0));
        EXPECT_TRUE(window().testRunGoing());
        EXPECT_FALSE(window().controls().btnSend->isEnabled());
        EXPECT_EQ(runWindow->statusLabel()->text(),
                  QStringLiteral("Waiting for the exchange under way to end"));
        // A second run is refused as while any run goes.
        EXPECT_FALSE(window().runTestScript(path));
    }
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(runWindow->verdictLabel()->text(), QStringLiteral("PASS"));
    EXPECT_EQ(device_.model().receivedFrames().size(), 2u);

    // Stopped before it could start: nothing is sent and the window's sends come back.
    {
        const DepthCount exchange(window().link().exchangeDepth);
        ASSERT_TRUE(window().runTestScript(path));
        runWindow->stop();
        EXPECT_FALSE(window().testRunGoing());
    }
    EXPECT_FALSE(runUntil([&] { return device_.model().receivedFrames().size() > 2; }, 1.0));
    EXPECT_TRUE(window().controls().btnSend->isEnabled());
}

TEST_F(TestRun, ScriptErrorNamesFileAndLineAndSendsNothing) {
    const std::string path = script("bad.txt", "44\r\n;@expect maybe\r\n");
    EXPECT_FALSE(window().runTestScript(path));
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_NE(prompts_.messages[0].text.find("bad.txt:2:"), std::string::npos)
        << prompts_.messages[0].text;
    EXPECT_FALSE(window().testRunGoing());
    EXPECT_TRUE(device_.model().receivedFrames().empty());
}

TEST_F(TestRun, ClosedPortStartsNoRun) {
    device_.setPortOpen(false);
    EXPECT_FALSE(window().runTestScript(script("one.txt", "44\r\n")));
    EXPECT_FALSE(window().testRunGoing());
    EXPECT_TRUE(window().controls().btnSend->isEnabled());
    EXPECT_EQ(prompts_.messages.size(), 1u);
}

} // namespace
} // namespace kestrova::testing
