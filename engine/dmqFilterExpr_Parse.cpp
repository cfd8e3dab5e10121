/*
 * Turns filter text into a checked, typed tree for the evaluator. Scan first cuts the whole text
 * into tokens; the grammar methods then walk them by m_position, from OR down to single operands,
 * and build nodes as they return. Literals start as pending constants that hold their source text,
 * because their type may come from the other operand: Adopt converts one to a given type, and
 * Finalize settles one that got no other. A constant must be settled before its node goes into the
 * finished tree. Errors are thrown at the first problem and reported against the data set.
 */
#include <cmath>
#include <string>
#include <vector>

#include "engine/dmqFilterExpr.h"
#include "engine/dmqFilterExpr_Nodes.h"
#include "platform/Convert.h"
#include "platform/DateTime.h"
#include "platform/TextCompare.h"
#include "platform/Utf8.h"

namespace DMQ_NAMESPACE {

namespace {

using db::TFieldType;
using Node = TdmqFilterNode;
using NodePtr = std::unique_ptr<TdmqFilterNode>;

// Both limits count characters. Scan drops what goes beyond the first without an error, and Adopt
// then cuts a text constant to the second.
constexpr std::size_t kMaxTextConstant = 256;
constexpr std::size_t kMaxConstantChars = 255;

// Indexed by field type, for the error text in Adopt, so the order must follow the field type
// numbers.
const char* const kFieldTypeNames[] = {
    "Unknown",     "String",    "SmallInt",  "Integer",    "Word",     "Boolean",    "Float",
    "Currency",    "BCD",       "Date",      "Time",       "DateTime", "Bytes",      "VarBytes",
    "AutoInc",     "Blob",      "Memo",      "Graphic",    "FmtMemo",  "ParadoxOle", "DBaseOle",
    "TypedBinary", "Cursor",    "FixedChar", "WideString", "Largeint", "ADT",        "Array",
    "Reference",   "DataSet",   "OraBlob",   "OraClob",    "Variant",  "Interface",  "IDispatch",
    "Guid",        "TimeStamp", "FMTBcd"};

static_assert(sizeof(kFieldTypeNames) / sizeof(kFieldTypeNames[0]) == db::ftFMTBcd + 1);

// A name that is neither here nor an aggregate still compiles to a function node, but with type
// ftUnknown.
const char* const kFunctions[] = {"UPPER",     "LOWER",  "SUBSTRING", "TRIM", "TRIMLEFT",
                                  "TRIMRIGHT", "YEAR",   "MONTH",     "DAY",  "HOUR",
                                  "MINUTE",    "SECOND", "GETDATE",   "DATE", "TIME"};
const char* const kAggregates[] = {"SUM", "MIN", "MAX", "AVG", "COUNT"};
// These cannot serve as plain names, and a minus sign after one starts a number.
const char* const kOperatorWords[] = {"AND", "OR", "NOT", "LIKE", "IS", "IN"};

bool isTextType(TFieldType t)
{
    return t == db::ftString || t == db::ftFixedChar || t == db::ftWideString || t == db::ftGuid;
}

bool isTemporalType(TFieldType t)
{
    return t == db::ftDate || t == db::ftTime || t == db::ftDateTime || t == db::ftTimeStamp;
}

bool isNumberType(TFieldType t)
{
    switch (t) {
    case db::ftSmallint:
    case db::ftInteger:
    case db::ftWord:
    case db::ftAutoInc:
    case db::ftFloat:
    case db::ftCurrency:
    case db::ftBCD:
    case db::ftFMTBcd:
    case db::ftLargeint:
        return true;
    default:
        return false;
    }
}

// The blob types a comparison refuses and LIKE reads as text; the Oracle large objects are not
// among them.
bool isBlobType(TFieldType t)
{
    return db::IsBlobType(t) && !db::IsOracleLobType(t);
}

bool refusedInComparison(TFieldType t)
{
    return t == db::ftBytes || isBlobType(t);
}

// Largeint is left out: the fast form holds its constant in 32 bits.
bool isIntegerFieldType(TFieldType t)
{
    return t == db::ftSmallint || t == db::ftInteger || t == db::ftWord || t == db::ftAutoInc;
}

// The constant type code of a field type; 0 for none.
int constantCode(TFieldType t)
{
    switch (t) {
    case db::ftString:
    case db::ftFixedChar:
    case db::ftWideString:
    case db::ftGuid:
        return 1;
    case db::ftSmallint:
        return 2;
    case db::ftInteger:
    case db::ftAutoInc:
        return 3;
    case db::ftWord:
        return 4;
    case db::ftBoolean:
        return 5;
    case db::ftFloat:
    case db::ftCurrency:
        return 6;
    case db::ftBCD:
    case db::ftFMTBcd:
        return 8;
    case db::ftDate:
        return 9;
    case db::ftTime:
        return 10;
    case db::ftDateTime:
        return 11;
    case db::ftLargeint:
        return 25;
    case db::ftTimeStamp:
        return 36;
    default:
        return 0;
    }
}

bool isWord(std::string_view text, const char* word)
{
    return platform::sameTextAZ(text, word);
}

template <std::size_t N>
bool isOneOf(std::string_view text, const char* const (&words)[N])
{
    for (const char* word : words) {
        if (isWord(text, word)) {
            return true;
        }
    }
    return false;
}

enum class TokenKind
{
    End,
    Name,
    // A name in brackets. It is not compared with keywords or functions, so "[AND]" can name a
    // field.
    FieldName,
    Text,
    Number,
    Symbol
};

struct Token
{
    TokenKind kind = TokenKind::End;
    std::string text;
};

// Meant for one Run. It keeps a view of the text and a reference to the field access, so both must
// outlive it.
class Parser
{
public:
    Parser(std::string_view text, db::TFilterOptions options, TdmqFilterFieldAccess& access)
        : m_text(text), m_options(options), m_access(access)
    {}

