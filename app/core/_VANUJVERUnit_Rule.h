#pragma once

#include <string>

#include "platform/DateTime.h"
#include "platform/Random.h"

// When start-up shows the newer-version notice.
namespace app {

// Unless the upper-cased extension of programPath is ".DLL": seeds random from now, whatever
// the date, and answers true when the year of now is above 2007, its month above 9, its day
// from 5 to 15 and a number that random then draws from 0 to 99 is above 80. Nothing is drawn
// on the other days. For ".DLL" nothing is seeded or drawn and the answer is false.
bool NewerVersionNoticeDue(const std::string& programPath, platform::TDateTime now,
                           platform::RandomSource& random);

} // namespace app
