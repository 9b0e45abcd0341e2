/*
 * Turns doubles into text by format strings of up to three sections, with "." grouping and ","
 * decimals. A format is split at unquoted ';' and each section is parsed into tokens once per
 * thread. formatFloat picks the section by sign and rounds the absolute value to that section's
 * decimal places with roundDecimal. render then lays the digits over the section's tokens. round2
 * uses the same rounding and reads the digits back into a double, so cents round as they print.
 */
#include "common/Formato.h"

#include "store/Numbers.h"

#include <QHash>
#include <QList>
#include <charconv>
#include <cmath>
#include <string>

namespace Formato {

namespace {

// |value| rounded to `decimals` places, as the digits before and after the decimal point. The
// integer digits carry no leading zeros, so a value below one has none.
struct Rounded {
    std::string integer;
    std::string fraction;
    // True for values that round to zero, such as 0.004 at two places, which gives integer "" and
    // fraction "00".
    bool isZero() const {
        return integer.empty() && fraction.find_first_not_of('0') == std::string::npos;
    }
};

Rounded roundDecimal(double value, int decimals) {
    // The shortest text that reads back as the same double is the decimal value users see.
    char buf[64];
    const auto res =
        std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    const std::string sci(buf, res.ptr);
    const auto e = sci.find('e');
    std::string digits;
    for (std::size_t i = 0; i < e; ++i)
        if (sci[i] != '.')
            digits += sci[i];
    // In "1.234565e+03" the mantissa digits are 1234565, and exponent 3 puts four of them before
    // the point.
    long point = std::stol(sci.substr(e + 1)) + 1; // digits before the decimal point

    // Below one, zeros pad the front: 0.004 gives "4e-03" and point -2, so digits become "004"
    // with none before the point.
    if (point < 0) {
        digits.insert(0, std::size_t(-point), '0');
        point = 0;
    }
    if (long(digits.size()) < point)
        digits.append(std::size_t(point - long(digits.size())), '0');

    // For 1234.565 at two places, cut is 6. The '5' there rounds "123456" up to "123457", which
    // reads as integer "1234" and fraction "57".
    const std::size_t cut = std::size_t(point + decimals);
    if (cut >= digits.size()) {
        digits.append(cut - digits.size(), '0');
    } else {
        const bool up = digits[cut] >= '5';
        digits.resize(cut);
        if (up) {
            long i = long(cut) - 1;
            for (; i >= 0 && digits[std::size_t(i)] == '9'; --i)
                digits[std::size_t(i)] = '0';
            if (i >= 0) {
                ++digits[std::size_t(i)];
            } else {
                // A carry through all nines adds a leading one and moves the point: 9.995 at two
                // places turns "999" into "1000", read as 10 and "00".
                digits.insert(0, 1, '1');
                ++point;
            }
        }
    }

    Rounded r;
    r.integer = digits.substr(0, std::size_t(point));
    r.fraction = digits.substr(std::size_t(point));
    // Zero and values below one end with an empty integer part; render pads back the required
    // places.
    const auto firstSignificant = r.integer.find_first_not_of('0');
    r.integer.erase(0, firstSignificant == std::string::npos ? r.integer.size() : firstSignificant);
    return r;
}

struct Token {
    enum Kind { Literal, IntDigit, DecDigit, Point } kind;
    QString text;
};

struct Section {
    QList<Token> tokens;
    bool grouping = false;
    int intPlaces = 0;
    int intRequired = 0; // the leftmost '0' of the integer part and every place right of it
    int decPlaces = 0;
    int decRequired = 0; // up to the rightmost '0' of the decimal part
    bool isEmpty() const { return tokens.isEmpty() && !grouping; }
};

// A ',' anywhere only turns on grouping and holds no place. Only the first '.' is the point, and
// an unclosed quote runs to the end. "###,##0.00" gives six integer places with one required, and
// two decimal places, both required.
Section parseSection(const QString &text) {
    Section s;
    bool afterPoint = false;
    int firstRequired = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype end = text.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? text.size() : end;
            s.tokens.append(Token{Token::Literal, text.mid(i + 1, stop - i - 1)});
            i = stop;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            const bool required = c == QLatin1Char('0');
            if (afterPoint) {
                ++s.decPlaces;
                if (required)
                    s.decRequired = s.decPlaces;
                s.tokens.append(Token{Token::DecDigit, {}});
            } else {
                if (required && firstRequired < 0)
                    firstRequired = s.intPlaces;
                ++s.intPlaces;
                s.tokens.append(Token{Token::IntDigit, {}});
            }
        } else if (c == QLatin1Char(',')) {
            s.grouping = true;
        } else if (c == QLatin1Char('.') && !afterPoint) {
            afterPoint = true;
            s.tokens.append(Token{Token::Point, {}});
        } else {
            s.tokens.append(Token{Token::Literal, QString(c)});
        }
    }
    s.intRequired = firstRequired < 0 ? 0 : s.intPlaces - firstRequired;
    return s;
}

// Splits at the ';' outside quotes.
QStringList splitSections(const QString &format) {
    QStringList out;
    QString current;
    QChar quote;
    for (const QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            out << current;
            current.clear();
            continue;
        }
        current += c;
    }
    out << current;
    return out;
}

