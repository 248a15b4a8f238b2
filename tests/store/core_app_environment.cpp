// One QCoreApplication for every test of a store test program: failure messages reach the
// caller's thread through its event loop. The stores' spools go to a folder of the program's
// own, never the user's.
#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class CoreAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "kestrova_store_tests";
        static char* argv[] = {name, nullptr};
        app_ = new QCoreApplication(argc, argv);
        qputenv("KESTROVA_RESULTS_SPOOL", spool_.filePath(QStringLiteral("spool")).toLocal8Bit());
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

private:
    QCoreApplication* app_ = nullptr;
    QTemporaryDir spool_;
};

[[maybe_unused]] const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new CoreAppEnvironment);

} // namespace
