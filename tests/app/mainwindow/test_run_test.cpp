// Misc > Run Test Script... against the simulated PIN-pad.
#include "window_fixture.h"

#include "app/mainwindow/test_run_window.h"

#include <QFile>
#include <QListWidget>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QXmlStreamReader>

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
    // Lets both clocks run (the simulated device's and the run's own) until the run is over.
    bool runToEnd(double seconds = 10.0) {
        const double end = pump_.seconds + seconds;
        while (pump_.seconds < end) {
            if (!window().testRunGoing()) {
                return true;
            }
            pump_.seconds += 0.01;
            pump_.processEvents();
            QTest::qWait(2);
        }
        return !window().testRunGoing();
    }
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
    EXPECT_TRUE(runWindow->failureList()->isHidden());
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

TEST_F(TestRun, FailedStepsAreListedAtTheEnd) {
    device_.model().faults().silent = true;
    const std::string path = script("silent.txt", ";@timeout 300\r\n44\r\n");
    ASSERT_TRUE(window().runTestScript(path));
    ASSERT_TRUE(runToEnd());
    TestRunWindow* runWindow = window().testRunWindow();
    EXPECT_NE(window().terminal().text().find("0 passed, 1 failed"), std::string::npos);
    ASSERT_FALSE(runWindow->failureList()->isHidden());
    EXPECT_EQ(runWindow->failureList()->count(), 1);
    EXPECT_TRUE(runWindow->saveButton()->isEnabled());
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
