/*
 * Builds one port's tile as a column of labels and rewrites them as a unit goes through its test.
 * The window drives it from outside: a start empties what the last unit left, steps and identity
 * follow, and the verdict with its reasons stays until the next start. The tile holds little state
 * of its own: waiting_ tells the window whether the waiting text may be redone, and the verdict
 * label's text doubles as the sign that a tested unit was here. After new identity text, or a new
 * width, fitIdentity() has to run. Operator questions pass straight through to the
 * OperatorQuestion at the bottom.
 */
#include "app/mainwindow/station_tile.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/mainwindow/outside_text.h"
#include "runner/capture.h"

namespace kestrova {

namespace {

QString text(const std::string& bytes) {
    return OutsideText(bytes);
}

} // namespace

// Shared by the caption and the frame in showTurn, so that both mark the asking tile in one
// colour.
const QLatin1String kAskingColour("#1565C0");

// A unit still running has no colour and gives an empty string; other verdicts are looked up in
// UnitVerdictColour.
std::string VerdictColour(UnitVerdict verdict) {
    return verdict == UnitVerdict::Running ? std::string() : UnitVerdictColour(verdict);
}

StationTile::StationTile(const std::string& port, QWidget* parent) : QFrame(parent), port_(port) {
    setFrameShape(QFrame::StyledPanel);
    // showTurn selects the frame by this name in its style sheet, so it has to be set before a
    // turn is shown.
    setObjectName(QString::fromStdString("tile_" + port));
    // The window shares its room out evenly: what a tile shows (a question opening, a long
    // reason) never makes it wider or taller than its neighbours.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(2);
    layout->setContentsMargins(6, 4, 6, 4);
    name_ = PlainLabel(this, text(port));
    QFont bold = name_->font();
    bold.setBold(true);
    name_->setFont(bold);
    identity_ = new QLabel(this);
    identity_->setWordWrap(true);
    identity_->setTextFormat(Qt::PlainText);
    standing_ = new QLabel(this);
    standing_->setTextFormat(Qt::PlainText);
    step_ = PlainLabel(this);
    verdict_ = PlainLabel(this);
    verdict_->setAlignment(Qt::AlignCenter);
    verdict_->setMinimumHeight(64);
    QFont big = verdict_->font();
    big.setPointSize(28);
    big.setBold(true);
    verdict_->setFont(big);
    verdict_->setAutoFillBackground(true);
    // The serial is read from a step away, as the verdict is.
    QFont readable = identity_->font();
    // pointSize() is -1 for a font sized in pixels; taken as 0 it still gives a valid size of 4. A
    // 9 point font becomes 13.
    readable.setPointSize(std::max(readable.pointSize(), 0) + 4);
    readable.setBold(true);
    identity_->setFont(readable);
    // The size fitIdentity() starts from at each call, so an identity shrunk for a long serial
    // grows back for a short one.
    identityPoints_ = readable.pointSize();
    stored_ = new QLabel(this);
    stored_->setTextFormat(Qt::PlainText);
    advice_ = new ElidedLabel(this);
    advice_->setFont(bold);
    reason_ = new ElidedLabel(this);
    mismatch_ = PlainLabel(this);
    turnCaption_ = PlainLabel(this);
    turnCaption_->setAlignment(Qt::AlignCenter);
    turnCaption_->setFont(bold);
    turnCaption_->setVisible(false);
    retest_ = new QPushButton(QStringLiteral("Retest"), this);
    retest_->setVisible(false);
    // The button goes before the signal is sent, so one offer gives one request; offerRetest(true)
    // brings it back.
    connect(retest_, &QPushButton::clicked, this, [this] {
        retest_->setVisible(false);
        emit retestRequested();
    });
    question_ = new OperatorQuestion(this);
    layout->addWidget(name_);
    layout->addWidget(turnCaption_);
    layout->addWidget(identity_);
    layout->addWidget(standing_);
    layout->addWidget(step_);
    layout->addWidget(verdict_);
    layout->addWidget(advice_);
    layout->addWidget(reason_);
    layout->addWidget(mismatch_);
    layout->addWidget(stored_);
    // Room to spare goes below the reasons: the lines above keep their own heights.
    layout->addStretch(1);
    layout->addWidget(retest_);
    layout->addWidget(question_);
}

// The identity wraps: its lines are given the height they need at the tile's width, so the
// serial is never clipped, however the window shares its room out.
void StationTile::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    fitIdentity();
}

// Works from the text and the width as they are now, so it is called after either changes.
void StationTile::fitIdentity() {
    const QMargins margins = layout()->contentsMargins();
    const int width = contentsRect().width() - margins.left() - margins.right();
    // A serial is one word and is never broken: the font steps down (not below the tile's
    // own) until the longest word fits the tile.
    QFont font = identity_->font();
    // At least 1, since the name's point size is -1 when its font is sized in pixels.
    const int smallest = std::max(name_->font().pointSize(), 1);
    font.setPointSize(std::max(identityPoints_, smallest));
    // Word wrap can move a word to the next line, so the widest single word decides the size, not
    // the length of the whole text.
    const QStringList words = identity_->text().split(' ', Qt::SkipEmptyParts);
    const auto widest = [&words](const QFont& shown) {
        const QFontMetrics metrics(shown);
        int most = 0;
        for (const QString& word : words) {
            most = std::max(most, metrics.horizontalAdvance(word));
        }
        return most;
    };
    // With the name at 9 points and the identity at 13, a word too wide at 13 and 12 but fitting
    // at 11 stops there; at 9 the loop ends whatever the width. A tile without width yet keeps the
    // full size.
    while (width > 0 && font.pointSize() > smallest && widest(font) > width) {
        font.setPointSize(font.pointSize() - 1);
    }
    identity_->setFont(font);
    // Comes after setFont, as the height depends on the font chosen. heightForWidth() may answer
    // -1, which becomes no minimum.
    identity_->setMinimumHeight(width > 0 ? std::max(identity_->heightForWidth(width), 0) : 0);
}

