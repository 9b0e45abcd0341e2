/*
 * Table-driven test of Numbers::read, which returns a double only when the typed text has exactly
 * one reading, and nothing otherwise. Each row gives the text, whether a value must come back, and
 * the exact double. read compares with == and also compares the sign bit, so "-0" must come back
 * as positive zero.
 */
#include "store/Numbers.h"

#include <QTest>
#include <cmath>

// The one reading of typed numbers: "," marks the decimals, "." groups thousands, and a text
// that could only be read by guessing is refused.
class TstNumbers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Accepted rows come first, then refused rows, whose expected value 0.0 is never compared.
    void read_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("leido");
        QTest::addColumn<double>("esperado");

        QTest::newRow("grouped with decimals") << "1.234,5" << true << 1234.5;
        QTest::newRow("decimal comma") << "1234,5" << true << 1234.5;
        QTest::newRow("negative") << "-12,5" << true << -12.5;
        QTest::newRow("plus sign") << "+3" << true << 3.0;
        // A point followed by exactly three digits is a group: 1.234 is one thousand two hundred
        // thirty-four.
        QTest::newRow("point then three digits groups") << "1.234" << true << 1234.0;
        QTest::newRow("several groups") << "1.234.567" << true << 1234567.0;
        QTest::newRow("several groups and decimals") << "1.234.567,89" << true << 1234567.89;
        QTest::newRow("negative grouped") << "-1.000" << true << -1000.0;
        // One or two digits after a point cannot form a group, so the point is decimal: 12.5 and
        // 1234.56.
        QTest::newRow("point that cannot group") << "12.5" << true << 12.5;
        QTest::newRow("point and two decimals") << "1234.56" << true << 1234.56;
        // The part before a grouping point must be one to three digits with no leading zero.
        // 1234.567 and 0.125 fail that test, so their point is decimal.
        QTest::newRow("first group too long to group") << "1234.567" << true << 1234.567;
        QTest::newRow("leading zero cannot open a group") << "0.125" << true << 0.125;
        QTest::newRow("blanks around") << " \t7,5 \n" << true << 7.5;
        QTest::newRow("no integer digits") << ",5" << true << 0.5;
        QTest::newRow("negative without integer digits") << "-,5" << true << -0.5;
        QTest::newRow("trailing comma") << "12," << true << 12.0;
        QTest::newRow("minus zero is zero") << "-0" << true << 0.0;
        QTest::newRow("nearest double") << "0,1" << true << 0.1;
        QTest::newRow("shortest text of a sum") << "0,30000000000000004" << true << 0.1 + 0.2;
        QTest::newRow("large grouped") << "1.000.000.000.000,01" << true << 1000000000000.01;

        // Once a comma is read as the decimal mark, a later point, or a group that breaks the
        // three-digit pattern, has no single reading and is refused. For example, 1.23,5 puts a
        // two-digit group before the comma, and 12.34.567 has a second group of only two digits.
        QTest::newRow("point after comma") << "1,234.5" << false << 0.0;
        QTest::newRow("two commas") << "1,2,3" << false << 0.0;
        QTest::newRow("group of two before comma") << "1.23,5" << false << 0.0;
        QTest::newRow("first group of two digits then two") << "12.34.567" << false << 0.0;
        QTest::newRow("last group short") << "1.234.56" << false << 0.0;
        QTest::newRow("last group long") << "1.234.5678" << false << 0.0;
        QTest::newRow("leading zero group before comma") << "0.123,5" << false << 0.0;
        QTest::newRow("trailing point after groups") << "1.234." << false << 0.0;
        QTest::newRow("letters") << "abc" << false << 0.0;
        QTest::newRow("digits then letter") << "12a" << false << 0.0;
        QTest::newRow("exponent") << "1e5" << false << 0.0;
        QTest::newRow("capital exponent") << "1E5" << false << 0.0;
        QTest::newRow("hexadecimal") << "0x10" << false << 0.0;
        QTest::newRow("nan") << "nan" << false << 0.0;
        QTest::newRow("inf") << "inf" << false << 0.0;
        QTest::newRow("negative infinity") << "-inf" << false << 0.0;
        QTest::newRow("digits of another script") << QStringLiteral("\u0661\u0662") << false << 0.0;
        // A 1 followed by 400 zeros is beyond the largest double, so it is refused instead of
        // coming back as infinity.
        QTest::newRow("beyond a double") << "1" + QString(400, QLatin1Char('0')) << false << 0.0;
        QTest::newRow("minus alone") << "-" << false << 0.0;
        QTest::newRow("plus alone") << "+" << false << 0.0;
        QTest::newRow("comma alone") << "," << false << 0.0;
        QTest::newRow("point alone") << "." << false << 0.0;
        QTest::newRow("separators only") << ".," << false << 0.0;
        QTest::newRow("double sign") << "--5" << false << 0.0;
        QTest::newRow("sign after digits") << "5-" << false << 0.0;
        // Blanks are trimmed only at the ends; a blank between digits refuses the text.
        QTest::newRow("blank inside") << "1 234" << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("blanks") << "   " << false << 0.0;
    }

    void read() {
        QFETCH(QString, texto);
        QFETCH(bool, leido);
        QFETCH(double, esperado);
        const std::optional<double> valor = Numbers::read(texto);
        // Whether a value came back is compared first. For refused rows that is the whole check.
        QCOMPARE(valor.has_value(), leido);
        if (!leido)
            return;
        // The message prints 17 significant digits, enough to tell any two doubles apart.
        QVERIFY2(*valor == esperado, qPrintable(QString::number(*valor, 'g', 17)));
        // == treats -0 and +0 as equal, so the sign bit is checked on its own. The "-0" row
        // therefore requires a positive zero.
        QCOMPARE(std::signbit(*valor), std::signbit(esperado));
    }
};

QTEST_GUILESS_MAIN(TstNumbers)
#include "tst_numbers.moc"
