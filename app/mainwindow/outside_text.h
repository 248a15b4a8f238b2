#pragma once

#include <QString>

#include <string>

class QLabel;
class QWidget;

// Text from outside (a device's answer, an operator's entry, a script, a store, the system's
// description of a port) as a widget shows it: control bytes and bytes that are no UTF-8 as
// "<0xHH>", the way the step lines show them, and never read as markup. A QLabel, a message
// box and a tool tip all guess "rich text" from the first tag they see; a station named
// `<img src="/dev/zero">` would make them load that file.
namespace kestrova {

// The bytes made printable, for a widget that shows plain text.
QString OutsideText(const std::string& bytes);
// A tool tip showing `text` as it is: tool tips have no plain-text switch, so the text is
// escaped and put in markup that keeps its line breaks when it would be taken for markup.
QString PlainToolTip(const QString& text);
// A label that shows its text as it is, whatever the text holds.
QLabel* PlainLabel(QWidget* parent, const QString& text = {});

} // namespace kestrova
