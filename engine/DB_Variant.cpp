/*
 * Raises database errors, keeps the application's exception handler, converts between BCD and
 * 64-bit currency amounts, and implements the Variant value type. A currency amount counts
 * ten-thousandths, so 12.34 is 123400. Variant holds one of ten kinds in m_value, and its numeric
 * conversions fall back on AsDouble for kinds they don't treat themselves. A conversion that a
 * kind doesn't allow raises a cast error naming the source and target types.
 */
#include <cmath>
#include <limits>
#include <mutex>

#include "engine/DB.h"
#include "platform/Convert.h"
#include "platform/DateTime.h"
#include "platform/TextCompare.h"

namespace db {

namespace {

std::mutex& handlerMutex()
{
    static std::mutex mutex;
    return mutex;
}

TExceptionHandler& installedHandler()
{
    // Access must hold handlerMutex. As a local static the handler is created on first use, even
    // during the start-up of other globals.
    static TExceptionHandler handler;
    return handler;
}

} // namespace

// Always throws, so callers can rely on not getting control back. The data set's name is put in
// front when there is one.
void DatabaseError(const std::string& message, const TDataSet* dataSet)
{
    if (dataSet != nullptr && !dataSet->Name().empty()) {
        throw EDatabaseError(dataSet->Name() + ": " + message);
    }
    throw EDatabaseError(message);
}

void SetApplicationExceptionHandler(TExceptionHandler handler)
{
    std::lock_guard lock(handlerMutex());
    installedHandler() = std::move(handler);
}

void ApplicationHandleException(std::exception_ptr failure) noexcept
{
    TExceptionHandler handler;
    {
        // The handler is copied under the lock but called outside it, so it may install another
        // handler without deadlocking.
        std::lock_guard lock(handlerMutex());
        handler = installedHandler();
    }
    if (!handler) {
        return;
    }
    try {
        handler(failure);
    } catch (...) {
        // A handler that fails has nobody left to report to.
    }
}

// Returns false and leaves currency unchanged for a malformed value or one that doesn't fit.
// Example: 12.34567 has precision 7 and 5 places, so keep is 7 - 5 + 4 = 6; the loop collects
// 123456, the next digit 7 rounds it up, and the result is 123457.
bool BCDToCurr(const TBcd& bcd, std::int64_t& currency)
{
    const int precision = bcd.Precision;
    const int places = bcd.SignSpecialPlaces & 0x3F;
    if (precision > 64 || places > precision) {
        return false;
    }
    // Accumulate the integer part and four decimals; digits beyond them decide rounding.
    unsigned __int128 value = 0;
    int roundDigit = 0;
    const int keep = precision - places + std::min(places, 4);
    for (int i = 0; i < precision; ++i) {
        const std::uint8_t byte = bcd.Fraction[i / 2];
        const int digit = (i % 2 == 0) ? (byte >> 4) : (byte & 0x0F);
        if (digit > 9) {
            return false;
        }
        if (i < keep) {
            value = value * 10 + static_cast<unsigned>(digit);
            // Stopping here keeps the 128-bit product from overflowing, also after the later
            // scaling by up to 10000.
            if (value > (static_cast<unsigned __int128>(1) << 64)) {
                return false;
            }
        } else if (i == keep) {
            roundDigit = digit;
        }
    }
    // Absent decimals are filled up: 1.5 arrives as 15 with one place and becomes 15000.
    for (int i = std::min(places, 4); i < 4; ++i) {
        value *= 10;
    }
    if (roundDigit >= 5) {
        value += 1;
    }
    const bool negative = (bcd.SignSpecialPlaces & 0x80) != 0;
    // A negative amount may be one larger in size, since the 64-bit range reaches -2^63 but only
    // 2^63 - 1.
    const unsigned __int128 limit =
        static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max()) +
        (negative ? 1 : 0);
    if (value > limit) {
        return false;
    }
    currency = negative ? static_cast<std::int64_t>(-static_cast<__int128>(value))
                        : static_cast<std::int64_t>(value);
    return true;
}

