#include "app/gui/ListColumns.h"

#include <algorithm>
#include <string>

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>

#include "platform/Convert.h"
#include "platform/DateTime.h"

namespace app {
namespace {

// The width of sample in fm with each digit drawn as the widest digit, so that any number or
// date of that form fits.
int WidestDigitsWidth(const QFontMetrics& fm, const std::string& sample)
{
    QChar widest = QLatin1Char('0');
    for (char digit = '1'; digit <= '9'; ++digit) {
        if (fm.horizontalAdvance(QLatin1Char(digit)) > fm.horizontalAdvance(widest)) {
            widest = QLatin1Char(digit);
        }
    }
    QString text = QString::fromStdString(sample);
    for (QChar& c : text) {
        if (c.isDigit()) {
            c = widest;
        }
    }
    return fm.horizontalAdvance(text);
}

// The cell's text margins, as the item delegate lays them out, and a little room to spare.
int CellMargins(const QTableView& view)
{
    return 2 * (view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1) + 8;
}

} // namespace

void FitSizeAndDateColumns(QTableView& view, int sizeColumn, int dateColumn)
{
    const QFontMetrics fm = view.fontMetrics();
    const int margins = CellMargins(view);
    // Room for the sort arrow in the header beside the caption.
    const int arrow = view.iconSize().isValid() ? view.iconSize().width() : 16;
    const auto fit = [&](int column, int contentWidth) {
        const QString caption = view.model()->headerData(column, Qt::Horizontal).toString();
        const int width = std::max(contentWidth, fm.horizontalAdvance(caption) + arrow) + margins;
        view.setColumnWidth(column, std::max(width, view.columnWidth(column)));
    };
    // Every caption fits beside its sort arrow.
    const QHeaderView& header = *view.horizontalHeader();
    for (int column = 0; column < view.model()->columnCount(); ++column) {
        if (!view.isColumnHidden(column) &&
            header.sectionResizeMode(column) != QHeaderView::Stretch) {
            fit(column, 0);
        }
    }
    // Thirteen digits, grouped: every size of a disc.
    fit(sizeColumn, WidestDigitsWidth(fm, platform::formatThousands(9'999'999'999'999)));
    // A day, a month and an hour of two digits, in the afternoon.
    fit(dateColumn,
        WidestDigitsWidth(fm, platform::DateTimeToStr(platform::EncodeDate(2028, 12, 28) +
                                                      platform::EncodeTime(22, 58, 58, 0))));
}

void FitColumnToTexts(QTableView& view, int column, int least, int most)
{
    const QFontMetrics fm = view.fontMetrics();
    const QAbstractItemModel& model = *view.model();
    int widest = 0;
    for (int row = 0; row < model.rowCount(); ++row) {
        widest = std::max(widest, fm.horizontalAdvance(model.index(row, column).data().toString()));
    }
    view.setColumnWidth(column,
                        std::clamp(widest + CellMargins(view), least, std::max(least, most)));
}

} // namespace app
