/*
 * Checks the demo setup that Generador::prepararDemo writes into a temporary program folder: the
 * folders and templates it leaves, the registry row and INI keys that point at the company folder
 * "Emp1", and whether the records in that company's database agree with each other. initTestCase
 * must run first, because it builds the folder and opens the shared connection db on Emp1.
 * datosCoherentes reads through that connection with valor and cuenta, while
 * carpetaDelProgramaNombraLaEmpresa opens its own connection to the registry. Most data checks are
 * SQL counts of offending rows that must come out zero.
 */
#include "Generador.h"

#include "common/Configuracion.h"
#include "expenses/GastosAnuales.h"
#include "expenses/GastosMensuales.h"
#include "store/Connection.h"
#include "store/IniFile.h"
#include "store/Statement.h"
#include "store/StoreFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class TstGenerador : public QObject {
    Q_OBJECT

    QTemporaryDir carpeta;
    // Shared by every data check; it is opened only once initTestCase has pointed it at the Emp1
    // folder.
    Connection db{QStringLiteral("VIVOZED")};

    // Runs the query and returns the first column of its first row, or an invalid QVariant when
    // the query yields no row.
    QVariant valor(const QString &sql) {
        Statement st(db.handle(), sql);
        return st.step() ? st.column(0) : QVariant();
    }
    // An invalid QVariant converts to 0, so a query with no row counts as zero.
    int cuenta(const QString &sql) { return valor(sql).toInt(); }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(carpeta.isValid());
        // The demo must exist before the connection is pointed at it and opened.
        Generador::prepararDemo(carpeta.path());
        db.setPath(carpeta.filePath(QStringLiteral("Emp1")));
        db.open();
    }

    void carpetaDelProgramaNombraLaEmpresa() {
        QVERIFY(QFileInfo::exists(StoreFiles::templateFile(carpeta.path())));
        for (const char *sub : {"TEMP", "Exportados", "CARGAS DE GASTOS", "ayuda"})
            QVERIFY2(QFileInfo(carpeta.filePath(QString::fromLatin1(sub))).isDir(), sub);
        // Both expense templates are looked for in the program folder's "Tablas" subfolder.
        QVERIFY(QFileInfo::exists(
            GastosMensuales::plantillaExcel(carpeta.filePath(QStringLiteral("Tablas")))));
        QVERIFY(QFileInfo::exists(
            GastosAnuales::plantillaExcel(carpeta.filePath(QStringLiteral("Tablas")))));

        Connection registro(QStringLiteral("EMPRESAS"));
        registro.setDatabaseFile(StoreFiles::registryFile(carpeta.path()));
        // The registry schema is passed before open so the connection knows the empresas table it
        // reads.
        registro.setTables({&Schema::registry()});
        registro.open();
        Statement st(
            registro.handle(),
            QStringLiteral("SELECT Ruta, NombreEmpresa, Moneda, Cambio, Ficheros FROM empresas "
                           "WHERE Id = 1"));
        QVERIFY(st.step());
        const QString ruta = st.column(0).toString();
        const QString nombre = st.column(1).toString();
        QVERIFY(QDir::isAbsolutePath(ruta));
        // Canonical paths resolve links in the temporary folder's path, so the same folder
        // compares equal however it was spelled.
        QCOMPARE(QFileInfo(ruta).canonicalFilePath(),
                 QFileInfo(carpeta.filePath(QStringLiteral("Emp1"))).canonicalFilePath());
        QVERIFY(QFileInfo::exists(QDir(ruta).filePath(QStringLiteral("datos.db"))));
        QVERIFY(!nombre.isEmpty());
        QCOMPARE(st.column(2).toString(), QStringLiteral("Euros"));
        // An exchange rate of exactly 1.0 goes with the Euros currency checked just above.
        QCOMPARE(st.column(3).toDouble(), 1.0);
        QCOMPARE(st.column(4).toInt(), 1);
        // Only one registry row may have Id 1.
        QVERIFY(!st.step());

        IniFile ini(carpeta.filePath(QStringLiteral("Velmora.INI")));
        // The INI file must name the same folder, code and company name as the registry row.
        QCOMPARE(ini.readString(Clave::Empresa, Clave::Ruta, QString()), ruta);
        QCOMPARE(ini.readInteger(Clave::Empresa, Clave::Codigo, 0), 1);
        QCOMPARE(ini.readString(Clave::Empresa, Clave::Nombre, QString()), nombre);
        const QDate hoy = QDate::currentDate();
        // The working period is the whole of the current calendar year, computed from the day the
        // test runs.
        QCOMPARE(ini.readDate(Clave::Empresa, Clave::Inicio, QDate()), QDate(hoy.year(), 1, 1));
        QCOMPARE(ini.readDate(Clave::Empresa, Clave::Fin, QDate()), QDate(hoy.year(), 12, 31));
    }

    // The links a window follows from one record to another, and the totals it would compute.
    void datosCoherentes() {
        // Hauls: unique numbers "NNNNNN/YY" whose year is the haul's.
        const int portes = cuenta(QStringLiteral("SELECT COUNT(*) FROM portes"));
        QVERIFY(portes > 1000);
        // Distinct numbers equal to the row count means no haul number is repeated.
        QCOMPARE(cuenta(QStringLiteral("SELECT COUNT(DISTINCT Numero) FROM portes")), portes);
        {
            // Six digits, a slash and a two-digit year, which is captured for the comparison
            // below.
            const QRegularExpression forma(QStringLiteral("^\\d{6}/(\\d{2})$"));
            Statement st(db.handle(), QStringLiteral("SELECT Numero, Fecha FROM portes"));
            while (st.step()) {
                const QString numero = st.column(0).toString();
                const auto m = forma.match(numero);
                QVERIFY2(m.hasMatch(), qPrintable(numero));
                // Characters 2 and 3 of the stored date text are the last two digits of its
                // four-digit year, and they must match the number's suffix.
                QCOMPARE(m.captured(1), st.column(1).toString().mid(2, 2));
            }
        }

        // Flags hold exactly "Sí" or "No", and both occur.
        for (const char *campo : {"Facturado", "Pagado", "Reportado"}) {
            // The field name is put into each query through %1.
            const QString c = QString::fromLatin1(campo);
            // NULL is tested on its own because NOT IN on a NULL yields NULL rather than true,
            // which would let empty flags pass.
            QCOMPARE(
                cuenta(QStringLiteral("SELECT COUNT(*) FROM portes WHERE %1 IS NULL OR %1 NOT IN "
                                      "('Sí', 'No')")
                           .arg(c)),
                0);
            QVERIFY2(cuenta(QStringLiteral("SELECT COUNT(*) FROM portes WHERE %1 = 'Sí'").arg(c)) >
                         0,
                     campo);
            QVERIFY2(cuenta(QStringLiteral("SELECT COUNT(*) FROM portes WHERE %1 = 'No'").arg(c)) >
                         0,
                     campo);
        }
        QCOMPARE(cuenta(QStringLiteral(
                     "SELECT COUNT(*) FROM reportes WHERE Facturado IS NULL OR "
                     "Facturado NOT IN ('Sí', 'No') OR Pagado IS NULL OR Pagado NOT IN "
                     "('Sí', 'No')")),
                 0);

        // Reported hauls and reports correspond one to one, number and plate alike.
        QVERIFY(cuenta(QStringLiteral("SELECT COUNT(*) FROM reportes")) > 0);
        // SQLite gives both the comparison and EXISTS as 0 or 1, so this counts hauls whose flag
        // disagrees with whether a report carries their number.
        QCOMPARE(
            cuenta(QStringLiteral("SELECT COUNT(*) FROM portes p WHERE (p.Reportado = 'Sí') <> "
                                  "EXISTS (SELECT 1 FROM reportes r WHERE r.Numero = p.Numero)")),
            0);
        // Checks the other direction: each report must match a reported haul on both number and
        // plate.
        QCOMPARE(cuenta(QStringLiteral(
                     "SELECT COUNT(*) FROM reportes r WHERE NOT EXISTS (SELECT 1 FROM "
                     "portes p WHERE p.Numero = r.Numero AND p.Matricula = r.Matricula "
                     "AND p.Reportado = 'Sí')")),
                 0);

        // Invoiced flags follow the invoice lines.
        QCOMPARE(
            cuenta(QStringLiteral("SELECT COUNT(*) FROM portes p WHERE (p.Facturado = 'Sí') <> "
                                  "EXISTS (SELECT 1 FROM detalle d WHERE d.IDPorte = p.ID)")),
            0);
        QCOMPARE(cuenta(QStringLiteral(
                     "SELECT COUNT(*) FROM reportes r WHERE (r.Facturado = 'Sí') <> "
                     "EXISTS (SELECT 1 FROM detalle d WHERE d.IDReporte = r.NumREgistro)")),
                 0);

        // Every trip belongs to the haul its number and identifier name.
        QVERIFY(cuenta(QStringLiteral("SELECT COUNT(*) FROM viaje")) > 1000);
        // The LEFT JOIN leaves p.ID NULL for a trip whose haul is missing; IS NOT compares with
        // NULLs, so an empty NumPorte also counts as a mismatch.
        QCOMPARE(
            cuenta(QStringLiteral("SELECT COUNT(*) FROM viaje v LEFT JOIN portes p ON p.ID = "
                                  "v.NumeroPorte WHERE p.ID IS NULL OR p.Numero <> v.NumViaje OR "
                                  "v.NumPorte IS NOT p.Numero")),
            0);

        // Fuel: each line's amount is litres times price, and the trip's total is their sum.
        QVERIFY(cuenta(QStringLiteral("SELECT COUNT(*) FROM gascombu")) > 0);
        // Half a cent is allowed for rounding to cents, and 1e-9 more lets an exact half cent pass
        // despite floating-point error.
        QCOMPARE(cuenta(QStringLiteral("SELECT COUNT(*) FROM gascombu WHERE Importe IS NULL OR "
                                       "ABS(Importe - Litros * Precio) > 0.005 + 1e-9")),
                 0);
        // TOTAL returns 0.0 for a trip with no fuel lines, and COALESCE turns a missing trip total
        // into -1 so that it fails the check.
        QCOMPARE(cuenta(QStringLiteral(
                     "SELECT COUNT(*) FROM viaje v WHERE ABS(COALESCE(v.TotalCombustible, "
                     "-1) - (SELECT TOTAL(g.Importe) FROM gascombu g WHERE g.NumViaje = "
                     "v.NumViaje)) > 0.005")),
                 0);
    }
};

// A core application without widgets is enough here, since nothing is drawn.
QTEST_GUILESS_MAIN(TstGenerador)
#include "tst_generador.moc"