    NodePtr Run()
    {
        Scan();
        NodePtr root = Expression();
        // Expression stops at the first token it cannot use, such as the second "=" in "A = B =
        // C".
        if (Current().kind != TokenKind::End) {
            Fail("Filter expression incorrectly terminated");
        }
        // A lone Boolean field becomes a comparison here, while a lone TRUE stays a constant and
        // is refused below even though its type is Boolean.
        root = BooleanOperand(std::move(root));
        if (root->NodeClass == nodeConst || root->DataType != db::ftBoolean) {
            Fail("Incorrectly formed filter expression");
        }
        return root;
    }

private:
    [[noreturn]] static void Fail(const std::string& message) { throw db::EDatabaseError(message); }

    // Tokens.

    bool OperandPrecedes() const
    {
        // Tells a subtraction from a negative number: in "A -1" the name precedes, so the minus is
        // an operator; in "A = -1" it starts a number.
        if (m_tokens.empty()) {
            return false;
        }
        const Token& last = m_tokens.back();
        switch (last.kind) {
        case TokenKind::Name:
            return !isOneOf(last.text, kOperatorWords);
        case TokenKind::FieldName:
        case TokenKind::Text:
        case TokenKind::Number:
            return true;
        case TokenKind::Symbol:
            return last.text == ")";
        case TokenKind::End:
            break;
        }
        return false;
    }

    void SkipBlanksAndComments(std::size_t& pos) const
    {
        for (;;) {
            // The cast matters: as signed values, the bytes of non-ASCII characters would be
            // negative and pass for blanks.
            while (pos < m_text.size() && static_cast<unsigned char>(m_text[pos]) <= ' ') {
                ++pos;
            }
            // pos is at most the text size here, as compare requires, and near the end it compares
            // fewer characters instead of failing.
            if (m_text.compare(pos, 2, "/*") != 0) {
                return;
            }
            const std::size_t end = m_text.find("*/", pos + 2);
            // An unclosed comment runs to the end of the text.
            pos = end == std::string_view::npos ? m_text.size() : end + 2;
        }
    }

    static bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static bool isNonAscii(char c) { return static_cast<unsigned char>(c) >= 0x80; }