TBcd CurrToBCD(std::int64_t currency)
{
    TBcd bcd;
    const bool negative = currency < 0;
    // Negating in unsigned arithmetic also works for the smallest 64-bit value, whose magnitude a
    // signed one can't hold.
    unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(currency)
                                            : static_cast<unsigned long long>(currency);
    std::string digits = std::to_string(magnitude);
    // Five digits ensure one before the four decimals: 0.5 is 5000 and becomes 05000.
    while (digits.size() < 5) {
        digits.insert(digits.begin(), '0');
    }
    bcd.Precision = static_cast<std::uint8_t>(digits.size());
    bcd.SignSpecialPlaces = static_cast<std::uint8_t>(4 | (negative ? 0x80 : 0));
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const auto digit = static_cast<std::uint8_t>(digits[i] - '0');
        // Two digits share a byte, the first in the high half; the OR relies on Fraction starting
        // out as zeros. So -123400 gives bytes 0x12, 0x34, 0x00 and a sign byte of 0x84.
        bcd.Fraction[i / 2] |= (i % 2 == 0) ? static_cast<std::uint8_t>(digit << 4) : digit;
    }
    return bcd;
}

// Held through a shared pointer to const, so copies of an array Variant share one unchanging list.
struct Variant::Array_
{
    int dimCount;
    std::vector<Variant> items;
};

Variant Variant::Null()
{
    Variant v;
    v.m_value = Null_{};
    return v;
}

Variant Variant::FromCurrency(std::int64_t currency)
{
    Variant v;
    v.m_value = Currency_{currency};
    return v;
}

Variant Variant::FromDateTime(platform::TDateTime value)
{
    Variant v;
    v.m_value = Date_{value};
    return v;
}

Variant Variant::Array(std::vector<Variant> items, int dimCount)
{
    Variant v;
    v.m_value = std::make_shared<const Array_>(Array_{dimCount, std::move(items)});
    return v;
}

Variant::Kind Variant::kind() const
{
    // Relies on Kind listing its values in the order of the alternatives of m_value; kNames in
    // TypeName depends on that same order.
    return static_cast<Kind>(m_value.index());
}

std::string Variant::TypeName() const
{
    static const char* const kNames[] = {"Empty",  "Null",     "Boolean", "Integer", "Int64",
                                         "Double", "Currency", "Date",    "String",  "Array"};
    return kNames[m_value.index()];
}

void Variant::CastError(const char* target) const
{
    throw EVariantTypeCastError(platform::Format(SVarTypeCast, TypeName().c_str(), target));
}

double Variant::AsDouble() const
{
    switch (kind()) {
    case Kind::Empty:
        return 0;
    case Kind::Boolean:
        // True counts as -1, so AsInt64 and AsInteger give -1 as well.
        return std::get<bool>(m_value) ? -1 : 0;
    case Kind::Integer:
        return std::get<std::int32_t>(m_value);
    case Kind::Int64:
        return static_cast<double>(std::get<std::int64_t>(m_value));
    case Kind::Double:
        return std::get<double>(m_value);
    case Kind::Currency:
        return static_cast<double>(std::get<Currency_>(m_value).value) / 10000.0;
    case Kind::Date:
        return std::get<Date_>(m_value).value;
    case Kind::String: {
        double result = 0;
        if (!platform::TryStrToFloat(std::get<std::string>(m_value), result)) {
            CastError("Double");
        }
        return result;
    }
    default:
        CastError("Double");
    }
}

std::int64_t Variant::AsInt64() const
{
    switch (kind()) {
    case Kind::Integer:
        return std::get<std::int32_t>(m_value);
    case Kind::Int64:
        return std::get<std::int64_t>(m_value);
    case Kind::String: {
        // An integer parse comes first to keep all 64 bits exact; text such as 2.5 then goes
        // through double and rounds away from zero to 3.
        std::int64_t result = 0;
        if (platform::TryStrToInt64(std::get<std::string>(m_value), result)) {
            return result;
        }
        double number = 0;
        if (!platform::TryStrToFloat(std::get<std::string>(m_value), number)) {
            CastError("Int64");
        }
        return std::llround(number);
    }
    // Rejected here so the error names Int64; AsDouble would name Double.
    case Kind::Null:
    case Kind::Array:
        CastError("Int64");
    default: {
        const double number = AsDouble();
        if (!(std::fabs(number) < 9.2e18)) {
            CastError("Int64");
        }
        return std::llround(number);
    }
    }
}

