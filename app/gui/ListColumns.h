#pragma once

class QTableView;

namespace app {

// Widens the size and date columns of view to any size and date-time text in its font, and every
// other fixed column to its caption beside the sort arrow; never narrows a column.
void FitSizeAndDateColumns(QTableView& view, int sizeColumn, int dateColumn);

} // namespace app