QString render(const Section &s, const Rounded &r) {
    std::string integer = r.integer;
    if (int(integer.size()) < s.intRequired)
        integer.insert(0, std::size_t(s.intRequired - int(integer.size())), '0');
    std::string fraction = r.fraction;
    if (int(fraction.size()) < s.decPlaces)
        fraction.append(std::size_t(s.decPlaces - int(fraction.size())), '0');
    // The fraction sheds trailing zeros down to the last required place: "#.##" prints 1.5 as
    // "1,5" and 2 as "2", with no comma.
    while (int(fraction.size()) > s.decRequired && fraction.back() == '0')
        fraction.pop_back();

    QString out;
    // Digits are handed out right to left over the integer places; the leftmost place takes any
    // digits the format has no room for.
    std::size_t next = 0; // index into `integer` of the next digit to write
    int placesLeft = s.intPlaces;
    auto emitDigits = [&](std::size_t count) {
        for (std::size_t k = 0; k < count && next < integer.size(); ++k, ++next) {
            out += QLatin1Char(integer[next]);
            const std::size_t toTheRight = integer.size() - next - 1;
            // The separator depends on how many integer digits remain to the right, so it also
            // falls inside the extra digits the leftmost place takes.
            if (s.grouping && toTheRight > 0 && toTheRight % 3 == 0)
                out += QLatin1Char('.');
        }
    };
    int decIndex = 0;
    for (const Token &t : s.tokens) {
        switch (t.kind) {
        case Token::Literal:
            out += t.text;
            break;
        case Token::IntDigit: {
            const std::size_t remaining = integer.size() - next;
            // The leftmost place takes every digit the other places cannot hold, and each later
            // place takes one once the digits left fit the places left. In kMoneda, 1234567 fills
            // the last seven of twelve places as "1.234.567", and "00" prints 12345 with the first
            // place taking "1234".
            const std::size_t mine =
                placesLeft == s.intPlaces
                    ? (remaining > std::size_t(placesLeft - 1) ? remaining - (placesLeft - 1) : 0)
                    : (remaining >= std::size_t(placesLeft) ? 1 : 0);
            emitDigits(mine);
            --placesLeft;
            break;
        }
        case Token::Point:
            // With no integer places, the whole integer part prints at the point, so ".00" shows
            // 3.5 as "3,50".
            if (s.intPlaces == 0)
                emitDigits(integer.size());
            if (!fraction.empty())
                out += QLatin1Char(',');
            break;
        case Token::DecDigit:
            if (decIndex < int(fraction.size()))
                out += QLatin1Char(fraction[std::size_t(decIndex)]);
            ++decIndex;
            break;
        }
    }
    return out;
}

// A grid or a listing formats thousands of values with a handful of formats: each format is
// read once per thread.
const QList<Section> &parsedSections(const QString &format) {
    // The returned reference points into this cache, and a later call may clear it, so callers use
    // it before formatting again.
    thread_local QHash<QString, QList<Section>> cache;
    auto it = cache.constFind(format);
    if (it != cache.constEnd())
        return it.value();
    if (cache.size() >= 256)
        cache.clear();
    QList<Section> sections;
    const QStringList texts = splitSections(format);
    for (qsizetype i = 0; i < texts.size() && i < 3; ++i)
        sections << parseSection(texts[i]);
    return cache.insert(format, sections).value();
}

} // namespace

QString formatFloat(const QString &format, double value) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");

    const QList<Section> &sections = parsedSections(format);
    // An empty negative or zero section, as in "0.00;", counts as absent.
    const bool hasNegative = sections.size() > 1 && !sections[1].isEmpty();
    const bool hasZero = sections.size() > 2 && !sections[2].isEmpty();
    const bool negative = value < 0;
    const Section &chosen = negative && hasNegative ? sections[1] : sections[0];

    const Rounded r = roundDecimal(value, chosen.decPlaces);
    // Values that round to zero render the zero section, or else the positive one, from an empty
    // rounding and without a sign. So -0.004 gives "0" in kMoneda, and "#,##0.00" alone gives
    // "0,00".
    if (r.isZero())
        return render(hasZero ? sections[2] : sections[0], roundDecimal(0.0, 0));
    const QString text = render(chosen, r);
    return negative && !hasNegative ? QLatin1Char('-') + text : text;
}

QString money(double value, const QString &currency) {
    return formatFloat(kMoneda, value) + QLatin1Char(' ') + currency;
}

double round2(double value) {
    if (!std::isfinite(value))
        return value;
    const Rounded r = roundDecimal(value, 2);
    if (r.isZero())
        return 0.0;
    // The rounded digits are read back as a double, so -2.675, whose shortest text is "2.675",
    // becomes -2.68 although the stored double lies just below it.
    const std::string text =
        (value < 0 ? "-" : "") + (r.integer.empty() ? "0" : r.integer) + '.' + r.fraction;
    double out = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), out);
    return out;
}

std::optional<double> parseNumber(const QString &text) {
    return Numbers::read(text);
}

} // namespace Formato