    // Each token is stored before the next is read, because OperandPrecedes looks at the last one.
    void Scan()
    {
        const std::string& separator = platform::FormatSettings().DecimalSeparator;
        std::size_t pos = 0;
        for (;;) {
            SkipBlanksAndComments(pos);
            if (pos >= m_text.size()) {
                return;
            }
            const char c = m_text[pos];
            Token token;
            if (c == '\'') {
                token.kind = TokenKind::Text;
                ++pos;
                // Counts characters, with a doubled quote as one. Past the limit the scan goes on
                // to find the closing quote but keeps nothing more.
                std::size_t kept = 0;
                for (;;) {
                    if (pos >= m_text.size()) {
                        Fail("Unterminated string constant");
                    }
                    if (m_text[pos] == '\'') {
                        // A doubled quote stands for one inside the text: 'it''s' gives it's.
                        if (pos + 1 < m_text.size() && m_text[pos + 1] == '\'') {
                            pos += 2;
                            if (kept++ < kMaxTextConstant) {
                                token.text += '\'';
                            }
                            continue;
                        }
                        ++pos;
                        break;
                    }
                    const std::size_t start = pos;
                    platform::utf8Next(m_text, pos);
                    if (kept++ < kMaxTextConstant) {
                        token.text.append(m_text.substr(start, pos - start));
                    }
                }
            } else if (c == '[') {
                // Takes the text up to the first "]" unchanged, blanks included; there is no way
                // to write "]" inside such a name.
                const std::size_t end = m_text.find(']', pos + 1);
                if (end == std::string_view::npos) {
                    Fail("Unterminated field name");
                }
                token.kind = TokenKind::FieldName;
                token.text = std::string(m_text.substr(pos + 1, end - pos - 1));
                pos = end + 1;
            } else if (isDigit(c) || (c == '-' && !OperandPrecedes())) {
                token.kind = TokenKind::Number;
                const std::size_t start = pos++;
                for (;;) {
                    // Accepts digits, signs and exponent letters in any order, so "1E-5" stays one
                    // token; the conversion in Adopt judges the whole.
                    if (pos < m_text.size() &&
                        (isDigit(m_text[pos]) || m_text[pos] == '+' || m_text[pos] == '-' ||
                         m_text[pos] == 'E' || m_text[pos] == 'e')) {
                        ++pos;
                    } else if (!separator.empty() &&
                               m_text.compare(pos, separator.size(), separator) == 0 &&
                               !(separator == "," && pos + 1 < m_text.size() &&
                                 m_text[pos + 1] == ' ')) {
                        // With a comma as decimal separator, "1,5" is one number but "1, 5" is two
                        // list elements, since a comma before a blank is left alone.
                        pos += separator.size();
                    } else {
                        break;
                    }
                }
                token.text = std::string(m_text.substr(start, pos - start));
            } else if (isAsciiLetter(c) || c == '_' || isNonAscii(c)) {
                // Non-ASCII characters belong to names as double-byte characters do.
                token.kind = TokenKind::Name;
                const std::size_t start = pos++;
                // Dots and brackets may follow the first character, so a name like "T.[A]" stays
                // one token.
                while (pos < m_text.size() &&
                       (isAsciiLetter(m_text[pos]) || isDigit(m_text[pos]) || m_text[pos] == '_' ||
                        m_text[pos] == '.' || m_text[pos] == '[' || m_text[pos] == ']' ||
                        isNonAscii(m_text[pos]))) {
                    ++pos;
                }
                token.text = std::string(m_text.substr(start, pos - start));
            } else {
                token.kind = TokenKind::Symbol;
                const char next = pos + 1 < m_text.size() ? m_text[pos + 1] : '\0';
                // Two-character operators come first; otherwise "<=" would be split into "<" and
                // "=".
                if ((c == '<' && (next == '>' || next == '=')) || (c == '>' && next == '=')) {
                    token.text = m_text.substr(pos, 2);
                    pos += 2;
                } else if (std::string_view("=<>+-*/(),").find(c) != std::string_view::npos) {
                    token.text = std::string(1, c);
                    ++pos;
                } else {
                    const std::size_t start = pos;
                    platform::utf8Next(m_text, pos);
                    Fail("Invalid filter expression character: '" +
                         std::string(m_text.substr(start, pos - start)) + "'");
                }
            }
            m_tokens.push_back(std::move(token));
        }
    }

    // Gives an End token once the tokens run out, so the grammar can look ahead without checking
    // bounds.
    const Token& Current() const
    {
        static const Token kEnd;
        return m_position < m_tokens.size() ? m_tokens[m_position] : kEnd;
    }
    bool AtSymbol(const char* symbol) const
    {
        return Current().kind == TokenKind::Symbol && Current().text == symbol;
    }
    bool AtWord(const char* word) const
    {
        return Current().kind == TokenKind::Name && isWord(Current().text, word);
    }
    std::string Found() const
    {
        return Current().kind == TokenKind::End ? "nothing" : "'" + Current().text + "'";
    }

    // Grammar.

