#pragma once

#include <QString>

// Identity numbers (NIF, CIF) reach the store with or without their dash, blanks or dots and in
// either letter case: "22222222-J", "22222222j" and "22.222.222 J" name the same person. They
// compare by their key, the letters and digits alone in upper case. SQL compares them through
// the function IDENTITY_KEY, which every connection registers.
namespace IdentityNumber {

// The key of an identity number; empty when it holds no letter or digit.
QString key(const QString &number);

// The key of an SQL expression.
QString sqlKey(const QString &expression);
// The SQL condition "the identity number in `column` has the key of the bound value".
QString sqlEquals(const QString &column);

} // namespace IdentityNumber
