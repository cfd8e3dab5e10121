#pragma once

#include <set>
#include <string>

class QComboBox;

namespace platform {
class DriveTable;
}

namespace app {

// Fills box with the drives of table in letter order: each item shows the drive's picture and
// "D:\" followed by its volume label when it has one, and holds "D:\" as its data. Returns
// "D:" followed by the native root of every drive that has one, so that a caller sees which
// media came and went.
std::set<std::string> FillDriveBox(QComboBox& box, const platform::DriveTable& table);

} // namespace app
