/*
 * Converts the system's edit masks, written as pattern;keep-literals;blank, into Qt input masks,
 * and reads a box's value out of its display text. Both functions split the mask on ';', take the
 * pattern from part 0 and the blank character from part 2, and fall back to '_'. valor first
 * classifies every pattern position with posiciones, then walks the display text in step with that
 * list, so the two must agree on which pattern characters take a position.
 */
#include "common/Mascaras.h"

#include <QList>
#include <QStringList>

namespace Mascaras {
namespace {

enum class Posicion { Literal, Obligatoria, Opcional };

// What each position of the box is, as the system's mask says: the case and blank flags take no
// position; 0, L, A and C must be filled, 9, l, a, c and # may be left blank.
QList<Posicion> posiciones(const QString &patron) {
    QList<Posicion> out;
    for (int i = 0; i < patron.size(); ++i) {
        switch (patron[i].unicode()) {
        case '!':
        case '>':
        case '<':
            break;
        case '0':
        case 'L':
        case 'A':
        case 'C':
            out << Posicion::Obligatoria;
            break;
        case '9':
        case 'l':
        case 'a':
        case 'c':
        case '#':
            out << Posicion::Opcional;
            break;
        case '\\':
            // A backslash and the character after it make one literal position; the escaped
            // character is skipped so it is not read as a mask character.
            ++i;
            out << Posicion::Literal;
            break;
        default:
            out << Posicion::Literal;
        }
    }
    return out;
}

} // namespace

QString valor(const QString &mascaraSistema, const QString &mostrado) {
    const QStringList partes = mascaraSistema.split(';');
    // A mask with no third part gives "_"; a third part that is present but empty leaves blanco
    // empty, and the next line falls back to '_' as well.
    const QString blanco = partes.value(2, QStringLiteral("_")).left(1);
    const QChar vacio = blanco.isEmpty() ? QChar('_') : blanco[0];
    const QList<Posicion> tipos = posiciones(partes.value(0));
    // Only an explicit "0" drops the literals; a missing second part reads as empty and keeps
    // them.
    const bool guardaLiterales = partes.value(1) != QLatin1String("0");
    QString out;
    bool escrito = false;
    for (int i = 0; i < mostrado.size(); ++i) {
        const QChar c = mostrado[i];
        // Display characters beyond the pattern's positions count as literals.
        switch (tipos.value(i, Posicion::Literal)) {
        case Posicion::Literal:
            if (guardaLiterales)
                out += c;
            break;
        case Posicion::Obligatoria:
            escrito = escrito || c != vacio;
            // Worked case: mask "000000/00;1;_" showing "12____/__" gives "12    /  ", each blank
            // required digit turned into a space.
            out += c == vacio ? QChar(' ') : c;
            break;
        case Posicion::Opcional:
            if (c != vacio) {
                escrito = true;
                out += c;
            }
            break;
        }
    }
    // With Fecha showing "__/__/__", every position is optional or literal and none was typed, so
    // the result is empty rather than "//".
    return escrito ? out : QString();
}

QString aQt(const QString &mascaraSistema) {
    const QStringList partes = mascaraSistema.split(';');
    const QString patron = partes.value(0);
    const QString blanco = partes.value(2, QStringLiteral("_"));
    QString out;
    for (int i = 0; i < patron.size(); ++i) {
        const QChar c = patron[i];
        switch (c.unicode()) {
        case '!': // leading blanks are not kept; Qt has no such flag
            break;
        case '0':
            out += '9';
            break;
        case '9':
            out += '0';
            break;
        case 'L':
            out += 'A';
            break;
        case 'l':
            out += 'a';
            break;
        case 'A':
            out += 'N';
            break;
        case 'a':
            out += 'n';
            break;
        case 'C':
            out += 'X';
            break;
        case 'c':
            out += 'x';
            break;
        case '\\':
            out += c;
            // The escape and the character it protects are copied together; a backslash at the
            // very end is copied alone.
            if (i + 1 < patron.size())
                out += patron[++i];
            break;
        case '>':
        case '<':
        case '#':
            // Case flags and '#' are copied unchanged.
            out += c;
            break;
        default:
            // Literals that are mask characters in Qt must be escaped.
            if (QStringLiteral("9XxNnAaHhBbDd0<>!{}[]").contains(c))
                out += '\\';
            out += c;
        }
    }
    // Qt takes the blank character after ';' and the keep-literals part has no place in its mask,
    // so "00000;1;_" becomes "99999;_".
    return out + ';' + (blanco.isEmpty() ? QStringLiteral("_") : blanco.left(1));
}

} // namespace Mascaras