    NodePtr Expression()
    {
        // OR binds loosest and groups from the left: "A OR B OR C" becomes (A OR B) OR C.
        NodePtr left = Term();
        while (AtWord("OR")) {
            ++m_position;
            left = Logical(canOR, std::move(left), Term());
        }
        return left;
    }

    NodePtr Term()
    {
        // Read whole before OR gets its next operand, so "A OR B AND C" is A OR (B AND C).
        NodePtr left = Factor();
        while (AtWord("AND")) {
            ++m_position;
            left = Logical(canAND, std::move(left), Factor());
        }
        return left;
    }

    NodePtr Factor()
    {
        if (!AtWord("NOT")) {
            return Predicate();
        }
        ++m_position;
        auto node = std::make_unique<Node>();
        node->NodeClass = nodeUnary;
        node->Operator = canNOT;
        node->DataType = db::ftBoolean;
        // The operand is one predicate, so "NOT A = 1 AND B = 2" negates just the first
        // comparison. A second NOT right after the first needs parentheses.
        node->Left = BooleanOperand(Predicate());
        // NOT can be free of null only if its operand is.
        node->Predicate = node->Left->Predicate;
        return node;
    }

    NodePtr Predicate()
    {
        // Without an operator after it, the sum itself is handed back, which is how plain values
        // in lists and parentheses pass through.
        NodePtr left = Sum();
        static const struct
        {
            const char* symbol;
            int op;
        } kComparisons[] = {{"=", canEQ}, {"<>", canNE}, {">", canGT},
                            {"<", canLT}, {">=", canGE}, {"<=", canLE}};
        for (const auto& comparison : kComparisons) {
            if (AtSymbol(comparison.symbol)) {
                ++m_position;
                return Comparison(comparison.op, std::move(left), Sum());
            }
        }
        if (AtWord("LIKE")) {
            ++m_position;
            return Comparison(canLIKE, std::move(left), Sum());
        }
        if (AtWord("IS")) {
            ++m_position;
            int op = canISBLANK;
            if (AtWord("NOT")) {
                ++m_position;
                op = canNOTBLANK;
            }
            if (!AtWord("NULL")) {
                Fail("Invalid use of keyword");
            }
            ++m_position;
            // Unary does not settle constants, so a literal operand, as in "5 IS NULL", must get
            // its value here.
            Finalize(*left);
            return Unary(op, std::move(left));
        }
        if (AtWord("IN")) {
            ++m_position;
            return In(std::move(left));
        }
        return left;
    }

    NodePtr Sum()
    {
        NodePtr left = Product();
        while (AtSymbol("+") || AtSymbol("-")) {
            const int op = AtSymbol("+") ? canADD : canSUB;
            ++m_position;
            left = Arithmetic(op, std::move(left), Product());
        }
        return left;
    }

    NodePtr Product()
    {
        NodePtr left = Primary();
        while (AtSymbol("*") || AtSymbol("/")) {
            const int op = AtSymbol("*") ? canMUL : canDIV;
            ++m_position;
            left = Arithmetic(op, std::move(left), Primary());
        }
        return left;
    }

    NodePtr Primary()
    {
        const Token token = Current();
        switch (token.kind) {
        case TokenKind::End:
            break;
        case TokenKind::Text:
            ++m_position;
            // Stays text until its neighbour is known; against an Integer field '5' is converted
            // to 5.
            return PendingConstant(token.text, db::ftString);
        case TokenKind::Number:
            ++m_position;
            // Float is the fallback type; in a comparison with an Integer field the same text
            // becomes an integer.
            return PendingConstant(token.text, db::ftFloat);
        case TokenKind::FieldName:
            ++m_position;
            return Field(token.text);
        case TokenKind::Symbol:
            if (token.text == "(") {
                ++m_position;
                // The inner tree comes back as it is, so a constant in parentheses is still
                // pending and can take the type of the other operand.
                NodePtr inner = Expression();
                if (!AtSymbol(")")) {
                    Fail("')' expected but " + Found() + " found");
                }
                ++m_position;
                return inner;
            }
            break;
        case TokenKind::Name: {
            if (isOneOf(token.text, kOperatorWords)) {
                break;
            }
            ++m_position;
            // Checked before NULL and TRUE, and the parenthesis decides: "DATE" without one is
            // looked up as a field.
            if (AtSymbol("(")) {
                return Function(token.text);
            }
            if (isWord(token.text, "NULL")) {
                NodePtr node = PendingConstant(std::string(), db::ftUnknown);
                // Keeps Finalize from calling Adopt, which would fail since ftUnknown has no
                // constant code.
                node->ConstIsNull = true;
                return node;
            }
            if (isWord(token.text, "TRUE") || isWord(token.text, "FALSE")) {
                return PendingConstant(isWord(token.text, "TRUE") ? "True" : "False",
                                       db::ftBoolean);
            }
            return Field(token.text);
        }
        }
        Fail("Expression expected but " + Found() + " found");
    }

