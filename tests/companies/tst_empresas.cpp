/*
 * Qt Test suite that checks how the companies module creates, deletes and relocates company
 * folders. Before each test, init builds a fresh temporary program with companies 3 and 4,
 * registers both and fills company 3 with dated rows on both sides of March 2005. Each test then
 * calls an Empresas or Carpetas function and inspects the result: rows in the new database, bytes
 * of the source and target files, and which entries remain in a folder. The helpers abrir and
 * valores open short-lived connections, so tests wrap their own connections in blocks and close
 * them before calling Empresas. cleanup clears any interruption hook set with Carpetas::fijarCorte
 * and drops the temporary program.
 */
#include "ProgramaTemporal.h"
#include "companies/Carpetas.h"
#include "companies/Empresas.h"
#include "invoicing/CalculoFactura.h"
#include "invoicing/RegistroFacturacion.h"
#include "store/Connection.h"
#include "store/StoreError.h"
#include "store/StoreFiles.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// A company as a whole: what a new company takes from another one and within which period,
// which folders a creation, a deletion or a change of folder may touch, what a deletion
// removes, and a creation that fails leaving nothing behind.
class TstEmpresas : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramaTemporal> programa;
    QString origen; // Emp3, registered, with data
    QString otra;   // Emp4, registered

    // Returns the whole file, or an empty array when it cannot be opened; tests compare these
    // snapshots before and after an operation to prove a file was not rewritten.
    static QByteArray leer(const QString &fichero) {
        QFile f(fichero);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Opening WriteOnly truncates, so any previous content is replaced by exactly the given bytes.
    static void escribir(const QString &fichero, const QByteArray &contenido) {
        QFile f(fichero);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(contenido);
    }
    // Every connection uses the same name, so the caller owns it and it closes when the unique_ptr
    // goes out of scope.
    std::unique_ptr<Connection> abrir(const QString &carpeta) {
        auto c = std::make_unique<Connection>(QStringLiteral("PRUEBA_EMPRESAS"));
        c->setPath(carpeta);
        c->open();
        return c;
    }
    // Collects column 0 of each row as text, in the order the query returns them, so the query
    // itself must carry ORDER BY when order matters.
    QStringList valores(const QString &carpeta, const QString &sql) {
        auto c = abrir(carpeta);
        // Declared after the connection, so the statement is destroyed first and is finalized
        // before its connection closes on return.
        Statement st(c->handle(), sql);
        QStringList v;
        while (st.step())
            v << st.column(0).toString();
        return v;
    }
    // Adds a row to the program's company registry (empresas.db), the list that the folder checks
    // consult for registered companies.
    void registrar(int id, const QString &nombre, const QString &ruta) {
        auto reg = Carpetas::registro(programa->carpeta());
        ProgramaTemporal::insertar(
            *reg, QStringLiteral("empresas.db"),
            {{"Id", id}, {"NombreEmpresa", nombre}, {"Ruta", ruta}, {"Ficheros", 1}});
    }
    // The source company: hauls around the period 01/03/2005 - 31/03/2005, trips and invoices
    // inside and outside it with their lines, a client and a truck.
    void llenarOrigen() {
        auto c = abrir(origen);
        // Only the number and date change between hauls; the other columns get fixed values.
        const auto porte = [&](const char *numero, const QVariant &fecha) {
            ProgramaTemporal::insertar(*c, "portes.DB",
                                       {{"Numero", numero},
                                        {"Fecha", fecha},
                                        {"Matricula", "M"},
                                        {"Facturado", "No"},
                                        {"Pagado", "No"},
                                        {"Reportado", "No"}});
        };
        // Dates bracket the period: the day before, the first day, a middle day, the last day, the
        // day after, and a haul with an empty date. With 01/03–31/03 the copy keeps 02, 03, 04 and
        // 06.
        porte("000001/05", QDate(2005, 2, 28));
        porte("000002/05", QDate(2005, 3, 1));
        porte("000003/05", QDate(2005, 3, 15));
        porte("000004/05", QDate(2005, 3, 31));
        porte("000005/05", QDate(2005, 4, 1));
        porte("000006/05", QString()); // the box left blank
        ProgramaTemporal::insertar(*c, "reportes.DB",
                                   {{"Numero", "000001/05"}, {"Fecha", QDate(2005, 2, 28)}});
        ProgramaTemporal::insertar(*c, "reportes.DB",
                                   {{"Numero", "000004/05"}, {"Fecha", QDate(2005, 3, 31)}});
        // A report with no date at all, which the period filter is expected to keep.
        ProgramaTemporal::insertar(*c, "reportes.DB", {{"Numero", "000007/05"}});
        // Trips inside the period, outside it (2 April) and undated, each with one line in each of
        // the three line tables, so the lines must follow their trip's filter.
        for (const auto &[numero, fecha] :
             {std::pair{"000010/05", QDate(2005, 3, 10)}, std::pair{"000011/05", QDate(2005, 4, 2)},
              std::pair{"000012/05", QDate()}}) {
            QVariantMap v{{"NumViaje", numero}};
            // The undated trip leaves FechaSalida out of the insert entirely rather than storing
            // an empty string.
            if (fecha.isValid())
                v.insert("FechaSalida", fecha);
            ProgramaTemporal::insertar(*c, "viaje.DB", v);
            for (const char *lineas : {"gascombu.DB", "gasviaje.DB", "gasautop.DB"})
                ProgramaTemporal::insertar(*c, lineas, {{"NumViaje", numero}});
        }
        ProgramaTemporal::insertar(*c, "facturas.DB",
                                   {{"NumFactura", "A00001/05"}, {"Fecha", QDate(2005, 3, 31)}});
        ProgramaTemporal::insertar(*c, "facturas.DB",
                                   {{"NumFactura", "A00002/05"}, {"Fecha", QDate(2005, 2, 1)}});
        // A00001 (31 March, inside) gets one detail line and A00002 (1 February, outside) gets
        // two, so only one detail line should reach the new company.
        for (const char *f : {"A00001/05", "A00002/05", "A00002/05"})
            ProgramaTemporal::insertar(*c, "detalle.DB", {{"NumFactura", f}});
        // Client and truck have no dates; they go or stay whole depending on whether their group
        // is ticked.
        ProgramaTemporal::insertar(*c, "cliente.DB", {{"CIF", "B12345678"}, {"Apellidos", "C"}});
        ProgramaTemporal::insertar(*c, "camiones.DB", {{"Matricula", "1234ABC"}});
    }

private Q_SLOTS:
    // Qt Test calls init before every test function, so each test starts with its own untouched
    // program folder and source data.
    void init() {
        programa = std::make_unique<ProgramaTemporal>();
        origen = programa->crearEmpresa(3, "ORIGEN", false);
        otra = programa->crearEmpresa(4, "OTRA", false);
        registrar(3, "ORIGEN", origen);
        // Company 4 is registered by the relative path "Emp4", which lets refusedFolders check
        // that "./Emp4" still matches it.
        registrar(4, "OTRA", "Emp4");
        llenarOrigen();
    }
    void cleanup() {
        // Resets the hook even when a test threw before clearing it, so no later test is
        // interrupted.
        Carpetas::fijarCorte(nullptr);
        programa.reset();
    }

    void creationCopiesTheGroupsWithinTheirPeriods() {
        using G = Empresas::Grupo;
        const QDate desde(2005, 3, 1), hasta(2005, 3, 31);
        // Only computes the folder for company 5; crear is the one that creates it.
        const QString destino = Empresas::carpetaNueva(programa->carpeta(), 5);
        // Byte snapshot of the source database, compared at the end to show crear only read it.
        const QByteArray fuente = leer(QDir(origen).filePath("datos.db"));
        QStringList textos;
        Empresas::Avisos avisos;
        // Progress texts are collected in the order crear reports them.
        avisos.progreso = [&](const QString &t) { textos << t; };
        // Undated groups such as Clientes pass empty dates and are copied whole; the dated groups
        // share the March period.
        const Empresas::Creacion r =
            Empresas::crear(programa->carpeta(), destino, {3, "ORIGEN", origen},
                            {{G::Clientes, {}, {}},
                             {G::Portes, desde, hasta},
                             {G::Reportes, desde, hasta},
                             {G::Viajes, desde, hasta},
                             {G::Facturas, desde, hasta}},
                            avisos);
        QCOMPARE(r.resultado, Empresas::Resultado::Creada);
        // The template copy is reported before any imported table.
        QCOMPARE(textos.value(0), QStringLiteral("Copiando fichero datos.db"));
        QVERIFY(
            textos.contains("Importando datos de empresa [ORIGEN], copiando fichero gascombu.DB"));
        // Both ends kept, undated kept, a day outside gone.
        QCOMPARE(valores(destino, "SELECT Numero FROM portes ORDER BY Numero"),
                 QStringList({"000002/05", "000003/05", "000004/05", "000006/05"}));
        // Report 000001 (28 February) is dropped; 000004 on the last day and the undated 000007
        // stay.
        QCOMPARE(valores(destino, "SELECT Numero FROM reportes ORDER BY Numero"),
                 QStringList({"000004/05", "000007/05"}));
        // Trip 000011 (2 April) is dropped; the in-period and undated trips stay.
        QCOMPARE(valores(destino, "SELECT NumViaje FROM viaje ORDER BY NumViaje"),
                 QStringList({"000010/05", "000012/05"}));
        // Each line table ends up with exactly the trips that survived, one line each.
        for (const char *lineas : {"gascombu", "gasviaje", "gasautop"})
            QCOMPARE(
                valores(destino,
                        QStringLiteral("SELECT NumViaje FROM %1 ORDER BY NumViaje").arg(lineas)),
                QStringList({"000010/05", "000012/05"}));
        // The invoice of 1 February is left out, and its two detail lines with it.
        QCOMPARE(valores(destino, "SELECT NumFactura FROM facturas"), QStringList{"A00001/05"});
        QCOMPARE(valores(destino, "SELECT NumFactura FROM detalle"), QStringList{"A00001/05"});
        QCOMPARE(valores(destino, "SELECT CIF FROM cliente"), QStringList{"B12345678"});
        // Groups not ticked stay empty; the source is not written.
        QVERIFY(valores(destino, "SELECT Matricula FROM camiones").isEmpty());
        QCOMPARE(leer(QDir(origen).filePath("datos.db")), fuente);
        // Only datos.db remains in the new folder: no preparation folder or side files are left
        // behind.
        QCOMPARE(QDir(destino).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"datos.db"});
    }

    // The invoice register goes with the invoices, whole though the period leaves out the
    // invoices it registers, and stays locked in the new company.
    void creationKeepsTheWholeRegister() {
        {
            auto c = abrir(origen);
            c->exec(QStringLiteral("UPDATE facturas SET CIF = 'B12345678'"));
            c->exec(QStringLiteral("UPDATE detalle SET Importe = 50"));
            // The invoice outside the period gets its totals, is issued and is then annulled,
            // giving two register records for an invoice that will not be copied.
            CalculoFactura(*c).calcular(QStringLiteral("A00002/05"), QString());
            RegistroFacturacion r(*c);
            // Turns the register on from 1 January 2005, before the issue date, so emitir writes a
            // record.
            r.guardarAjustes({true, QDate(2005, 1, 1), false});
            r.emitir(QStringLiteral("A00002/05"), QStringLiteral("B7"));
            r.anular(QStringLiteral("A00002/05"), QStringLiteral("B7"));
        }
        using G = Empresas::Grupo;
        const QString destino = Empresas::carpetaNueva(programa->carpeta(), 5);
        QCOMPARE(Empresas::crear(programa->carpeta(), destino, {3, "ORIGEN", origen},
                                 {{G::Facturas, QDate(2005, 3, 1), QDate(2005, 3, 31)}}, {})
                     .resultado,
                 Empresas::Resultado::Creada);
        {
            auto c = abrir(destino);
            RegistroFacturacion r(*c);
            // Both records (issue and annulment) are copied even though their invoice is outside
            // the period.
            QCOMPARE(r.numeroRegistros(), 2);
            // The copied chain still verifies, so records are carried over unchanged and in order.
            QVERIFY(r.verificar().correcta());
            QVERIFY(r.ajustes().activo);
            Statement st(c->handle(), QStringLiteral("SELECT NumFactura FROM facturas"));
            QVERIFY(st.step());
            QCOMPARE(st.column(0).toString(), QStringLiteral("A00001/05"));
            QVERIFY(!st.step());
            // Deleting from the register table raises StoreError in the new company, so it remains
            // locked after the copy.
            QVERIFY_THROWS_EXCEPTION(StoreError,
                                     c->exec(QStringLiteral("DELETE FROM RegistroFacturas")));
        }
        // Without the Facturas group, the new company gets no register at all.
        const QString sinFacturas = Empresas::carpetaNueva(programa->carpeta(), 6);
        QCOMPARE(Empresas::crear(programa->carpeta(), sinFacturas, {3, "ORIGEN", origen},
                                 {{G::Clientes, {}, {}}}, {})
                     .resultado,
                 Empresas::Resultado::Creada);
        auto c = abrir(sinFacturas);
        QVERIFY(!RegistroFacturacion(*c).existe());
    }

    // One row per way a period can be wrong: a missing start date, a missing end date, or an end
    // date the day before the start. The message names the group with its plural form, as in "los
    // facturas".
    void periodsAreCheckedForEveryDatedGroup_data() {
        QTest::addColumn<int>("grupo");
        QTest::addColumn<QDate>("desde");
        QTest::addColumn<QDate>("hasta");
        QTest::addColumn<QString>("mensaje");
        const QDate d(2005, 3, 1);
        QTest::newRow("portes sin desde") << int(Empresas::Grupo::Portes) << QDate() << d
                                          << "Atención: debe introducir la fecha desde la que "
                                             "importar los portes.";
        QTest::newRow("viajes sin hasta") << int(Empresas::Grupo::Viajes) << d << QDate()
                                          << "Atención: debe introducir la fecha hasta la que "
                                             "importar los viajes.";
        QTest::newRow("facturas sin desde") << int(Empresas::Grupo::Facturas) << QDate() << d
                                            << "Atención: debe introducir la fecha desde la que "
                                               "importar los facturas.";
        QTest::newRow("reportes al revés")
            << int(Empresas::Grupo::Reportes) << d << d.addDays(-1)
            << "Atención: la fecha hasta la que importar los reportes es anterior a la fecha "
               "desde.";
    }
    void periodsAreCheckedForEveryDatedGroup() {
        QFETCH(int, grupo);
        QFETCH(QDate, desde);
        QFETCH(QDate, hasta);
        QFETCH(QString, mensaje);
        const QString destino = Empresas::carpetaNueva(programa->carpeta(), 5);
        const Empresas::Creacion r =
            Empresas::crear(programa->carpeta(), destino, {3, "ORIGEN", origen},
                            {{Empresas::Grupo(grupo), desde, hasta}}, {});
        QCOMPARE(r.resultado, Empresas::Resultado::Fallida);
        QCOMPARE(r.error, mensaje);
        // Validation rejects the period before anything is written, so the destination folder
        // never appears.
        QVERIFY(!QFileInfo::exists(destino));
    }

    // A table that cannot be copied, answered Cancel: no folder, nothing half made. Over an
    // existing company, its database stays as it was.
    void cancelledOrFailedCreationLeavesNothing() {
        {
            auto c = abrir(origen);
            // Dropping the client table makes copying the Clientes group fail.
            c->exec("DROP TABLE cliente");
        }
        const QString nueva = Empresas::carpetaNueva(programa->carpeta(), 5);
        Empresas::Avisos cancelar;
        QStringList fallos;
        // Called once per failed table with a description first; returning false answers Cancel,
        // which crear reports as Cancelada.
        cancelar.fallo = [&](const QString &de, const QString &) {
            fallos << de;
            return false;
        };
        const QList<Empresas::Importado> grupos{{Empresas::Grupo::Clientes, {}, {}}};
        Empresas::Creacion r =
            Empresas::crear(programa->carpeta(), nueva, {3, "ORIGEN", origen}, grupos, cancelar);
        QCOMPARE(r.resultado, Empresas::Resultado::Cancelada);
        QCOMPARE(fallos.size(), 1);
        // The failure description ends with the table file name in parentheses.
        QVERIFY(fallos[0].endsWith("(cliente.DB)"));
        QVERIFY(!QFileInfo::exists(nueva));

        const QByteArray antes = leer(QDir(otra).filePath("datos.db"));
        // Same cancelled creation, this time over the existing company 4.
        r = Empresas::crear(programa->carpeta(), otra, {3, "ORIGEN", origen}, grupos, cancelar);
        QCOMPARE(r.resultado, Empresas::Resultado::Cancelada);
        QCOMPARE(leer(QDir(otra).filePath("datos.db")), antes);
        // The preparation folder that crear works in is removed after cancelling.
        QVERIFY(!QFileInfo::exists(QDir(otra).filePath(Carpetas::kPreparacion)));

        // A damaged template: the creation fails and says why.
        escribir(StoreFiles::templateFile(programa->carpeta()), "no es una base de datos");
        r = Empresas::crear(programa->carpeta(), nueva, {}, {}, {});
        QCOMPARE(r.resultado, Empresas::Resultado::Fallida);
        QVERIFY(!r.error.isEmpty());
        QVERIFY(!QFileInfo::exists(nueva));
    }

    // Stopped once the new database is whole and marked: the next opening carries it through;
    // stopped before that, the old one stays.
    void interruptedCreationIsPutRightAtTheNextOpening() {
        // A local type, so only the hook below can throw it and the test can match it exactly.
        struct Corte {};
        const QByteArray antes = leer(QDir(otra).filePath("datos.db"));
        // The hook runs at each step and throws only at Marcada, the point where the new database
        // is complete and marked.
        Carpetas::fijarCorte([](Carpetas::Paso p) {
            if (p == Carpetas::Paso::Marcada)
                throw Corte{};
        });
        // The exception leaves crear unhandled, as if the program had stopped at that step.
        QVERIFY_THROWS_EXCEPTION(Corte,
                                 Empresas::crear(programa->carpeta(), otra, {3, "ORIGEN", origen},
                                                 {{Empresas::Grupo::Camiones, {}, {}}}, {}));
        Carpetas::fijarCorte(nullptr);
        // Right after the stop, company 4 still has its old database bytes.
        QCOMPARE(leer(QDir(otra).filePath("datos.db")), antes);
        // recuperar finishes the marked replacement; afterwards the truck copied from company 3 is
        // in company 4.
        QVERIFY(Carpetas::recuperar(otra));
        QCOMPARE(valores(otra, "SELECT Matricula FROM camiones"), QStringList{"1234ABC"});
    }

    void refusedFolders_data() {
        QTest::addColumn<QString>("operacion");
        QTest::addColumn<QString>("carpeta");
        QTest::addColumn<bool>("rechazada");
        // Row names combine operation and folder, as in "crear origen".
        const auto fila = [](const char *op, const char *carpeta, bool rechazada) {
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(op, carpeta)))
                << QString::fromLatin1(op) << QString::fromLatin1(carpeta) << rechazada;
        };
        // Both operations refuse program, system, home, registered and open folders, and accept
        // only "propia", company 9's own registered folder.
        for (const char *op : {"eliminar", "crear"}) {
            fila(op, "programa", true);
            fila(op, "Tablas", true);
            fila(op, "TEMP", true);
            fila(op, "raiz", true);
            fila(op, "inicio", true);
            fila(op, "otra empresa", true);
            fila(op, "enlace a otra empresa", true);
            fila(op, "abierta", true);
            fila(op, "propia", false);
        }
        // Only deletion refuses a folder that contains the program, and only creation refuses the
        // source or a link to it.
        fila("eliminar", "contiene el programa", true);
        fila("crear", "origen", true);
        fila("crear", "enlace al origen", true);
    }
    void refusedFolders() {
        QFETCH(QString, operacion);
        QFETCH(QString, carpeta);
        QFETCH(bool, rechazada);
        // Company 7 exists but is not registered; it is passed as the open company, so its folder
        // is refused.
        const QString abierta = programa->crearEmpresa(7, "ABIERTA", false);
        const QString propia = programa->crearEmpresa(9, "PROPIA", false);
        registrar(9, "PROPIA", propia);
        QTemporaryDir fuera;
        // Links placed outside the program folder, so the checks must resolve them to the real
        // company folders.
        QVERIFY(QFile::link(otra, fuera.filePath("otra")));
        QVERIFY(QFile::link(origen, fuera.filePath("origen")));
        // "./Emp4" differs in spelling from the registered "Emp4", so the check must compare
        // normalized paths.
        const QHash<QString, QString> carpetas{
            {"programa", programa->carpeta()},
            {"Tablas", programa->ruta("Tablas/")},
            {"TEMP", programa->ruta("TEMP")},
            {"raiz", "/"},
            {"inicio", QDir::homePath()},
            {"otra empresa", programa->ruta("./Emp4")},
            {"enlace a otra empresa", fuera.filePath("otra")},
            {"abierta", abierta},
            {"propia", propia},
            {"contiene el programa", QFileInfo(programa->carpeta()).path()},
            {"origen", origen},
            {"enlace al origen", fuera.filePath("origen")},
        };
        // Tablas and TEMP are created so that real folders, not missing paths, are refused.
        QDir().mkpath(programa->ruta("Tablas"));
        QDir().mkpath(programa->ruta("TEMP"));
        const Empresas::Empresa deAbierta{7, "ABIERTA", abierta};
        const QString ruta = carpetas.value(carpeta);
        // An empty reason means the operation is allowed; 9 is the id of the company being deleted
        // or created.
        const QString motivo =
            operacion == "eliminar"
                ? Empresas::motivoEliminacionRechazada(ruta, 9, programa->carpeta(), deAbierta)
                : Empresas::motivoCreacionRechazada(ruta, 9, origen, programa->carpeta(),
                                                    deAbierta);
        QCOMPARE(!motivo.isEmpty(), rechazada);
    }

    // Only what the program writes in a company folder goes; what else is there stays, and the
    // folder with it.
    void deletionRemovesOnlyTheCompanysOwnFiles() {
        QTemporaryDir fuera;
        escribir(fuera.filePath("ajeno.db"), "de otro");
        // The backup log and the WAL side file belong with datos.db; notas.txt and fotos are
        // foreign and must stay.
        escribir(QDir(otra).filePath("CopiaSeguridad.log"), "[Empresa]");
        escribir(QDir(otra).filePath("datos.db-wal"), "");
        escribir(QDir(otra).filePath("notas.txt"), "mías");
        QDir(otra).mkpath("fotos");
        escribir(QDir(otra).filePath("fotos/a.jpg"), "foto");
        const QStringList quedan = Empresas::eliminarFicheros(otra);
        // The returned names are exactly what is left in the folder, which therefore is not
        // removed.
        QCOMPARE(quedan, QStringList({"fotos", "notas.txt"}));
        QCOMPARE(QDir(otra).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 quedan);
        // Foreign subfolders are kept with their contents.
        QCOMPARE(leer(QDir(otra).filePath("fotos/a.jpg")), QByteArray("foto"));

        // A folder holding only the company goes; a database that is a link takes only the link.
        const QString enlazada = programa->ruta("Emp6");
        QDir().mkpath(enlazada);
        QVERIFY(QFile::link(fuera.filePath("ajeno.db"), QDir(enlazada).filePath("datos.db")));
        // Nothing foreign remains, so the folder itself is removed, while the link's target keeps
        // its content.
        QVERIFY(Empresas::eliminarFicheros(enlazada).isEmpty());
        QVERIFY(!QFileInfo::exists(enlazada));
        QCOMPARE(leer(fuera.filePath("ajeno.db")), QByteArray("de otro"));
    }

    // Rejected: a missing folder, an empty one, the Tablas folder and company 4's folder;
    // accepted: company 3's data moved to a new folder.
    void newFolderMustHoldACompany_data() {
        QTest::addColumn<QString>("ruta");
        QTest::addColumn<bool>("aceptada");
        QTest::newRow("no existe") << "NoEsta" << false;
        QTest::newRow("sin base de datos") << "vacia" << false;
        QTest::newRow("Tablas") << "Tablas" << false;
        QTest::newRow("otra empresa") << "Emp4" << false;
        QTest::newRow("movida") << "movida" << true;
    }
    void newFolderMustHoldACompany() {
        QFETCH(QString, ruta);
        QFETCH(bool, aceptada);
        StoreFiles::ensureTemplate(programa->carpeta());
        QDir().mkpath(programa->ruta("vacia"));
        // Moving company 3's folder to "movida" leaves "movida" holding company 3's database, the
        // case where the new folder is accepted.
        QVERIFY(QDir().rename(origen, programa->ruta("movida")));
        QCOMPARE(Empresas::motivoRutaRechazada(ruta, 3, programa->carpeta()).isEmpty(), aceptada);
    }
};

// Builds a main on QCoreApplication with no GUI that runs every private slot as a test.
QTEST_GUILESS_MAIN(TstEmpresas)
#include "tst_empresas.moc"
