/*
 * Checks the About window and the command that shows it. Some tests build frmAbout directly and
 * read its labels, size and buttons. Others run AboutCommand, which does not return until the
 * window is gone, so they act from inside it through the onPass callback of ScriptedPump: the
 * callback finds the window under the main window, sends it keys or clicks at a chosen pass, and
 * leaves its findings in captured locals that are checked after the return. NoToolSystem supplies
 * the registry and the system calls and keeps what was started or shown.
 */
#include "app/about/frm_about.h"
#include "scripted_pump.h"

#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova {
namespace {

using test::ScriptedPump;

// A label that does not exist gives a text such as "<missing lblTitle>" instead of a null
// dereference, so the comparison fails with the name in its output and the test goes on.
QString labelText(const QWidget& window, const char* name) {
    const auto* label = window.findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
}

// Works only when the main window was passed as the parent. Null means the window has been deleted
// or not yet created; a window that is merely hidden is still found.
frmAbout* openAbout(const QWidget& mainWindow) {
    return mainWindow.findChild<frmAbout*>();
}

// A system with neither the registry keys nor another tool; messages are recorded.
struct NoToolSystem {
    MapRegistry registry;
    std::vector<std::string> messages;
    std::vector<std::string> started;

    // The lambdas keep a pointer to this object, so it must outlive the hooks and the window that
    // uses them. The tests declare it before the window, which makes it the later one to be
    // destroyed.
    SysInfoHooks hooks() {
        SysInfoHooks h;
        h.fileExists = [](const std::string&) { return false; };
        // Reports success, so a chosen tool leaves an entry in started and no message.
        h.startProgram = [this](const std::string& program) {
            started.push_back(program);
            return true;
        };
        h.findOtherTool = [] { return std::optional<std::string>(); };
        h.showMessage = [this](const std::string& text) { messages.push_back(text); };
        return h;
    }
};

TEST(About, CaptionLabelsAndSize) {
    NoToolSystem system;
    VersionInfo info = ProgramVersionInfo();
    info.major = 10;
    info.minor = 0;
    // The version shows two digits per group: minor 0 becomes "00" and revision 123 keeps only its
    // last two digits, "23", which gives 10.00.23.
    info.revision = 123;
    info.title = "Title T";
    info.legalCopyright = "Rights R";
    info.legalNotice = "Notice N";
    frmAbout about(system.registry, system.hooks(), nullptr, info);

    // The caption does not follow info.title, which is "Title T" here.
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Kestrova Terminal"));
    EXPECT_EQ(labelText(about, "lblTitle"), QStringLiteral("Title T"));
    EXPECT_EQ(labelText(about, "lblVersion"), QStringLiteral("Version 10.00.23"));
    EXPECT_EQ(labelText(about, "lblDescription"),
              QStringLiteral("This program is used to send commands and receive responses from "
                             "the Kestrova."));
    EXPECT_EQ(labelText(about, "lblDisclaimer"), QStringLiteral("Rights R\nNotice N"));

    // The expected size grows with the screen's logical resolution: at 96 dpi it is 5655 * 96 /
    // 1440 = 377 by 3630 * 96 / 1440 = 242 pixels. The tolerance of one pixel covers rounding at
    // other resolutions.
    const double dpi = about.logicalDpiY();
    EXPECT_NEAR(about.width(), 5655 * dpi / 1440, 1.0);
    EXPECT_NEAR(about.height(), 3630 * dpi / 1440, 1.0);
    // Equal minimum and maximum sizes are what keeps the user from resizing the window.
    EXPECT_EQ(about.minimumSize(), about.maximumSize());
    EXPECT_FALSE(about.isModal());
    EXPECT_FALSE(about.windowFlags() & Qt::WindowMinMaxButtonsHint);

    const auto* ok = about.findChild<QPushButton*>(QStringLiteral("cmdOK"));
    const auto* sysInfo = about.findChild<QPushButton*>(QStringLiteral("cmdSysInfo"));
    ASSERT_NE(ok, nullptr);
    ASSERT_NE(sysInfo, nullptr);
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(sysInfo->text(), QStringLiteral("&System Info..."));
    const auto* icon = about.findChild<QLabel*>(QStringLiteral("picIcon"));
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->pixmap().isNull());
    EXPECT_EQ(icon->size(), icon->pixmap().size());
}

TEST(About, CentredOnTheMainWindow) {
    QMainWindow mainWindow;
    mainWindow.setGeometry(100, 80, 900, 700);
    mainWindow.show();
    NoToolSystem system;
    frmAbout about(system.registry, system.hooks(), &mainWindow);
    about.show();
    // Frame geometry includes the title bar and borders of both windows. The limit is on |x| +
    // |y|: an offset of (2, -2) passes with 4, one of (3, 2) fails with 5.
    const QPoint offset = about.frameGeometry().center() - mainWindow.frameGeometry().center();
    EXPECT_LE(offset.manhattanLength(), 4) << offset.x() << "," << offset.y();
}

TEST(About, ProgramVersionShown) {
    NoToolSystem system;
    frmAbout about(system.registry, system.hooks());
    EXPECT_EQ(labelText(about, "lblVersion"),
              QString::fromStdString("Version " + FormatVersion(ProgramVersionInfo())));
    EXPECT_EQ(labelText(about, "lblTitle"), QStringLiteral("Kestrova Tester"));
}

