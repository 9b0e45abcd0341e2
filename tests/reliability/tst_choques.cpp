/*
 * Builds a small company once and keeps a copy. Then, for each multi-record command, it runs the
 * driver whole in reference mode to collect every state the command passes through and how long
 * its work takes. It runs the command again many times from a fresh copy, killing it after a
 * seeded random wait counted from the driver's EMPIEZA line. After each kill it repeats the
 * program's start-up recovery and checks the integrity of every database present. It then requires
 * the command's fingerprint to be one of the collected states and its own cross-record counts to
 * be zero.
 */
#include "FicheroJet4.h"
#include "Huella.h"
#include "ProgramaTemporal.h"
#include "companies/CopiaSeguridad.h"
#include "expenses/FicheroAccess.h"
#include "store/Connection.h"
#include "store/IniFile.h"
#include "store/Schema.h"
#include "store/StoreFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

// Each multi-record command run in a child process on a small company and killed with SIGKILL
// at a random moment of its work; afterwards every database passes SQLite's integrity check and
// the company is in a state a whole run passes through. VELMORA_CHOQUES sets the kills per
// command (10 by default), VELMORA_SEMILLA replays the random moments of an earlier run.
class TstChoques : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Filled once at the end of initTestCase; reponer copies it back before every run, so no run
    // sees another's leftovers.
    QString pristina; // the prepared work folder, never run on
    // Removed and copied again from pristina by reponer, so every run starts from identical files
    // at one path.
    QString trabajo;  // the folder every run works in, always at the same path
    // Seed of azar: VELMORA_SEMILLA when it parses as an unsigned number, otherwise drawn at
    // random, and printed either way.
    quint32 semilla = 0;
    // Kills per command; VELMORA_CHOQUES replaces it only with a positive integer.
    int choques = 10;
    // Seeded once in initTestCase, so the waits of every row follow from the seed and the order
    // the rows run in.
    QRandomGenerator azar;

    QString programa() const { return QDir(trabajo).filePath(QStringLiteral("programa")); }
    // Folder of company `codigo`: 1 is the prepared company, and empresa-crear and restaurar-nueva
    // are judged on 2 and 3.
    QString empresa(int codigo = 1) const {
        return QDir(programa()).filePath(QStringLiteral("Emp%1").arg(codigo));
    }
    QString base(const QString &carpeta) const {
        return QDir(carpeta).filePath(QStringLiteral("datos.db"));
    }
    QString copia() const { return QDir(trabajo).filePath(QStringLiteral("Copia")); }
    // Access file written at the end of prepararEmpresa; carga-gastos is judged on its bytes
    // before and after a whole run.
    QString mdb() const {
        return QDir(programa()).filePath(QStringLiteral("CARGAS DE GASTOS/Gastos camiones.mdb"));
    }

    // True only for a normal exit with code 0 within 120 s; a failed start, a crash or a timeout
    // all give false.
    static bool orden(const QString &programa, const QStringList &args) {
        QProcess p;
        p.start(programa, args);
        return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit &&
               p.exitCode() == 0;
    }
    // cp -a keeps links, modes and timestamps, so the work folder is file for file the prepared
    // one.
    void reponer() {
        QDir(trabajo).removeRecursively();
        QVERIFY(orden(QStringLiteral("cp"), {QStringLiteral("-a"), pristina, trabajo}));
    }

    // A small firm: drivers, trucks, clients, places, hauls, reports, trips with their cost
    // lines, invoices whose lines each name a haul or a report of their own, expenses with
    // lines; the registry with company 1 ("Emp1"), the template, an earlier backup in "Copia"
    // (the hauls have changed since) and an Access file for the external load.
    void prepararEmpresa() {
        const QString prog = programa();
        QDir().mkpath(prog);
        // The Access file is written later into CARGAS DE GASTOS, so the folder must exist first.
        for (const char *c : {"TEMP", "CARGAS DE GASTOS"})
            QDir(prog).mkpath(QString::fromLatin1(c));
        StoreFiles::ensureTemplate(prog);
        StoreFiles::ensureRegistry(prog);
        {
            // The registry connection lives only in this block and is closed before the company's
            // database is created.
            Connection reg(QStringLiteral("REGISTRO"));
            reg.setDatabaseFile(StoreFiles::registryFile(prog));
            reg.setTables({&Schema::registry()});
            reg.open();
            ProgramaTemporal::insertar(reg, Schema::registry().fileName,
                                       {{"Id", 1},
                                        {"NombreEmpresa", "EMPRESA DE PRUEBA"},
                                        {"Ruta", "Emp1"},
                                        {"CIF", "B50734210"},
                                        {"Moneda", "Euros"}});
        }
        // The company's database gets the full schema before any row goes in.
        Connection::createDatabase(base(empresa()), Connection::companySchema());
        // Fixed seed 7, so prices, kilometres and amounts are the same in every test run, whatever
        // VELMORA_SEMILLA says.
        QRandomGenerator r(7);
        QStringList matriculas;
        {
            Connection db(QStringLiteral("PREPARACION"));
            db.setPath(empresa());
            db.open();
            // All inserts share one transaction, committed at the end, instead of one commit per
            // row.
            db.exec(QStringLiteral("BEGIN"));
            auto ins = [&db](const char *t, const QVariantMap &v) {
                return ProgramaTemporal::insertar(db, QString::fromLatin1(t), v);
            };
            // Six drivers, each with one truck from 1000BCD to 1005BCD; the CIFs differ in one
            // digit, the same for driver and truck.
            for (int i = 0; i < 6; ++i) {
                const QString cif = QStringLiteral("1111111%1H").arg(i);
                matriculas << QStringLiteral("%1BCD").arg(1000 + i);
                ins("Camioner.DB", {{"CIF", cif},
                                    {"Apellidos", QStringLiteral("CONDUCTOR %1").arg(i)},
                                    {"SueldoBase", 1200.0 + 10 * i},
                                    {"PtsKm", 0.05}});
                ins("camiones.DB", {{"Matricula", matriculas.last()}, {"CIF", cif}});
            }
            for (int i = 0; i < 10; ++i) {
                ins("cliente.DB", {{"CIF", QStringLiteral("B1000000%1").arg(i)},
                                   {"Apellidos", QStringLiteral("CLIENTE %1").arg(i)}});
                ins("Lugar.db", {{"Lugar", QStringLiteral("LUGAR %1").arg(i)}});
            }
            const QDate inicio = QDate::currentDate().addMonths(-6);
            QList<qint64> portes, reportes;
            // 200 hauls numbered 000001/25 to 000200/25, dated i % 170 days after the start, so
            // hauls 1 and 171 share a day.
            for (int i = 1; i <= 200; ++i) {
                const QString num = QStringLiteral("%1/25").arg(i, 6, 10, QLatin1Char('0'));
                const QDate fecha = inicio.addDays(i % 170);
                // The plate cycles through the six trucks: haul 7 goes with 1001BCD.
                const QString mat = matriculas[i % 6];
                portes << ins("portes.DB",
                              {{"Numero", num},
                               {"Fecha", fecha},
                               {"Matricula", mat},
                               {"Transportista", QStringLiteral("CLIENTE %1").arg(i % 10)},
                               {"Carga", QStringLiteral("LUGAR %1").arg(i % 10)},
                               {"Descarga", QStringLiteral("LUGAR %1").arg((i + 3) % 10)},
                               {"Precio", 300.0 + r.bounded(3000) / 4.0},
                               {"Facturado", "No"},
                               {"Pagado", "No"},
                               {"Reportado", i <= 80 ? "Sí" : "No"}});
                // Hauls 1 to 80 also get a report under the same number and date, matching the
                // Reportado mark set above.
                if (i <= 80)
                    reportes << ins("reportes.DB", {{"Numero", num},
                                                    {"Fecha", fecha},
                                                    {"Matricula", mat},
                                                    {"Precio", 50.0 + r.bounded(400) / 4.0},
                                                    {"Facturado", "No"},
                                                    {"Pagado", "No"}});
                // Only hauls 1 to 150 get a trip, so 50 hauls have none.
                if (i > 150)
                    continue;
                // The trip names its haul both by number and by the id insertar returned for it.
                ins("viaje.DB", {{"NumViaje", num},
                                 {"NumPorte", num},
                                 {"NumeroPorte", portes.last()},
                                 {"CondCIF", QStringLiteral("1111111%1H").arg(i % 6)},
                                 {"MatricTractor", mat},
                                 {"MatricRemolque", matriculas[(i + 1) % 6]},
                                 {"FechaSalida", fecha},
                                 {"FechaLlegada", fecha.addDays(1 + i % 4)},
                                 {"Kmsalida", 1000.0 * i},
                                 {"Kmllegada", 1000.0 * i + 200 + r.bounded(900)}});
                // Each trip gets 1 + i % 3 lines in each of the three cost tables: trip 1 gets 2,
                // trip 2 gets 3, trip 3 gets 1.
                for (int l = 0; l < 1 + i % 3; ++l) {
                    ins("gasautop.DB", {{"NumViaje", num}, {"Importe", 10.0 + r.bounded(80)}});
                    ins("gascombu.DB",
                        {{"NumViaje", num}, {"Litros", 100.0 + r.bounded(300)}, {"Precio", 0.9}});
                    ins("gasviaje.DB", {{"NumViaje", num}, {"Importe", 5.0 + r.bounded(40)}});
                }
            }
            // Invoices 1 to 40, each with four hauls (and from the 21st a report) of its own.
            for (int f = 0; f < 40; ++f) {
                const QString num = QStringLiteral("%1/25").arg(f + 1, 6, 10, QLatin1Char('0'));
                double total = 0;
                for (int l = 0; l < 4; ++l) {
                    // From the 21st invoice (f = 20) the fourth line names report f + 1 instead of
                    // a haul; otherwise invoice f + 1 takes hauls 4f + 1 to 4f + 4, e.g. invoice
                    // 40 takes hauls 157 to 159 and report 40.
                    const bool reporte = f >= 20 && l == 3;
                    // Line amounts 100, 101, 102 and 103, so every invoice's Tbruto and Base are
                    // 406, the sum of its lines.
                    const double importe = 100.0 + l;
                    total += importe;
                    ins("detalle.DB", {{"NumFactura", num},
                                       {reporte ? "IDReporte" : "IDPorte",
                                        reporte ? reportes[f] : portes[f * 4 + l]},
                                       {"Cantidad", 1.0},
                                       {"Precio", importe},
                                       {"Importe", importe}});
                }
                ins("facturas.DB", {{"NumFactura", num},
                                    {"Fecha", inicio.addDays(f * 4)},
                                    {"CIF", QStringLiteral("B1000000%1").arg(f % 10)},
                                    {"Tbruto", total},
                                    {"Base", total},
                                    {"Iva", 21.0},
                                    {"Pagado", false}});
            }
            // 60 expenses with three lines each; the lines name the expense by the number insertar
            // returned.
            for (int g = 0; g < 60; ++g) {
                const qint64 numero = ins("Gastos.DB", {{"Fecha", inicio.addDays(g * 2)},
                                                        {"Matricula", matriculas[g % 6]},
                                                        {"PorcentajeIVA", 21.0}});
                for (int l = 0; l < 3; ++l)
                    ins("detagast.DB", {{"NumeroGasto", numero},
                                        {"Concepto", QStringLiteral("CONCEPTO %1").arg(l)},
                                        {"Cantidad", 1.0 + l},
                                        {"Precio", 20.0 + r.bounded(100)}});
            }
            // Workshop rows dated back from the current day, one day apart.
            for (int t = 0; t < 20; ++t)
                ins("Taller.DB", {{"Fecha", QDate::currentDate().addDays(-t)},
                                  {"Matricula", matriculas[t % 6]},
                                  {"Importe", 80.0 + t}});
            // Until this commit nothing above is on disk.
            db.exec(QStringLiteral("COMMIT"));
        }
        // The earlier backup, then a change, so that a backup and a restore each have an old
        // and a new side.
        QVERIFY(CopiaSeguridad::escribirLog(
            {1, QStringLiteral("EMPRESA DE PRUEBA"), empresa(), QStringLiteral("ANTERIOR")}, prog,
            QDateTime(QDate(2026, 1, 5), QTime(9, 30))));
        // The company is copied as the earlier backup before the price change below, so the backup
        // and the live company differ.
        QDir().mkpath(copia());
        QVERIFY(CopiaSeguridad::copiarFicheros(empresa(), copia(), {}));
        // The same backup as that of a company 3 the registry has lost.
        QVERIFY(orden(QStringLiteral("cp"), {QStringLiteral("-a"), copia(),
                                             QDir(trabajo).filePath(QStringLiteral("Copia3"))}));
        {
            // The copied log now claims company 3 under another name, a company the registry
            // lacks, so restaurar-nueva has to register it.
            IniFile log(QDir(trabajo).filePath(QStringLiteral("Copia3/") + CopiaSeguridad::kLog));
            QVERIFY(log.writeInteger(QStringLiteral("Empresa"), QStringLiteral("ID"), 3));
            QVERIFY(log.writeString(QStringLiteral("Empresa"), QStringLiteral("Nombre"),
                                    QStringLiteral("EMPRESA TRES")));
        }
        {
            Connection db(QStringLiteral("CAMBIO"));
            db.setPath(empresa());
            db.open();
            // Every fifth haul, 40 in all, costs one more after the backup, so restoring Copia
            // changes the company.
            db.exec(QStringLiteral("UPDATE portes SET Precio = Precio + 1 WHERE ID % 5 = 0"));
        }
        QJsonObject tablas;
        // Builds n rows with IDs 1 to n, month 1 + i % 12, day 1 + i % 28 of one year and amount
        // 10 + i; i = 13 gives month 2, day 14 and amount 23. `mas` adjusts each row, and the rows
        // become the named table.
        const auto filas = [&](const char *tabla, int n,
                               const std::function<void(QJsonObject &, int)> &mas) {
            QJsonArray a;
            for (int i = 1; i <= n; ++i) {
                QJsonObject o{{"ID", i},
                              {"Matricula", matriculas[i % 6]},
                              {"Fecha", QStringLiteral("2001-%1-%2")
                                            .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                                            .arg(1 + i % 28, 2, 10, QLatin1Char('0'))},
                              {"Importe", 10 + i}};
                // An empty std::function, passed as {}, leaves the rows as built.
                if (mas)
                    mas(o, i);
                a << o;
            }
            tablas.insert(QString::fromLatin1(tabla), a);
        };
        filas("GastosVarios", 60, [](QJsonObject &o, int i) {
            o.insert("Empresa", QStringLiteral("PROVEEDOR %1").arg(i % 4));
        });
        filas("GastosTelefono", 20, {});
        filas("GastosSeguridadSocial", 20, {});
        filas("GastosTaller", 30,
              [](QJsonObject &o, int i) { o.insert("Tipo", i % 2 ? "Rotura" : "Mantenimiento"); });
        // Tax rows hold three charges, each with its own amount and its own flag and date later,
        // instead of one date and amount.
        filas("GastosImpuestos", 6, [](QJsonObject &o, int) {
            o.remove("Fecha");
            o.remove("Importe");
            o.insert("ImporteITV", 50);
            o.insert("FechaITV", "2001-04-02");
            o.insert("ImporteSello", 120);
            o.insert("ImporteSeguro", 600);
        });
        // The Jet 4 file is built from the JSON description of all five tables at once.
        QVERIFY(escribirJet4(mdb(), QJsonDocument(tablas).toJson()));
    }

    // What a command's whole runs are compared on: the company database, or for the commands
    // on folders the files they replace.
    QByteArray estado(const QString &ordenDada) {
        // Company 2 does not exist before empresa-crear, so deBase gives its fixed text for the
        // untouched state.
        if (ordenDada == QLatin1String("empresa-crear"))
            return Huella::deBase(base(empresa(2)));
        // Both the copied database and its log count, so a new database beside an old log is not a
        // state of a whole run.
        if (ordenDada == QLatin1String("copia"))
            return Huella::deBase(base(copia())) + ' ' +
                   Huella::deFichero(QDir(copia()).filePath(CopiaSeguridad::kLog));
        // The registry row counts as well: its count, then its folder or an empty text, so a
        // database without its registration, or the reverse, matches no state.
        if (ordenDada == QLatin1String("restaurar-nueva"))
            return Huella::deBase(base(empresa(3))) + ' ' +
                   Huella::valor(StoreFiles::registryFile(programa()),
                                 QStringLiteral("SELECT COUNT(*) || ' ' || COALESCE(MAX(Ruta), '') "
                                                "FROM empresas WHERE Id = 3"))
                       .toUtf8();
        if (ordenDada == QLatin1String("restaurar"))
            return Huella::deBase(base(empresa())) + ' ' +
                   Huella::deFichero(QDir(empresa()).filePath(CopiaSeguridad::kLog));
        // Every other command is judged on the company database alone.
        return Huella::deBase(base(empresa()));
    }
    QByteArray logEmpresa() {
        return Huella::deFichero(QDir(empresa()).filePath(CopiaSeguridad::kLog));
    }

    // What the program does at its start, and with the folders before it opens or copies them.
    void recuperar() {
        // Runs the start-up step for a restore a kill may have cut short, with the driver's fixed
        // day, and then recovers each folder that exists.
        CopiaSeguridad::terminarRestauracion(programa(), QDate(2026, 12, 13));
        for (const QString &c : {empresa(), empresa(2), empresa(3), copia()})
            if (QFileInfo::exists(c))
                QVERIFY(CopiaSeguridad::recuperar(c));
    }

    // The invariants a command's own records must keep, each a count that must be 0.
    static QStringList invariantes(const QString &o) {
        // Lines of an invoice whose hauls and reports do not all carry the same mark.
        const QString marcas =
            QStringLiteral("SELECT COUNT(*) FROM (SELECT d.NumFactura FROM detalle d LEFT JOIN "
                           "portes p ON p.ID = d.IDPorte LEFT JOIN reportes r ON "
                           "r.NumREgistro = d.IDReporte GROUP BY d.NumFactura HAVING "
                           "COUNT(DISTINCT COALESCE(p.%1, r.%1)) > 1)");
        // Invoice lines whose invoice is gone.
        const QString huerfanas =
            QStringLiteral("SELECT COUNT(*) FROM detalle WHERE NumFactura NOT IN "
                           "(SELECT NumFactura FROM facturas)");
        // Calculating invoices must keep the marks of each invoice's hauls and reports equal,
        // Tbruto equal to its lines within 0.005, and a haul marked invoiced exactly when its line
        // holds the calculated concept.
        if (o == QLatin1String("facturas-calcular"))
            return {marcas.arg(QStringLiteral("Facturado")),
                    // An invoice whose hauls are marked holds the lines of that calculation.
                    QStringLiteral("SELECT COUNT(*) FROM facturas f WHERE ABS(COALESCE(Tbruto, "
                                   "0) - (SELECT TOTAL(Importe) FROM detalle d WHERE "
                                   "d.NumFactura = f.NumFactura)) > 0.005"),
                    QStringLiteral(
                        "SELECT COUNT(*) FROM detalle d JOIN portes p ON p.ID = "
                        "d.IDPorte WHERE (p.Facturado = 'Sí') <> (COALESCE(d.Concepto, '') LIKE "
                        "'PORTE DESDE%')")};
        // An invoice marked paid has every haul of its lines marked paid, and the reverse.
        if (o == QLatin1String("facturas-cobrar"))
            return {marcas.arg(QStringLiteral("Pagado")),
                    QStringLiteral("SELECT COUNT(*) FROM detalle d JOIN facturas f ON "
                                   "f.NumFactura = d.NumFactura JOIN portes p ON p.ID = "
                                   "d.IDPorte WHERE (p.Pagado = 'Sí') <> (f.Pagado = 1)")};
        if (o == QLatin1String("facturas-eliminar"))
            return {huerfanas};
        // Trip cost lines in any of the three tables whose trip no longer exists, summed into one
        // count.
        if (o == QLatin1String("viajes-eliminar") || o == QLatin1String("nuevo-viaje"))
            return {QStringLiteral("SELECT (SELECT COUNT(*) FROM gasautop WHERE NumViaje NOT IN "
                                   "(SELECT NumViaje FROM viaje)) + (SELECT COUNT(*) FROM "
                                   "gascombu WHERE NumViaje NOT IN (SELECT NumViaje FROM viaje)) "
                                   "+ (SELECT COUNT(*) FROM gasviaje WHERE NumViaje NOT IN "
                                   "(SELECT NumViaje FROM viaje))")};
        if (o == QLatin1String("gastos-eliminar"))
            return {QStringLiteral("SELECT COUNT(*) FROM detagast WHERE NumeroGasto NOT IN "
                                   "(SELECT Numero FROM Gastos)")};
        // Commands with no cross-record rule are judged by their state alone.
        return {};
    }

    // Each mark of a row of the Access file is either as before the load or whole (flag and
    // date), the file differs from the one before only in bits the whole load changed, and a
    // marked row was stored in the company first.
    void comprobarAccess(const QByteArray &antes, const QByteArray &despues,
                         const QByteArray &baseCargada) {
        QFile f(mdb());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray ahora = f.readAll();
        // Marks change bytes in place, so the size must stay the same.
        QCOMPARE(ahora.size(), antes.size());
        // A row's several marks share the bytes of its null mask: each bit may only have gone
        // from its value before the load to its value after it.
        bool marcado = false;
        for (qsizetype i = 0; i < ahora.size(); ++i) {
            // Bits that differ from before the load; each must be one a whole load also changed.
            // With 0x0F before and 0x0C after a whole load, 0x03 may change, so a byte now 0x0B
            // (changed 0x04) fails.
            const uchar cambiado = uchar(ahora[i] ^ antes[i]);
            if (!cambiado)
                continue;
            // Any changed byte means the run wrote marks into the file.
            marcado = true;
            QVERIFY2((cambiado & ~uchar(despues[i] ^ antes[i])) == 0,
                     qPrintable(QStringLiteral("byte %1").arg(i)));
        }
        // Each table with its flag and date field; the tax table has three pairs, one for each
        // charge.
        const QList<std::array<const char *, 3>> marcas = {
            {"GastosVarios", "Cargado", "FechaCarga"},
            {"GastosTelefono", "Cargado", "FechaCarga"},
            {"GastosSeguridadSocial", "Cargado", "FechaCarga"},
            {"GastosTaller", "Cargado", "FechaCarga"},
            {"GastosImpuestos", "CargadoITV", "FechaCargaITV"},
            {"GastosImpuestos", "CargadoSELLO", "FechaCargaSELLO"},
            {"GastosImpuestos", "CargadoSeguro", "FechaCargaSeguro"}};
        for (const auto &[tabla, campo, fecha] : marcas)
            for (const FicheroAccess::Fila &fila :
                 FicheroAccess::leerTabla(mdb(), QString::fromLatin1(tabla))) {
                // A flagged row must carry the driver's fixed day as its load date, and an
                // unflagged row an empty date.
                const bool m = fila.marcado(QString::fromLatin1(campo));
                QVERIFY2(m ? fila.fecha(QString::fromLatin1(fecha)) == QDate(2026, 12, 13)
                           : fila.vacio(QString::fromLatin1(fecha)),
                         qPrintable(QStringLiteral("%1 %2 a medias")
                                        .arg(QLatin1String(tabla))
                                        .arg(fila.valor("ID").toLongLong())));
            }
        // A file with marks may only sit beside a company database equal to the one after the
        // whole load.
        if (marcado)
            QCOMPARE(Huella::deBase(base(empresa())), baseCargada);
        // The copy kept beside the file is the whole file before its first mark.
        const QString copiaMdb =
            QDir(programa())
                .filePath(QStringLiteral("CARGAS DE GASTOS/Gastos camiones (antes de "
                                         "la carga).mdb"));
        // The copy must equal the file before the load byte for byte, and once the file has a mark
        // the copy must exist.
        if (QFileInfo::exists(copiaMdb) || marcado) {
            QFile c(copiaMdb);
            QVERIFY(c.open(QIODevice::ReadOnly));
            QVERIFY2(c.readAll() == antes, "copia del fichero a medias");
        }
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir.isValid());
        bool ok = false;
        semilla = qEnvironmentVariable("VELMORA_SEMILLA").toUInt(&ok);
        // Without a readable seed a random one is drawn, and the qInfo below prints it so the run
        // can be replayed.
        if (!ok)
            semilla = QRandomGenerator::global()->generate();
        const int n = qEnvironmentVariableIntValue("VELMORA_CHOQUES", &ok);
        if (ok && n > 0)
            choques = n;
        qInfo("Semilla VELMORA_SEMILLA=%u, %d choques por orden", semilla, choques);
        azar.seed(semilla);
        trabajo = dir.filePath(QStringLiteral("trabajo"));
        pristina = dir.filePath(QStringLiteral("pristina"));
        prepararEmpresa();
        // A failing QVERIFY inside prepararEmpresa returns only from that helper, so setup stops
        // here instead of keeping a half-prepared folder.
        QVERIFY(!QTest::currentTestFailed());
        // The prepared folder becomes the pristine copy that every run starts from.
        QVERIFY(orden(QStringLiteral("cp"), {QStringLiteral("-a"), trabajo, pristina}));
    }

    void killedAtRandom_data() {
        QTest::addColumn<QString>("nombre");
        // One row per command the driver knows; each row runs the reference and then its kills.
        for (const char *o :
             {"facturas-calcular", "facturas-cobrar", "facturas-eliminar", "viajes-eliminar",
              "gastos-eliminar", "viajes-recalcular", "nuevo-viaje", "gastos-mensuales",
              "empresa-crear", "copia", "restaurar", "restaurar-nueva", "carga-gastos"})
            QTest::newRow(o) << QString::fromLatin1(o);
    }
    void killedAtRandom() {
        QFETCH(QString, nombre);
        // The driver is expected beside the test's own executable.
        const QString driver =
            QDir(QCoreApplication::applicationDirPath()).filePath("velmora_prueba_choque");

        // The states a whole run passes through, and how long its work lasts.
        reponer();
        // The untouched folder is the first valid state.
        QList<QByteArray> validos{estado(nombre)};
        const QByteArray logAntes = logEmpresa();
        const QByteArray baseAntes = Huella::deBase(base(empresa()));
        QByteArray mdbAntes, mdbDespues;
        {
            QFile f(mdb());
            QVERIFY(f.open(QIODevice::ReadOnly));
            mdbAntes = f.readAll();
        }
        // The reference run starts from a fresh copy; --referencia makes the driver print the
        // company's fingerprint after each whole step and its work time without the
        // fingerprinting.
        reponer();
        QProcess ref;
        ref.start(driver, {nombre, trabajo, QStringLiteral("--referencia")});
        QVERIFY(ref.waitForFinished(300000));
        QVERIFY2(ref.exitCode() == 0, ref.readAllStandardError().constData());
        int duracion = 0;
        // PASO lines add the intermediate states. The folder commands print none, so for them only
        // the states before and after count.
        for (const QByteArray &l : ref.readAllStandardOutput().split('\n')) {
            if (l.startsWith("PASO "))
                validos << l.mid(5);
            else if (l.startsWith("DURACION "))
                duracion = l.mid(9).toInt();
        }
        // The state after the whole run is valid as well, and for folder commands it also covers
        // the files beyond the company database.
        validos << estado(nombre);
        // A command that changes nothing would pass every kill trivially, so that fails here.
        QVERIFY2(validos.first() != validos.last(), "la orden no ha cambiado nada");
        const QByteArray logDespues = logEmpresa();
        // Company database after a whole load; comprobarAccess holds any kill that left marks in
        // the file to it.
        const QByteArray baseCargada = Huella::deBase(base(empresa()));
        {
            QFile f(mdb());
            QVERIFY(f.open(QIODevice::ReadOnly));
            mdbDespues = f.readAll();
        }
        qInfo("%s: %d ms, %lld estados", qPrintable(nombre), duracion, qlonglong(validos.size()));

        int cortados = 0;
        for (int k = 0; k < choques; ++k) {
            reponer();
            // Wait from 0 to the reference duration inclusive: with 120 ms it is 0 to 120, and
            // with 0 it is always 0.
            const int espera = int(azar.bounded(duracion + 1));
            QProcess p;
            p.start(driver, {nombre, trabajo});
            QVERIFY(p.waitForStarted());
            // Waits for the first line, also stopping if the driver exits, so the wait counts from
            // the start of the work and not from process start-up.
            while (!p.canReadLine() && p.state() == QProcess::Running)
                p.waitForReadyRead(50);
            // A driver that failed before its work prints no EMPIEZA, and its stderr explains why.
            QVERIFY2(p.readLine().startsWith("EMPIEZA"), p.readAllStandardError().constData());
            QThread::msleep(espera);
            // A run that finished during the wait is not killed and counts as a whole run;
            // cortados counts only real kills.
            if (p.state() == QProcess::Running) {
                p.kill();
                ++cortados;
            }
            QVERIFY(p.waitForFinished());
            const QString donde =
                QStringLiteral("%1, choque %2 a los %3 ms").arg(nombre).arg(k + 1).arg(espera);

            // Recovery comes first, as at the program's next start, before anything reads the
            // databases.
            recuperar();
            // Every database a command may touch is checked whenever it exists.
            for (const QString &b : {base(empresa()), base(empresa(2)), base(empresa(3)),
                                     base(copia()), StoreFiles::registryFile(programa())})
                if (QFileInfo::exists(b))
                    QVERIFY2(Huella::integridad(b) == QLatin1String("ok"),
                             qPrintable(donde + QStringLiteral(": ") + b));
            // The state after the kill must equal one the whole reference run passed through.
            QVERIFY2(validos.contains(estado(nombre)),
                     qPrintable(donde + QStringLiteral(": estado a medias")));
            // Each invariant query of the command must return 0.
            for (const QString &sql : invariantes(nombre))
                QVERIFY2(Huella::valor(base(empresa()), sql) == QLatin1String("0"),
                         qPrintable(donde + QStringLiteral(": ") + sql));
            // A backup leaves the company database untouched and its log either old or new.
            if (nombre == QLatin1String("copia")) {
                QVERIFY2(logEmpresa() == logAntes || logEmpresa() == logDespues,
                         qPrintable(donde + QStringLiteral(": registro de la copia a medias")));
                QCOMPARE(Huella::deBase(base(empresa())), baseAntes);
            }
            // A restore into a new folder may leave no folder, but never a folder without its
            // database.
            if (nombre == QLatin1String("restaurar-nueva"))
                QVERIFY2(!QFileInfo::exists(empresa(3)) || QFileInfo::exists(base(empresa(3))),
                         qPrintable(donde + QStringLiteral(": carpeta de la empresa vacía")));
            if (nombre == QLatin1String("carga-gastos"))
                comprobarAccess(mdbAntes, mdbDespues, baseCargada);
            // Stops at the first failing kill, so the messages above name that kill and its wait.
            if (QTest::currentTestFailed())
                return;
        }
        qInfo("%s: %d de %d ejecuciones cortadas", qPrintable(nombre), cortados, choques);
    }
};

int main(int argc, char **argv) {
    // A long run outlasts QtTest's watchdog of one test function; CTest's timeout still holds.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "86400000");
    // killedAtRandom finds the driver through applicationDirPath, which needs this instance.
    QCoreApplication app(argc, argv);
    TstChoques t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}
#include "tst_choques.moc"
