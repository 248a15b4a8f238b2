/*
 * Checks the splash window, the timed wait behind it and ShowSplash, which joins the two. The
 * window tests build frmSplash directly. The SplashWait tests need no window: they pass a
 * visibility function and a ScriptedPump whose clock moves only when the code sleeps. The
 * ShowSplash tests run the real window on that same clock and act on it from onPass, because
 * ShowSplash returns only after the window has been unloaded.
 */
#include "app/about/frm_splash.h"
#include "app/about/splash_wait.h"
#include "scripted_pump.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using test::ScriptedPump;

// Each text is different, so a label filled from the wrong field shows up. The part number travels
// in comments, and revision 123 is shown as "23".
VersionInfo sampleInfo() {
    VersionInfo info;
    info.major = 10;
    info.minor = 0;
    info.revision = 123;
    info.title = "Title T";
    info.companyName = "Company C";
    info.legalCopyright = "Rights R";
    info.comments = "PN-42";
    info.legalNotice = "Notice N";
    return info;
}

QString labelText(const QWidget& window, const char* name) {
    const auto* label = window.findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
}

// ShowSplash hands out no pointer, so the window is looked up among the application's top-level
// widgets. Null after the return proves that it was destroyed, as a hidden window would still be
// listed.
frmSplash* openSplash() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* splash = qobject_cast<frmSplash*>(widget)) {
            return splash;
        }
    }
    return nullptr;
}

TEST(Splash, LabelsFilledFromTheVersionInformation) {
    frmSplash splash(sampleInfo());
    splash.show();
    const struct {
        const char* name;
        const char* text;
    } expected[] = {
        {"lblCompanyProduct", "Company C"},
        {"lblProductName", "Title T"},
        {"lblPartNum", "P/N: PN-42"},
        {"lblVersion", "Version: 10.00.23"},
        {"lblPlatform", ""},
        {"lblCopyright", "Rights R"},
        {"lblWarning", "Notice N"},
    };
    // The empty text expected of lblPlatform also proves that the label exists, because labelText
    // returns a "<missing ...>" text for an absent one.
    for (const auto& e : expected) {
        EXPECT_EQ(labelText(splash, e.name), QString::fromLatin1(e.text)) << e.name;
    }
}

TEST(Splash, ProgramVersionShownAsTwoDigitGroups) {
    frmSplash splash;
    splash.show();
    EXPECT_EQ(labelText(splash, "lblVersion"),
              QString::fromStdString("Version: " + FormatVersion(ProgramVersionInfo())));
    EXPECT_EQ(labelText(splash, "lblProductName"), QStringLiteral("Kestrova Tester"));
}

TEST(Splash, FixedSizeCentredAndNoTaskBarEntry) {
    frmSplash splash;
    const double dpi = splash.logicalDpiY();
    // At 96 dpi this is 7770 * 96 / 1440 = 518 by 7395 * 96 / 1440 = 493 pixels.
    EXPECT_NEAR(splash.width(), 7770 * dpi / 1440, 1.0);
    EXPECT_NEAR(splash.height(), 7395 * dpi / 1440, 1.0);
    EXPECT_EQ(splash.minimumSize(), splash.maximumSize());
    // The absence of a task bar entry is checked through the window type.
    EXPECT_EQ(splash.windowType(), Qt::SplashScreen);
    splash.show();
    // Measured against the available area, which leaves out task bars and docks, so the centre can
    // differ from that of the full screen.
    const QPoint offset =
        splash.frameGeometry().center() - splash.screen()->availableGeometry().center();
    EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << "," << offset.y();
    const auto* logo = splash.findChild<QLabel*>(QStringLiteral("imgLogo"));
    ASSERT_NE(logo, nullptr);
    EXPECT_FALSE(logo->pixmap().isNull());
}

TEST(Splash, AnyClickClosesIt) {
    for (const char* target : {"frmSplash", "fraMainFrame", "imgLogo", "lblVersion",
                               "lblCompanyProduct", "lblWarning"}) {
        frmSplash splash;
        splash.show();
        // findChild searches descendants only and would not return the splash itself, so the
        // window's own name is handled apart.
        QWidget* widget = splash.objectName() == QLatin1String(target)
                              ? &splash
                              : splash.findChild<QWidget*>(QString::fromLatin1(target));
        ASSERT_NE(widget, nullptr) << target;
        ASSERT_TRUE(splash.isVisible());
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(2, 2));
        EXPECT_FALSE(splash.isVisible()) << target;
    }
}