std::int32_t Variant::AsInteger() const
{
    std::int64_t value = 0;
    try {
        value = AsInt64();
    } catch (const EVariantTypeCastError&) {
        CastError("Integer");
    }
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        CastError("Integer");
    }
    return static_cast<std::int32_t>(value);
}

bool Variant::AsBoolean() const
{
    switch (kind()) {
    case Kind::Empty:
        return false;
    case Kind::Boolean:
        return std::get<bool>(m_value);
    case Kind::String: {
        const std::string& text = std::get<std::string>(m_value);
        if (platform::sameTextAZ(text, "True")) {
            return true;
        }
        if (platform::sameTextAZ(text, "False")) {
            return false;
        }
        double number = 0;
        if (!platform::TryStrToFloat(text, number)) {
            CastError("Boolean");
        }
        return number != 0;
    }
    case Kind::Null:
    case Kind::Array:
        CastError("Boolean");
    default:
        return AsDouble() != 0;
    }
}

std::int64_t Variant::AsCurrency() const
{
    // Returned as stored, since a round trip through double could lose digits of large amounts.
    if (kind() == Kind::Currency) {
        return std::get<Currency_>(m_value).value;
    }
    if (kind() == Kind::Null || kind() == Kind::Array) {
        CastError("Currency");
    }
    const double scaled = AsDouble() * 10000.0;
    if (!(std::fabs(scaled) < 9.2e18)) {
        CastError("Currency");
    }
    return std::llround(scaled);
}

platform::TDateTime Variant::AsDateTime() const
{
    if (kind() == Kind::String) {
        try {
            return platform::StrToDateTime(std::get<std::string>(m_value));
        } catch (const platform::EConvertError&) {
            CastError("Date");
        }
    }
    if (kind() == Kind::Null || kind() == Kind::Array) {
        CastError("Date");
    }
    return AsDouble();
}

std::string Variant::AsString() const
{
    switch (kind()) {
    // Null gives an empty string here, while the numeric conversions raise an error for it.
    case Kind::Empty:
    case Kind::Null:
        return {};
    case Kind::Boolean:
        return std::get<bool>(m_value) ? "True" : "False";
    case Kind::Integer:
        return platform::IntToStr(std::get<std::int32_t>(m_value));
    case Kind::Int64:
        return platform::IntToStr(std::get<std::int64_t>(m_value));
    case Kind::Double:
        return platform::FloatToStr(std::get<double>(m_value));
    case Kind::Currency:
        return platform::FloatToStr(AsDouble());
    case Kind::Date:
        return platform::DateTimeToStr(std::get<Date_>(m_value).value);
    case Kind::String:
        return std::get<std::string>(m_value);
    default:
        CastError("String");
    }
}

int Variant::DimCount() const
{
    if (kind() != Kind::Array) {
        return 0;
    }
    return std::get<std::shared_ptr<const Array_>>(m_value)->dimCount;
}

int Variant::HighBound() const
{
    if (kind() != Kind::Array) {
        return -1;
    }
    // Indexes start at 0, so three items give 2, and an empty array gives -1 just like a Variant
    // that is no array.
    return static_cast<int>(std::get<std::shared_ptr<const Array_>>(m_value)->items.size()) - 1;
}

// The reference points into the shared list and stays valid while some Variant still holds that
// array.
const Variant& Variant::Element(int index) const
{
    if (kind() != Kind::Array || index < 0 || index > HighBound()) {
        throw EVariantBoundsError();
    }
    return std::get<std::shared_ptr<const Array_>>(m_value)->items[static_cast<std::size_t>(index)];
}

} // namespace db
