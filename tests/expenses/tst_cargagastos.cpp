/*
 * Tests the external expense load against Access files that escribirJet4 builds from a JSON
 * description for each test. init opens company 1 on a fresh ProgramaTemporal and TDatos, with
 * 1111AAA as the only known truck, and cleanup tears them down. The tests call
 * FicheroAccess::leerTabla and marcarFila, and CargaGastos::precarga and cargar. They then check
 * the company through SQL with valor, the marks in the file through mdb-export with exportar, and
 * that a file is untouched by comparing SHA-256 fingerprints from huella taken before and after.
 */
#include "FicheroJet4.h"
#include "ProgramaTemporal.h"
#include "expenses/CargaGastos.h"
#include "expenses/FicheroAccess.h"
#include "store/Connection.h"
#include "store/Statement.h"
#include "store/StoreError.h"
#include "store/TDatos.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using CargaGastos::Clase;

// The external expense load on Access files written by the fixture writer: reading, the
// pre-load summary, loads one after another, and the marks written into the file.
class TstCargaGastos : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramaTemporal> programa;
    // Recreated in init with the company open; cleanup releases it before programa, the reverse of
    // the order init builds them in.
    std::unique_ptr<TDatos> datos;
    // Lives as long as the test object, not one test, so every fixture of the run lands in the
    // same folder.
    QTemporaryDir dir;
    // Only ever grows, so fixture names stay unique across tests that share dir.
    int ficheros = 0;

    // An Access file holding the rows of `json` (see jet4.py).
    QString fichero(const QByteArray &json) {
        // The first call makes f1.mdb and the next f2.mdb. An empty path means the writer failed,
        // so every caller checks it with QVERIFY before use.
        const QString ruta = dir.filePath(QStringLiteral("f%1.mdb").arg(++ficheros));
        return escribirJet4(ruta, json) ? ruta : QString();
    }

    // The rows of a table as mdb-export gives them, by column name.
    static QList<QMap<QString, QString>> exportar(const QString &mdb, const QString &tabla) {
        QProcess p;
        // -T fixes the date format so dates compare as "2026-12-12", and -Q drops quoting so
        // values come back bare.
        p.start(QStringLiteral("mdb-export"), {"-T", "%Y-%m-%d", "-Q", mdb, tabla});
        p.waitForFinished();
        const QStringList lineas =
            QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        QList<QMap<QString, QString>> filas;
        // No output at all, for example when mdb-export cannot run, gives no rows instead of a
        // header-only parse.
        if (lineas.isEmpty())
            return filas;
        const QStringList cabecera = lineas.first().split(',');
        for (const QString &l : lineas.mid(1)) {
            // A plain comma split, so values must not contain commas. A row shorter than the
            // header gets null strings for the missing columns through value(i).
            const QStringList v = l.split(',');
            QMap<QString, QString> fila;
            for (int i = 0; i < cabecera.size(); ++i)
                fila.insert(cabecera[i], v.value(i));
            filas << fila;
        }
        return filas;
    }

    static QByteArray huella(const QString &ruta) {
        QFile f(ruta);
        f.open(QIODevice::ReadOnly);
        // Only the digest is kept, which is enough to show a file stayed byte for byte the same
        // across a call.
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }

    QVariant valor(const QString &sql) {
        Statement st(*datos->db, sql);
        // First column of the first row, or an invalid QVariant when the query yields no row.
        return st.step() ? st.column(0) : QVariant();
    }

    CargaGastos::Opciones opciones(const QString &ruta, QList<Clase> clases = {}) {
        CargaGastos::Opciones o;
        o.ruta = ruta;
        // An empty list stands for all seven kinds, so a test that wants none has to pass a
        // sentinel and remove it afterwards (see preload).
        o.clases = clases.isEmpty()
                       ? QList<Clase>{Clase::Varios,          Clase::Telefono, Clase::Taller,
                                      Clase::SeguridadSocial, Clase::Itv,      Clase::Sello,
                                      Clase::Seguros}
                       : clases;
        // The period to read is the whole of 2001; rows dated outside it are not offered.
        o.desde = QDate(2001, 1, 1);
        o.hasta = QDate(2001, 12, 31);
        // The year the yearly taxes and insurance are spread over, which is why their monthly
        // copies are dated in 2005.
        o.ejercicio = 2005;
        // A fixed today, so FechaCarga marks and the date an undated inspection takes can be
        // compared exactly.
        o.hoy = QDate(2026, 12, 12);
        return o;
    }

    // One report block: the title, then the total, new, reloaded and not-reloaded counts, each on
    // its own "\r"-separated line.
    static QString seccion(const char *titulo, int total, int nuevos, int recargados, int no) {
        return QString::fromUtf8(titulo) +
               QStringLiteral("\r   · Total registros de la carga externa: %1\r   · Total nuevos "
                              "cargados: %2\r   · Total duplicados recargados: %3\r   · Total "
                              "duplicados no recargados: %4")
                   .arg(total)
                   .arg(nuevos)
                   .arg(recargados)
                   .arg(no);
    }