TEST(Splash, AnyKeyClosesIt) {
    for (const Qt::Key key : {Qt::Key_A, Qt::Key_Escape, Qt::Key_Return, Qt::Key_Space}) {
        // A new window for every key, since the previous one has been closed.
        frmSplash splash;
        splash.show();
        QTest::keyClick(&splash, key);
        EXPECT_FALSE(splash.isVisible()) << key;
    }
    // A key sent to a control reaches the window first.
    frmSplash splash;
    splash.show();
    QTest::keyClick(splash.findChild<QLabel*>(QStringLiteral("lblPartNum")), Qt::Key_X);
    EXPECT_FALSE(splash.isVisible());
}

TEST(SplashWait, EndsAfterFiveSecondsOnTheClock) {
    ScriptedPump pump;
    pump.nowMs = 1'000'000; // the clock's origin does not matter
    SplashWait(pump, [] { return true; });
    EXPECT_GE(pump.now(), 1000.0 + 5.0);
    // The wait may overshoot by less than 50 ms, which limits how long its last sleep can be.
    EXPECT_LT(pump.now(), 1000.0 + 5.0 + 0.05);
    EXPECT_GT(pump.passes, 0);
}

// Visibility is tested before each pass. Hiding in pass 3 leaves the count at 3, and a window
// hidden from the start gets no pass at all.
TEST(SplashWait, EndsAtOnceWhenHidden) {
    ScriptedPump pump;
    bool visible = true;
    pump.onPass = [&](int pass) {
        if (pass == 3) {
            visible = false;
        }
    };
    SplashWait(pump, [&] { return visible; });
    EXPECT_EQ(pump.passes, 3);
    EXPECT_LT(pump.now(), 1.0);

    ScriptedPump idle;
    SplashWait(idle, [] { return false; });
    EXPECT_EQ(idle.passes, 0);
}

TEST(SplashWait, UnloadWaitsUntilHiddenButNotForever) {
    ScriptedPump pump;
    bool visible = true;
    int hidesAfter = 4;
    // Stays true for passes 1 to 3 and turns false at pass 4. The "visible &&" keeps it false from
    // then on.
    pump.onPass = [&](int pass) { visible = visible && pass < hidesAfter; };
    int unloads = 0;
    UnloadSplash(
        pump, [&] { ++unloads; }, [&] { return visible; });
    // The unload function is called once, however many passes the wait afterwards takes.
    EXPECT_EQ(unloads, 1);
    EXPECT_EQ(pump.passes, hidesAfter);

    // A window that never hides must not hang the program: the wait gives up after the same five
    // seconds.
    ScriptedPump stuck;
    UnloadSplash(
        stuck, [] {}, [] { return true; });
    EXPECT_GE(stuck.now(), 5.0);
    EXPECT_LT(stuck.now(), 5.05);
}

TEST(ShowSplash, ClickEndsTheWaitAndUnloadsTheWindow) {
    ScriptedPump pump;
    bool wasShown = false;
    pump.onPass = [&](int pass) {
        frmSplash* splash = openSplash();
        if (pass == 1) {
            wasShown = splash && splash->isVisible();
        }
        if (pass == 2 && splash) {
            QTest::mouseClick(splash->findChild<QWidget*>(QStringLiteral("lblProductName")),
                              Qt::LeftButton);
        }
    };
    ShowSplash(pump);
    EXPECT_TRUE(wasShown);
    // The click in pass 2 hides the window, so neither the wait nor the unloading needs another
    // pass.
    EXPECT_EQ(pump.passes, 2);
    EXPECT_EQ(openSplash(), nullptr);
}

TEST(ShowSplash, WithoutInputItStaysFiveSeconds) {
    ScriptedPump pump;
    bool stillShownAt4s = false;
    pump.onPass = [&](int) {
        // The range is 100 ms wide because the sleeps need not land on exactly 4000. If several
        // passes fall within it, the last one decides.
        if (pump.nowMs >= 4000 && pump.nowMs < 4100) {
            const frmSplash* splash = openSplash();
            stillShownAt4s = splash && splash->isVisible();
        }
    };
    ShowSplash(pump);
    EXPECT_TRUE(stillShownAt4s);
    EXPECT_GE(pump.now(), 5.0);
    EXPECT_EQ(openSplash(), nullptr);
}

} // namespace
} // namespace kestrova
