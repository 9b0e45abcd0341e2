#pragma once

#include <QString>
#include <optional>

// The numbers users type and files keep as text, read the Spanish way whatever the machine's
// locale: "," marks the decimals and "." groups thousands. Every place that turns such a text
// into a number reads it here, so a text means the same number in a box, a grid, a filter and
// the configuration file.
namespace Numbers {

// Reads an optional sign, digits and separators, blanks around ignored: "1.234,5", "1234,5",
// "-12,5", "+3", ",5", "12,". A "." is grouping when the digits before the decimals are a
// group of one to three digits, not starting with 0, followed by groups of exactly three:
// "1.234" is 1234, "1.234.567" is 1234567. Without a ",", a single "." that cannot be grouping
// marks the decimals: "12.5", "1234.567", "0.125". Nothing is guessed: a "." after the ",",
// two ",", grouping that is not in threes before a ",", letters, exponents, "nan", "inf", a
// sign or separators alone, an empty text and a value beyond the range of a double give
// nullopt. "-0" reads as 0.
std::optional<double> read(const QString &text);

} // namespace Numbers