private Q_SLOTS:
    void init() {
        programa = std::make_unique<ProgramaTemporal>();
        datos = std::make_unique<TDatos>();
        // Opens company 1. camiones.DB then gets 1111AAA, so any other plate in a fixture is
        // unknown to the company.
        ABRIR_EMPRESA(*programa, *datos->db, 1, QStringLiteral("TRANSPORTES PRUEBA"));
        ProgramaTemporal::insertar(*datos->db, "camiones.DB", {{"Matricula", "1111AAA"}});
    }
    void cleanup() {
        datos.reset();
        programa.reset();
    }

    // Field names match whatever their case; values come typed, empty ones null.
    void reading() {
        const QString f = fichero(R"({"GastosVarios":[{"ID":7,"Matricula":"1111AAA",
            "Fecha":"2001-03-05 18:30:00","Importe":12.5,"Cargado":true,"Empresa":"TALLER ÑU"}]})");
        QVERIFY(!f.isEmpty());
        // Table and column names are given in a case different from the JSON to show lookup
        // ignores case.
        const auto filas = FicheroAccess::leerTabla(f, QStringLiteral("gastosvarios"));
        QCOMPARE(filas.size(), 1);
        const auto &r = filas.first();
        QCOMPARE(r.valor("id").toLongLong(), 7);
        QCOMPARE(r.texto("MATRICULA"), QStringLiteral("1111AAA"));
        QCOMPARE(r.valor("Fecha").toDateTime(), QDateTime(QDate(2001, 3, 5), QTime(18, 30)));
        QCOMPARE(r.numero("Importe"), 12.5);
        QVERIFY(r.marcado("Cargado"));
        // Neither FechaCarga nor Concepto is in the JSON, yet both read as empty rather than
        // failing.
        QVERIFY(r.vacio("FechaCarga"));
        QVERIFY(r.vacio("Concepto"));
        QCOMPARE(r.texto("Empresa"), QStringLiteral("TALLER ÑU"));

        // An unknown table and a path that does not exist both raise StoreError.
        QVERIFY_THROWS_EXCEPTION(StoreError, FicheroAccess::leerTabla(f, "NoHay"));
        QVERIFY_THROWS_EXCEPTION(StoreError, FicheroAccess::leerTabla(f + "x", "GastosVarios"));
    }

    // Counts and sums of each kind: the period keeps its last day whole, an empty part of the
    // insurance counts 0, loaded rows come back only when reloading.
    void preload_data() {
        QTest::addColumn<bool>("recargar");
        QTest::addColumn<QList<Clase>>("clases");
        QTest::addColumn<QString>("esperado");
        const QString cabecera =
            QStringLiteral("La carga seleccionada tiene los siguientes datos:\r\r");
        // One pre-load block. importe is the expected text as written, with comma decimals and dot
        // thousands, for example "1.140,00".
        const auto s = [](const char *titulo, int n, int de, const char *importe) -> QString {
            return QString::fromUtf8(titulo) + QStringLiteral("\r   · Número gastos: %1 de %2\r   "
                                                              "· Importe total: %3")
                                                   .arg(n)
                                                   .arg(de)
                                                   .arg(QString::fromUtf8(importe));
        };
        // Traced from the fixture below. Varios: IDs 1 and 2 are in the period (2001-12-31 23:00
        // still counts) and sum 100.5 + 20 = 120,50. ID 3 is dated 2002, ID 4 is already loaded,
        // and ID 5 has no plate, so it counts only in "de 3". ITV and Sello: the second tax row
        // has no amount for them, so 1 of 2. Seguros: 600 + 240 + 300 = 1.140,00. Kinds with no
        // rows print "0".
        const QString todas =
            cabecera + s(" **GASTOS VARIOS:", 2, 3, "120,50") + "\r\r" +
            s(" **GASTOS TELÉFONO:", 0, 0, "0") + "\r\r" + s(" **GASTOS TALLER:", 1, 1, "80,00") +
            "\r\r" + s(" **GASTOS SEGURIDAD SOCIAL:", 0, 0, "0") + "\r\r" +
            s(" **GASTOS ITV:", 1, 2, "50,00") + "\r\r" + s(" **GASTOS SELLO:", 1, 2, "120,00") +
            "\r\r" + s(" **GASTOS SEGUROS:", 2, 2, "1.140,00");
        QTest::newRow("every kind") << false << QList<Clase>{} << todas;
        // Reloading brings back the loaded ID 4: 3 of 4 rows, 100.5 + 20 + 7 = 127,50. Only the
        // chosen kinds get a block.
        QTest::newRow("reloading") << true << QList<Clase>{Clase::Varios, Clase::Seguros}
                                   << cabecera + s(" **GASTOS VARIOS:", 3, 4, "127,50") + "\r\r" +
                                          s(" **GASTOS SEGUROS:", 2, 2, "1.140,00");
        // Clase(-1) only keeps the list non-empty past opciones; preload strips it so no kind is
        // chosen and only the header remains.
        QTest::newRow("no kind") << false << QList<Clase>{Clase(-1)} << cabecera;
    }
    void preload() {
        QFETCH(bool, recargar);
        QFETCH(QList<Clase>, clases);
        QFETCH(QString, esperado);
        const QString f = fichero(R"({"GastosVarios":[
            {"ID":1,"Matricula":"1111AAA","Fecha":"2001-03-05 18:30:00","Importe":100.5},
            {"ID":2,"Matricula":"1111AAA","Fecha":"2001-12-31 23:00:00","Importe":20},
            {"ID":3,"Matricula":"1111AAA","Fecha":"2002-01-01","Importe":5},
            {"ID":4,"Matricula":"1111AAA","Fecha":"2001-05-01","Importe":7,"Cargado":true},
            {"ID":5,"Fecha":"2001-05-01","Importe":3}],
          "GastosTaller":[{"ID":1,"Matricula":"1111AAA","Fecha":"2001-06-01","Importe":80,
            "Tipo":"Rotura"}],
          "GastosImpuestos":[
            {"ID":1,"Matricula":"1111AAA","ImporteITV":50,"ImporteSello":120,"ImporteSeguro":600,
             "ImporteSeguroTodoRiesgo":240},
            {"ID":2,"Matricula":"1111AAA","ImporteSeguro":300}]})");
        QVERIFY(!f.isEmpty());
        auto o = opciones(f, clases);
        // Removing the sentinel already empties a {Clase(-1)} list; the clear below makes that
        // case explicit.
        o.clases.removeAll(Clase(-1));
        if (clases == QList<Clase>{Clase(-1)})
            o.clases.clear();
        o.recargar = recargar;
        // The pre-load must only read, so the fingerprint is taken before it and compared after
        // it.
        const QByteArray antes = huella(f);
        QCOMPARE(CargaGastos::precarga(o), esperado);
        QCOMPARE(huella(f), antes);
    }

    // A first load, a second without reloading, a third reloading: what the company holds,
    // what the report says, and the marks read back from the file.
    void loadsOneAfterAnother() {
        const QString f = fichero(R"({"GastosVarios":[
            {"ID":1,"Matricula":"1111AAA","Fecha":"2001-03-05 10:00:00","Importe":100.5},
            {"ID":2,"Matricula":"9999ZZZ","Fecha":"2001-04-01","Importe":30}],
          "GastosTaller":[
            {"ID":1,"Matricula":"1111AAA","Fecha":"2001-06-01","Importe":80,"Tipo":"Rotura"},
            {"ID":2,"Matricula":"1111AAA","Fecha":"2001-06-02","Importe":15,"Tipo":"Otro"}],
          "GastosImpuestos":[{"ID":1,"Matricula":"1111AAA","ImporteITV":50,"ImporteSello":120,
            "ImporteSeguro":600,"ImporteSeguroTodoRiesgo":240,"Compañia":"MAPFRE",
            "TipoSeguro":"Todo riesgo"}]})");
        QVERIFY(!f.isEmpty());
        QStringList avisos;
        // Collects the warnings that cargar hands to the first callback of its third argument.
        const auto aviso = [&avisos](const QString &t) { avisos << t; };
        auto o = opciones(f);

        const auto primera = CargaGastos::cargar(*datos->db, o, {aviso, {}, {}});
        // Varios: 2 rows but 1 new, because 9999ZZZ is unknown and skipped. Sello 120 becomes 12
        // copies, and Seguros 600 + 240 becomes 12 copies. The load report lists Taller last,
        // unlike the pre-load.
        QCOMPARE(primera.informe, QStringLiteral("La carga ha finalizado correctamente:\r") +
                                      seccion(" ** GASTOS VARIOS: ", 2, 1, 0, 0) + "\r" +
                                      seccion(" ** GASTOS TELÉFONO: ", 0, 0, 0, 0) + "\r" +
                                      seccion(" ** GASTOS SEGURIDAD SOCIAL: ", 0, 0, 0, 0) + "\r" +
                                      seccion(" ** GASTOS ITV: ", 1, 1, 0, 0) + "\r" +
                                      seccion(" ** GASTOS SELLO: ", 12, 12, 0, 0) + "\r" +
                                      seccion(" ** GASTOS SEGUROS: ", 12, 12, 0, 0) + "\r" +
                                      seccion(" ** GASTOS TALLER: ", 2, 2, 0, 0));
        QCOMPARE(avisos, QStringList{QStringLiteral(
                             "La matrícula de la carga actual de Gastos varios: \r\r     9999ZZZ"
                             "\r\r NO existe en Velmora. Este gasto no se cargará.")});
        // The load leaves a copy and returns its path.
        QVERIFY(QFile::exists(primera.copia));

        // Vehicle tax 120 for 2005: twelve of 10 on the first of each month.
        Statement sello(*datos->db, "SELECT Fecha, ImporteTotal, Tipo, IDCarga FROM Gastos WHERE "
                                    "TipoCarga = 'SELLO' ORDER BY Fecha");
        for (int mes = 1; mes <= 12; ++mes) {
            QVERIFY(sello.step());
            QCOMPARE(sello.column(0).toString(), QDate(2005, mes, 1).toString(Qt::ISODate));
            QCOMPARE(sello.column(1).toDouble(), 10.0);
            QCOMPARE(sello.column(2).toString(), QStringLiteral("Impuestos"));
            // IDCarga carries the source row's ID, here 1 for all twelve copies.
            QCOMPARE(sello.column(3).toLongLong(), 1);
        }
        QVERIFY(!sello.step());
        // Insurance 600 + 240: twelve of 70.
        QCOMPARE(valor("SELECT COUNT(*) FROM Seguros WHERE Importe = 70 AND TipoCarga = 'SEGURO' "
                       "AND \"Compañia\" = 'MAPFRE' AND Tipo = 'Todo riesgo' AND FechaPago "
                       "LIKE '2005-__-01'")
                     .toInt(),
                 12);
        // The inspection without date takes today's.
        QCOMPARE(valor("SELECT Fecha || Tipo FROM Gastos WHERE TipoCarga = 'ITV'").toString(),
                 QStringLiteral("2026-12-12Gastos varios"));
        // The inspection is one copy of the full amount, not spread over months.
        QCOMPARE(valor("SELECT ImporteTotal FROM Gastos WHERE TipoCarga = 'ITV'").toDouble(), 50.0);
        // The miscellaneous copy keeps its source day and has no TipoCarga.
        QCOMPARE(valor("SELECT Fecha FROM Gastos WHERE Tipo = 'Gastos varios' AND TipoCarga IS "
                       "NULL")
                     .toString(),
                 QStringLiteral("2001-03-05"));
        QCOMPARE(valor("SELECT ImporteTotal FROM Gastos WHERE Tipo = 'Gastos varios' AND "
                       "TipoCarga IS NULL")
                     .toDouble(),
                 100.5);
        // Tipo "Rotura" maps to 'Taller (Roturas)', while "Otro" leaves Tipo null and is found by
        // its IDCarga of 2.
        QCOMPARE(valor("SELECT COUNT(*) FROM Gastos WHERE Tipo = 'Taller (Roturas)' OR (Tipo IS "
                       "NULL AND IDCarga = 2)")
                     .toInt(),
                 2);

        // The marks, as another reader of the file sees them.
        const auto varios = exportar(f, "GastosVarios");
        // Only the loaded row is marked, with today's date. The unknown plate stays "0" with no
        // FechaCarga.
        QCOMPARE(varios[0]["Cargado"], QStringLiteral("1"));
        QCOMPARE(varios[0]["FechaCarga"], QStringLiteral("2026-12-12"));
        QCOMPARE(varios[1]["Cargado"], QStringLiteral("0"));
        QCOMPARE(varios[1]["FechaCarga"], QString());
        const auto impuestos = exportar(f, "GastosImpuestos");
        // A tax row is marked separately for each part it was loaded as.
        for (const char *c : {"ITV", "SELLO", "Seguro"}) {
            QCOMPARE(impuestos[0][QStringLiteral("Cargado") + c], QStringLiteral("1"));
            QCOMPARE(impuestos[0][QStringLiteral("FechaCarga") + c], QStringLiteral("2026-12-12"));
        }
        for (const auto &t : exportar(f, "GastosTaller"))
            QCOMPARE(t["Cargado"], QStringLiteral("1"));

        // Again without reloading: only the unknown plate is offered again.
        avisos.clear();
        const auto segunda = CargaGastos::cargar(*datos->db, o, {aviso, {}, {}});
        // Report section 0 is the heading, so sections 1 to 5 are the Varios block. Only the
        // unmarked 9999ZZZ row is offered again, and again nothing new is added.
        QCOMPARE(segunda.informe.section('\r', 1, 5), seccion(" ** GASTOS VARIOS: ", 1, 0, 0, 0));
        QVERIFY(segunda.informe.endsWith(seccion(" ** GASTOS TALLER: ", 0, 0, 0, 0)));
        QCOMPARE(avisos.size(), 1);
        // Unchanged from the first load: 1 Varios + 1 ITV + 12 Sello + 2 Taller = 16 copies, plus
        // 12 in Seguros.
        QCOMPARE(valor("SELECT COUNT(*) FROM Gastos").toInt(), 16);
        QCOMPARE(valor("SELECT COUNT(*) FROM Seguros").toInt(), 12);

        // Reloading overwrites every copy, none is added.
        Statement(*datos->db, "UPDATE Gastos SET ImporteTotal = 1").exec();
        o.recargar = true;
        // No callbacks, so the warning about 9999ZZZ this time goes nowhere the test sees.
        const auto tercera = CargaGastos::cargar(*datos->db, o, {});
        // With marked rows offered again, Varios totals 2 but only 1111AAA is reloaded. Every
        // other kind reloads all it has and adds nothing.
        QCOMPARE(tercera.informe, QStringLiteral("La carga ha finalizado correctamente:\r") +
                                      seccion(" ** GASTOS VARIOS: ", 2, 0, 1, 0) + "\r" +
                                      seccion(" ** GASTOS TELÉFONO: ", 0, 0, 0, 0) + "\r" +
                                      seccion(" ** GASTOS SEGURIDAD SOCIAL: ", 0, 0, 0, 0) + "\r" +
                                      seccion(" ** GASTOS ITV: ", 1, 0, 1, 0) + "\r" +
                                      seccion(" ** GASTOS SELLO: ", 12, 0, 12, 0) + "\r" +
                                      seccion(" ** GASTOS SEGUROS: ", 12, 0, 12, 0) + "\r" +
                                      seccion(" ** GASTOS TALLER: ", 2, 0, 2, 0));
        QCOMPARE(valor("SELECT COUNT(*) FROM Gastos").toInt(), 16);
        QCOMPARE(valor("SELECT COUNT(*) FROM Gastos WHERE ImporteTotal = 1").toInt(), 0);
        QCOMPARE(valor("SELECT COUNT(*) FROM Seguros").toInt(), 12);
    }

    // A miscellaneous expense is no duplicate of an inspection loaded from another table with
    // the same number, though both are of type "Gastos varios".
    void eachKindFindsItsOwnRecords() {
        const QString f = fichero(R"({"GastosVarios":[{"ID":1,"Matricula":"1111AAA",
            "Fecha":"2001-03-05","Importe":9}],
          "GastosImpuestos":[{"ID":1,"Matricula":"1111AAA","ImporteITV":50,
            "FechaITV":"2001-02-01"}]})");
        QVERIFY(!f.isEmpty());
        // Loads the inspection first, as a 'Gastos varios' copy with IDCarga 1.
        CargaGastos::cargar(*datos->db, opciones(f, {Clase::Itv}));
        const auto r = CargaGastos::cargar(*datos->db, opciones(f, {Clase::Varios}));
        // The first counts in cuentas belong to the first chosen kind, Varios here. It counts 1
        // new even though a 'Gastos varios' copy with IDCarga 1 already exists.
        QCOMPARE(r.cuentas.value(0).second.nuevos, 1);
        QCOMPARE(valor("SELECT COUNT(*) FROM Gastos WHERE IDCarga = 1").toInt(), 2);
        QCOMPARE(exportar(f, "GastosVarios")[0]["Cargado"], QStringLiteral("1"));
    }

    // A row that cannot be marked safely is refused and the file stays byte for byte.
    void refusedMarks_data() {
        // contenido is the writer's JSON. Keys starting with an underscore are passed to the
        // writer to build the unmarkable case named by the row.
        QTest::addColumn<QByteArray>("contenido");
        QTest::addColumn<QString>("motivo");
        const QByteArray fila = R"("ID":1,"Matricula":"1111AAA","Fecha":"2001-03-05","Importe":9)";
        QTest::newRow("column with no bytes in the row")
            << R"({"GastosVarios":[{)" + fila + R"(,"_columnas":7}]})"
            << QStringLiteral("no guarda el campo");
        QTest::newRow("indexed column")
            << R"({"GastosVarios":[{)" + fila + R"(}],"_indices":{"GastosVarios":["Cargado"]}})"
            << QStringLiteral("tiene un índice");
        // A first row with ID 2 comes before the flagged row with ID 1.
        QTest::newRow("overflow row")
            << R"({"GastosVarios":[{"ID":2,"Matricula":"X","Importe":1},{)" + fila +
                   R"(,"_desbordada":true}]})"
            << QStringLiteral("desbordada");
        QTest::newRow("open in another program") << R"({"GastosVarios":[{)" + fila + R"(}]})"
                                                 << QStringLiteral("abierto en otro programa");
        QTest::newRow("no such row")
            << QByteArray(R"({"GastosVarios":[]})") << QStringLiteral("no tiene la fila 1");
    }
    void refusedMarks() {
        QFETCH(QByteArray, contenido);
        QFETCH(QString, motivo);
        const QString f = fichero(contenido);
        QVERIFY(!f.isEmpty());
        if (motivo.contains("otro programa")) {
            // Creates the .ldb with the file's base name next to it. It stays on disk after the
            // QFile closes at the end of the block.
            QFile bloqueo(QFileInfo(f).dir().filePath(QFileInfo(f).completeBaseName() + ".ldb"));
            QVERIFY(bloqueo.open(QIODevice::WriteOnly));
        }
        const QByteArray antes = huella(f);
        try {
            FicheroAccess::marcarFila(f, "GastosVarios", "ID", 1, "Cargado", "FechaCarga",
                                      QDate(2026, 12, 12));
            // Reaching this line means marcarFila accepted a row it should have refused.
            QFAIL("the mark was written");
        } catch (const StoreError &e) {
            // The refusal reason must be in the message; on failure the whole message is printed.
            QVERIFY2(e.message().contains(motivo), qPrintable(e.message()));
        }
        // A refused mark must not have written any byte.
        QCOMPARE(huella(f), antes);
    }

    // The same row next to one that cannot be marked is marked, in place, and read back.
    void markInPlace() {
        const QString f = fichero(R"({"GastosVarios":[
            {"ID":1,"Matricula":"1111AAA","Fecha":"2001-03-05","Importe":9,"_columnas":7},
            {"ID":2,"Matricula":"1111AAA","Fecha":"2001-03-06","Importe":8,"Empresa":"E"}]})");
        QVERIFY(!f.isEmpty());
        const qint64 tam = QFileInfo(f).size();
        // The names are in lower case, and row 2 sits next to row 1, which would be refused.
        FicheroAccess::marcarFila(f, "gastosvarios", "id", 2, "cargado", "fechacarga",
                                  QDate(2026, 12, 12));
        // An unchanged size shows the mark was written over the existing row, with nothing
        // appended.
        QCOMPARE(QFileInfo(f).size(), tam);
        const auto filas = exportar(f, "GastosVarios");
        QCOMPARE(filas[0]["Cargado"], QStringLiteral("0"));
        QCOMPARE(filas[1]["Cargado"], QStringLiteral("1"));
        QCOMPARE(filas[1]["FechaCarga"], QStringLiteral("2026-12-12"));
        // The columns that were not marked keep their values.
        QCOMPARE(filas[1]["Empresa"], QStringLiteral("E"));
        QCOMPARE(filas[1]["Importe"].toDouble(), 8.0);
    }
};

// The load and file tests build no widgets, so no GUI application is started.
QTEST_GUILESS_MAIN(TstCargaGastos)
#include "tst_cargagastos.moc"