    // Arguments or list elements after "(", up to and with ")".
    std::vector<NodePtr> List()
    {
        std::vector<NodePtr> items;
        if (AtSymbol(")")) {
            ++m_position;
            return items;
        }
        for (;;) {
            items.push_back(Expression());
            if (AtSymbol(")")) {
                ++m_position;
                return items;
            }
            if (!AtSymbol(",")) {
                Fail("')' or ',' expected but " + Found() + " found");
            }
            ++m_position;
        }
    }

    NodePtr Function(const std::string& name)
    {
        if (isOneOf(name, kAggregates)) {
            Fail("Aggregate expressions not allowed in filters");
        }
        ++m_position;
        auto node = std::make_unique<Node>();
        node->NodeClass = nodeFunc;
        node->Operator = canFUNC;
        node->FunctionName = name;
        node->Items = List();
        for (NodePtr& item : node->Items) {
            // No other operand gives an argument its type, so literals settle as written: 5 as
            // Float, '5' as text.
            Finalize(*item);
        }
        const std::string upper = platform::upperCaseAZ(name);
        // Of the known functions, GETDATE alone may be written with empty parentheses.
        if (isOneOf(upper, kFunctions) && upper != "GETDATE" && node->Items.empty()) {
            Fail("Type mismatch in expression");
        }
        if (upper == "YEAR" || upper == "MONTH" || upper == "DAY" || upper == "HOUR" ||
            upper == "MINUTE" || upper == "SECOND") {
            node->DataType = db::ftInteger;
        } else if (upper == "GETDATE") {
            node->DataType = db::ftDateTime;
        } else if (upper == "DATE") {
            node->DataType = db::ftDate;
        } else if (upper == "TIME") {
            node->DataType = db::ftTime;
        } else if (isOneOf(upper, kFunctions)) {
            node->DataType = db::ftString;
        }
        return node;
    }

    NodePtr In(NodePtr left)
    {
        if (!AtSymbol("(")) {
            Fail("'(' expected but " + Found() + " found");
        }
        ++m_position;
        if (AtSymbol(")")) {
            Fail("IN predicate list may not be empty");
        }
        auto list = std::make_unique<Node>();
        list->NodeClass = nodeListElem;
        list->Operator = canLISTELEM;
        list->Items = List();
        Finalize(*left);
        for (NodePtr& item : list->Items) {
            // Must come before Finalize, which would fix the item as text. Under other left types
            // the items keep their written type, so in "A IN (1, 2)" with an Integer field they
            // are Float.
            if (isTemporalType(left->DataType) && item->ConstPending && !item->ConstIsNull) {
                Adopt(*item, left->DataType);
            }
            Finalize(*item);
        }
        NodePtr node = Binary(canIN, std::move(left), std::move(list));
        node->DataType = db::ftBoolean;
        node->Predicate = true;
        return node;
    }

    NodePtr Field(const std::string& name)
    {
        TdmqFilterFieldAccess::FieldInfo info;
        if (!m_access.FindFilterField(name, info)) {
            Fail("Field '" + name + "' not found");
        }
        if (info.FieldKind == db::fkCalculated || info.FieldKind == db::fkLookup) {
            Fail("Field '" + name + "' cannot be used in a filter expression");
        }
        auto node = std::make_unique<Node>();
        node->NodeClass = nodeField;
        node->Operator = canFIELD;
        node->DataType = info.DataType;
        node->FieldHandle = info.Handle;
        node->FieldName = name;
        return node;
    }

    // Node building.

    static NodePtr PendingConstant(std::string source, TFieldType defaultType)
    {
        auto node = std::make_unique<Node>();
        node->NodeClass = nodeConst;
        node->Operator = canCONST;
        node->DataType = defaultType;
        node->ConstPending = true;
        node->ConstSource = std::move(source);
        return node;
    }

