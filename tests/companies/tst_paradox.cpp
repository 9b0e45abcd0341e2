/*
 * Tests reading the former program's Paradox tables and importing them into the new company store.
 * Tables are written with escribirTablaParadox or escribirEmpresaAntigua, read back with
 * TablaParadox, and imported with ImportacionParadox. The import always runs in two steps:
 * explorar surveys a folder, then importar, importarEmpresa or lineaDeOrdenes use that survey.
 * Each test builds its own ProgramaTemporal and temporary folders. The shared member folder only
 * holds files whose names differ per test and per data row.
 */
#include "EscritorParadox.h"
#include "Generador.h"
#include "ProgramaTemporal.h"
#include "companies/Carpetas.h"
#include "companies/ImportacionParadox.h"
#include "companies/TablaParadox.h"
#include "invoicing/RegistroFacturacion.h"
#include "store/Connection.h"
#include "store/Statement.h"
#include "store/StoreError.h"
#include "store/Transaction.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTime>

extern "C" {
#include <paradox.h>
}

namespace {

// Text outside ASCII, used to check that code page conversion keeps every letter, both in alpha
// fields and in memos.
const QString kAcentos = QStringLiteral("LOGROÑO ÁÉÍÓÚÜ ñç");

// One field of each Paradox type. The order matters: tiposDeCampo reads values back by position,
// so index 10 is the BCD field and 11 the memo. The memo's 20 bytes are far less than the long
// text written into it, so that text has to go to the ".MB" file.
QList<CampoEscrito> camposDeTodos() {
    return {{"ID", pxfAutoInc, 4},      {"Nombre", pxfAlpha, 30},     {"Fecha", pxfDate, 4},
            {"Hora", pxfTime, 4},       {"Momento", pxfTimestamp, 8}, {"Kilos", pxfShort, 2},
            {"Km", pxfLong, 4},         {"Precio", pxfCurrency, 8},   {"Litros", pxfNumber, 8},
            {"Cobrado", pxfLogical, 1}, {"Importe", pxfBCD, 17, 2},   {"Notas", pxfMemoBLOb, 20}};
}

} // namespace

// Qt Test fixture. Every private slot is a test function, and each name ending in _data feeds rows
// to the function of the same name.
class TstParadox : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // An old folder: names in any letter case, a field none of ours takes, a duplicate haul
    // number, a haul without its required date, an invoice line pointing at a haul by its
    // auto-increment, a table that is not one, and tables that are missing.
    static void escribirCarpetaAntigua(const QTemporaryDir &antigua) {
        // "Viejo" is the field that no company table has a place for; importarCarpeta expects it
        // in camposSinSitio.
        const QList<CampoEscrito> portes = {{"ID", pxfAutoInc, 4},
                                            {"Numero", pxfAlpha, 9},
                                            {"Fecha", pxfDate, 4},
                                            {"Matricula", pxfAlpha, 10},
                                            {"Precio", pxfCurrency, 8},
                                            {"Facturado", pxfAlpha, 2},
                                            {"Pagado", pxfAlpha, 2},
                                            {"Reportado", pxfAlpha, 2},
                                            {"Observaciones", pxfMemoBLOb, 20},
                                            {"Viejo", pxfShort, 2}};
        // The only date given to hauls. importarEmpresa expects both FechaAlta and FechaBaja of
        // the new company to equal it.
        const QDate f(2005, 3, 1);
        QString error;
        // Hauls with IDs 10, 20, 30 and 40, in code page 850. Record 3 reuses record 1's number
        // and record 4 has no date, so only the first two import. The ID 10 memo carries the
        // accented text.
        QVERIFY2(
            escribirTablaParadox(
                antigua.filePath(QStringLiteral("PORTES.db")), portes,
                {{10, "000001/05", f, "1111AAA", 100.5, "No", "No", "No", kAcentos, 1},
                 {20, "000002/05", f, "2222BBB", -40.0, "Sí", "No", "No", QVariant(), 2},
                 {30, "000001/05", f, "3333CCC", 1.0, "No", "No", "No", QVariant(), 3},
                 {40, "000004/05", QVariant(), "4444DDD", 1.0, "No", "No", "No", QVariant(), 4}},
                850, &error),
            qPrintable(error));
        // The single invoice line has IDPorte 20, which must still reach the haul whose
        // auto-increment was 20 after import. Its NumRegistro 7 is checked to survive.
        QVERIFY(escribirTablaParadox(antigua.filePath(QStringLiteral("detalle.DB")),
                                     {{"NumRegistro", pxfAutoInc, 4},
                                      {"NumFactura", pxfAlpha, 9},
                                      {"IDPorte", pxfLong, 4},
                                      {"Importe", pxfCurrency, 8}},
                                     {{7, "000001/05", 20, -40.0}}));
        // A file with a table's name, filled with a repeated byte and not in table format.
        // Exploration must report an error for it instead of stopping.
        QFile basura(antigua.filePath(QStringLiteral("Cliente.DB")));
        QVERIFY(basura.open(QIODevice::WriteOnly));
        basura.write(QByteArray(5000, '\x01'));
        basura.close();
    }

