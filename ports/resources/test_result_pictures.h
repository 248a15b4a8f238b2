#pragma once

#include <QPixmap>

// The four pictures of the interface dialog's test result, drawn at run time so they stay
// sharp at any size.
namespace kestrova {

enum class TestResultPicture {
    Neutral = 1,   // not tested; also the second phase of the passed animation
    Passed = 2,    // a green disc with a tick
    FailedAlt = 3, // the second phase of the failed animation: a red ring with a faint cross
    Failed = 4,    // a red disc with a cross
};

// The picture, `side` pixels square. Indices outside 1 to 4 give the neutral picture.
QPixmap DrawTestResultPicture(int index, int side);

} // namespace kestrova
