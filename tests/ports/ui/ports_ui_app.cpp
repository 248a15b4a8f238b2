#include <gtest/gtest.h>

#include "ports_ui_support.h"

namespace kestrova::portstest {

namespace {

QApplication* gApplication = nullptr;

// Qt's own objects must not outlive the application into the exit handlers.
class ApplicationEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        delete gApplication;
        gApplication = nullptr;
    }
};

[[maybe_unused]] const ::testing::Environment* const kRegistered =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

} // namespace

QApplication& app() {
    if (gApplication == nullptr) {
        static int argc = 1;
        static char name[] = "ports_ui_tests";
        static char* argv[] = {name, nullptr};
        gApplication = new QApplication(argc, argv);
    }
    return *gApplication;
}

} // namespace kestrova::portstest
