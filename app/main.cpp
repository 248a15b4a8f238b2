/*
 * Creates the application object, which Qt needs before any widget, then the window and the
 * objects it works with, and runs the event loop.
 */
#include "app/frm_main.h"
#include "app/main_window_start.h"
#include "app/qt_prompts.h"
#include "app/settings_io.h"
#include "link/qt_event_pump.h"
#include "link/qt_serial_component.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    kestrova::QtEventPump pump;
    kestrova::QtPrompts prompts;
    kestrova::QtSerialComponent comm;
    kestrova::frmMain window(comm, prompts, pump);
    // Possible only now, because the window itself needs `prompts` to be constructed.
    prompts.setParent(&window);
    kestrova::StartMainWindow(
        window, kestrova::GetIniFileName(QCoreApplication::applicationFilePath().toStdString()));
    return app.exec();
}
