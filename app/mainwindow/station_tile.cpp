#include "app/mainwindow/station_tile.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "runner/capture.h"

namespace kestrova {

namespace {

QString text(const std::string& bytes) {
    return QString::fromStdString(PrintableValue(bytes));
}

struct VerdictLook {
    UnitVerdict verdict;
    const char* colour;
};

constexpr VerdictLook kLooks[] = {
    {UnitVerdict::Pass, "#2E7D32"},
    {UnitVerdict::Fail, "#C62828"},
    {UnitVerdict::Error, "#E65100"},
};

} // namespace

std::string VerdictColour(UnitVerdict verdict) {
    for (const VerdictLook& look : kLooks) {
        if (look.verdict == verdict) {
            return look.colour;
        }
    }
    return {};
}

StationTile::StationTile(const std::string& port, QWidget* parent) : QFrame(parent), port_(port) {
    setFrameShape(QFrame::StyledPanel);
    setObjectName(QString::fromStdString("tile " + port));
    auto* layout = new QVBoxLayout(this);
    name_ = new QLabel(text(port), this);
    QFont bold = name_->font();
    bold.setBold(true);
    name_->setFont(bold);
    identity_ = new QLabel(this);
    identity_->setWordWrap(true);
    identity_->setTextFormat(Qt::PlainText);
    // The serial is read from a step away, as the verdict is.
    QFont large = identity_->font();
    large.setPointSize(16);
    large.setBold(true);
    identity_->setFont(large);
    standing_ = new QLabel(this);
    standing_->setTextFormat(Qt::PlainText);
    step_ = new QLabel(this);
    verdict_ = new QLabel(this);
    verdict_->setAlignment(Qt::AlignCenter);
    verdict_->setMinimumHeight(64);
    QFont big = verdict_->font();
    big.setPointSize(28);
    big.setBold(true);
    verdict_->setFont(big);
    verdict_->setAutoFillBackground(true);
    why_ = new QLabel(this);
    why_->setWordWrap(true);
    why_->setTextFormat(Qt::PlainText);
    QFont reason = why_->font();
    reason.setPointSize(12);
    why_->setFont(reason);
    retest_ = new QPushButton(QStringLiteral("Retest"), this);
    retest_->hide();
    connect(retest_, &QPushButton::clicked, this, &StationTile::retestRequested);
    question_ = new OperatorQuestion(this);
    layout->addWidget(name_);
    layout->addWidget(identity_);
    layout->addWidget(standing_);
    layout->addWidget(step_);
    layout->addWidget(verdict_);
    layout->addWidget(why_);
    layout->addWidget(retest_);
    layout->addWidget(question_);
}

void StationTile::showHeld() {
    step_->setText(QStringLiteral("held by the main window: not used"));
    setEnabled(false);
}

void StationTile::showWaiting() {
    // The last unit's verdict stays in view until the next one starts.
    step_->setText(hadUnit_ ? QStringLiteral("unit removed; waiting for the next unit")
                            : QStringLiteral("waiting for a unit"));
    retest_->hide();
}

void StationTile::showKept() {
    step_->setText(QStringLiteral("tested before Stop; Retest to test it again"));
    retest_->show();
}

void StationTile::showUnitStarted(std::uint64_t unit, std::uint64_t planned) {
    hadUnit_ = true;
    identity_->setText(QStringLiteral("unit %1").arg(unit));
    verdict_->clear();
    verdict_->setStyleSheet({});
    verdict_->setToolTip({});
    why_->clear();
    why_->setToolTip({});
    standing_->clear();
    retest_->hide();
    showStep(0, planned);
}

void StationTile::showStep(std::uint64_t done, std::uint64_t total) {
    // The step under way; the last one's number stays once all have their verdict.
    const std::uint64_t current = total == 0 || done < total ? done + 1 : total;
    step_->setText(total == 0 ? QStringLiteral("step %1").arg(current)
                              : QStringLiteral("step %1 of %2").arg(current).arg(total));
}

void StationTile::showIdentity(const UnitIdentity& identity) {
    identity_->setText(QString::fromStdString(IdentityText(identity)));
}

void StationTile::showStanding(const std::string& retest) {
    standing_->setText(QString::fromStdString(retest));
}

void StationTile::showVerdict(UnitVerdict verdict, const UnitWhy& why) {
    verdict_->setText(QString::fromLatin1(UnitVerdictCaps(verdict)));
    verdict_->setStyleSheet(QStringLiteral("QLabel { color: white; background-color: %1; }")
                                .arg(QString::fromStdString(VerdictColour(verdict))));
    const QString whole = QString::fromStdString(why.whole);
    verdict_->setToolTip(whole);
    why_->setText(QString::fromStdString(why.step.empty() ? why.brief
                                                          : why.step + "\n" + why.brief));
    why_->setToolTip(whole);
    retest_->show();
}

void StationTile::ask(const void* owner, const std::string& port, const std::string& question,
                      std::function<void(OperatorAnswer)> answer) {
    question_->ask(owner, port, question, std::move(answer));
}

void StationTile::withdraw(const void* owner) {
    question_->withdraw(owner);
}

} // namespace kestrova
