#include "app/mainwindow/outside_text.h"

#include <QLabel>
#include <QTextDocument>

#include "verdict/unit_identity.h"

namespace kestrova {

QString OutsideText(const std::string& bytes) {
    return QString::fromStdString(PrintableValue(bytes));
}

QString PlainToolTip(const QString& text) {
    // Text that does not look like markup is shown as it is already.
    if (!Qt::mightBeRichText(text)) {
        return text;
    }
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

QLabel* PlainLabel(QWidget* parent, const QString& text) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

} // namespace kestrova