void StationTile::showHeld() {
    step_->setText(QStringLiteral("held by the main window: not used"));
    setEnabled(false);
}

// A finished unit's verdict stays until the next unit starts; its going is said.
void StationTile::showKept() {
    // Not waiting, or the window's next port refresh would replace this text with a waiting one
    // and hide Retest.
    waiting_ = false;
    step_->setText(QStringLiteral("tested before Stop: unplug for the next unit or Retest"));
    offerRetest(true);
}

void StationTile::offerRetest(bool offer) {
    retest_->setVisible(offer);
}

// The verdict is left alone here. Setting waiting_ lets the window call this or showNoDevice()
// again as a device comes or goes.
void StationTile::showWaiting() {
    offerRetest(false);
    waiting_ = true;
    step_->setText(pulled() + QStringLiteral("waiting for a unit"));
}

void StationTile::showNoDevice() {
    offerRetest(false);
    waiting_ = true;
    step_->setText(pulled() + QStringLiteral("no device"));
}

// Only showUnitStarted() empties the verdict, so text in it while waiting means the last tested
// unit has left: "unit pulled: waiting for a unit". Before the first verdict there is no prefix.
QString StationTile::pulled() const {
    return verdict_->text().isEmpty() ? QString() : QStringLiteral("unit pulled: ");
}

void StationTile::showNotStored(bool waiting) {
    stored_->setText(waiting ? QStringLiteral("not stored yet: waiting in the results spool")
                             : QString());
}

void StationTile::showStanding(const std::string& retest) {
    standing_->setText(QString::fromStdString(retest));
}

// Disabling the frame disables its children too, Retest and the question included. No method here
// enables it again: the next start makes new tiles.
void StationTile::showUnusable(const std::string& why) {
    step_->setText(text(why));
    setEnabled(false);
}

void StationTile::showUnitStarted(std::uint64_t unit, std::uint64_t planned) {
    waiting_ = false;
    offerRetest(false);
    identity_->setText(QStringLiteral("unit %1").arg(unit));
    fitIdentity();
    verdict_->clear();
    verdict_->setStyleSheet({});
    verdict_->setToolTip({});
    reason_->setFullText({});
    reason_->setToolTip({});
    advice_->setFullText({});
    advice_->setToolTip({});
    mismatch_->clear();
    standing_->clear();
    stored_->clear();
    // The first step is already under way, so 12 planned steps show "step 1 of 12"; with none
    // planned it is "step 0 of 0".
    showStep(planned > 0 ? 1 : 0, planned);
}

void StationTile::showStep(std::uint64_t done, std::uint64_t total) {
    step_->setText(QStringLiteral("step %1 of %2").arg(done).arg(total));
}

// Replaces the "unit N" put there at the start, and may come several times in a unit as more is
// captured.
void StationTile::showIdentity(const UnitIdentity& identity) {
    identity_->setText(QString::fromStdString(IdentityText(identity)));
    fitIdentity();
}

void StationTile::showVerdict(UnitVerdict verdict, const UnitReason& reason) {
    verdict_->setText(QString::fromLatin1(UnitVerdictCaps(verdict)));
    verdict_->setStyleSheet(QStringLiteral("QLabel { color: white; background-color: %1; }")
                                .arg(QString::fromStdString(VerdictColour(verdict))));
    const QString whole = PlainToolTip(QString::fromStdString(reason.whole));
    verdict_->setToolTip(whole);
    // Printable already; the advice's own UTF-8 is kept.
    advice_->setFullText(QString::fromStdString(reason.advice));
    advice_->setToolTip(whole);
    reason_->setFullText(QString::fromStdString(reason.brief));
    reason_->setToolTip(whole);
    // Which of the two is wrong is the operator's to judge: neither is ever cut.
    mismatch_->setText(reason.label.empty() && reason.unit.empty()
                           ? QString()
                           : QStringLiteral("label says %1\nunit says %2")
                                 .arg(QString::fromStdString(reason.label),
                                      QString::fromStdString(reason.unit)));
    // Taken from the label's own text, so the tip is there exactly when the two values are.
    mismatch_->setToolTip(mismatch_->text().isEmpty() ? QString() : whole);
}

void StationTile::showTurn(Turn turn) {
    turn_ = turn;
    turnCaption_->setVisible(turn != Turn::None);
    if (turn == Turn::Open) {
        turnCaption_->setText(QStringLiteral("ANSWER HERE"));
        turnCaption_->setStyleSheet(
            QStringLiteral("QLabel { color: white; background-color: %1; }").arg(kAskingColour));
        // Selected by name: the frame alone, not every label inside it.
        setStyleSheet(QStringLiteral("QFrame#%1 { border: 4px solid %2; }")
                          .arg(objectName(), kAskingColour));
    } else {
        turnCaption_->setText(turn == Turn::Waiting ? QStringLiteral("waiting to ask") : QString());
        turnCaption_->setStyleSheet({});
        // Dropping the tile's own style sheet takes the border away again.
        setStyleSheet({});
    }
}

void StationTile::ask(const void* owner, const std::string& port, const std::string& question,
                      std::function<void(OperatorAnswer)> answer) {
    question_->ask(owner, port, question, std::move(answer));
}

void StationTile::askValue(const void* owner, const std::string& port,
                           const std::string& question,
                           std::function<void(std::optional<std::string>)> answer) {
    question_->askValue(owner, port, question, std::move(answer));
}

void StationTile::withdraw(const void* owner) {
    question_->withdraw(owner);
}

} // namespace kestrova