// The About command returns once the window is closed: by Esc, Enter or a click on OK.
TEST(AboutCommand, ReturnsWhenTheWindowCloses) {
    const struct {
        const char* name;
        std::function<void(frmAbout&)> close;
    } closers[] = {
        {"Esc", [](frmAbout& about) { QTest::keyClick(&about, Qt::Key_Escape); }},
        {"Enter on the window", [](frmAbout& about) { QTest::keyClick(&about, Qt::Key_Return); }},
        {"Enter on the focused button",
         [](frmAbout& about) {
             // focusWidget() is null when no child has taken the focus; the key then goes to the
             // window itself.
             QWidget* focus = about.focusWidget() ? about.focusWidget() : &about;
             QTest::keyClick(focus, Qt::Key_Enter);
         }},
        {"OK",
         [](frmAbout& about) {
             QTest::mouseClick(about.findChild<QPushButton*>(QStringLiteral("cmdOK")),
                               Qt::LeftButton);
         }},
    };
    // Each way of closing gets a new main window, system and pump, so pass numbers start at 1
    // again and no message carries over.
    for (const auto& closer : closers) {
        QMainWindow mainWindow;
        mainWindow.show();
        NoToolSystem system;
        ScriptedPump pump;
        bool shownAndOpen = false;
        // Runs before the events of the pass are processed. Pass 1 therefore proves that the
        // window is already visible when the command first pumps.
        pump.onPass = [&](int pass) {
            frmAbout* about = openAbout(mainWindow);
            if (pass == 1) {
                shownAndOpen = about && about->isVisible();
            }
            if (pass == 3 && about) {
                closer.close(*about);
            }
        };
        AboutCommand(&mainWindow, pump, system.registry, system.hooks());
        EXPECT_TRUE(shownAndOpen) << closer.name;
        // The close happens in pass 3, so a count of 3 means the command noticed it without
        // pumping again.
        EXPECT_EQ(pump.passes, 3) << closer.name;
        EXPECT_EQ(openAbout(mainWindow), nullptr) << closer.name << ": not unloaded";
        EXPECT_TRUE(system.messages.empty()) << closer.name;
    }
}

// The keys are sent to the window itself, not to a button, where Space would count as a press.
// Visibility is read one pass later, after pending events had their turn; the test then closes the
// window, since otherwise the command would go on waiting.
TEST(AboutCommand, OtherKeysLeaveItOpen) {
    QMainWindow mainWindow;
    mainWindow.show();
    NoToolSystem system;
    ScriptedPump pump;
    bool openAfterKeys = false;
    pump.onPass = [&](int pass) {
        frmAbout* about = openAbout(mainWindow);
        if (!about) {
            return;
        }
        if (pass == 2) {
            QTest::keyClick(about, Qt::Key_A);
            QTest::keyClick(about, Qt::Key_Space);
        }
        if (pass == 3) {
            openAfterKeys = about->isVisible();
            about->close();
        }
    };
    AboutCommand(&mainWindow, pump, system.registry, system.hooks());
    EXPECT_TRUE(openAfterKeys);
}

TEST(AboutCommand, EndsWhenTheMainWindowIsDestroyed) {
    // On the heap, so that the callback can delete it while the command is running. The About
    // window is its child and dies with it, so the command must not touch either afterwards;
    // nothing below uses the pointer.
    auto* mainWindow = new QMainWindow;
    mainWindow->show();
    NoToolSystem system;
    ScriptedPump pump;
    pump.onPass = [&](int pass) {
        if (pass == 2) {
            delete mainWindow;
        }
    };
    AboutCommand(mainWindow, pump, system.registry, system.hooks());
    EXPECT_EQ(pump.passes, 2);
}

TEST(AboutCommand, SystemInfoWithoutAToolShowsTheMessage) {
    QMainWindow mainWindow;
    mainWindow.show();
    NoToolSystem system;
    ScriptedPump pump;
    std::size_t messagesBeforeClose = 0;
    pump.onPass = [&](int pass) {
        frmAbout* about = openAbout(mainWindow);
        if (!about) {
            return;
        }
        if (pass == 1) {
            QTest::mouseClick(about->findChild<QPushButton*>(QStringLiteral("cmdSysInfo")),
                              Qt::LeftButton);
        }
        if (pass == 2) {
            // Counted before Escape is sent, which shows that the click caused the message and
            // closing the window did not.
            messagesBeforeClose = system.messages.size();
            QTest::keyClick(about, Qt::Key_Escape);
        }
    };
    AboutCommand(&mainWindow, pump, system.registry, system.hooks());
    EXPECT_EQ(messagesBeforeClose, 1u);
    EXPECT_EQ(system.messages,
              std::vector<std::string>{"System Information Is Unavailable At This Time"});
    EXPECT_TRUE(system.started.empty());
}

TEST(AboutCommand, SystemInfoStartsTheRegisteredTool) {
    QMainWindow mainWindow;
    NoToolSystem system;
    // fileExists answers false for every path, yet this one is started: a registered PATH is used
    // without checking that the file exists.
    system.registry.setString(RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO",
                              "PATH", "C:\\Tools\\msinfo32.exe");
    frmAbout about(system.registry, system.hooks(), &mainWindow);
    about.show();
    QTest::mouseClick(about.findChild<QPushButton*>(QStringLiteral("cmdSysInfo")), Qt::LeftButton);
    EXPECT_EQ(system.started, std::vector<std::string>{"C:\\Tools\\msinfo32.exe"});
    EXPECT_TRUE(system.messages.empty());
    EXPECT_TRUE(about.isVisible());
}

} // namespace
} // namespace kestrova
