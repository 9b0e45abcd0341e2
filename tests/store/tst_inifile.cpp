/*
 * Tests IniFile by having it read and write real files in a temporary folder. Most checks compare
 * both the value read back and the raw bytes on disk, so the output format is fixed as well: LF
 * line ends, the first spelling of a section or key kept, and every other line kept. The number
 * rows tie the file's decimal text to comma-decimal reading. The date rows tie it to a day-first
 * layout. Data-driven tests reuse one file name across rows; this works because each row
 * overwrites the same key before it reads.
 */
#include "store/IniFile.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstring>

// The one QTemporaryDir is shared by every test in the run. With its default settings it deletes
// the folder and all files in it when the test object is destroyed.
class TstIniFile : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Joins a name to the temporary folder and does not create anything. A name such as
    // sub/none.ini therefore points into a subfolder that does not exist yet.
    QString path(const QString &name) const { return dir.filePath(name); }
    // Returns the file's bytes unchanged, so a test can compare exact line ends and spacing. The
    // open is not checked, so an unreadable file gives an empty array and the test's QCOMPARE
    // fails, not this helper.
    static QByteArray contents(const QString &file) {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    // Seeds a file with bytes as given, CR LF endings included, before IniFile opens it. QVERIFY
    // inside a void helper only returns from the helper: the failure is recorded, but the calling
    // test carries on.
    static void put(const QString &file, const QByteArray &bytes) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private Q_SLOTS:
    // Lookup ignores letter case: a value written under Empresa/Ruta Logotipo is found as
    // EMPRESA/Ruta logotipo. A second write in other casing must replace that value and not add a
    // key, and the file must keep the first spelling.
    void lettercaseIgnoredSpellingKept() {
        IniFile ini(path(QStringLiteral("case.ini")));
        ini.writeString(QStringLiteral("Empresa"), QStringLiteral("Ruta Logotipo"),
                        QStringLiteral("/a.png"));
        QCOMPARE(
            ini.readString(QStringLiteral("EMPRESA"), QStringLiteral("Ruta logotipo"), QString()),
            QStringLiteral("/a.png"));
        ini.writeString(QStringLiteral("empresa"), QStringLiteral("RUTA LOGOTIPO"),
                        QStringLiteral("/b.png"));
        // One section line and one key line, with no blanks around '=', each ending in LF. A third
        // line would mean the lowercase write was added beside the first one and did not replace
        // it.
        QCOMPARE(contents(ini.path()), QByteArray("[Empresa]\nRuta Logotipo=/b.png\n"));
    }

    // How stored text becomes a number. A comma marks decimals. A point groups thousands only when
    // exactly three digits follow, so 166.386 reads as 166386, while 166.38 cannot be a group and
    // reads as 166.38. Text that does not parse returns the caller's default.
    void readFloat_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<double>("esperado");
        QTest::newRow("decimal comma") << "166,386" << 166.386;
        QTest::newRow("decimal point that cannot group") << "166.38" << 166.38;
        QTest::newRow("point and three digits groups") << "166.386" << 166386.0;
        QTest::newRow("grouped") << "1.234,5" << 1234.5;
        QTest::newRow("integer") << "2" << 2.0;
        QTest::newRow("garbage gives the default") << "abc" << -1.0;
        QTest::newRow("empty gives the default") << "" << -1.0;
        // A point after the decimal comma has no reading, so the whole text is refused instead of
        // being read in part.
        QTest::newRow("point after comma gives the default") << "1,2.3" << -1.0;
        // NaN and exponent forms are refused here even though common C and Qt number converters
        // accept them.
        QTest::newRow("nan gives the default") << "nan" << -1.0;
        QTest::newRow("exponent gives the default") << "1e5" << -1.0;
    }

    // The text is stored with writeString so readFloat sees it exactly as typed. The default of -1
    // appears in no accepted row, so a wrongly used fallback cannot pass unnoticed.
    void readFloat() {
        QFETCH(QString, texto);
        QFETCH(double, esperado);
        IniFile ini(path(QStringLiteral("float.ini")));
        ini.writeString(QStringLiteral("Empresa"), QStringLiteral("Cambio"), texto);
        QCOMPARE(ini.readFloat(QStringLiteral("Empresa"), QStringLiteral("Cambio"), -1.0),
                 esperado);
    }

    // The exact text writeFloat must produce: a decimal comma, no thousands points, no exponent,
    // and the shortest digits that read back as the same double. That is why 0.1 + 0.2 prints all
    // 17 significant digits and not 0,3.
    void writeFloat_data() {
        QTest::addColumn<double>("valor");
        QTest::addColumn<QString>("texto");
        QTest::newRow("exchange rate") << 166.386 << "166,386";
        QTest::newRow("whole") << 2.0 << "2";
        QTest::newRow("no grouping") << -1234567.25 << "-1234567,25";
        QTest::newRow("no exponent") << 0.0001 << "0,0001";
        QTest::newRow("shortest exact") << 0.1 + 0.2 << "0,30000000000000004";
        // A point here would read back as the group 1234, so three decimals must always go out
        // with the comma.
        QTest::newRow("three decimals are not groups") << 1.234 << "1,234";
        QTest::newRow("large") << 1e21 << "1000000000000000000000";
    }

    // Checks the stored characters first, then that readFloat returns exactly the same double. The
    // default 0 matches no row's value, so a read that falls back to it fails the check.
    void writeFloat() {
        QFETCH(double, valor);
        QFETCH(QString, texto);
        IniFile ini(path(QStringLiteral("w.ini")));
        QVERIFY(ini.writeFloat(QStringLiteral("Empresa"), QStringLiteral("Cambio"), valor));
        QCOMPARE(ini.readString(QStringLiteral("Empresa"), QStringLiteral("Cambio"), QString()),
                 texto);
        QCOMPARE(ini.readFloat(QStringLiteral("Empresa"), QStringLiteral("Cambio"), 0), valor);
    }

    // Whatever finite value the writer is given, its text reads back as that very value.
    void floatTextReadsBack() {
        // A fixed seed draws the same 20000 values on every run, so a failing value can be
        // reproduced.
        QRandomGenerator rng(20050331);
        for (int i = 0; i < 20000; ++i) {
            double valor = 0;
            // Odd rounds reinterpret 64 random bits as a double, so values can fall anywhere in
            // the range, subnormals and very large exponents included. Infinity and NaN patterns
            // are skipped and not replaced.
            if (i % 2) {
                const quint64 bits = rng.generate64();
                std::memcpy(&valor, &bits, sizeof valor);
                if (!std::isfinite(valor))
                    continue;
            } else {
                // Even rounds give two-decimal amounts. The remainder lies in 0..2000000000000;
                // shifting gives -1000000000000..1000000000000; dividing by 100 gives
                // -10000000000..10000000000. For example, a remainder of 1000000012345 gives 12345
                // / 100 = 123.45.
                valor = double(qint64(rng.generate64() % 2000000000001) - 1000000000000) / 100;
            }
            const QString texto = IniFile::floatText(valor);
            double leido = 0;
            // The text itself is the failure message, so a failed round shows the digits that did
            // not parse or did not read back.
            QVERIFY2(IniFile::parseFloat(texto, &leido), qPrintable(texto));
            // Exact equality, with no tolerance: the text must carry enough digits to recover the
            // very same bits.
            QVERIFY2(leido == valor, qPrintable(texto));
        }
    }

    // Accepted values are 1, 0 and true/false in any letter case. "si" is not accepted and gives
    // back the default.
    void readBool_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("esperado");
        QTest::newRow("1") << "1" << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("True") << "True" << true;
        QTest::newRow("FALSE") << "FALSE" << false;
        QTest::newRow("garbage gives the default") << "si" << true;
    }

    // The default is true, so the rows that expect false can only pass through a real read of the
    // stored text.
    void readBool() {
        QFETCH(QString, texto);
        QFETCH(bool, esperado);
        IniFile ini(path(QStringLiteral("bool.ini")));
        ini.writeString(QStringLiteral("Aplicacion"), QStringLiteral("Flat"), texto);
        QCOMPARE(ini.readBool(QStringLiteral("Aplicacion"), QStringLiteral("Flat"), true),
                 esperado);
    }

    // The file's folder does not exist. Reads must return the defaults and must not create the
    // file; the first write creates both the folder and the file, as the exists check after
    // writeInteger shows.
    void missingFileGivesDefaultsAndIsNotCreated() {
        IniFile ini(path(QStringLiteral("sub/none.ini")));
        QCOMPARE(ini.readInteger(QStringLiteral("Aplicacion"), QStringLiteral("Progreso"), 1), 1);
        QCOMPARE(ini.readDate(QStringLiteral("Empresa"), QStringLiteral("Inicio"), QDate()),
                 QDate());
        QVERIFY(!QFile::exists(ini.path()));
        ini.writeInteger(QStringLiteral("Aplicacion"), QStringLiteral("Progreso"), 0);
        QVERIFY(QFile::exists(ini.path()));
        // The default 1 differs from the stored 0, so this read proves the value came from the
        // file.
        QCOMPARE(ini.readInteger(QStringLiteral("Aplicacion"), QStringLiteral("Progreso"), 1), 0);
    }

    // A value containing CR LF must not spill onto a second line, which would create a key "b".
    // The section keeps one key, and the break reads back as a single blank: "a\r\nb=c" becomes "a
    // b=c".
    void lineBreakStaysOnItsLine() {
        IniFile ini(path(QStringLiteral("nl.ini")));
        ini.writeString(QStringLiteral("Copia"), QStringLiteral("Nota"),
                        QStringLiteral("a\r\nb=c"));
        QCOMPARE(ini.readSection(QStringLiteral("Copia")), QStringList{QStringLiteral("Nota")});
        QCOMPARE(ini.readString(QStringLiteral("Copia"), QStringLiteral("Nota"), QString()),
                 QStringLiteral("a b=c"));
    }

    // A plain file named afile stands where sub.ini's folder would have to be, so the write cannot
    // succeed. writeInteger must return false, and the read that follows must find no trace of the
    // value, giving 7.
    void failedWriteReportsFalse() {
        put(path(QStringLiteral("afile")), "x");
        IniFile ini(path(QStringLiteral("afile/sub.ini"))); // its folder would be a file
        QVERIFY(!ini.writeInteger(QStringLiteral("A"), QStringLiteral("k"), 1));
        QCOMPARE(ini.readInteger(QStringLiteral("A"), QStringLiteral("k"), 7), 7);
    }

    // The seed file has CR LF endings, a comment and a blank line between sections. A key added to
    // an existing section, found here under other casing, goes after that section's last key and
    // before the blank line. An unknown section is added at the end after a blank line. Every line
    // survives, but the whole file is rewritten with LF.
    void otherLinesSurviveAWrite() {
        const QString file = path(QStringLiteral("keep.ini"));
        put(file, "; comentario\r\n[Aplicacion]\r\nOtros=clave\r\n\r\n[Empresa]\r\nNombre=ABC\r\n");
        IniFile ini(file);
        ini.writeString(QStringLiteral("aplicacion"), QStringLiteral("Usuario"),
                        QStringLiteral("PEPE"));
        ini.writeString(QStringLiteral("Visualizador"), QStringLiteral("Ruta"),
                        QStringLiteral("c:\\"));
        QCOMPARE(contents(file),
                 QByteArray("; comentario\n[Aplicacion]\nOtros=clave\nUsuario=PEPE\n\n"
                            "[Empresa]\nNombre=ABC\n\n[Visualizador]\nRuta=c:\\\n"));
        // deleteKey matches despite casing that differs from both stored spellings. readSection
        // then lists only the remaining key, under the spelling the file holds.
        ini.deleteKey(QStringLiteral("APLICACION"), QStringLiteral("otros"));
        QVERIFY(!ini.keyExists(QStringLiteral("Aplicacion"), QStringLiteral("Otros")));
        QCOMPARE(ini.readSection(QStringLiteral("aplicacion")),
                 QStringList{QStringLiteral("Usuario")});
    }

    // The file is seeded with the name in a one-byte-per-character encoding rather than UTF-8.
    // readString must still return the accented text.
    void latin1FileIsRead() {
        const QString file = path(QStringLiteral("latin1.ini"));
        put(file, QByteArray("[Empresa]\nNombre=Cami\xf3n\n"));
        QCOMPARE(IniFile(file).readString(QStringLiteral("Empresa"), QStringLiteral("Nombre"),
                                          QString()),
                 QStringLiteral("Camión"));
    }

    // Dates are read day first, with four-digit or two-digit years; a two-digit 05 falls in the
    // 2000s. Text that is not a date returns the default passed in readDate.
    void readDate_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QDate>("esperado");
        QTest::newRow("dd/mm/yyyy") << "01/01/2005" << QDate(2005, 1, 1);
        QTest::newRow("dd/mm/yy") << "31/12/05" << QDate(2005, 12, 31);
        QTest::newRow("garbage") << "mañana" << QDate(1999, 9, 9);
    }

    void readDate() {
        QFETCH(QString, texto);
        QFETCH(QDate, esperado);
        IniFile ini(path(QStringLiteral("date.ini")));
        ini.writeString(QStringLiteral("Empresa"), QStringLiteral("Inicio"), texto);
        QCOMPARE(
            ini.readDate(QStringLiteral("Empresa"), QStringLiteral("Inicio"), QDate(1999, 9, 9)),
            esperado);
        // writeDate stores dd/MM/yyyy with zero-padded day and month and a four-digit year.
        ini.writeDate(QStringLiteral("Empresa"), QStringLiteral("Fin"), QDate(2005, 3, 4));
        QCOMPARE(ini.readString(QStringLiteral("Empresa"), QStringLiteral("Fin"), QString()),
                 QStringLiteral("04/03/2005"));
    }
};

// Supplies main with a QCoreApplication and runs every private slot in declaration order; each
// _data function feeds its namesake.
QTEST_GUILESS_MAIN(TstIniFile)
#include "tst_inifile.moc"
