#pragma once

#include <QPixmap>
#include <QSize>

// The program's own pictures, drawn at run time so they stay sharp at any size: a stylised
// PIN-pad (a body, a small display and a 3 x 4 key grid).
namespace kestrova {

// The program icon: the PIN-pad alone, `side` pixels square.
QPixmap ProgramIcon(int side);

// The splash logo: the PIN-pad beside the company name on a dark band.
QPixmap ProgramLogo(QSize size);

} // namespace kestrova