private Q_SLOTS:
    // Every field type the company tables use, in both code pages of the former program's
    // folders: accented text, a memo longer than the record (in the ".MB" file) and a short one,
    // negative money, empty values of every type.
    void tiposDeCampo_data() {
        // The code page the table is written in, which must come back from
        // TablaParadox::codigoPagina.
        QTest::addColumn<int>("codigoPagina");
        QTest::newRow("850") << 850;
        QTest::newRow("1252") << 1252;
    }

    void tiposDeCampo() {
        QFETCH(int, codigoPagina);
        // The file name includes the code page, so the two data rows never overwrite each other in
        // the shared folder.
        const QString ruta = dir.filePath(QStringLiteral("todos%1.DB").arg(codigoPagina));
        QString largo;
        // Thirty repeated lines make the memo many times longer than its 20-byte field.
        for (int i = 0; i < 30; ++i)
            largo += QStringLiteral("LÍNEA %1 DEL TEXTO LARGO; ").arg(i);
        const QDateTime momento(QDate(2006, 3, 4), QTime(17, 45, 30));
        // One value per field of camposDeTodos, in the same order: negative short, currency and
        // BCD, a fractional number, and a true logical.
        const QVariantList lleno = {7,         kAcentos, QDate(2005, 2, 28), QTime(8, 30), momento,
                                    -12,       250000,   -1234.56,           321.125,      true,
                                    -98765.43, largo};
        // Empty values for every field except the auto-increment, the logical and a memo short
        // enough to stay in the record.
        const QVariantList vacio = {8,          QVariant(), QVariant(), QVariant(),
                                    QVariant(), QVariant(), QVariant(), QVariant(),
                                    QVariant(), false,      QVariant(), QStringLiteral("CORTO")};
        QString error;
        QVERIFY2(escribirTablaParadox(ruta, camposDeTodos(), {lleno, vacio}, codigoPagina, &error),
                 qPrintable(error));

        TablaParadox tabla(ruta);
        QVERIFY2(tabla.abrir(), qPrintable(tabla.error()));
        // The header must report the code page it was written with, since text decoding depends on
        // it.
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
        // Every field except ID, the logical and the memo must read back as null. The logical
        // reads back as false, and the short memo as its text.
        for (int i : {1, 2, 3, 4, 5, 6, 7, 8, 10})
            QVERIFY2(v[i].isNull(), qPrintable(QString::number(i) + " " + v[i].toString()));
        QCOMPARE(v[9].toBool(), false);
        QCOMPARE(v[11].toString(), QStringLiteral("CORTO"));
    }

    // A file that is no table, and a memo whose ".MB" file is gone, are refused by name.
    void ficherosQueNoSeLeen() {
        // 3000 bytes of one character, which does not form a table header.
        const QString basura = dir.filePath(QStringLiteral("basura.DB"));
        QFile f(basura);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(3000, 'x'));
        f.close();
        TablaParadox mala(basura);
        QVERIFY(!mala.abrir());
        // The error names the file, so a user can tell which table of a folder failed.
        QVERIFY2(mala.error().contains(QStringLiteral("basura.DB")), qPrintable(mala.error()));

        const QString ruta = dir.filePath(QStringLiteral("sinmb.DB"));
        // The 200-character memo overflows its 15-byte field, so its text goes to "sinmb.MB",
        // which is then deleted.
        QVERIFY(escribirTablaParadox(ruta, {{"ID", pxfLong, 4}, {"Notas", pxfMemoBLOb, 15}},
                                     {{1, QString(200, 'A')}}));
        QVERIFY(QFile::remove(dir.filePath(QStringLiteral("sinmb.MB"))));
        TablaParadox tabla(ruta);
        // Opening reads only the ".DB" file, so it still succeeds. The failure shows up when the
        // record is read, with an error naming both the field and the table.
        QVERIFY2(tabla.abrir(), qPrintable(tabla.error()));
        QVariantList v;
        QVERIFY(!tabla.leer(0, v));
        QVERIFY2(tabla.error().contains(QStringLiteral("Notas")) &&
                     tabla.error().contains(QStringLiteral("sinmb.DB")),
                 qPrintable(tabla.error()));
    }

    // Explores and imports the old folder into an existing company, then checks rejections, the
    // report, links kept by auto-increment and memo text.
    void importarCarpeta() {
        QTemporaryDir antigua;
        escribirCarpetaAntigua(antigua);
        // QVERIFY inside the helper only returns from the helper, so the test has to check for
        // failure itself before going on.
        if (QTest::currentTestFailed())
            return;
        const QDate f(2005, 3, 1);

        // Three tables are found although their names differ in letter case. They are reported in
        // the expected spelling ("portes.DB", "cliente.DB"). Tables that are expected but absent,
        // such as "viaje.DB", are listed separately.
        const auto exploracion = ImportacionParadox::explorar(antigua.path());
        QCOMPARE(exploracion.tablas.size(), 3);
        QVERIFY(exploracion.ausentes.contains(QStringLiteral("viaje.DB")));
        QVERIFY(!exploracion.ausentes.contains(QStringLiteral("portes.DB")));
        for (const auto &t : exploracion.tablas) {
            if (t.tabla == QStringLiteral("portes.DB")) {
                QCOMPARE(t.registros, 4);
                QCOMPARE(t.camposSinSitio, QStringList{QStringLiteral("Viejo")});
            } else if (t.tabla == QStringLiteral("cliente.DB")) {
                // The error quotes the file's actual name, "Cliente.DB", not the expected
                // spelling.
                QVERIFY2(t.error.contains(QStringLiteral("Cliente.DB")), qPrintable(t.error));
            }
        }

        ProgramaTemporal programa;
        Connection db(QStringLiteral("IMPORTADA"));
        // The destination is a company store made by ProgramaTemporal under code 2.
        db.setPath(programa.crearEmpresa(2, QStringLiteral("IMPORTADA")));
        db.open();
        ImportacionParadox::Resultado r;
        {
            // importar writes inside the caller's transaction, and nothing is kept unless it is
            // committed.
            Transaction t(db);
            r = ImportacionParadox::importar(exploracion, antigua.path(), db);
            t.commit();
        }
        // Three imported: hauls 10 and 20 plus the invoice line. Rejections are counted from 1
        // within their table, in file order.
        QCOMPARE(r.importados, 3);
        QCOMPARE(r.rechazos.size(), 2);
        QCOMPARE(r.rechazos[0].registro, 3); // the duplicate number
        QCOMPARE(r.rechazos[1].registro, 4); // no date
        const QString informe = ImportacionParadox::informe(exploracion, r);
        QVERIFY2(informe.contains(QStringLiteral("Registros no importados: 2")),
                 qPrintable(informe));
        QVERIFY(informe.contains(QStringLiteral("portes.DB, registro 3")));

        // Joining on p.ID = d.IDPorte only finds a row if haul 20 kept its auto-increment as ID.
        Statement q(db.handle(),
                    QStringLiteral("SELECT p.Numero, p.Matricula, p.Precio, p.Facturado, "
                                   "d.NumRegistro, p.Fecha FROM detalle d JOIN portes p ON p.ID = "
                                   "d.IDPorte"));
        QVERIFY(q.step());
        QCOMPARE(q.column(0).toString(), QStringLiteral("000002/05"));
        QCOMPARE(q.column(1).toString(), QStringLiteral("2222BBB"));
        QCOMPARE(q.column(2).toDouble(), -40.0);
        QCOMPARE(q.column(3).toString(), QStringLiteral("Sí"));
        QCOMPARE(q.column(4).toLongLong(), 7);
        // columnAs converts the stored date back to a QDate; a plain column read is not compared
        // here.
        QCOMPARE(q.columnAs(5, FieldType::Date).toDate(), f);
        // The memo written in code page 850 must come back with every accented letter.
        Statement memo(db.handle(),
                       QStringLiteral("SELECT Observaciones FROM portes WHERE ID = 10"));
        QVERIFY(memo.step());
        QCOMPARE(memo.column(0).toString(), kAcentos);
    }

    // The new company is made whole through the staged creation and added to the registry, or
    // neither: a failure part-way and a code taken meanwhile leave no folder and no record.
    void importarEmpresa() {
        // Covers three cases in turn: a failure part-way, a code already taken, and a successful
        // creation.
        QTemporaryDir antigua;
        escribirCarpetaAntigua(antigua);
        if (QTest::currentTestFailed())
            return;
        ProgramaTemporal programa;
        const QString destino = QDir(programa.carpeta()).filePath(QStringLiteral("Emp9"));
        const auto exploracion = ImportacionParadox::explorar(antigua.path());
        const ImportacionParadox::Alta alta{9, QStringLiteral("ANTIGUA"), destino};
        // Looks a code up among the companies listed in the program folder's registry.
        const auto registrada = [&](int codigo) {
            for (const Carpetas::Registrada &r : Carpetas::registradas(programa.carpeta()))
                if (r.codigo == codigo)
                    return true;
            return false;
        };
        ImportacionParadox::Resultado r;
        // importarEmpresa reports progress through this callback. Throwing when the detail table's
        // message arrives simulates a write failure after hauls are already in.
        const auto falla = [](const QString &texto) {
            if (texto.contains(QStringLiteral("detalle.DB")))
                throw StoreError(StoreError::Database, QStringLiteral("disco lleno"));
        };
        const Empresas::Creacion fallida = ImportacionParadox::importarEmpresa(
            programa.carpeta(), exploracion, antigua.path(), alta, &r, falla);
        // The failure is reported with the thrown message, and neither the folder nor a registry
        // row is left behind.
        QCOMPARE(fallida.resultado, Empresas::Resultado::Fallida);
        QVERIFY2(fallida.error.contains(QStringLiteral("disco lleno")), qPrintable(fallida.error));
        QVERIFY(!QFileInfo::exists(destino));
        QVERIFY(!registrada(9));

        {
            // Takes code 9 in the registry directly. The block ends the registry object's life
            // before importarEmpresa reads the registry again.
            auto registro = Carpetas::registro(programa.carpeta());
            ProgramaTemporal::insertar(*registro, QStringLiteral("empresas.db"),
                                       {{"Id", 9}, {"NombreEmpresa", "OTRA"}});
        }
        // No progress callback here. The refusal comes before any folder is created.
        const Empresas::Creacion repetida = ImportacionParadox::importarEmpresa(
            programa.carpeta(), exploracion, antigua.path(), alta, &r);
        QCOMPARE(repetida.resultado, Empresas::Resultado::Fallida);
        QCOMPARE(repetida.error, QStringLiteral("El código de la empresa ya existe."));
        QVERIFY(!QFileInfo::exists(destino));

        // The same destination folder can be reused, because both failures left nothing there.
        const ImportacionParadox::Alta otra{10, QStringLiteral("ANTIGUA"), destino};
        QStringList avisos;
        const Empresas::Creacion hecha = ImportacionParadox::importarEmpresa(
            programa.carpeta(), exploracion, antigua.path(), otra, &r,
            [&](const QString &texto) { avisos << texto; });
        QCOMPARE(hecha.resultado, Empresas::Resultado::Creada);
        QVERIFY(avisos.contains(QStringLiteral("Importando tabla portes.DB")));
        // r is refilled by this call, so it counts only this import: 3, as in importarCarpeta.
        QCOMPARE(r.importados, 3);
        auto registro = Carpetas::registro(programa.carpeta());
        Statement fila(registro->handle(),
                       QStringLiteral("SELECT NombreEmpresa, Ruta, Ficheros, FechaAlta, FechaBaja "
                                      "FROM empresas WHERE Id = 10"));
        QVERIFY(fila.step());
        QCOMPARE(fila.column(0).toString(), QStringLiteral("ANTIGUA"));
        QCOMPARE(fila.column(1).toString(), destino);
        // Ficheros is stored as 1 for the imported company.
        QCOMPARE(fila.column(2).toInt(), 1);
        // The period of what came in: the hauls are all of 1 March 2005.
        QCOMPARE(fila.columnAs(3, FieldType::Date).toDate(), QDate(2005, 3, 1));
        QCOMPARE(fila.columnAs(4, FieldType::Date).toDate(), QDate(2005, 3, 1));
        const QString base = QDir(destino).filePath(QStringLiteral("datos.db"));
        Connection db(QStringLiteral("CREADA"));
        // The connection is opened on the company folder, while base names the datos.db file
        // inside it.
        db.setPath(destino);
        db.open();
        Statement q(db.handle(), QStringLiteral("SELECT COUNT(*) FROM portes"));
        QVERIFY(q.step());
        // Only the two valid hauls arrived; the duplicate and the dateless haul were rejected.
        QCOMPARE(q.column(0).toLongLong(), 2);
        // The invoice register is not the import's: the new company starts without one.
        QCOMPARE(RegistroFacturacion::registrosEnFichero(base), 0);
        // The register's settings in the new file are not active.
        QVERIFY(!RegistroFacturacion::ajustesEnFichero(base).activo);
    }

    // What the import dialog refuses before anything is written.
    void motivoRechazo_data() {
        // A motivo of an empty string means the data must be accepted with no reason given.
        QTest::addColumn<int>("codigo");
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("carpeta"); // inside the program folder
        QTest::addColumn<QString>("motivo");
        QTest::newRow("válida") << 3 << "NUEVA"
                                << "Emp3" << QString();
        QTest::newRow("código cero") << 0 << "NUEVA"
                                     << "Emp0"
                                     << "mayor que cero";
        QTest::newRow("sin nombre") << 3 << "  "
                                    << "Emp3"
                                    << "Falta el nombre";
        // 51 characters, one past the 50 the message mentions.
        QTest::newRow("nombre largo") << 3 << QString(51, 'N') << "Emp3"
                                      << "más de 50";
        QTest::newRow("código de otra") << 2 << "NUEVA"
                                        << "Emp3"
                                        << "ya existe";
        // Emp2 is the folder of the registered company 2, DOS. The message must name that company.
        QTest::newRow("carpeta de otra") << 3 << "NUEVA"
                                         << "Emp2"
                                         << "empresa 2 - DOS";
        QTest::newRow("carpeta del programa") << 3 << "NUEVA"
                                              << "."
                                              << "carpeta del programa";
    }
    void motivoRechazo() {
        QFETCH(int, codigo);
        QFETCH(QString, nombre);
        QFETCH(QString, carpeta);
        QFETCH(QString, motivo);
        ProgramaTemporal programa;
        // Company 2 exists both as a folder and as a registry row holding its path. The third
        // argument is left as given.
        const QString dos = programa.crearEmpresa(2, QStringLiteral("DOS"), false);
        {
            auto registro = Carpetas::registro(programa.carpeta());
            ProgramaTemporal::insertar(*registro, QStringLiteral("empresas.db"),
                                       {{"Id", 2}, {"NombreEmpresa", "DOS"}, {"Ruta", dos}});
        }
        // cleanPath turns "." into the program folder itself, so that row can match it.
        const QString texto = ImportacionParadox::motivoRechazo(
            programa.carpeta(),
            {codigo, nombre, QDir::cleanPath(QDir(programa.carpeta()).filePath(carpeta))}, {});
        // An accepted entry yields an empty text. A refused one must contain the expected
        // fragment.
        if (motivo.isEmpty())
            QVERIFY2(texto.isEmpty(), qPrintable(texto));
        else
            QVERIFY2(texto.contains(motivo), qPrintable(texto));
    }

    // A company of the demo's kind written as the former program's folder in code page 850 and
    // imported back: every row of every table comes back as it was, the trips' cost lines and
    // the invoice lines still pointing at their hauls and reports by auto-increment.
    void idaYVuelta() {
        // Round trip: a generated company is written as an old Paradox folder, imported, and
        // compared row by row with its source.
        ProgramaTemporal programa;
        QTemporaryDir trabajo;
        const QString origen = trabajo.filePath(QStringLiteral("Origen"));
        Generador::generarEmpresa(origen, Generador::Tamano::demo(), 11);
        const QString antigua = trabajo.filePath(QStringLiteral("EMPRESA ANTIGUA"));
        QString error;
        // The whole source company becomes Paradox tables in code page 850.
        QVERIFY2(escribirEmpresaAntigua(QDir(origen).filePath(QStringLiteral("datos.db")), antigua,
                                        850, &error),
                 qPrintable(error));
        const auto exploracion = ImportacionParadox::explorar(antigua);
        // A complete export must explore with no table missing, no table error and no field left
        // without a place.
        QCOMPARE(exploracion.ausentes, QStringList());
        for (const auto &t : exploracion.tablas)
            QVERIFY2(t.error.isEmpty() && t.camposSinSitio.isEmpty(),
                     qPrintable(t.tabla + t.error + t.camposSinSitio.join(',')));
        const QString destino = QDir(programa.carpeta()).filePath(QStringLiteral("Emp4"));
        ImportacionParadox::Resultado r;
        const Empresas::Creacion c = ImportacionParadox::importarEmpresa(
            programa.carpeta(), exploracion, antigua, {4, QStringLiteral("ANTIGUA"), destino}, &r);
        QVERIFY2(c.resultado == Empresas::Resultado::Creada, qPrintable(c.error));
        // Any rejection fails the test, showing the first one's reason.
        QVERIFY2(r.rechazos.isEmpty(), qPrintable(r.rechazos.value(0).motivo));

        Connection antes(QStringLiteral("ORIGEN"));
        antes.setPath(origen);
        antes.open();
        Connection despues(QStringLiteral("IMPORTADA"));
        despues.setPath(destino);
        despues.open();
        // Paradox keeps no difference between an empty text and no text.
        const auto valor = [](const Statement &st, int i, FieldType tipo) {
            const QVariant v = st.columnAs(i, tipo);
            // Only QString values are turned to null, so a number zero or a false is never treated
            // as empty.
            return v.typeId() == QMetaType::QString && v.toString().isEmpty() ? QVariant() : v;
        };
        int filas = 0;
        // The same query runs on both stores, ordered by rowid, so rows pair up in the order they
        // were inserted.
        for (const TableDef &def : Schema::companyTables()) {
            QStringList columnas;
            for (const FieldDef &f : def.fields)
                columnas << Schema::quoteIdent(f.name);
            const QString sql = QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                                    .arg(columnas.join(','), Schema::quoteIdent(def.sqlName));
            Statement a(antes.handle(), sql);
            Statement b(despues.handle(), sql);
            // n counts rows from 1 for the failure message. Both statements must run out of rows
            // together.
            for (int n = 1;; ++n) {
                const bool hayA = a.step();
                QCOMPARE(b.step(), hayA);
                if (!hayA)
                    break;
                ++filas;
                for (int i = 0; i < def.fields.size(); ++i) {
                    const QVariant va = valor(a, i, def.fields[i].type);
                    const QVariant vb = valor(b, i, def.fields[i].type);
                    QVERIFY2(va == vb, qPrintable(QStringLiteral("%1 fila %2 %3: «%4» / «%5»")
                                                      .arg(def.fileName)
                                                      .arg(n)
                                                      .arg(def.fields[i].name, va.toString(),
                                                           vb.toString())));
                }
            }
        }
        // Every compared row must have been counted as imported, and more than 5000 rows shows the
        // demo data was actually exercised.
        QCOMPARE(filas, r.importados);
        QVERIFY(filas > 5000);
    }

    // The command-line form creates and registers the company and prints the summary.
    void lineaDeOrdenes() {
        // Drives the command-line entry point with the output captured in a string.
        QTemporaryDir antigua;
        escribirCarpetaAntigua(antigua);
        if (QTest::currentTestFailed())
            return;
        ProgramaTemporal programa;
        const QString destino = QDir(programa.carpeta()).filePath(QStringLiteral("Emp5"));
        QString texto;
        QTextStream salida(&texto);
        // With the old folder as the only argument, the call returns 2. The output from this call
        // is not checked.
        QCOMPARE(ImportacionParadox::lineaDeOrdenes(programa.carpeta(), {antigua.path()}, salida),
                 2);
        {
            // Not while the program is open on the same folder.
            QLockFile abierto(
                QDir(programa.carpeta()).filePath(QString::fromLatin1(Connection::kLockFile)));
            // tryLock(0) takes the program's lock file without waiting, standing in for a running
            // program. The lock is released when the block ends.
            QVERIFY(abierto.tryLock(0));
            // While the lock is held, the import returns 1, asks the user to close the program,
            // and creates no folder.
            QCOMPARE(ImportacionParadox::lineaDeOrdenes(programa.carpeta(),
                                                        {antigua.path(), destino}, salida),
                     1);
            salida.flush();
            QVERIFY2(texto.contains(QStringLiteral("ciérrelo antes de importar")),
                     qPrintable(texto));
            QVERIFY(!QFileInfo::exists(destino));
        }
        // Success returns 0 and prints the same totals as importarCarpeta: 3 imported, 2 not
        // imported.
        QCOMPARE(ImportacionParadox::lineaDeOrdenes(programa.carpeta(), {antigua.path(), destino},
                                                    salida),
                 0);
        salida.flush();
        QVERIFY2(
            texto.contains(QStringLiteral("Registros importados: 3. Registros no importados: 2.")),
            qPrintable(texto));
        const auto registradas = Carpetas::registradas(programa.carpeta());
        // The command chooses the code itself, so the new company is found by its folder.
        const auto nueva =
            std::find_if(registradas.cbegin(), registradas.cend(),
                         [&](const Carpetas::Registrada &r) { return r.carpeta == destino; });
        QVERIFY(nueva != registradas.cend());
        // Without a name argument, the company is named after the old folder, in upper case.
        QCOMPARE(nueva->nombre, QDir(antigua.path()).dirName().toUpper());
        QVERIFY(texto.contains(QStringLiteral("Empresa %1 - ").arg(nueva->codigo)));
        // A second run onto the same folder is refused: it is a registered company's now.
        QCOMPARE(ImportacionParadox::lineaDeOrdenes(programa.carpeta(), {antigua.path(), destino},
                                                    salida),
                 1);
    }
};

// Runs the tests with a QCoreApplication and no GUI. The moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TstParadox)
#include "tst_paradox.moc"
