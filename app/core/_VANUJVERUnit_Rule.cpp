/*
 * Decides from the program's extension, the date and a random draw whether a new-version notice is
 * due.
 */
#include "app/core/_VANUJVERUnit_Rule.h"

#include "platform/Files.h"
#include "platform/TextCompare.h"

namespace app {

bool NewerVersionNoticeDue(const std::string& programPath, platform::TDateTime now,
                           platform::RandomSource& random)
{
    if (platform::upperCaseAZ(platform::ExtractFileExt(programPath)) == ".DLL") {
        return false;
    }
    random.Randomize(now);
    const platform::CivilDateTime today = platform::decodeDateTime(now);
    // Days 5 to 15 of October to December qualify, from 2008 on; the draw comes last.
    return today.Year > 2007 && today.Month > 9 && today.Day >= 5 && today.Day <= 15 &&
           random.Random(100) > 80;
}

} // namespace app