    // Serves the null tests, which yield true or false whatever the operand. NOT is built in
    // Factor, as its Predicate flag depends on the operand.
    static NodePtr Unary(int op, NodePtr operand)
    {
        auto node = std::make_unique<Node>();
        node->NodeClass = nodeUnary;
        node->Operator = op;
        node->DataType = db::ftBoolean;
        node->Predicate = true;
        node->Left = std::move(operand);
        return node;
    }

    static NodePtr Binary(int op, NodePtr left, NodePtr right)
    {
        auto node = std::make_unique<Node>();
        node->NodeClass = nodeBinary;
        node->Operator = op;
        node->Left = std::move(left);
        node->Right = std::move(right);
        return node;
    }

    // A Boolean field standing for a predicate is its comparison with false.
    NodePtr BooleanOperand(NodePtr operand)
    {
        Finalize(*operand);
        // A field "Active" turns into "Active <> False"; other operands come back unchanged apart
        // from a settled constant.
        if (operand->NodeClass != nodeField || operand->DataType != db::ftBoolean) {
            return operand;
        }
        NodePtr falseConstant = PendingConstant("False", db::ftBoolean);
        Finalize(*falseConstant);
        NodePtr node = Binary(canNE, std::move(operand), std::move(falseConstant));
        node->DataType = db::ftBoolean;
        node->Predicate = true;
        return node;
    }

    NodePtr Logical(int op, NodePtr left, NodePtr right)
    {
        NodePtr node =
            Binary(op, BooleanOperand(std::move(left)), BooleanOperand(std::move(right)));
        node->DataType = db::ftBoolean;
        // One operand that may be null is enough to drop the guarantee.
        node->Predicate = node->Left->Predicate && node->Right->Predicate;
        return node;
    }

    NodePtr Comparison(int op, NodePtr left, NodePtr right)
    {
        // Indexed by operator, canEQ to canLE: swapping the sides turns "5 < A" into "A > 5", so
        // later steps can expect a field on the left.
        static const int kMirrored[] = {0, 0, 0, canEQ, canNE, canLT, canGT, canLE, canGE};
        // A LIKE pattern must stay on the right, so LIKE is not mirrored.
        if (op != canLIKE && right->NodeClass == nodeField && left->NodeClass != nodeField) {
            std::swap(left, right);
            op = kMirrored[op];
        }
        if (left->NodeClass == nodeField && right->ConstPending && right->ConstIsNull) {
            // "A = NULL" and, after the swap, "NULL = A" become the same node as "A IS NULL".
            if (op == canEQ || op == canNE) {
                return Unary(op == canEQ ? canISBLANK : canNOTBLANK, std::move(left));
            }
            if (op == canLIKE) {
                Fail("NULL only allowed with '=' and '<>'");
            }
        }
        const bool blobLike = op == canLIKE && isBlobType(left->DataType);
        // Placed after the NULL case, so a blob field can still be tested with "= NULL". As left
        // operand of LIKE it is accepted too.
        if ((!blobLike && refusedInComparison(left->DataType)) ||
            refusedInComparison(right->DataType)) {
            Fail("Type mismatch in expression");
        }
        if (blobLike) {
            if (right->ConstPending && !right->ConstIsNull) {
                // A blob type has no constant code, so adopting the field's own type would fail.
                Adopt(*right, db::ftString);
            }
        } else if (left->NodeClass == nodeField && right->ConstPending && !right->ConstIsNull) {
            // The field's type wins over the way the literal is written: a String field compared
            // with 5 gets the text "5".
            Adopt(*right, left->DataType);
        } else if (right->NodeClass == nodeField && left->ConstPending && !left->ConstIsNull) {
            // Reached by LIKE alone, as the other operators have had such a field moved to the
            // left.
            Adopt(*left, right->DataType);
        } else if (isTemporalType(left->DataType) && right->ConstPending &&
                   right->DataType == db::ftString) {
            // The left side is no field here, but a date or time expression such as GETDATE()
            // still gives a text literal its type.
            Adopt(*right, left->DataType);
        } else if (isTemporalType(right->DataType) && left->ConstPending &&
                   left->DataType == db::ftString) {
            Adopt(*left, right->DataType);
        }
        Finalize(*left);
        Finalize(*right);

        if ((op == canEQ || op == canNE || op == canLIKE) && left->NodeClass == nodeField &&
            right->NodeClass == nodeConst && right->ConstCode == 1) {
            std::string text = right->ConstValue.AsString();
            int partial = 0;
            const std::size_t length = platform::utf8Length(text);
            // 'Smi*' has length 4 and becomes "Smi" with a partial length of 3. A lone "*" is too
            // short and stays plain text.
            if ((m_options & db::foNoPartialCompare) == 0 && length >= 2 && text.back() == '*') {
                text.pop_back();
                partial = static_cast<int>(length - 1);
            }
            const bool caseInsensitive = (m_options & db::foCaseInsensitive) != 0;
            // With neither option in force, or with empty text, the general binary node below is
            // used and the constant stays as it was.
            if (!text.empty() && (caseInsensitive || partial != 0)) {
                auto node = std::make_unique<Node>();
                node->NodeClass = nodeCompare;
                node->Operator = op;
                node->DataType = db::ftBoolean;
                node->Predicate = true;
                node->CaseInsensitive = caseInsensitive;
                node->PartialLength = partial;
                right->ConstValue = db::Variant(std::move(text));
                node->Left = std::move(left);
                node->Right = std::move(right);
                return node;
            }
        }

        NodePtr node = Binary(op, std::move(left), std::move(right));
        node->DataType = db::ftBoolean;
        node->Predicate = true;
        const Node& field = *node->Left;
        const Node& constant = *node->Right;
        // Codes 2 to 4 are the 32-bit integer constants. A null constant has code 0 and so keeps
        // to the general form.
        if (op != canLIKE && field.NodeClass == nodeField && isIntegerFieldType(field.DataType) &&
            constant.NodeClass == nodeConst && constant.ConstCode >= 2 && constant.ConstCode <= 4) {
            node->Fast = TdmqFastForm::IntFieldConst;
            node->FastConstant = constant.ConstValue.AsInteger();
        }
        return node;
    }

