#include "link/qt_serial_component.h"

#include <QFileInfo>
#include <QSerialPortInfo>
#include <algorithm>
#include <climits>
#include <type_traits>
#include <utility>

#include "link/device_identity.h"
#include "link/line_settings.h"
#include "link/os_bytes_waiting.h"
#include "link/os_port_claim.h"
#include "link/terminal_reach.h"

namespace kestrova {

static_assert(
    std::is_same_v<NativeSerialHandle, decltype(std::declval<const QSerialPort&>().handle())>,
    "OsBytesWaiting must take what QSerialPort::handle() gives");

namespace {

struct ParityLetter {
    char letter;
    QSerialPort::Parity parity;
};

constexpr ParityLetter kParities[] = {
    {'n', QSerialPort::NoParity},   {'e', QSerialPort::EvenParity},  {'o', QSerialPort::OddParity},
    {'m', QSerialPort::MarkParity}, {'s', QSerialPort::SpaceParity},
};

QSerialPort::StopBits qtStopBits(StopBits stop) {
    switch (stop) {
    case StopBits::OneAndHalf:
        return QSerialPort::OneAndHalfStop;
    case StopBits::Two:
        return QSerialPort::TwoStop;
    case StopBits::One:
    default:
        return QSerialPort::OneStop;
    }
}

// Bounded number of direct reads when the system holds more than Qt has fetched.
constexpr int kMaxOsPulls = 8;

} // namespace

QtSerialComponent::QtSerialComponent() : port_(std::make_unique<QSerialPort>()) {
    port_->setReadBufferSize(kReadBufferLimit);
    QObject::connect(port_.get(), &QSerialPort::readyRead, port_.get(), [this] { onReadyRead(); });
    QObject::connect(port_.get(), &QSerialPort::errorOccurred, port_.get(),
                     [this](QSerialPort::SerialPortError error) { onError(error); });
    modemTimer_.setInterval(kModemPollMs);
    QObject::connect(&modemTimer_, &QTimer::timeout, port_.get(), [this] { pollModemLines(); });
}

QtSerialComponent::~QtSerialComponent() {
    modemTimer_.stop();
    port_->disconnect();
    closeDevice();
}

void QtSerialComponent::closeDevice() {
    watch_.stop(); // before the device it watches goes
    if (port_->isOpen()) {
        port_->close();
    }
}

void QtSerialComponent::setPortMap(PortMap map) {
    portMap_ = std::move(map);
}

void QtSerialComponent::setCommPort(std::int16_t number) {
    number_ = number;
}

std::int16_t QtSerialComponent::commPort() const {
    return number_;
}

void QtSerialComponent::setSettings(const std::string& settings) {
    settings_ = settings;
    if (portOpen()) {
        applyLineSettings();
    }
}

std::string QtSerialComponent::settings() const {
    return settings_;
}

bool QtSerialComponent::refuseOpen(const std::string& why, int number) {
    lastError_ = why;
    lastErrorNumber_ = number;
    return false;
}

bool QtSerialComponent::openPort(bool open) {
    if (!open) {
        forgetArrivals();
        modemTimer_.stop();
        closeDevice();
        lost_ = false;
        receivePending_ = false;
        return true;
    }
    if (portOpen()) {
        return true;
    }
    closeDevice(); // a lost port still waiting for its deferred close
    lastError_.clear();
    lastErrorNumber_ = 0;

    const LineSettingsParse parsed = ParseLineSettings(settings_);
    if (!parsed.ok) {
        return refuseOpen(parsed.error, QSerialPort::UnsupportedOperationError);
    }
    const std::string device = DeviceForPort(number_, portMap_);
    if (device.empty()) {
        return refuseOpen(portName() + " does not exist on this system",
                          QSerialPort::DeviceNotFoundError);
    }
    if (device == kSimulatorTarget) {
        return refuseOpen(portName() + " is mapped to the simulator",
                          QSerialPort::DeviceNotFoundError);
    }

    // Both looked at before anything is opened: opening another program's terminal is
    // already too late (whatever it carries then reaches this program, and Qt would take
    // another program's lock file for a stale one of its own).
    if (ReachOf(IdentifyDevice(device)) == TerminalReach::ThroughALinkLeftBehind) {
        return refuseOpen(portName() + " (" + device + "): " + kLinkLeftBehind,
                          QSerialPort::DeviceNotFoundError);
    }
    if (HeldByLockFile(device)) {
        return refuseOpen(portName() + " (" + device + "): " + kDeviceInUse,
                          QSerialPort::PermissionError);
    }

    // Open plain 8N1 first and apply the configured settings afterwards: Qt refuses the
    // whole open when a device rejects one setting, and pseudo-terminals reject 7 data bits
    // and parity.
    port_->setPortName(QString::fromStdString(device));
    port_->setBaudRate(QSerialPort::Baud9600);
    port_->setDataBits(QSerialPort::Data8);
    port_->setParity(QSerialPort::NoParity);
    port_->setStopBits(QSerialPort::OneStop);
    port_->setFlowControl(QSerialPort::NoFlowControl);
    if (!port_->open(QIODevice::ReadWrite)) {
        const int number = static_cast<int>(port_->error());
        // Qt says "permission error" both for a device another program holds (its lock
        // file, the terminal's exclusive-use flag) and for one we may not use; only the
        // second is about permissions.
        const bool held =
            port_->error() == QSerialPort::PermissionError && DeviceAccessAllowed(device);
        const std::string reason = held ? kDeviceInUse : port_->errorString().toStdString();
        port_->clearError();
        return refuseOpen(portName() + " (" + device + "): " + reason, number);
    }
    std::string claimRefused;
    if (!ClaimOpenDevice(port_->handle(), claimRefused)) {
        port_->close();
        return refuseOpen(portName() + " (" + device + "): " + claimRefused,
                          QSerialPort::PermissionError);
    }
    devicePath_ = device;
    forgetArrivals();
    watch_.start(port_->handle());
    lost_ = false;
    eofReads_ = 0;
    overflowReported_ = false;
    receivePending_ = false;
    applyLineSettings();
    modem_ = readModemLines();
    modemTimer_.start();
    return true;
}

void QtSerialComponent::applyLineSettings() {
    const LineSettingsParse parsed = ParseLineSettings(settings_);
    if (!parsed.ok || !port_->isOpen()) {
        return;
    }
    const LineSettings& wanted = parsed.settings;
    // Each part on its own: what the device refuses stays as it was.
    port_->setBaudRate(wanted.baud);
    port_->setDataBits(static_cast<QSerialPort::DataBits>(wanted.dataBits));
    for (const ParityLetter& entry : kParities) {
        if (entry.letter == wanted.parity) {
            port_->setParity(entry.parity);
        }
    }
    port_->setStopBits(qtStopBits(wanted.stopBits));
    port_->clearError();
}

bool QtSerialComponent::portOpen() const {
    return port_->isOpen() && !lost_;
}

std::string QtSerialComponent::lastError() const {
    return lastError_;
}

int QtSerialComponent::lastErrorNumber() const {
    return lastErrorNumber_;
}

QtSerialComponent::ModemLines QtSerialComponent::readModemLines() const {
    if (!portOpen()) {
        return {};
    }
    const QSerialPort::PinoutSignals signalsNow = port_->pinoutSignals();
    const QSerialPort::SerialPortError error = port_->error();
    if (error != QSerialPort::NoError) {
        port_->clearError();
        // A port without modem lines (a pseudo-terminal) is not a device out of its dock:
        // it reads as docked, so the device test at open runs over it. Any other failure
        // to read the lines reads as off, as a real port whose lines are down.
        if (error == QSerialPort::UnsupportedOperationError) {
            return {true, true};
        }
        return {};
    }
    return {signalsNow.testFlag(QSerialPort::ClearToSendSignal),
            signalsNow.testFlag(QSerialPort::DataSetReadySignal)};
}

bool QtSerialComponent::cts() const {
    return readModemLines().cts;
}

bool QtSerialComponent::dsr() const {
    return readModemLines().dsr;
}

void QtSerialComponent::pollModemLines() {
    if (!portOpen()) {
        return;
    }
    const ModemLines now = readModemLines();
    if (!portOpen()) {
        return; // the read found the device gone
    }
    const ModemLines before = modem_;
    modem_ = now;
    if (now.cts != before.cts) {
        raise(kCommEvCts);
    }
    if (now.dsr != before.dsr && portOpen()) {
        raise(kCommEvDsr);
    }
}

void QtSerialComponent::pullOsBytes() {
    pullingOsBytes_ = true;
    for (int i = 0; i < kMaxOsPulls && portOpen() && OsBytesWaiting(port_->handle()) > 0; ++i) {
        if (port_->bytesAvailable() >= kReadBufferLimit || !port_->waitForReadyRead(0)) {
            break;
        }
    }
    pullingOsBytes_ = false;
}

int QtSerialComponent::inBufferCount() {
    if (!portOpen()) {
        return 0;
    }
    const qint64 count = port_->bytesAvailable() + OsBytesWaiting(port_->handle());
    return static_cast<int>(std::min<qint64>(count, INT_MAX));
}

void QtSerialComponent::clearInBuffer() {
    if (!portOpen()) {
        return;
    }
    port_->clear(QSerialPort::Input);
    port_->readAll();
    port_->clearError();
    overflowReported_ = false;
    forgetArrivals();
}

void QtSerialComponent::noteArrivals() {
    const qint64 fresh = port_->bytesAvailable() - arrivedBytes_;
    if (fresh > 0) {
        // Now, unless the watch saw them come while this thread was not looking.
        const auto now = std::chrono::steady_clock::now();
        const auto seen = watch_.take();
        arrived_.push_back({fresh, seen ? std::min(*seen, now) : now});
        arrivedBytes_ += fresh;
    }
}

void QtSerialComponent::forgetArrivals() {
    arrived_.clear();
    arrivedBytes_ = 0;
    (void)watch_.take(); // what it saw belongs to bytes now gone
}

std::string QtSerialComponent::readBytes() {
    if (!portOpen()) {
        return {};
    }
    pullOsBytes();
    noteArrivals(); // bytes Qt took in without a ready-read
    const QByteArray bytes = port_->readAll();
    overflowReported_ = false;
    const auto now = std::chrono::steady_clock::now();
    std::vector<ByteArrival> arrivals;
    for (const Arrived& run : arrived_) {
        arrivals.push_back({static_cast<std::size_t>(run.bytes),
                            std::chrono::duration<double>(now - run.at).count()});
    }
    forgetArrivals();
    setInputArrivals(std::move(arrivals));
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void QtSerialComponent::writeBytes(const std::string& bytes) {
    if (!portOpen() || bytes.empty()) {
        return;
    }
    port_->write(bytes.data(), static_cast<qint64>(bytes.size()));
    // Hand the bytes to the system now rather than at the next event pass: an ACK should
    // not wait for the receive handler's sleeps. Not while the line is full: Qt reports the
    // system's "try again" as the device gone; the bytes wait in Qt's buffer instead and go
    // out from the event loop once the device reads again.
    if (OsTakesBytesNow(port_->handle())) {
        port_->flush();
    }
}

int QtSerialComponent::outBufferCount() {
    if (!portOpen()) {
        return 0;
    }
    return static_cast<int>(std::min<qint64>(port_->bytesToWrite(), INT_MAX));
}

void QtSerialComponent::setRThreshold(int threshold) {
    threshold_ = threshold;
    // Bytes that came while receive events were off must not sit unnoticed.
    if (threshold_ >= 1 && inBufferCount() > 0) {
        scheduleReceiveEvent();
    }
}

int QtSerialComponent::rThreshold() const {
    return threshold_;
}

int QtSerialComponent::commEvent() const {
    return event_;
}

void QtSerialComponent::raise(int code) {
    event_ = code;
    raiseCommEvent();
}

void QtSerialComponent::onReadyRead() {
    eofReads_ = 0;
    // The moment the bytes reached the program; a receive pass may read them much later.
    noteArrivals();
    if (port_->bytesAvailable() >= kReadBufferLimit && !overflowReported_) {
        overflowReported_ = true;
        QMetaObject::invokeMethod(
            port_.get(), [this] { raise(kCommErRxOver); }, Qt::QueuedConnection);
    }
    if (!pullingOsBytes_ && threshold_ >= 1) {
        scheduleReceiveEvent();
    }
}

// The event is raised from the event loop rather than from inside QSerialPort's own
// notification, so the handler's nested event passes see a port in a plain state.
void QtSerialComponent::scheduleReceiveEvent() {
    if (receivePending_) {
        return;
    }
    receivePending_ = true;
    QMetaObject::invokeMethod(
        port_.get(), [this] { deliverReceiveEvent(); }, Qt::QueuedConnection);
}

void QtSerialComponent::deliverReceiveEvent() {
    receivePending_ = false;
    if (threshold_ >= 1 && portOpen() && inBufferCount() > 0) {
        raise(kCommEvReceive);
    }
}

void QtSerialComponent::onError(QSerialPort::SerialPortError error) {
    if (!port_->isOpen() || lost_) {
        return;
    }
    switch (error) {
    case QSerialPort::ResourceError:
        markLost(port_->errorString().toStdString());
        break;
    case QSerialPort::ReadError:
        // A hung-up terminal can answer every read with end-of-file and no error; Qt
        // reports each as a read error and tries again at once.
        if (++eofReads_ >= kEofReadLimit) {
            markLost("device hung up");
        }
        break;
    default:
        break; // e.g. modem-line reads a pseudo-terminal does not support
    }
}

void QtSerialComponent::markLost(const std::string& reason) {
    lost_ = true;
    modemTimer_.stop();
    const std::string line = "Port " + portName() + " lost (" + reason + ")";
    // Closed from the event loop, not from inside QSerialPort's notifier.
    QMetaObject::invokeMethod(
        port_.get(), [this, line] { finishLost(line); }, Qt::QueuedConnection);
}

void QtSerialComponent::finishLost(const std::string& line) {
    if (!lost_) {
        return; // closed or reopened meanwhile
    }
    closeDevice();
    forgetArrivals();
    lost_ = false;
    reportPortLost(line);
}

std::vector<std::string> QtSerialComponent::portNames() {
    std::vector<std::string> devices;
    const auto infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : infos) {
        // Windows names ports "COMn", elsewhere the path counts; the naming of this system
        // recognises the one it uses.
        devices.push_back(info.portName().toStdString());
        devices.push_back(info.systemLocation().toStdString());
    }
    return PortNamesFor(devices, portMap_, [](const std::string& target) {
        return QFileInfo::exists(QString::fromStdString(target));
    });
}

void QtSerialComponent::setOption(const std::string& name, int value) {
    (void)name;
    (void)value;
}

std::string QtSerialComponent::devicePath() const {
    return port_->isOpen() ? devicePath_ : std::string();
}

} // namespace kestrova
