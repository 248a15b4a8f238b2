/*
 * Turns the words after --serve into options and runs the line's web server until a stop request
 * ends the event loop. ParseServeOptions works on the words alone, so RunServe can refuse a wrong
 * command line before the application object exists. RunServe then goes in a fixed order: store
 * target, named settings file, application, stop signals, shifts, server, listening, event loop. A
 * bad target, an unreadable named file or a failed listen returns an exit code at once, while
 * trouble in the shift settings is only reported. The address served goes to standard output,
 * RunServe's other messages to standard error.
 */
#include "headless/serve_run.h"

#include <QCoreApplication>
#include <QHostAddress>

#include <filesystem>
#include <iostream>

#include "framing/display.h"
#include "headless/option_words.h"
#include "headless/run_checks.h"
#include "headless/stop_signals.h"
#include "platform/runtime_folder.h"
#include "serve/line_server.h"
#include "state/profile_file.h"
#include "state/settings_io.h"
#include "state/shift_settings.h"
#include "store/shift_clock.h"
#include "store/store_reading.h"
#include "store/store_target.h"

namespace kestrova {
namespace {

// An unreadable --settings file counts as a usage error (2), while a store target that does not
// parse ends with 1, although it too comes from the command line.
constexpr int kFailed = 1;
constexpr int kUsageError = 2;
constexpr std::chrono::milliseconds kHeldReadingGrace(250);

} // namespace

bool WantsServe(const std::vector<std::string>& args) {
    return HasOption(args, "--serve");
}

ServeOptionsResult ParseServeOptions(const std::vector<std::string>& args) {
    ServeOptionsResult result;
    ServeOptions& options = result.options;
    std::string listen;
    // Ties each option to the string it fills. Three write straight into the result; --listen goes
    // to a local first, because it is split into address and port only after the loop.
    struct Value {
        const char* name;
        std::string* target;
    };
    const Value values[] = {
        {"--serve", &options.target},
        {"--listen", &listen},
        {"--unit-key", &options.unitKey},
        {"--settings", &options.settingsPath},
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const Value* found = nullptr;
        for (const Value& value : values) {
            if (IsOption(args[i], value.name)) {
                found = &value;
                break;
            }
        }
        // The first unknown word ends the parse with the options half filled, so a caller must
        // look at `error` before using them.
        if (found == nullptr) {
            result.error = "unknown argument for --serve: " + args[i];
            return result;
        }
        if (!TakeOptionValue(args, i, found->name, *found->target, result.error)) {
            return result;
        }
    }
    if (options.target.empty()) {
        result.error = "--serve needs the results store: a file or postgresql://USER@HOST:PORT/DB";
        return result;
    }
    if (!listen.empty()) {
        // The last colon is the split, since an IPv6 address has colons of its own: "[::1]:8080"
        // gives "[::1]" and "8080", and the brackets then come off to leave "::1".
        const std::size_t colon = listen.rfind(':');
        std::uint64_t port = 0;
        std::string address = colon == std::string::npos ? std::string() : listen.substr(0, colon);
        if (address.size() > 2 && address.front() == '[' && address.back() == ']') {
            address = address.substr(1, address.size() - 2);
        }
        // The missing colon is tested first: npos + 1 wraps to 0, and the whole text would be read
        // as the port. QHostAddress takes numeric addresses and looks up no names, so
        // "localhost:8080" is refused, as is ":8080" with its empty address.
        if (colon == std::string::npos || !ReadCount(listen.substr(colon + 1), 0, 65535, port) ||
            QHostAddress(QString::fromStdString(address)).isNull()) {
            result.error = "--listen needs ADDRESS:PORT, such as 127.0.0.1:8080 or 0.0.0.0:8080";
            return result;
        }
        options.address = address;
        options.port = static_cast<int>(port);
    }
    return result;
}

std::string ServeUsage() {
    return "  kestrova-tester --serve TARGET [--listen ADDRESS:PORT] [--unit-key NAME]\n"
           "                  [--settings FILE]\n"
           "      the line's live page and unit records over HTTP (127.0.0.1:8080 by default;\n"
           "      port 0: any free port, said on the first line); this and the last shift\n"
           "      from the settings file's [Line] (default: the one beside the program)\n";
}

int RunServe(int argc, char** argv) {
    const ServeOptionsResult parsed =
        ParseServeOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) {
        std::cerr << "kestrova-tester: " << parsed.error << '\n' << ServeUsage();
        return kUsageError;
    }
    const ServeOptions& options = parsed.options;
    const TargetParse target = parseStoreTarget(options.target);
    if (!target.target) {
        std::cerr << "kestrova-tester: " << target.error << '\n';
        return kFailed;
    }
    // Only a file the user named is checked here; the default one beside the program is read
    // further down without this test.
    if (!options.settingsPath.empty()) {
        if (const auto problem = SettingsFileProblem(options.settingsPath)) {
            std::cerr << "kestrova-tester: cannot read the settings file "
                      << PrintableForm(options.settingsPath) << ": " << *problem << '\n';
            return kUsageError;
        }
    }
    ProvideRuntimeFolder();
    QCoreApplication app(argc, argv);
    // A stack object with a parent: it must be declared after `app`, so that it is destroyed first
    // and the application never tries to delete it.
    StopSignals stopSignals(&app);
    LineServerOptions serverOptions;
    serverOptions.target = *target.target;
    serverOptions.unitKey = options.unitKey;
    // The line's shifts and time zone: what they get wrong said once, here.
    const std::string settingsFile =
        options.settingsPath.empty()
            ? GetIniFileName(QCoreApplication::applicationFilePath().toStdString())
            : options.settingsPath;
    serverOptions.shifts =
        readShiftSettings(ProfileFile(std::filesystem::u8path(settingsFile)).read());
    // This clock serves only to list the problems; the server gets the settings themselves, and
    // starts even when there are some.
    const ShiftClock clock(serverOptions.shifts);
    for (const std::string& problem : clock.problems()) {
        std::cerr << "kestrova-tester: " << PrintableForm(problem) << '\n';
    }
    LineServer server(serverOptions);
    // Connected before listen(), so that a change of the store's state is heard from the start.
    QObject::connect(&server, &LineServer::storeChanged, &app,
                     [](bool answering, const std::string& why) {
                         if (answering) {
                             std::cerr << "kestrova-tester: the results store answers\n";
                         } else {
                             std::cerr << "kestrova-tester: " << why << '\n';
                         }
                     });
    std::string error;
    if (!server.listen(QHostAddress(QString::fromStdString(options.address)),
                       static_cast<quint16>(options.port), error)) {
        std::cerr << "kestrova-tester: cannot listen on " << options.address << ':'
                  << options.port << ": " << error << '\n';
        return kFailed;
    }
    // The port is asked of the server, not taken from the options: with port 0 the system picks
    // one, and this line is where the user learns it. std::endl flushes, so a program reading
    // through a pipe sees it at once.
    std::cout << "serving the line on http://" << options.address << ':' << server.port()
              << "/" << std::endl;
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &app,
                     [](const std::string&) { QCoreApplication::quit(); });
    app.exec();
    // Called while the server still exists, since the locals are destroyed only by the return
    // below.
    EndNowIfStoreReadingsHeld(0, kHeldReadingGrace);
    return 0;
}

} // namespace kestrova