    NodePtr Arithmetic(int op, NodePtr left, NodePtr right)
    {
        // Taken before Adopt can change an operand's type, since the choice below depends on the
        // types as written.
        const TFieldType l = left->DataType;
        const TFieldType r = right->DataType;
        const bool additive = op == canADD || op == canSUB;
        const bool leftText = left->ConstPending && l == db::ftString;
        const bool rightText = right->ConstPending && r == db::ftString;
        TFieldType result = db::ftUnknown;
        if (isNumberType(l) && isNumberType(r)) {
            result = db::ftFloat;
        } else if (op == canADD && isTextType(l) && isTextType(r)) {
            result = db::ftString;
        } else if (op == canADD && ((isTemporalType(l) && isNumberType(r)) ||
                                    (isNumberType(l) && isTemporalType(r)))) {
            result = db::ftDateTime;
        } else if (op == canSUB && isTemporalType(l) && isNumberType(r)) {
            // A date less a number stays a date, whereas adding a number gives DateTime.
            result = l;
        } else if (op == canSUB && isTemporalType(l) && isTemporalType(r)) {
            result = db::ftFloat;
        } else if (op == canSUB && isTextType(l) && isTemporalType(r)) {
            if (leftText) {
                // A text literal with a date or time subtracted from it is read in that operand's
                // type; text from a field is left as it is.
                Adopt(*left, r);
            }
            result = db::ftFloat;
        } else if (additive && ((leftText && isNumberType(r)) || (rightText && isNumberType(l)))) {
            // A text literal next to a number is taken as a date and time, so the sum or
            // difference is DateTime.
            Adopt(leftText ? *left : *right, db::ftDateTime);
            result = db::ftDateTime;
        } else {
            // NULL ends up here too, as its type is ftUnknown.
            Fail("Type mismatch in expression");
        }
        Finalize(*left);
        Finalize(*right);
        NodePtr node = Binary(op, std::move(left), std::move(right));
        node->DataType = result;
        return node;
    }

    // Constants.

