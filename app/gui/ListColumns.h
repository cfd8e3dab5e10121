#pragma once

class QTableView;

namespace app {

// Widens the size and date columns of view to any size and date-time text in its font, and every
// other fixed column to its caption beside the sort arrow; never narrows a column.
void FitSizeAndDateColumns(QTableView& view, int sizeColumn, int dateColumn);

// Sets column of view as wide as its widest text in the view's font, but no narrower than least
// and no wider than most.
void FitColumnToTexts(QTableView& view, int column, int least, int most);

} // namespace app
