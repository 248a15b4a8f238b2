#pragma once

#include <QByteArray>

// The live page's files: the page (the line, or one unit's history), its style and its script.
// The script builds every element with textContent from the JSON it polls: no value from a
// station, an operator, a device or a script is ever read as markup.
namespace kestrova {

QByteArray LivePageHtml();
QByteArray LivePageCss();
QByteArray LivePageScript();

} // namespace kestrova