    // Gives a pending constant the type t, converting its source text.
    void Adopt(Node& constant, TFieldType t)
    {
        const int code = constantCode(t);
        // Field types without a code, such as ftVarBytes, accept no literal.
        if (code == 0) {
            Fail(platform::Format("Constant is not correct type %s",
                                  t >= 0 && t <= db::ftFMTBcd ? kFieldTypeNames[t] : "Unknown"));
        }
        const std::string& source = constant.ConstSource;
        switch (code) {
        case 1:
            constant.ConstValue =
                db::Variant(std::string(platform::utf8Left(source, kMaxConstantChars)));
            break;
        case 2:
        case 3:
        case 4: {
            const std::int32_t value = platform::StrToInt(source);
            // Integer needs no check of its own, as it fills the 32 bits. 40000 passes for Word
            // and fails for SmallInt.
            if ((code == 2 && (value < -32768 || value > 32767)) ||
                (code == 4 && (value < 0 || value > 65535))) {
                Fail("Constant out of range");
            }
            constant.ConstValue = db::Variant(value);
            break;
        }
        case 5:
            // The two words are tried first, then a number, where nonzero is true: "2" gives true
            // and "0" false.
            if (platform::sameTextAZ(source, "True")) {
                constant.ConstValue = db::Variant(true);
            } else if (platform::sameTextAZ(source, "False")) {
                constant.ConstValue = db::Variant(false);
            } else {
                double number = 0;
                if (!platform::TryStrToFloat(source, number)) {
                    Fail("'" + source + "' is not a valid boolean value");
                }
                constant.ConstValue = db::Variant(number != 0);
            }
            break;
        case 6:
            constant.ConstValue = db::Variant(platform::StrToFloat(source));
            break;
        case 8: {
            const double scaled = platform::StrToFloat(source) * 10000.0;
            // Currency counts ten-thousandths, so 12.5 becomes 125000. The negated test keeps the
            // rounded value within 64 bits and also refuses NaN, which fails the comparison.
            if (!(std::fabs(scaled) < 9.2e18)) {
                Fail("Constant out of range");
            }
            constant.ConstValue = db::Variant::FromCurrency(std::llround(scaled));
            break;
        }
        case 9:
            // A Date constant loses its time of day.
            constant.ConstValue =
                db::Variant::FromDateTime(std::trunc(platform::StrToDate(source)));
            break;
        case 10: {
            const double time = platform::StrToTime(source);
            // Keeps the fraction of the day, made positive: -1.25 gives 0.25.
            constant.ConstValue = db::Variant::FromDateTime(std::fabs(time - std::trunc(time)));
            break;
        }
        case 11:
        case 36:
            // Going through a time stamp and back gives the constant the resolution that form
            // holds.
            constant.ConstValue = db::Variant::FromDateTime(platform::TimeStampToDateTime(
                platform::DateTimeToTimeStamp(platform::StrToDateTime(source))));
            break;
        case 25:
            constant.ConstValue = db::Variant(platform::StrToInt64(source));
            break;
        }
        // Set last: when a conversion throws, the constant is still marked pending. After this
        // point Finalize leaves it alone.
        constant.ConstCode = code;
        constant.DataType = t;
        constant.ConstPending = false;
    }

    // A pending constant keeps the type it was written with.
    void Finalize(Node& node)
    {
        // Makes repeated calls harmless and covers nodes that are not constants, so callers need
        // not check the class.
        if (!node.ConstPending) {
            return;
        }
        if (node.ConstIsNull) {
            // ConstCode stays 0, which keeps a null out of the compare node and the fast form in
            // Comparison.
            node.ConstValue = db::Variant::Null();
            node.ConstPending = false;
            return;
        }
        Adopt(node, node.DataType);
    }

    std::string_view m_text;
    db::TFilterOptions m_options;
    TdmqFilterFieldAccess& m_access;
    std::vector<Token> m_tokens;
    std::size_t m_position = 0;
};

} // namespace

// Returns null for blank text, so callers must be ready for having no tree. Otherwise the root has
// passed the check in Run: its type is Boolean and it is not a constant.
std::unique_ptr<TdmqCompiledFilter> CompileFilterExpression(std::string_view text,
                                                            db::TFilterOptions options,
                                                            TdmqFilterFieldAccess& access,
                                                            const db::TDataSet* dataSet)
{
    const std::string_view body = platform::Trim(text);
    if (body.empty()) {
        return nullptr;
    }
    try {
        Parser parser(body, options, access);
        return std::make_unique<TdmqCompiledFilter>(parser.Run());
    } catch (const db::EDatabaseError& error) {
        // Parser and conversion errors carry no data set of their own; the message is reported
        // again here together with it.
        db::DatabaseError(error.Message(), dataSet);
    } catch (const platform::EConvertError& error) {
        db::DatabaseError(error.Message(), dataSet);
    }
}

} // namespace DMQ_NAMESPACE
