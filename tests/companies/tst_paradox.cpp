#include "EscritorParadox.h"
#include "companies/TablaParadox.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>

extern "C" {
#include <paradox.h>
}

namespace {

const QString kAcentos = QStringLiteral("LOGROÑO ÁÉÍÓÚÜ ñç");

QList<CampoEscrito> camposDeTodos() {
    return {{"ID", pxfAutoInc, 4},      {"Nombre", pxfAlpha, 30},     {"Fecha", pxfDate, 4},
            {"Hora", pxfTime, 4},       {"Momento", pxfTimestamp, 8}, {"Kilos", pxfShort, 2},
            {"Km", pxfLong, 4},         {"Precio", pxfCurrency, 8},   {"Litros", pxfNumber, 8},
            {"Cobrado", pxfLogical, 1}, {"Importe", pxfBCD, 17, 2},   {"Notas", pxfMemoBLOb, 20}};
}

} // namespace

class TstParadox : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private Q_SLOTS:
    // Every field type the company tables use, in both code pages of the former program's
    // folders: accented text, a memo longer than the record (in the ".MB" file) and a short one,
    // negative money, empty values of every type.
    void tiposDeCampo_data() {
        QTest::addColumn<int>("codigoPagina");
        QTest::newRow("850") << 850;
        QTest::newRow("1252") << 1252;
    }

    void tiposDeCampo() {
        QFETCH(int, codigoPagina);
        const QString ruta = dir.filePath(QStringLiteral("todos%1.DB").arg(codigoPagina));
        QString largo;
        for (int i = 0; i < 30; ++i)
            largo += QStringLiteral("LÍNEA %1 DEL TEXTO LARGO; ").arg(i);
        const QDateTime momento(QDate(2006, 3, 4), QTime(17, 45, 30));
        const QVariantList lleno = {7,         kAcentos, QDate(2005, 2, 28), QTime(8, 30), momento,
                                    -12,       250000,   -1234.56,           321.125,      true,
                                    -98765.43, largo};
        const QVariantList vacio = {8,          QVariant(), QVariant(), QVariant(),
                                    QVariant(), QVariant(), QVariant(), QVariant(),
                                    QVariant(), false,      QVariant(), QStringLiteral("CORTO")};
        QString error;
        QVERIFY2(escribirTablaParadox(ruta, camposDeTodos(), {lleno, vacio}, codigoPagina, &error),
                 qPrintable(error));

        TablaParadox tabla(ruta);
        QVERIFY2(tabla.abrir(), qPrintable(tabla.error()));
        QCOMPARE(tabla.codigoPagina(), codigoPagina);
        QCOMPARE(tabla.numeroRegistros(), 2);
        QCOMPARE(tabla.campos().size(), 12);
        QCOMPARE(tabla.campos()[10].nombre, QStringLiteral("Importe"));
        QVariantList v;
        QVERIFY2(tabla.leer(0, v), qPrintable(tabla.error()));
        QCOMPARE(v[0].toLongLong(), 7);
        QCOMPARE(v[1].toString(), kAcentos);
        QCOMPARE(v[2].toDate(), QDate(2005, 2, 28));
        QCOMPARE(v[3].toTime(), QTime(8, 30));
        QCOMPARE(v[4].toDateTime(), momento);
        QCOMPARE(v[5].toLongLong(), -12);
        QCOMPARE(v[6].toLongLong(), 250000);
        QCOMPARE(v[7].toDouble(), -1234.56);
        QCOMPARE(v[8].toDouble(), 321.125);
        QCOMPARE(v[9].toBool(), true);
        QCOMPARE(v[10].toDouble(), -98765.43);
        QCOMPARE(v[11].toString(), largo);

        QVERIFY2(tabla.leer(1, v), qPrintable(tabla.error()));
        for (int i : {1, 2, 3, 4, 5, 6, 7, 8, 10})
            QVERIFY2(v[i].isNull(), qPrintable(QString::number(i) + " " + v[i].toString()));
        QCOMPARE(v[9].toBool(), false);
        QCOMPARE(v[11].toString(), QStringLiteral("CORTO"));
    }

    // A file that is no table, and a memo whose ".MB" file is gone, are refused by name.
    void ficherosQueNoSeLeen() {
        const QString basura = dir.filePath(QStringLiteral("basura.DB"));
        QFile f(basura);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(3000, 'x'));
        f.close();
        TablaParadox mala(basura);
        QVERIFY(!mala.abrir());
        QVERIFY2(mala.error().contains(QStringLiteral("basura.DB")), qPrintable(mala.error()));

        const QString ruta = dir.filePath(QStringLiteral("sinmb.DB"));
        QVERIFY(escribirTablaParadox(ruta, {{"ID", pxfLong, 4}, {"Notas", pxfMemoBLOb, 15}},
                                     {{1, QString(200, 'A')}}));
        QVERIFY(QFile::remove(dir.filePath(QStringLiteral("sinmb.MB"))));
        TablaParadox tabla(ruta);
        QVERIFY2(tabla.abrir(), qPrintable(tabla.error()));
        QVariantList v;
        QVERIFY(!tabla.leer(0, v));
        QVERIFY2(tabla.error().contains(QStringLiteral("Notas")) &&
                     tabla.error().contains(QStringLiteral("sinmb.DB")),
                 qPrintable(tabla.error()));
    }
};

QTEST_GUILESS_MAIN(TstParadox)
#include "tst_paradox.moc"
