/*
 * Gives each of the two edits its own regular-expression validator, which turns away a keystroke
 * that would make the text too long.
 */
#include "app/gui/DiscEdits.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace app {
namespace {

QValidator* lengthLimit(int characters, QObject* parent)
{
    // For a limit of 6 the pattern is \A.{0,6}\z, which also accepts an empty edit. The validator
    // belongs to its edit and is deleted with it.
    return new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\A.{0,%1}\\z").arg(characters),
                           QRegularExpression::DotMatchesEverythingOption),
        parent);
}

} // namespace

void limitDiscTyping(QLineEdit& number, QLineEdit& label)
{
    number.setValidator(lengthLimit(kDiscNumberLength, &number));
    label.setValidator(lengthLimit(kDiscLabelLength, &label));
}

} // namespace app
