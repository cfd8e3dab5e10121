/*
 * Evaluates a compiled filter tree for one record, either as a value or as a plain yes or no. Two
 * recursive evaluators, one for each form, call each other as the tree demands, and the helpers
 * before them carry the rules for nulls, mixed types and overflow. For a yes-or-no root the
 * constructor also flattens the tree into a list of steps, which Matches runs instead of the tree
 * and BindInPlace turns into jumps over raw record bytes. Steps that need the full evaluator point
 * into the tree, so the tree has to outlive them.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/dmqFilterExpr.h"
#include "engine/dmqFilterExpr_Nodes.h"
#include "engine/dmqMemTable.h"
#include "platform/Convert.h"
#include "platform/DateTime.h"
#include "platform/TextCompare.h"
#include "platform/Utf8.h"

namespace DMQ_NAMESPACE {

namespace {

using db::Variant;
using Kind = db::Variant::Kind;

// Counted after nested lists are flattened; adding one more value raises.
constexpr int kMaxListValues = 51;

// An empty value counts as null too: a function called without arguments works on a default
// Variant, which has to take the null paths.
bool isNullValue(const Variant& value)
{
    return value.IsNull() || value.IsEmpty();
}

bool isIntegral(Kind kind)
{
    return kind == Kind::Integer || kind == Kind::Int64;
}

bool isNumeric(Kind kind)
{
    return isIntegral(kind) || kind == Kind::Double || kind == Kind::Currency;
}

template <typename T>
int sign(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Requires: neither value is null.
int compareValues(const Variant& a, const Variant& b)
{
    const Kind ka = a.kind();
    const Kind kb = b.kind();
    // Two texts compare byte by byte with case significant; only compareNode looks at the case
    // option.
    if (ka == Kind::String && kb == Kind::String) {
        const int result = a.AsString().compare(b.AsString());
        return result < 0 ? -1 : (result > 0 ? 1 : 0);
    }
    // The tests go from the most particular kind to the most general, and the first that fits
    // decides the type both sides convert to. Moving one changes results: a date beside text has
    // to be caught here, before the Double fallback.
    if (ka == Kind::Date || kb == Kind::Date) {
        return sign(a.AsDateTime(), b.AsDateTime());
    }
    const auto currencyPartner = [](Kind k) {
        return isNumeric(k) || k == Kind::String || k == Kind::Boolean;
    };
    // Currency compares as whole ten-thousandths, so decimal fractions such as 0.1 are matched
    // exactly rather than as binary approximations.
    if ((ka == Kind::Currency && currencyPartner(kb)) ||
        (kb == Kind::Currency && currencyPartner(ka))) {
        return sign(a.AsCurrency(), b.AsCurrency());
    }
    if ((ka == Kind::Boolean && (kb == Kind::Boolean || kb == Kind::String)) ||
        (kb == Kind::Boolean && ka == Kind::String)) {
        return sign(a.AsBoolean(), b.AsBoolean());
    }
    const auto small = [](Kind k) { return k == Kind::Integer || k == Kind::Boolean; };
    if (small(ka) && small(kb)) {
        return sign(a.AsInteger(), b.AsInteger());
    }
    const auto wide = [](Kind k) { return isIntegral(k) || k == Kind::Boolean; };
    // Kept apart from the Double comparison below, where large neighbours such as 9007199254740992
    // and 9007199254740993 would come out equal.
    if ((ka == Kind::Int64 && wide(kb)) || (kb == Kind::Int64 && wide(ka))) {
        return sign(a.AsInt64(), b.AsInt64());
    }
    // A number against text ends here too, so 9 lies below the text "10", although as texts "10"
    // would sort first.
    return sign(a.AsDouble(), b.AsDouble());
}

bool comparisonHolds(int op, int result)
{
    switch (op) {
    case canEQ:
        return result == 0;
    case canNE:
        return result != 0;
    case canGT:
        return result > 0;
    case canLT:
        return result < 0;
    case canGE:
        return result >= 0;
    case canLE:
        return result <= 0;
    default:
        throw EMemTableFilterError(platform::Format("Operator not supported (%d).", op));
    }
}

// Results computed in 64 bits go back to Integer while they fit: 2147483647 + 1 gives an Int64, 2
// + 3 an Integer.
Variant integerValue(std::int64_t value)
{
    if (value >= INT32_MIN && value <= INT32_MAX) {
        return Variant(static_cast<std::int32_t>(value));
    }
    return Variant(value);
}

// The higher rank of two operands picks the arithmetic: whole numbers for 0 and 1, Currency for 2,
// Double for 3. Text falls under 3, so a number plus a text is computed in Double.
int numericRank(Kind kind)
{
    switch (kind) {
    case Kind::Integer:
    case Kind::Boolean:
        return 0;
    case Kind::Int64:
        return 1;
    case Kind::Currency:
        return 2;
    default:
        return 3;
    }
}

Variant numeric(int op, const Variant& a, const Variant& b)
{
    const int rank = std::max(numericRank(a.kind()), numericRank(b.kind()));
    if (rank <= 1) {
        const std::int64_t x = a.AsInt64();
        const std::int64_t y = b.AsInt64();
        std::int64_t result = 0;
        const bool overflow = op == canADD   ? __builtin_add_overflow(x, y, &result)
                              : op == canSUB ? __builtin_sub_overflow(x, y, &result)
                                             : __builtin_mul_overflow(x, y, &result);
        // An overflow raises nothing: control drops to the Double calculation at the end, which
        // keeps the magnitude but not the last digits.
        if (!overflow) {
            return rank == 0 ? integerValue(result) : Variant(result);
        }
    } else if (rank == 2 && op != canMUL) {
        // Adding scaled values keeps their scale, but multiplying would apply it twice: 1.5 * 2
        // would be 15000 * 20000 = 300000000 instead of 30000. Currency products therefore go
        // through Double.
        const std::int64_t x = a.AsCurrency();
        const std::int64_t y = b.AsCurrency();
        std::int64_t result = 0;
        const bool overflow = op == canADD ? __builtin_add_overflow(x, y, &result)
                                           : __builtin_sub_overflow(x, y, &result);
        if (!overflow) {
            return Variant::FromCurrency(result);
        }
    }
    const double x = a.AsDouble();
    const double y = b.AsDouble();
    const double result = op == canADD ? x + y : op == canSUB ? x - y : x * y;
    // The bound lies just under the largest 64-bit integer, so the rounding cannot overflow. A
    // greater magnitude or a NaN fails the test and stays a Double.
    if (rank == 2 && std::fabs(result * 10000.0) < 9.2e18) {
        return Variant::FromCurrency(std::llround(result * 10000.0));
    }
    return Variant(result);
}

Variant arithmetic(int op, const Variant& a, const Variant& b)
{
    if (isNullValue(a) || isNullValue(b)) {
        return Variant::Null();
    }
    const Kind ka = a.kind();
    const Kind kb = b.kind();
    switch (op) {
    case canADD:
        // Only two texts are joined, "12" + "3" giving "123"; a text beside a number is added as a
        // number.
        if (ka == Kind::String && kb == Kind::String) {
            return Variant(a.AsString() + b.AsString());
        }
        // Dates count in days, so a date plus 1 is the same time on the next day.
        if (ka == Kind::Date || kb == Kind::Date) {
            return Variant::FromDateTime(a.AsDateTime() + b.AsDateTime());
        }
        return numeric(op, a, b);
    case canSUB:
        // A date less a number of days is still a date. With a date or a text on the right, or a
        // date only on the right, the result is a plain count of days instead, 1.5 for a day and a
        // half.
        if (ka == Kind::Date && kb != Kind::Date && kb != Kind::String) {
            return Variant::FromDateTime(a.AsDateTime() - b.AsDouble());
        }
        if (ka == Kind::Date || kb == Kind::Date) {
            return Variant(a.AsDateTime() - b.AsDateTime());
        }
        return numeric(op, a, b);
    case canMUL:
        return numeric(op, a, b);
    // Division is done in Double even for two integers: 7 / 2 gives 3.5.
    case canDIV:
        return Variant(a.AsDouble() / b.AsDouble());
    default:
        throw EMemTableFilterError(platform::Format("Operator not supported (%d).", op));
    }
}

Variant logical(int op, const Variant& a, const Variant& b)
{
    // A null operand makes the result false for OR as well, so true OR null is false. Two
    // predicate operands do not come this way, as binaryPredicate combines them itself.
    if (isNullValue(a) || isNullValue(b)) {
        return Variant(false);
    }
    const Kind ka = a.kind();
    const Kind kb = b.kind();
    if (ka == Kind::Boolean && kb == Kind::Boolean) {
        return Variant(op == canAND ? a.AsBoolean() && b.AsBoolean()
                                    : a.AsBoolean() || b.AsBoolean());
    }
    // Whole numbers combine bit by bit, not as truth values: 6 AND 3 gives 2, while 4 AND 3 gives
    // 0, which then reads as false.
    const auto bits = [](Kind k) { return isIntegral(k) || k == Kind::Boolean; };
    if (bits(ka) && bits(kb)) {
        const std::int64_t x = a.AsInt64();
        const std::int64_t y = b.AsInt64();
        const std::int64_t result = op == canAND ? (x & y) : (x | y);
        return ka == Kind::Int64 || kb == Kind::Int64 ? Variant(result) : integerValue(result);
    }
    return Variant(op == canAND ? a.AsBoolean() && b.AsBoolean() : a.AsBoolean() || b.AsBoolean());
}

bool inList(const Variant& value, const Variant& list)
{
    if (isNullValue(value) || isNullValue(list)) {
        return false;
    }
    // evaluateList gives a list of one item as a plain value, so that case is an ordinary
    // comparison.
    if (!list.IsArray()) {
        return compareValues(value, list) == 0;
    }
    for (int i = 0; i <= list.HighBound(); ++i) {
        const Variant& item = list.Element(i);
        // Null items match nothing and have to be passed over, because compareValues requires two
        // values that are not null.
        if (!isNullValue(item) && compareValues(value, item) == 0) {
            return true;
        }
    }
    return false;
}

Variant asTextOrNull(const Variant& value)
{
    return isNullValue(value) ? Variant::Null() : Variant(value.AsString());
}

Variant evaluateList(const TdmqFilterNode& node, TdmqFilterFieldAccess& access)
{
    std::vector<Variant> values;
    const auto add = [&](Variant value) {
        if (static_cast<int>(values.size()) >= kMaxListValues) {
            throw db::EVariantBoundsError();
        }
        values.push_back(std::move(value));
    };
    for (const auto& item : node.Items) {
        Variant value = EvaluateFilterNode(*item, access);
        // A nested list is spread into the outer one, and each of its values counts towards the
        // limit.
        if (value.IsArray()) {
            for (int i = 0; i <= value.HighBound(); ++i) {
                add(value.Element(i));
            }
        } else {
            add(std::move(value));
        }
    }
    if (values.size() == 1) {
        return asTextOrNull(values.front());
    }
    if (!values.empty()) {
        // The last value becomes text, just as a lone one does: (1, 2, 3) yields Integer 1,
        // Integer 2 and the text "3". An Integer 3 still finds it, since compareValues takes a
        // number and a text to Double.
        values.back() = asTextOrNull(values.back());
    }
    return Variant::Array(std::move(values));
}

std::string trimText(std::string_view text, bool left, bool right)
{
    // The cast matters for UTF-8: where char is signed, bytes above 127 would be negative, pass as
    // control characters and be cut from the text.
    while (left && !text.empty() && static_cast<unsigned char>(text.front()) <= ' ') {
        text.remove_prefix(1);
    }
    while (right && !text.empty() && static_cast<unsigned char>(text.back()) <= ' ') {
        text.remove_suffix(1);
    }
    return std::string(text);
}

Variant substring(const Variant& arguments)
{
    // Anything but an array means fewer than two arguments: null gives null, and a text without a
    // start position is an error.
    if (!arguments.IsArray()) {
        if (isNullValue(arguments)) {
            return Variant::Null();
        }
        throw EMemTableFilterError("Invalid or missing parameter for function SUBSTRING");
    }
    const std::string text = arguments.Element(0).AsString();
    const Variant& startValue = arguments.Element(1);
    // Positions count from 1, and a smaller start is raised to 1.
    const std::int64_t start = std::max<std::int64_t>(startValue.AsInteger(), 1);
    // A length left out and a length given as 0 are treated alike: both go on to look for a length
    // elsewhere.
    std::int64_t length = arguments.HighBound() >= 2 ? arguments.Element(2).AsInteger() : 0;
    if (length == 0) {
        // A start and length written as one number under a decimal comma.
        const std::string startText = startValue.AsString();
        const std::size_t comma = startText.find(',');
        // The digits after the comma are the length. Without a comma the whole text's character
        // count serves, which is enough to reach the end from any start.
        length = comma != std::string::npos
                     ? platform::StrToInt(std::string_view(startText).substr(comma + 1))
                     : static_cast<std::int64_t>(platform::utf8Length(text));
    }
    // Start and length count characters, not bytes, so both go through the UTF-8 helpers:
    // ("abcdef", 3, 2) skips two characters and takes "cd".
    const std::size_t from = platform::utf8Offset(text, static_cast<std::size_t>(start - 1));
    if (length <= 0) {
        return Variant(std::string());
    }
    return Variant(std::string(
        platform::utf8Left(std::string_view(text).substr(from), static_cast<std::size_t>(length))));
}

Variant datePart(const std::string& name, const Variant& argument)
{
    if (isNullValue(argument)) {
        return Variant::Null();
    }
    const platform::CivilDateTime civil = platform::decodeDateTime(argument.AsDateTime());
    // The caller passes one of six upper-case names, so the last branch needs no test: it is
    // SECOND.
    const int part = name == "YEAR"     ? civil.Year
                     : name == "MONTH"  ? civil.Month
                     : name == "DAY"    ? civil.Day
                     : name == "HOUR"   ? civil.Hour
                     : name == "MINUTE" ? civil.Minute
                                        : civil.Second;
    return Variant(static_cast<std::int32_t>(part));
}

Variant function(const TdmqFilterNode& node, TdmqFilterFieldAccess& access)
{
    const std::string name = platform::upperCaseAZ(node.FunctionName);
    // Answered before any argument is looked at. The clock is read on each evaluation, so records
    // checked in one pass can see different times.
    if (name == "GETDATE") {
        return Variant::FromDateTime(platform::Now());
    }
    static const char* const kKnown[] = {"UPPER",     "LOWER",  "SUBSTRING", "TRIM", "TRIMLEFT",
                                         "TRIMRIGHT", "YEAR",   "MONTH",     "DAY",  "HOUR",
                                         "MINUTE",    "SECOND", "DATE",      "TIME"};
    // Checked before the arguments are evaluated, so an unknown name is reported ahead of any
    // error inside them.
    if (std::find(std::begin(kKnown), std::end(kKnown), name) == std::end(kKnown)) {
        throw EMemTableFilterError("Invalid function name " + name);
    }
    // A lone argument arrives as text and several as an array, which is how the branches below
    // tell their forms apart. A date given to YEAR is thus turned into text and back before it is
    // decoded.
    const Variant arguments = node.Items.empty() ? Variant() : evaluateList(node, access);
    if (name == "SUBSTRING") {
        return substring(arguments);
    }
    if (name == "DATE" || name == "TIME") {
        if (arguments.IsArray()) {
            // A copy, so the format given in the filter applies to this one conversion and leaves
            // the shared settings alone.
            platform::TFormatSettings settings = platform::FormatSettings();
            const std::string text = arguments.Element(0).AsString();
            if (name == "DATE") {
                settings.ShortDateFormat = arguments.Element(1).AsString();
                return Variant::FromDateTime(platform::StrToDate(text, settings));
            }
            settings.LongTimeFormat = arguments.Element(1).AsString();
            return Variant::FromDateTime(platform::StrToTime(text, settings));
        }
        // With one argument the result is a plain number, not a date: 45000.75 gives 45000 for
        // DATE and 0.75 for TIME. The absolute value keeps the fraction positive for day counts
        // below zero.
        const double value = arguments.AsDateTime();
        if (name == "DATE") {
            return Variant(static_cast<std::int32_t>(std::trunc(value)));
        }
        return Variant(std::fabs(value - std::trunc(value)));
    }
    if (name == "YEAR" || name == "MONTH" || name == "DAY" || name == "HOUR" || name == "MINUTE" ||
        name == "SECOND") {
        return datePart(name, arguments);
    }
    if (isNullValue(arguments)) {
        return Variant::Null();
    }
    const std::string text = arguments.AsString();
    if (name == "UPPER") {
        return Variant(platform::upperCaseAZ(text));
    }
    if (name == "LOWER") {
        return Variant(platform::lowerCaseAZ(text));
    }
    // Each one-sided name switches off the opposite side, and TRIM matches neither test, so it
    // trims both.
    return Variant(trimText(text, name != "TRIMRIGHT", name != "TRIMLEFT"));
}

Variant constant(const TdmqFilterNode& node)
{
    if (node.ConstCode == 25) {
        throw EMemTableFilterError("Unknown fieldtype (25)");
    }
    return node.ConstValue;
}

bool compareNode(const TdmqFilterNode& node, TdmqFilterFieldAccess& access)
{
    const Variant a = EvaluateFilterNode(*node.Left, access);
    const Variant b = EvaluateFilterNode(*node.Right, access);
    if (isNullValue(a) || isNullValue(b)) {
        return false;
    }
    if (node.Operator == canLIKE) {
        return MatchesMask(EvaluateFilterNode(*node.Left, access).AsString(),
                           EvaluateFilterNode(*node.Right, access).AsString());
    }
    // Both sides compare as text whatever their kinds, so an Integer 10 differs from the text
    // "10.0", which compareValues would call equal. Only equality and inequality are accepted from
    // here on.
    std::string x = a.AsString();
    std::string y = b.AsString();
    if (node.CaseInsensitive) {
        x = platform::ansiUpperCase(x);
        y = platform::ansiUpperCase(y);
    }
    // The cut comes after the change of case and counts characters: with a length of 3, "Smith"
    // equals "Smile" because both shrink to "Smi".
    if (node.PartialLength > 0) {
        const auto n = static_cast<std::size_t>(node.PartialLength);
        x = std::string(platform::utf8Left(x, n));
        y = std::string(platform::utf8Left(y, n));
    }
    switch (node.Operator) {
    case canEQ:
        return x == y;
    case canNE:
        return x != y;
    default:
        throw EMemTableFilterError(platform::Format("Operator not supported (%d).", node.Operator));
    }
}

bool binaryPredicate(const TdmqFilterNode& node, TdmqFilterFieldAccess& access)
{
    if ((node.Operator == canAND || node.Operator == canOR) && node.Left->Predicate &&
        node.Right->Predicate) {
        // Both sides are evaluated before they are combined, so an error on the right is raised
        // even when the left has decided the result. The step list has to preserve this, and
        // RightSkippable exists for it.
        const bool a = EvaluateFilterPredicate(*node.Left, access);
        const bool b = EvaluateFilterPredicate(*node.Right, access);
        return node.Operator == canAND ? a && b : a || b;
    }
    const Variant a = EvaluateFilterNode(*node.Left, access);
    const Variant b = EvaluateFilterNode(*node.Right, access);
    switch (node.Operator) {
    case canLIKE:
        return !isNullValue(a) && !isNullValue(b) && MatchesMask(a.AsString(), b.AsString());
    case canIN:
        return inList(a, b);
    // Reached when at least one operand is a value rather than a predicate, such as a Boolean
    // field; logical then applies its null rule.
    case canAND:
    case canOR:
        return logical(node.Operator, a, b).AsBoolean();
    default:
        // A null on either side makes the comparison false, inequality included. That false is an
        // ordinary one which NOT reverses: with A null, NOT (A = 1) accepts the record.
        return !isNullValue(a) && !isNullValue(b) &&
               comparisonHolds(node.Operator, compareValues(a, b));
    }
}

// Bit 0 for a field value below the constant, bit 1 equal, bit 2 above; 0 for an operator that
// is no ordering comparison.
std::uint8_t acceptedOrders(int op)
{
    switch (op) {
    case canEQ:
        return 0b010;
    case canNE:
        return 0b101;
    case canGT:
        return 0b100;
    case canLT:
        return 0b001;
    case canGE:
        return 0b110;
    case canLE:
        return 0b011;
    default:
        return 0;
    }
}

using Step = TdmqFilterStep;

// Appends the steps of a predicate node; true when they hold no General step.
bool appendSteps(const TdmqFilterNode& node, std::vector<Step>& steps)
{
    // Steps lie in preorder: a node, then its left operand at the next index, then its right one.
    // A = 1 AND NOT (B = 2) becomes And, Compare, Not, Compare, with Right = 2. The step is
    // addressed by index throughout because the recursive calls grow the vector and would leave a
    // reference dangling.
    const std::size_t at = steps.size();
    steps.emplace_back();
    if (node.Fast == TdmqFastForm::IntFieldConst && acceptedOrders(node.Operator) != 0) {
        steps[at].StepKind = Step::Kind::Compare;
        steps[at].Accepts = acceptedOrders(node.Operator);
        steps[at].FieldHandle = node.Left->FieldHandle;
        steps[at].FieldType = node.Left->DataType;
        steps[at].Constant = node.FastConstant;
        return true;
    }
    if (node.NodeClass == nodeBinary && (node.Operator == canAND || node.Operator == canOR) &&
        node.Left->Predicate && node.Right->Predicate) {
        steps[at].StepKind = node.Operator == canAND ? Step::Kind::And : Step::Kind::Or;
        const bool left = appendSteps(*node.Left, steps);
        steps[at].Right = static_cast<int>(steps.size());
        const bool right = appendSteps(*node.Right, steps);
        // Only a General step can raise an error, so a right operand without one may be left out
        // once the left decides. The left operand is run in any case and has no say here.
        steps[at].RightSkippable = right;
        return left && right;
    }
    if (node.NodeClass == nodeUnary && node.Operator == canNOT && node.Predicate) {
        steps[at].StepKind = Step::Kind::Not;
        return appendSteps(*node.Left, steps);
    }
    steps[at].StepKind = Step::Kind::General;
    // A bare pointer into the tree that the filter owns; it stays valid because the nodes are not
    // moved or replaced after construction.
    steps[at].Node = &node;
    return false;
}

bool runSteps(const Step* steps, int at, TdmqFilterFieldAccess& access)
{
    const Step& step = steps[at];
    switch (step.StepKind) {
    case Step::Kind::Compare: {
        std::int32_t value = 0;
        // Null fails whatever the operator, so the accepted orders are not consulted.
        if (!access.FilterFieldInteger(step.FieldHandle, value)) {
            return false;
        }
        // Gives 0, 1 or 2 for below, equal and above. For "at least 5" the accepted bits are 110:
        // a value of 7 gives 2, whose bit is set, and 3 gives 0, whose bit is clear. Comparing
        // instead of subtracting avoids overflow at the ends of the range.
        const int order = (value > step.Constant) - (value < step.Constant) + 1;
        return ((step.Accepts >> order) & 1) != 0;
    }
    case Step::Kind::And: {
        const bool left = runSteps(steps, at + 1, access);
        if (!left && step.RightSkippable) {
            return false;
        }
        // Also run when the left is already false but the right holds a General step: the result
        // is settled, yet its errors must still surface.
        const bool right = runSteps(steps, step.Right, access);
        return left && right;
    }
    case Step::Kind::Or: {
        const bool left = runSteps(steps, at + 1, access);
        if (left && step.RightSkippable) {
            return true;
        }
        const bool right = runSteps(steps, step.Right, access);
        return left || right;
    }
    case Step::Kind::Not:
        return !runSteps(steps, at + 1, access);
    case Step::Kind::General:
        break;
    }
    return EvaluateFilterPredicate(*step.Node, access);
}

} // namespace

bool EvaluateFilterPredicate(const TdmqFilterNode& node, TdmqFilterFieldAccess& access)
{
    switch (node.NodeClass) {
    case nodeBinary:
        return binaryPredicate(node, access);
    case nodeCompare:
        return compareNode(node, access);
    case nodeUnary:
        if (node.Operator == canNOT) {
            return !EvaluateFilterPredicate(*node.Left, access);
        }
        // One test serves both blank checks: canISBLANK holds for a null operand, and the other
        // operator holds for one that is not null.
        return isNullValue(EvaluateFilterNode(*node.Left, access)) == (node.Operator == canISBLANK);
    default:
        // The older generation checks no class: another one is a false operand.
        if (kOlderGeneration) {
            return false;
        }
        throw EMemTableFilterError(platform::Format("iClass Out of range (%d)", node.NodeClass));
    }
}

Variant EvaluateFilterNode(const TdmqFilterNode& node, TdmqFilterFieldAccess& access)
{
    // Predicates leave here first, so the unary and binary cases below see only nodes that yield
    // values.
    if (node.Predicate) {
        return Variant(EvaluateFilterPredicate(node, access));
    }
    switch (node.NodeClass) {
    case nodeField:
        return access.FilterFieldValue(node.FieldHandle);
    case nodeConst:
        return constant(node);
    case nodeUnary: {
        const Variant value = EvaluateFilterNode(*node.Left, access);
        if (isNullValue(value)) {
            return Variant::Null();
        }
        // On whole numbers NOT flips the bits, so NOT 5 gives -6; other kinds are negated as
        // Booleans.
        switch (value.kind()) {
        case Kind::Integer:
            return Variant(~value.AsInteger());
        case Kind::Int64:
            return Variant(~value.AsInt64());
        default:
            return Variant(!value.AsBoolean());
        }
    }
    case nodeBinary:
        if (node.Operator == canAND || node.Operator == canOR) {
            // The operands are combined as values here, so two integers yield an integer and not a
            // Boolean.
            const Variant a = EvaluateFilterNode(*node.Left, access);
            const Variant b = EvaluateFilterNode(*node.Right, access);
            return logical(node.Operator, a, b);
        }
        {
            const Variant a = EvaluateFilterNode(*node.Left, access);
            const Variant b = EvaluateFilterNode(*node.Right, access);
            return arithmetic(node.Operator, a, b);
        }
    case nodeFunc:
        return function(node, access);
    case nodeListElem:
        return evaluateList(node, access);
    default:
        // The older generation checks no class: another one gives an empty value.
        if (kOlderGeneration) {
            return Variant();
        }
        throw EMemTableFilterError(platform::Format("iClass Out of range (%d)", node.NodeClass));
    }
}

TdmqCompiledFilter::TdmqCompiledFilter(std::unique_ptr<TdmqFilterNode> root)
    : m_root(std::move(root))
{
    // The size is read after appendSteps has filled the list. A single General step would only
    // wrap a call to the tree evaluator, so it is dropped; an empty list tells Matches and
    // BindInPlace that there is no fast form. The root must not be null.
    if (m_root->Predicate && !appendSteps(*m_root, m_steps) && m_steps.size() == 1) {
        m_steps.clear();
    }
}

TdmqCompiledFilter::~TdmqCompiledFilter() = default;

Variant TdmqCompiledFilter::Evaluate(TdmqFilterFieldAccess& access) const
{
    return EvaluateFilterNode(*m_root, access);
}

std::optional<TdmqInPlaceFilter> TdmqCompiledFilter::BindInPlace(
    const std::function<int(int handle, db::TFieldType type)>& offsetOf) const
{
    if (m_steps.empty()) {
        return std::nullopt;
    }
    using InPlace = TdmqInPlaceFilter::Step;
    TdmqInPlaceFilter bound;
    bool binds = true;
    // The comparisons of the steps at `at` on their way to onTrue and onFalse; gives the first.
    const auto bind = [&](const auto& self, int at, int onTrue, int onFalse) -> int {
        const Step& step = m_steps[static_cast<std::size_t>(at)];
        switch (step.StepKind) {
        case Step::Kind::Compare: {
            InPlace compare;
            compare.Offset = offsetOf(step.FieldHandle, step.FieldType);
            // One refused field spoils the whole binding. The walk still runs to its end, but its
            // result is thrown away.
            binds = binds && compare.Offset >= 0;
            // Two-byte fields need their own width, as a four-byte read would take in bytes beyond
            // the value.
            compare.ValueWidth = step.FieldType == db::ftSmallint ? InPlace::Width::Int16
                                 : step.FieldType == db::ftWord   ? InPlace::Width::UInt16
                                                                  : InPlace::Width::Int32;
            compare.Accepts = step.Accepts;
            compare.Constant = step.Constant;
            compare.OnTrue = onTrue;
            compare.OnFalse = onFalse;
            bound.m_steps.push_back(compare);
            return static_cast<int>(bound.m_steps.size() - 1);
        }
        case Step::Kind::And:
            // The right operand is laid down first because the left needs its index as a target.
            // For A = 1 AND B = 2, B's comparison is step 0 and A's is step 1, going to 0 when
            // true and to reject when false; the entry is then 1. Jumps thus lead only to earlier
            // steps or an outcome, so the loop in TdmqInPlaceFilter::Matches ends.
            return self(self, at + 1, self(self, step.Right, onTrue, onFalse), onFalse);
        case Step::Kind::Or:
            return self(self, at + 1, onTrue, self(self, step.Right, onTrue, onFalse));
        case Step::Kind::Not:
            // NOT adds no step and merely swaps the exits. A null field takes the false exit,
            // which under NOT is the accepting side, as in runSteps.
            return self(self, at + 1, onFalse, onTrue);
        case Step::Kind::General:
            break;
        }
        // A General step cannot be read in place; the index returned only fills the gap in a
        // result that is discarded.
        binds = false;
        return TdmqInPlaceFilter::kReject;
    };
    bound.m_entry = bind(bind, 0, TdmqInPlaceFilter::kAccept, TdmqInPlaceFilter::kReject);
    if (!binds) {
        return std::nullopt;
    }
    return bound;
}

bool TdmqCompiledFilter::Matches(TdmqFilterFieldAccess& access) const
{
    if (!m_steps.empty()) {
        return runSteps(m_steps.data(), 0, access);
    }
    // Reached by a predicate whose step list was dropped in the constructor.
    if (m_root->Predicate) {
        return EvaluateFilterPredicate(*m_root, access);
    }
    // The root is a value, such as a lone Boolean field: null rejects the record, and anything
    // else is converted to Boolean.
    const Variant value = Evaluate(access);
    return !isNullValue(value) && value.AsBoolean();
}

} // namespace DMQ_NAMESPACE
