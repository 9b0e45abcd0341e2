/*
 * Qt Test cases for the companies window and the dialogs it opens, run against a throwaway program
 * folder holding two registered companies, 7 (opened as the current company) and 8 (with two
 * hauls). Each case scripts the answers to the questions the window will ask through
 * MensajesGuionizados, then drives the window and checks the results. It checks the registry row
 * through enRegistro, the files and folders by bytes or listings, the configuration file through
 * IniFile, and the main window's caption and tables. Cases that need a database server take a
 * shared ServidorPrueba. They fail if the server is installed but cannot be reached, and are
 * skipped if it is absent.
 */
#include "EscritorParadox.h"
#include "Generador.h"
#include "MensajesGuionizados.h"
#include "ProgramaTemporal.h"
#include "ServidorPrueba.h"
#include "app/TFormMenuPrincipal.h"
#include "common/Configuracion.h"
#include "common/MotorListado.h"
#include "common/Programa.h"
#include "companies/Carpetas.h"
#include "companies/TFormContrasenaServidor.h"
#include "companies/TFormEmpresas.h"
#include "companies/TFormImportarAntigua.h"
#include "invoicing/RegistroFacturacion.h"
#include "store/Connection.h"
#include "store/IniFile.h"
#include "store/Statement.h"
#include "store/StoreFiles.h"
#include "store/TDatos.h"
#include "store/Table.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using T = TipoMensaje;

namespace {
// Runs `hacer` on the modal dialog of class D as soon as it is shown (within a few seconds).
template <class D>
void cuandoAparezca(QObject *contexto, std::function<void(D *)> hacer, int intentos = 500) {
    // Polls every 10 ms, up to 500 times (about five seconds), each try a new single-shot timer
    // owned by contexto. It must be armed before the call that shows the dialog, because that call
    // blocks in the modal loop and only the timer can reach the dialog. If the dialog never
    // appears, the retries end silently, and the blocked call's own outcome decides the test.
    QTimer::singleShot(10, contexto, [contexto, hacer, intentos] {
        if (auto *d = qobject_cast<D *>(QApplication::activeModalWidget()))
            hacer(d);
        else if (intentos > 0)
            cuandoAparezca<D>(contexto, hacer, intentos - 1);
    });
}
} // namespace

// The companies window as the user meets it: opening another company (or failing to, with
// the open one kept), creating the first company of an empty program folder, changing a
// company's folder and deleting a company, with the questions asked and what is stored.
class TstFormEmpresas : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramaTemporal> programa;
    // Main window and data module shared by every case. They are rebuilt in init so no open
    // company, table or child window carries over between cases.
    std::unique_ptr<TFormMenuPrincipal> principal;
    std::unique_ptr<TDatos> datos;
    QString siete; // the open company
    QString ocho;  // another one, with two hauls

    // A missing or unreadable file reads as an empty array, so before/after comparisons still work
    // when a case has deleted the file.
    static QByteArray leer(const QString &fichero) {
        QFile f(fichero);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // QVERIFY here returns only from this helper. A failed open is recorded and the calling case
    // carries on.
    static void escribir(const QString &fichero, const QByteArray &contenido) {
        QFile f(fichero);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(contenido);
    }
    // Writes one row of the registry kept in the program folder, with fixed data except code, name
    // and folder. The folder may be absolute (company 7) or a bare name such as "Emp8", which the
    // window resolves inside the program folder. A false ficheros stores 0, the mark of a company
    // whose files are still to be created.
    void registrar(int id, const QString &nombre, const QString &ruta, bool ficheros = true) {
        auto reg = Carpetas::registro(programa->carpeta());
        ProgramaTemporal::insertar(*reg, "empresas.db",
                                   {{"Id", id},
                                    {"NombreEmpresa", nombre},
                                    {"Ruta", ruta},
                                    {"Ficheros", ficheros ? 1 : 0},
                                    {"FechaAlta", QDate(2006, 1, 1)},
                                    {"FechaBaja", QDate(2006, 12, 31)},
                                    {"Moneda", "Euros"},
                                    {"Cambio", 166.386},
                                    {"Usuario", "ANA"},
                                    {"CIF", "B1"},
                                    {"Domicilio", "Calle 1"},
                                    {"Poblacion", "Soria"},
                                    {"Provincia", "Soria"},
                                    {"CP", 42001},
                                    {"Telefono", "975000000"}});
    }
    // What the program folder holds, the registry's journal files aside.
    QStringList contenido() const {
        // QDir::AllEntries without NoDotAndDotDot also lists "." and "..". That is harmless, since
        // only two listings of the same folder are ever compared.
        QStringList l = QDir(programa->carpeta()).entryList(QDir::AllEntries | QDir::Hidden);
        // Names starting with "empresas.db-" are dropped, so side files that merely reading the
        // registry may leave behind do not count as a change to the folder.
        l.removeIf([](const QString &n) { return n.startsWith("empresas.db-"); });
        return l;
    }
    // The column name is pasted into the query and only the code is bound. A missing row yields
    // the text "<sin registro>", which the deletion cases compare against. A NULL column comes
    // back as a null QVariant, which the move cases check with isNull.
    QVariant enRegistro(const char *campo, int id) {
        auto reg = Carpetas::registro(programa->carpeta());
        Statement st(reg->handle(),
                     QStringLiteral("SELECT %1 FROM empresas WHERE Id = ?").arg(campo));
        st.bind(1, id);
        return st.step() ? st.column(0) : QVariant(QStringLiteral("<sin registro>"));
    }
    // Points the shared connection at company 7's folder and opens it through the main window. It
    // is the baseline "open company" that several refusals must leave in place.
    void abrirSiete() {
        datos->db->setPath(siete);
        datos->db->open();
        QVERIFY(principal->AbrirEmpresa());
    }
    std::unique_ptr<TFormEmpresas> ventana(int id = 0) {
        // The window reopens companies through the main window's AbrirEmpresa. preparar runs
        // before any locate, and code 0 leaves the cursor wherever preparar put it.
        auto f = std::make_unique<TFormEmpresas>([this] { return principal->AbrirEmpresa(); });
        f->preparar();
        if (id)
            f->empresas()->locate("Id", id);
        return f;
    }

private Q_SLOTS:
    // Order matters here. The temporary program comes first, then prepararCarpeta, then the two
    // companies' folders, then their registry rows. The main window and data module are built
    // last, over a registry that already exists.
    void init() {
        programa = std::make_unique<ProgramaTemporal>();
        Programa::prepararCarpeta();
        siete = programa->crearEmpresa(7, "SIETE");
        ocho = programa->crearEmpresa(8, "OCHO", false);
        {
            // A named connection scoped to this block, so it is closed before any case opens the
            // same folder.
            Connection c("fixture");
            c.setPath(ocho);
            c.open();
            // Two hauls with the same date, used later as the expected "2 Portes" and as the row
            // counts in the move checks.
            for (const char *n : {"000001/06", "000002/06"})
                ProgramaTemporal::insertar(c, "portes.DB",
                                           {{"Numero", n},
                                            {"Fecha", QDate(2006, 2, 1)},
                                            {"Matricula", "M"},
                                            {"Facturado", "No"},
                                            {"Pagado", "No"},
                                            {"Reportado", "No"}});
        }
        // Company 7 is registered with its absolute folder and company 8 with the relative "Emp8",
        // so both ways of storing Ruta are exercised.
        registrar(7, "SIETE", siete);
        registrar(8, "OCHO", "Emp8");
        principal = std::make_unique<TFormMenuPrincipal>();
        datos = std::make_unique<TDatos>();
    }
    // Reverse order of creation. The data module and main window, which use the program folder,
    // are destroyed before the ProgramaTemporal that made it.
    void cleanup() {
        datos.reset();
        principal.reset();
        programa.reset();
    }

    // The register setting of the company under the cursor: read from its folder without
    // touching it, stored there with its button, for that company alone.
    void invoiceRegisterSettingPerCompany() {
        // Created before the window, so any message the window shows while preparing falls under
        // this script.
        MensajesGuionizados mensajes;
        auto f = ventana(8);
        auto *grupo = f->findChild<QGroupBox *>("GrupoRegistro");
        auto *activo = f->findChild<QCheckBox *>("CBRegistroFacturacion");
        QVERIFY(grupo->isEnabled());
        QVERIFY(!activo->isChecked());
        // A byte snapshot of company 8's database proves that moving the cursor only reads its
        // setting. Leaving for 7 and coming back must not write to it.
        const QString base8 = QDir(ocho).filePath("datos.db");
        const QByteArray antes = leer(base8);
        f->empresas()->locate("Id", 7);
        f->empresas()->locate("Id", 8);
        QCOMPARE(leer(base8), antes);
        // Storing asks one confirmation, answered yes. pendientes() at 0 afterwards shows it was
        // asked.
        activo->setChecked(true);
        mensajes.esperar(T::Confirmacion, true);
        f->findChild<QPushButton *>("BGuardarRegistro")->click();
        QCOMPARE(mensajes.pendientes(), 0);
        {
            // Each check opens its own "comprobar" connection in its own block, so the first is
            // closed before the same name is reused for company 7.
            Connection c("comprobar");
            c.setPath(ocho);
            c.open();
            QVERIFY(RegistroFacturacion(c).ajustes().activo);
        }
        {
            Connection c("comprobar");
            c.setPath(siete);
            c.open();
            QVERIFY(!RegistroFacturacion(c).existe());
        }
        // The checkbox follows each company's own folder: unchecked for 7, which has no register,
        // and checked again for 8.
        f->empresas()->locate("Id", 7);
        QVERIFY(!activo->isChecked());
        f->empresas()->locate("Id", 8);
        QVERIFY(activo->isChecked());
    }

    // Opening company 8 while 7 is open must switch the caption, the status line, the connection
    // path, the tables and the [Empresa] keys of the configuration file, all without showing any
    // message.
    void openingSwitchesCaptionStatusAndTables() {
        abrirSiete();
        MensajesGuionizados mensajes;
        auto f = ventana(8);
        QCOMPARE(f->windowTitle(), QStringLiteral("Empresas - [8 - OCHO]"));
        // The open company prints on plain paper; the other one has made no choice.
        IniFile(programa->ini()).writeInteger("Empresa", "Factura en papel blanco", 1);
        // The plain-paper value of 1 was written before opening. The 0 read back afterwards shows
        // the setting comes from the company being opened, not from the one it replaces.
        f->abrirEmpresa();
        QCOMPARE(mensajes.vistos().size(), 0);
        QCOMPARE(principal->windowTitle(), QStringLiteral("Empresa: 8 - OCHO"));
        // "01/01/2006" is the FechaAlta that registrar stores, and 2 Portes are the two hauls
        // inserted in init. Company 8 has no reports or trips.
        QCOMPARE(principal->textoEstado(),
                 QStringLiteral("Inicio: 01/01/2006**2 Portes**0 Reportes**0 Viajes"));
        // The stored "Emp8" is resolved against the program folder, giving an absolute path.
        QCOMPARE(datos->db->path(), QDir(programa->carpeta()).absoluteFilePath("Emp8"));
        QVERIFY(datos->TPortes->isActive());
        QCOMPARE(datos->TPortes->recordCount(), 2);
        const IniFile ini(programa->ini());
        QCOMPARE(ini.readString("Empresa", "Ruta", ""), QStringLiteral("Emp8"));
        QCOMPARE(ini.readInteger("Empresa", "Codigo", 0), 8);
        QCOMPARE(ini.readString("Empresa", "CP", ""), QStringLiteral("42001"));
        QCOMPARE(principal->ajustes.moneda, QStringLiteral("Euros"));
        QCOMPARE(principal->ajustes.facturaPapelBlanco, 0);
        // A successful open ends the window as accepted.
        QCOMPARE(f->result(), int(QDialog::Accepted));
    }

    // A company that cannot be opened leaves the open one open, its tables, caption and
    // configuration as they were.
    void openingAFaultyCompanyKeepsTheOpenOne_data() {
        // One row per way company 8 can fail to open: its folder gone, its database file not a
        // database, or a required registry field empty. Each row has the kind and leading text of
        // the message expected.
        QTest::addColumn<QString>("falta");
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QString>("texto");
        QTest::newRow("carpeta borrada")
            << "carpeta" << int(T::Informacion) << "Debe crear los ficheros de la empresa";
        QTest::newRow("base dañada")
            << "base" << int(T::Error) << "No se ha podido abrir la empresa 8 - OCHO";
        QTest::newRow("sin teléfono")
            << "telefono" << int(T::Atencion) << "Faltan datos por introducir a la empresa actual";
    }
    void openingAFaultyCompanyKeepsTheOpenOne() {
        QFETCH(QString, falta);
        QFETCH(int, tipo);
        QFETCH(QString, texto);
        abrirSiete();
        // Damages company 8 only after 7 has been opened, so the open company itself is sound.
        if (falta == "carpeta")
            QVERIFY(QDir(ocho).removeRecursively());
        else if (falta == "base")
            escribir(QDir(ocho).filePath("datos.db"), "esto no es una base de datos");
        else
            Carpetas::registro(programa->carpeta())
                ->exec("UPDATE empresas SET Telefono = NULL WHERE Id = 8");
        // A byte snapshot of the configuration file. After the failed open it must be identical,
        // proving no [Empresa] key was rewritten.
        const QByteArray ini = leer(programa->ini());
        MensajesGuionizados mensajes;
        mensajes.esperar(T(tipo));
        auto f = ventana(8);
        f->abrirEmpresa();
        // startsWith, because the messages go on past the checked text.
        QVERIFY(mensajes.ultimoTexto().startsWith(texto));
        QCOMPARE(principal->windowTitle(), QStringLiteral("Empresa: 7 - SIETE"));
        QCOMPARE(datos->db->path(), siete);
        QVERIFY(datos->TPortes->isActive());
        QCOMPARE(leer(programa->ini()), ini);
    }

    // From a program folder with nothing in it: a record, its files from the empty tables, and
    // the company opened, as a new user does it through this window alone.
    void firstCompanyOfAnEmptyProgramFolder() {
        // The fixture's program is destroyed before the new one is made, so this case runs over a
        // program folder holding nothing but what prepararCarpeta puts there.
        programa.reset();
        programa = std::make_unique<ProgramaTemporal>();
        Programa::prepararCarpeta();
        // prepararCarpeta must leave the template of empty tables that file creation copies from.
        QVERIFY(QFileInfo(StoreFiles::templateFile(programa->carpeta())).isFile());
        // With no company open, the window's caption asks the user to open one.
        principal->SinEmpresa();
        MensajesGuionizados mensajes;
        auto f = ventana();
        QCOMPARE(f->windowTitle(),
                 QStringLiteral("Empresas - [Debe abrir una empresa antes de continuar]"));
        // A new record takes the window to its data page. The values are then written through the
        // table cursor, in the map's key order.
        f->nuevaEmpresa();
        QCOMPARE(f->pagina(), TFormEmpresas::PaginaEmpresas::Datos);
        Table *t = f->empresas();
        const QVariantMap valores{{"Id", 1},
                                  {"NombreEmpresa", "PRIMERA"},
                                  {"FechaAlta", QDate(2026, 1, 1)},
                                  {"FechaBaja", QDate(2026, 12, 31)},
                                  {"Moneda", "Euros"},
                                  {"Cambio", 1},
                                  {"Usuario", "LUIS"},
                                  {"CIF", "B2"},
                                  {"Domicilio", "C/ 2"},
                                  {"Poblacion", "Tarazona"},
                                  {"Provincia", "Zaragoza"},
                                  {"CP", 50500},
                                  {"Telefono", "976000000"}};
        for (auto it = valores.begin(); it != valores.end(); ++it)
            t->setValue(it.key(), it.value());
        // Storing shows one notice that the files are still to be created, and then moves to the
        // import page.
        mensajes.esperar(T::Informacion); // the files are still to be created
        QVERIFY(f->grabar());
        QCOMPARE(f->pagina(), TFormEmpresas::PaginaEmpresas::Importar);
        // Creating asks one informative question, answered yes, and then reports success. That
        // report is the last text checked below.
        mensajes.esperar(T::Informacion, true).esperar(T::Informacion);
        f->crearFicheros();
        QVERIFY2(mensajes.ultimoTexto().contains("se ha creado correctamente"),
                 qPrintable(mensajes.ultimoTexto()));
        // The new folder is named after code 1. Ruta is compared through cleanPath because the
        // stored form may differ from the built one only in separators or redundant parts.
        const QString emp1 = programa->ruta("Emp1");
        QVERIFY(QFileInfo(QDir(emp1).filePath("datos.db")).isFile());
        QCOMPARE(enRegistro("Ficheros", 1).toInt(), 1);
        QCOMPARE(QDir::cleanPath(enRegistro("Ruta", 1).toString()), QDir::cleanPath(emp1));
        f->abrirEmpresa();
        QCOMPARE(principal->windowTitle(), QStringLiteral("Empresa: 1 - PRIMERA"));
        QVERIFY(datos->TCamiones->isActive());
        // A newly created company starts on plain paper, whereas company 8 in the opening case had
        // made no choice and read 0.
        QCOMPARE(principal->ajustes.facturaPapelBlanco, 1); // a new company: plain paper
        // The opened company's Usuario is copied to the [Aplicacion] section of the configuration
        // file.
        QCOMPARE(IniFile(programa->ini()).readString("Aplicacion", "Usuario", ""),
                 QStringLiteral("LUIS"));
    }

    // The first "Crear ficheros e importar datos" of a new record stores it: the server the
    // user typed for its data stays in the boxes for the second.
    void typedServerSurvivesStoringTheNewRecord() {
        // The new record is left without CIF, address or phone. Storing it as part of creation
        // must still keep the server destination typed in the boxes.
        abrirSiete();
        MensajesGuionizados mensajes;
        auto f = ventana();
        f->nuevaEmpresa();
        Table *t = f->empresas();
        const QVariantMap valores{{"Id", 9},
                                  {"NombreEmpresa", "NUEVE"},
                                  {"FechaAlta", QDate(2026, 1, 1)},
                                  {"FechaBaja", QDate(2026, 12, 31)},
                                  {"Moneda", "Euros"},
                                  {"Cambio", 1},
                                  {"Usuario", "LUIS"}};
        for (auto it = valores.begin(); it != valores.end(); ++it)
            t->setValue(it.key(), it.value());
        ServerParams p;
        p.host = QStringLiteral("/tmp/oficina");
        p.port = 5433;
        p.database = QStringLiteral("transportes_oficina");
        p.user = QStringLiteral("clara");
        // Chooses a server destination (true) with these parameters, as if the user had filled the
        // boxes.
        f->fijarDestino(true, p);
        mensajes.esperar(T::Informacion); // the files are still to be created
        // Only the "files still to be created" notice is scripted. The record must be stored, and
        // the boxes must still hold what was typed, with the port shown as text.
        f->crearFicheros();
        QCOMPARE(mensajes.pendientes(), 0);
        QCOMPARE(enRegistro("NombreEmpresa", 9).toString(), QStringLiteral("NUEVE"));
        QVERIFY(f->findChild<QRadioButton *>("REnServidor")->isChecked());
        // Pairs of const char* deduced from the first std::pair. Each box's text is compared with
        // the UTF-8 literal.
        for (const auto &[caja, texto] : {std::pair{"TxtNuevoServidor", "/tmp/oficina"},
                                          {"TxtNuevoPuerto", "5433"},
                                          {"TxtNuevaBase", "transportes_oficina"},
                                          {"TxtNuevoUsuario", "clara"}})
            QCOMPARE(f->findChild<QLineEdit *>(caja)->text(), QString::fromUtf8(texto));
    }

    // Refused before any file is touched: the open company, the same company as source, and a
    // source whose folder is the target's.
    void creationRefusals_data() {
        // Target code, source code picked in the list, and the leading text of the refusal. Code 9
        // is the company with no files, and 10 is the source whose folder the target would use.
        QTest::addColumn<int>("destino");
        QTest::addColumn<int>("origen");
        QTest::addColumn<QString>("texto");
        QTest::newRow("abierta") << 7 << 8
                                 << "No se pueden crear los ficheros de la empresa abierta";
        QTest::newRow("misma") << 8 << 8
                               << "No se pueden importar los datos de la misma empresa que desea "
                                  "crear:\r\r8 - OCHO";
        QTest::newRow("origen en el destino")
            << 9 << 10 << "No se pueden crear los ficheros de la empresa en la carpeta";
    }
    void creationRefusals() {
        QFETCH(int, destino);
        QFETCH(int, origen);
        QFETCH(QString, texto);
        abrirSiete();
        // Company 10 lives where company 9's new folder would go.
        const QString nueve = programa->crearEmpresa(9, "NUEVE", false);
        // Company 9 is registered with an empty folder and Ficheros 0, and company 10 with the
        // folder just made for 9, so creating 9 would land on 10's files.
        registrar(9, "NUEVE", "", false);
        registrar(10, "DIEZ", nueve);
        // The refusal must happen before any file is written, so 10's database is compared byte
        // for byte.
        const QByteArray antes = leer(QDir(nueve).filePath("datos.db"));
        MensajesGuionizados mensajes;
        if (destino != 9)
            mensajes.esperar(T::Error, true); // files exist: go on
        // For targets 7 and 8, whose files exist, an error is first answered yes to carry on, and
        // this second one is the refusal. Target 9 gets only the refusal.
        mensajes.esperar(T::Error);
        auto f = ventana(destino);
        f->listaEmpresas()->locate("Id", origen);
        // Ticks one group, so the refusal cannot be blamed on having nothing to import.
        f->marcarGrupo(Empresas::Grupo::Clientes, true);
        f->crearFicheros();
        QVERIFY2(mensajes.ultimoTexto().startsWith(texto), qPrintable(mensajes.ultimoTexto()));
        QCOMPARE(leer(QDir(nueve).filePath("datos.db")), antes);
        // Every row leaves company 9 marked as having no files.
        QCOMPARE(enRegistro("Ficheros", 9).toInt(), 0);
    }

    void dateBoxesOfEveryTickedGroupAreRequired() {
        registrar(9, "NUEVE", "", false);
        MensajesGuionizados mensajes;
        // An informative question answered yes, then the error about the missing "to" date.
        mensajes.esperar(T::Informacion, true).esperar(T::Error);
        auto f = ventana(9);
        f->listaEmpresas()->locate("Id", 8);
        f->marcarGrupo(Empresas::Grupo::Viajes, true);
        // The trips group is ticked with only its "from" date filled, so the check of every ticked
        // group's dates must stop creation.
        f->fijarPeriodo(Empresas::Grupo::Viajes, "01/01/06", "");
        f->crearFicheros();
        QCOMPARE(mensajes.ultimoTexto(),
                 QStringLiteral("Atención: debe introducir la fecha hasta la que importar los "
                                "viajes."));
        // No folder is made for company 9 when the dates are refused.
        QVERIFY(!QFileInfo::exists(programa->ruta("Emp9")));
    }

    // The folder changes only when the user has said yes twice and the new one holds a company.
    void changingTheFolder_data() {
        // sigue answers the first warning. respuesta is the text typed into the folder prompt,
        // with "<cancelar>" meaning the prompt is cancelled. cambia says whether Ruta must end as
        // "movida".
        QTest::addColumn<bool>("sigue");
        QTest::addColumn<QString>("respuesta");
        QTest::addColumn<bool>("cambia");
        QTest::newRow("cancelada la pregunta") << false << "" << false;
        QTest::newRow("cancelada la ruta") << true << "<cancelar>" << false;
        QTest::newRow("carpeta sin empresa") << true << "TEMP" << false;
        QTest::newRow("carpeta de otra empresa") << true << "Emp7" << false;
        QTest::newRow("carpeta movida") << true << "movida" << true;
    }
    void changingTheFolder() {
        QFETCH(bool, sigue);
        QFETCH(QString, respuesta);
        QFETCH(bool, cambia);
        // Company 8's files are moved to "movida" first, so only that folder holds a company and
        // the stored "Emp8" no longer exists.
        QVERIFY(QDir().rename(ocho, programa->ruta("movida")));
        MensajesGuionizados mensajes;
        mensajes.esperar(T::Atencion, sigue);
        if (sigue) {
            // With the question declined, nothing more is asked. Otherwise the typed path (or a
            // cancel) is scripted, and unless cancelled, a success notice or an error follows.
            mensajes.esperarTexto(respuesta == "<cancelar>" ? std::nullopt
                                                            : std::optional<QString>(respuesta));
            if (respuesta != "<cancelar>")
                mensajes.esperar(cambia ? T::Informacion : T::Error);
        }
        auto f = ventana(8);
        f->cambiarRuta();
        QCOMPARE(mensajes.pendientes(), 0);
        // Every refusal leaves "Emp8". The accepted move stores the bare name as typed.
        QCOMPARE(enRegistro("Ruta", 8).toString(),
                 cambia ? QStringLiteral("movida") : QStringLiteral("Emp8"));
    }

    // A folder the deletion must not empty is refused before the questions; otherwise three
    // yeses delete the company's files, its folder and its record.
    void deletion_data() {
        // ruta is the folder stored for company 8, with placeholders for the program folder and
        // the home folder. respuestas counts the yeses given before the first no, and 3 means all
        // of them.
        QTest::addColumn<QString>("ruta");
        QTest::addColumn<int>("respuestas"); // yeses given before a no; 3: all
        QTest::addColumn<bool>("eliminada");
        QTest::newRow("carpeta del programa") << "<programa>" << 0 << false;
        QTest::newRow("carpeta personal") << "<inicio>" << 0 << false;
        QTest::newRow("carpeta de otra empresa") << "Emp7" << 0 << false;
        QTest::newRow("no a la segunda") << "Emp8" << 1 << false;
        QTest::newRow("confirmada") << "Emp8" << 3 << true;
    }
    void deletion() {
        QFETCH(QString, ruta);
        QFETCH(int, respuestas);
        QFETCH(bool, eliminada);
        abrirSiete();
        // Placeholders become real paths, while "Emp7" and "Emp8" are stored as given and resolved
        // inside the program folder.
        const QString carpeta = ruta == "<programa>" ? programa->carpeta()
                                : ruta == "<inicio>" ? QDir::homePath()
                                                     : ruta;
        // The folder is written straight into the registry, bypassing the window, so the refusals
        // are tested on whatever Ruta holds.
        Carpetas::registro(programa->carpeta())
            ->exec(QStringLiteral("UPDATE empresas SET Ruta = '%1' WHERE Id = 8").arg(carpeta));
        const QStringList antes = contenido();
        MensajesGuionizados mensajes;
        // Refused folders raise one warning and no confirmation at all.
        if (ruta.startsWith('<') || ruta == "Emp7") {
            mensajes.esperar(T::Atencion);
        } else {
            // The first confirmation is yes for any count above 0 and the second for any count
            // above 1. A third question, a warning, comes only after a second yes, and the final
            // notice only on deletion. With respuestas 1: yes, then no, and nothing more is asked.
            mensajes.esperar(T::Confirmacion, respuestas > 0)
                .esperar(T::Confirmacion, respuestas > 1);
            if (respuestas > 1)
                mensajes.esperar(T::Atencion, respuestas > 2);
            if (eliminada)
                mensajes.esperar(T::Informacion);
        }
        auto f = ventana(8);
        f->eliminarEmpresa();
        QCOMPARE(mensajes.pendientes(), 0);
        QCOMPARE(enRegistro("Id", 8).toString(),
                 eliminada ? QStringLiteral("<sin registro>") : QStringLiteral("8"));
        // Company 8's own folder disappears only on deletion. In the refused rows Ruta points
        // elsewhere, but that folder must survive too.
        QCOMPARE(QFileInfo::exists(ocho), !eliminada);
        if (!eliminada)
            QCOMPARE(contenido(), antes);
        // Company 7's database survives every row, including the one where 8's Ruta is 7's folder.
        QVERIFY(QFileInfo(QDir(siete).filePath("datos.db")).isFile());
    }

    void theOpenCompanyCannotBeDeleted() {
        // The open company is refused with a single warning, and its registry row stays.
        abrirSiete();
        MensajesGuionizados mensajes;
        mensajes.esperar(T::Atencion);
        auto f = ventana(7);
        f->eliminarEmpresa();
        QVERIFY(mensajes.ultimoTexto().startsWith("Atención: no se puede eliminar la empresa "
                                                  "activa \r\rSIETE"));
        QCOMPARE(enRegistro("Id", 7).toInt(), 7);
    }

    // A company made on a server from the window: created, shown with its server, opened as the
    // open company (nothing of it in a folder), and deleted with its database only when the
    // second question is answered yes.
    void serverCompanyFromTheWindow_data() {
        QTest::addColumn<bool>("borrarBase");
        QTest::newRow("database kept") << false;
        QTest::newRow("database dropped") << true;
    }
    void serverCompanyFromTheWindow() {
        QFETCH(bool, borrarBase);
        QString porque;
        // One server shared by all cases. If it cannot be had but is installed, the reason fails
        // the case. Otherwise the case is skipped.
        ServidorPrueba *s = ServidorPrueba::compartido(&porque);
        if (!s) {
            if (ServidorPrueba::instalado())
                QFAIL(qPrintable(porque));
            QSKIP("the database server is not installed");
        }
        // Each row uses its own database name, so a database kept by the first row does not clash
        // with the second on the shared server.
        const QString base = borrarBase ? "velmora_ventana_b" : "velmora_ventana_a";
        abrirSiete();
        registrar(9, "NUEVE", "", false);
        MensajesGuionizados mensajes;
        auto f = ventana(9);
        ServerParams p;
        p.host = s->socket();
        p.port = s->puerto();
        p.database = base;
        p.user = s->usuario();
        f->fijarDestino(true, p);
        // An informative question answered yes, then the success notice.
        mensajes.esperar(T::Informacion, true).esperar(T::Informacion);
        f->crearFicheros();
        QCOMPARE(mensajes.pendientes(), 0);
        QVERIFY2(mensajes.ultimoTexto().contains("se ha creado correctamente"),
                 qPrintable(mensajes.ultimoTexto()));
        // A server company is recorded with its database, marked as having files, with an empty
        // Ruta, and no Emp9 folder is made.
        QCOMPARE(enRegistro("BaseDatos", 9).toString(), base);
        QCOMPARE(enRegistro("Ficheros", 9).toInt(), 1);
        QVERIFY(enRegistro("Ruta", 9).toString().isEmpty());
        QVERIFY(!QFileInfo::exists(programa->ruta("Emp9")));
        QCOMPARE(f->findChild<QLineEdit *>("TxtBaseDatos")->text(), base);

        // Opening it switches the shared connection to the server and writes the server keys to
        // [Empresa].
        f->abrirEmpresa();
        QCOMPARE(mensajes.pendientes(), 0);
        QCOMPARE(principal->windowTitle(), QStringLiteral("Empresa: 9 - NUEVE"));
        QVERIFY(datos->db->isPostgres());
        QVERIFY(datos->TPortes->isActive());
        {
            const IniFile ini(programa->ini());
            QCOMPARE(ini.readString("Empresa", "BaseDatos", ""), base);
            QCOMPARE(ini.readString("Empresa", "Servidor", ""), s->socket());
            // The default "x" separates a missing key from an empty one: the key must be written
            // and empty.
            QVERIFY(ini.readString("Empresa", "Ruta", "x").isEmpty());
        }
        // The open company cannot be deleted; back to the folder company, it can.
        auto g = ventana(7);
        g->abrirEmpresa();
        QVERIFY(!datos->db->isPostgres());
        QCOMPARE(IniFile(programa->ini()).readString("Empresa", "BaseDatos", "x"), QString());
        auto h = ventana(9);
        // Two confirmations, a warning, then the question on dropping the database, answered
        // borrarBase, and the final notice.
        mensajes.esperar(T::Confirmacion)
            .esperar(T::Confirmacion)
            .esperar(T::Atencion)
            .esperar(T::Confirmacion, borrarBase)
            .esperar(T::Informacion);
        h->eliminarEmpresa();
        QCOMPARE(mensajes.pendientes(), 0);
        // The second-to-last message, the drop question, names the database.
        QVERIFY(mensajes.vistos()[mensajes.vistos().size() - 2].texto.contains(base));
        QCOMPARE(enRegistro("Id", 9).toString(), QStringLiteral("<sin registro>"));
        // The server's "postgres" database is used to look the company's database up in
        // pg_database. It must remain exactly when the user said no.
        Connection c("comprobar");
        ServerParams m = p;
        m.database = "postgres";
        c.setServer(m);
        c.open();
        Statement st(c, "SELECT 1 FROM pg_database WHERE datname = ?");
        st.bind(1, base);
        QCOMPARE(st.step(), !borrarBase);
    }

    // "Mover datos" there and back: a folder company to a database of the server, with the
    // counts of both sides shown and its folder kept as it was; back to a folder, refused while
    // the old folder is still there, then done once it has been put aside, with the records
    // the same and the database kept.
    void movingAFolderCompanyToTheServerAndBack() {
        // The shared server is taken as in the previous case: fail if installed but unusable,
        // otherwise skip.
        QString porque;
        ServidorPrueba *s = ServidorPrueba::compartido(&porque);
        if (!s) {
            if (ServidorPrueba::instalado())
                QFAIL(qPrintable(porque));
            QSKIP("the database server is not installed");
        }
        abrirSiete();
        ServerParams p;
        p.host = s->socket();
        p.port = s->puerto();
        p.database = "velmora_mover";
        p.user = s->usuario();
        const QString base8 = QDir(ocho).filePath("datos.db");
        const QByteArray antes = leer(base8);
        MensajesGuionizados mensajes;
        auto f = ventana(8);
        ServerParams propuesto;
        // Replaces the server chooser. It records the parameters the window proposes and answers
        // with p, so the proposed database name can be checked.
        f->elegirServidor = [&](QWidget *, const ServerParams &pr) -> std::optional<ServerParams> {
            propuesto = pr;
            return p;
        };
        // A warning answered yes, then the notice with the counts of both sides, which is the text
        // checked below.
        mensajes.esperar(T::Atencion, true).esperar(T::Informacion);
        f->moverDatos();
        QCOMPARE(mensajes.pendientes(), 0);
        QCOMPARE(propuesto.database, QStringLiteral("velmora_emp8"));
        QVERIFY2(mensajes.ultimoTexto().contains("portes: 2 registros en el origen, 2 en la copia"),
                 qPrintable(mensajes.ultimoTexto()));
        QVERIFY(mensajes.ultimoTexto().contains("Emp8"));
        QCOMPARE(enRegistro("BaseDatos", 8).toString(), p.database);
        QCOMPARE(enRegistro("Servidor", 8).toString(), s->socket());
        QCOMPARE(enRegistro("UsuarioServidor", 8).toString(), s->usuario());
        QVERIFY(enRegistro("Ruta", 8).toString().isEmpty());
        // Company 8's folder database is byte-identical after the move, so the move copies rather
        // than changes the source.
        QCOMPARE(leer(base8), antes);
        // Count, lowest and highest haul number, or an empty list if the query gives no row. Used
        // to compare the two copies.
        const auto portesEn = [](Connection &c) {
            Statement st(c, "SELECT COUNT(*), MIN(Numero), MAX(Numero) FROM portes");
            return st.step() ? QStringList{st.column(0).toString(), st.column(1).toString(),
                                           st.column(2).toString()}
                             : QStringList();
        };
        {
            Connection c("comprobar");
            c.setServer(p);
            c.open();
            QCOMPARE(portesEn(c), (QStringList{"2", "000001/06", "000002/06"}));
        }

        // Back to the folder "Emp8", which still holds the old copy: refused, nothing changed.
        mensajes.esperar(T::Error);
        f->moverDatos();
        QCOMPARE(mensajes.pendientes(), 0);
        QVERIFY2(mensajes.ultimoTexto().contains("ya tiene una empresa"),
                 qPrintable(mensajes.ultimoTexto()));
        QCOMPARE(enRegistro("BaseDatos", 8).toString(), p.database);
        QCOMPARE(leer(base8), antes);

        // Renaming the old folder aside frees "Emp8" for the return move.
        QVERIFY(QDir().rename(ocho, programa->ruta("Emp8.antigua")));
        mensajes.esperar(T::Atencion, true).esperar(T::Informacion);
        f->moverDatos();
        QCOMPARE(mensajes.pendientes(), 0);
        QVERIFY2(mensajes.ultimoTexto().contains("portes: 2 registros en el origen, 2 en la copia"),
                 qPrintable(mensajes.ultimoTexto()));
        // Back in a folder, Ruta holds the folder again and the server columns are NULL. The
        // server copy keeps its 2 hauls.
        QCOMPARE(QDir::cleanPath(enRegistro("Ruta", 8).toString()), QDir::cleanPath(ocho));
        QVERIFY(enRegistro("BaseDatos", 8).isNull());
        QVERIFY(enRegistro("Servidor", 8).isNull());
        {
            Connection c("comprobar");
            c.setPath(ocho);
            c.open();
            QCOMPARE(portesEn(c), (QStringList{"2", "000001/06", "000002/06"}));
        }
        {
            Connection c("comprobar");
            c.setServer(p);
            c.open();
            QCOMPARE(portesEn(c).value(0), QStringLiteral("2"));
        }
        // The company opens from its new folder.
        f->abrirEmpresa();
        QCOMPARE(principal->windowTitle(), QStringLiteral("Empresa: 8 - OCHO"));
        QVERIFY(!datos->db->isPostgres());
        QCOMPARE(datos->TPortes->recordCount(), 2);
    }

    // A move that cannot be made says why and leaves the registry and the folders alone.
    void movingRefused_data() {
        // Company code, database name answered by the chooser, and the kind and leading text of
        // the refusal.
        QTest::addColumn<int>("codigo");
        QTest::addColumn<QString>("base");
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QString>("texto");
        QTest::newRow("the open company")
            << 7 << "velmora_siete" << int(T::Atencion)
            << "Atención: no se pueden mover los datos de la empresa activa \r\rSIETE";
        QTest::newRow("database name")
            << 8 << "Ocho Datos" << int(T::Error)
            << "No se pueden mover los datos de la empresa 8 - OCHO:\r\rel nombre de la base";
        QTest::newRow("server unreachable")
            << 8 << "velmora_ocho" << int(T::Error)
            << "No se pueden mover los datos de la empresa 8 - OCHO:\r\rNo se puede llegar al "
               "servidor";
    }
    void movingRefused() {
        QFETCH(int, codigo);
        QFETCH(QString, base);
        QFETCH(int, tipo);
        QFETCH(QString, texto);
        abrirSiete();
        // A fresh empty directory used as the server's socket directory, where no server listens,
        // giving the "unreachable" row.
        QTemporaryDir sinServidor;
        MensajesGuionizados mensajes;
        auto f = ventana(codigo);
        f->elegirServidor = [&](QWidget *, const ServerParams &) -> std::optional<ServerParams> {
            ServerParams p;
            p.host = sinServidor.path();
            p.database = base;
            p.user = "velmora";
            return p;
        };
        // The registry's bytes and the program folder's listing are taken before the move and must
        // be identical after the refusal.
        const QByteArray registro = leer(QDir(programa->carpeta()).filePath("empresas.db"));
        const QStringList antes = contenido();
        mensajes.esperar(T(tipo));
        f->moverDatos();
        QCOMPARE(mensajes.pendientes(), 0);
        QVERIFY2(mensajes.ultimoTexto().startsWith(texto), qPrintable(mensajes.ultimoTexto()));
        QCOMPARE(leer(QDir(programa->carpeta()).filePath("empresas.db")), registro);
        QCOMPARE(contenido(), antes);
        QCOMPARE(principal->windowTitle(), QStringLiteral("Empresa: 7 - SIETE"));
    }

    // The server's password is typed in a dialog of its own, from the keyboard: Enter connects,
    // Esc gives up.
    void serverPasswordDialog() {
        // The server parameters only fill the dialog. No server is contacted by this case.
        ServerParams p;
        p.host = "/tmp/socket";
        p.database = "velmora_emp3";
        p.user = "ana";
        QString titulo, motivo, usuario;
        // Armed before pedir, which blocks in the dialog. It checks the caption, the reason, the
        // user filled from p.user, and that the focused password box hides its text. Typing and
        // pressing Return makes pedir return the typed text.
        cuandoAparezca<TFormContrasenaServidor>(this, [&](TFormContrasenaServidor *d) {
            titulo = d->windowTitle();
            motivo = d->findChild<QLabel *>("LMotivo")->text();
            usuario = d->findChild<QLineEdit *>("TxtUsuario")->text();
            auto *caja = d->findChild<QLineEdit *>("TxtContrasena");
            QVERIFY(caja->hasFocus());
            QCOMPARE(caja->echoMode(), QLineEdit::Password);
            QTest::keyClicks(caja, "s3creta");
            QTest::keyClick(caja, Qt::Key_Return);
        });
        QCOMPARE(
            TFormContrasenaServidor::pedir(p, "El servidor pide la contraseña del usuario ana."),
            std::optional<QString>("s3creta"));
        QCOMPARE(titulo, QStringLiteral("Contraseña del servidor"));
        QCOMPARE(motivo, QStringLiteral("El servidor pide la contraseña del usuario ana."));
        QCOMPARE(usuario, QStringLiteral("ana"));
        // Here Escape closes the dialog after typing, and pedir returns no value at all rather
        // than the "x" typed.
        cuandoAparezca<TFormContrasenaServidor>(this, [](TFormContrasenaServidor *d) {
            QTest::keyClicks(d->findChild<QLineEdit *>("TxtContrasena"), "x");
            QTest::keyClick(d, Qt::Key_Escape);
        });
        QCOMPARE(TFormContrasenaServidor::pedir(p, "otra vez"), std::nullopt);
    }

    // The window's keys reach it from a box, where Ctrl+A would select the box's text.
    void keysReachTheWindowFromABox() {
        // Company 9 has no files. The window's Ctrl+A, pressed while the search box has focus,
        // must still reach the window and give its notice.
        registrar(9, "NUEVE", "", false);
        MensajesGuionizados mensajes;
        mensajes.esperar(T::Informacion);
        auto f = ventana(9);
        // Shortcuts need the window shown and active, hence the wait before typing.
        f->show();
        QVERIFY(QTest::qWaitForWindowActive(f.get()));
        auto *buscar = f->findChild<QLineEdit *>("TxtBuscar");
        buscar->setFocus();
        QTest::keyClick(buscar, Qt::Key_A, Qt::ControlModifier);
        QVERIFY2(mensajes.ultimoTexto().startsWith("Debe crear los ficheros de la empresa"),
                 qPrintable(mensajes.ultimoTexto()));
    }

    // Companies 7, 8 and 9 are registered. "oc" finds OCHO despite the case, and "AAA" finds 9 by
    // name.
    void searchMovesByNameOrCode() {
        registrar(9, "AAA EN PROGRAMA", "", false);
        MensajesGuionizados mensajes;
        auto f = ventana(7);
        f->buscar("oc");
        QCOMPARE(f->empresas()->value("Id").toInt(), 8);
        f->buscar("AAA");
        QCOMPARE(f->empresas()->value("Id").toInt(), 9);
        // After switching the order off name, "7" finds company 7 by code, shown first of the
        // three.
        f->ordenarPorNombre(false);
        f->buscar("7");
        QCOMPARE(f->empresas()->value("Id").toInt(), 7);
        QCOMPARE(f->posicion(), QStringLiteral("1 de 3"));
    }

    // Landscape, one line per company in the list's order, the open company in the header.
    void printedList() {
        // The list is laid out through MotorListado over the window's table, and only the first
        // page is inspected.
        abrirSiete();
        MensajesGuionizados mensajes;
        auto f = ventana();
        MotorListado motor(f->listado(), f->empresas());
        // A page wider than tall means landscape.
        QVERIFY(motor.tamanoPapel().width() > motor.tamanoPapel().height());
        const PaginaListado &pagina = motor.paginas().first();
        const QStringList textos = pagina.textos();
        QVERIFY(textos.contains("LISTADO DE EMPRESAS"));
        QVERIFY2(textos.contains("7 - SIETE [01/01/2005 - 31/12/2005]"),
                 qPrintable(textos.join('|')));
        const QStringList detalle = pagina.textos(ElementoPagina::Banda::Detalle);
        QVERIFY(detalle.indexOf("OCHO") >= 0);
        // OCHO is listed before SIETE, following the list's order, and company 8's folder is
        // printed as the stored "Emp8".
        QVERIFY(detalle.indexOf("OCHO") < detalle.indexOf("SIETE"));
        QVERIFY(detalle.contains("Emp8"));
    }

    void refusedWhileChildWindowsAreOpen() {
        // An open child window makes the companies action refuse with a notice naming EMPRESAS.
        principal->abrirVentana("FormPrueba", [] { return new QWidget; });
        MensajesGuionizados mensajes;
        mensajes.esperar(T::Informacion);
        principal->accion("ActMostrarEmpresas")->trigger();
        QCOMPARE(mensajes.ultimoTexto(),
                 QStringLiteral("Antes de abrir EMPRESAS debe cerrar todas las ventanas."));
    }

    // "Importar empresa antigua" as a user goes through it: the old folder chosen, what was
    // found shown with the next free code and the folder's name, a code already taken refused
    // in the dialog, the company created and registered, the summary with its save button, and
    // the imported company opened in every record window.
    void importingAnOldCompany() {
        // Builds an old-format company from generated data in a temporary folder, then rewrites
        // its hauls file with one duplicate, so the import must skip exactly one record.
        QTemporaryDir trabajo;
        const QString origen = trabajo.filePath("Origen");
        Generador::Tamano tamano = Generador::Tamano::demo();
        tamano.portes = 300;
        tamano.reportes = 100;
        tamano.viajes = 200;
        tamano.facturas = 60;
        tamano.lineasFactura = 200;
        tamano.gastos = 80;
        Generador::generarEmpresa(origen, tamano, 5);
        const QString antigua = trabajo.filePath("Transportes Viejos");
        QString error;
        QVERIFY2(escribirEmpresaAntigua(QDir(origen).filePath("datos.db"), antigua, 1252, &error),
                 qPrintable(error));
        // The old hauls file again, the first haul's number repeated in a last record.
        QList<QVariantList> portes;
        int viajes = 0, facturas = 0;
        {
            Connection c("origen");
            c.setPath(origen);
            c.open();
            // Columns are read with the schema's field types, so the rows can be written back to
            // the old-format file unchanged.
            const TableDef *def = Schema::find("portes.DB");
            Statement st(c.handle(), "SELECT * FROM portes ORDER BY ID");
            while (st.step()) {
                QVariantList fila;
                for (int i = 0; i < def->fields.size(); ++i)
                    fila << st.columnAs(i, def->fields[i].type);
                portes << fila;
            }
            // Trip and invoice counts of the source, compared later with the imported company's
            // tables.
            Statement v(c.handle(), "SELECT (SELECT COUNT(*) FROM viaje), (SELECT COUNT(*) FROM "
                                    "facturas)");
            QVERIFY(v.step());
            viajes = v.column(0).toInt();
            facturas = v.column(1).toInt();
            QVariantList repetido = portes.first();
            // The copy of the first haul gets the last row's first column plus one. With IDs up to
            // 300 it gets 301, so only the haul number is repeated.
            repetido[0] = portes.last()[0].toLongLong() + 1;
            portes << repetido;
        }
        // Replaces the hauls file of the old folder with every row plus the duplicate.
        QVERIFY(escribirTablaParadox(QDir(antigua).filePath("portes.DB"),
                                     camposAntiguos("portes.DB"), portes, 1252));

        abrirSiete();
        MensajesGuionizados mensajes;
        auto f = ventana(7);
        // Replace the folder and file choosers, so the old folder and the report path come from
        // the case.
        f->elegirCarpetaAntigua = [&](QWidget *, const QString &) { return antigua; };
        const QString guardado = programa->ruta("informe.txt");
        f->elegirFicheroInforme = [&](QWidget *, const QString &) { return guardado; };
        QString portesVistos, codigoPropuesto, nombrePropuesto, carpetaVista, resumen;
        // Inside the import dialog it reads the hauls count shown in column 2, and the proposed
        // code and name. It then tries code 8, which is taken and expects one error, before
        // settling on code 12 and a new name. The report dialog's handler is armed before the
        // second click, because that click blocks until the report closes.
        cuandoAparezca<TFormImportarAntigua>(this, [&](TFormImportarAntigua *d) {
            auto *tablas = d->findChild<QTableWidget *>("RejillaTablas");
            for (int i = 0; i < tablas->rowCount(); ++i)
                if (tablas->item(i, 0)->text() == "portes.DB")
                    portesVistos = tablas->item(i, 2)->text();
            auto *codigo = d->findChild<QLineEdit *>("TxtId");
            auto *nombre = d->findChild<QLineEdit *>("TxtNombreEmpresa");
            codigoPropuesto = codigo->text();
            nombrePropuesto = nombre->text();
            codigo->setText("8"); // OCHO's
            mensajes.esperar(T::Error);
            d->findChild<QPushButton *>("BImportar")->click();
            codigo->setText("12");
            nombre->setText("HISTÓRICO");
            carpetaVista = d->findChild<QLabel *>("LCarpeta")->text();
            cuandoAparezca<TFormInformeImportacion>(this, [&](TFormInformeImportacion *informe) {
                resumen = informe->findChild<QPlainTextEdit *>("TxtResumen")->toPlainText();
                mensajes.esperar(T::Informacion);
                informe->findChild<QPushButton *>("BGuardarInforme")->click();
                informe->findChild<QPushButton *>("BCerrar")->click();
            });
            d->findChild<QPushButton *>("BImportar")->click();
        });
        f->findChild<QPushButton *>("BImportarAntigua")->click();
        QCOMPARE(mensajes.pendientes(), 0);
        // The dialog counts every record in the file, including the duplicate.
        QCOMPARE(portesVistos, QString::number(portes.size()));
        // 9 is the next code after 7 and 8. The proposed name is the old folder's name in
        // capitals.
        QCOMPARE(codigoPropuesto, QStringLiteral("9"));
        QCOMPARE(nombrePropuesto, QStringLiteral("TRANSPORTES VIEJOS"));
        QVERIFY2(mensajes.vistos().first().texto.contains("ya existe"),
                 qPrintable(mensajes.vistos().first().texto));
        // Company 12 is given the folder "Emp12" in the program folder, stored with its full path
        // and marked as having files, and the window's cursor is left on it.
        const QString doce = QDir(programa->carpeta()).filePath("Emp12");
        QCOMPARE(carpetaVista, QDir::toNativeSeparators(doce));
        QCOMPARE(enRegistro("NombreEmpresa", 12).toString(), QStringLiteral("HISTÓRICO"));
        QCOMPARE(enRegistro("Ruta", 12).toString(), doce);
        QCOMPARE(enRegistro("Ficheros", 12).toInt(), 1);
        QCOMPARE(f->empresas()->value("Id").toInt(), 12);
        // With N rows in the file, the summary reads N records, N-1 imported and 1 not imported.
        // The saved report names record N as the one refused.
        QVERIFY2(resumen.contains(QStringLiteral("portes.DB: %1 registros, %2 importados, 1 no "
                                                 "importados")
                                      .arg(portes.size())
                                      .arg(portes.size() - 1)),
                 qPrintable(resumen));
        const QString informe = QString::fromUtf8(leer(guardado));
        QVERIFY2(informe.contains(QStringLiteral("portes.DB, registro %1:").arg(portes.size())),
                 qPrintable(informe));

        // The user completes the company's data and opens it: every window shows it.
        Table *t = f->empresas();
        // The import leaves these fields empty. They are filled and stored before opening, because
        // opening needs them.
        t->edit();
        const QVariantMap datosEmpresa{
            {"Usuario", "ANA"},     {"CIF", "B9"}, {"Domicilio", "C/ 9"},    {"Poblacion", "Soria"},
            {"Provincia", "Soria"}, {"CP", 42002}, {"Telefono", "975111111"}};
        for (auto it = datosEmpresa.begin(); it != datosEmpresa.end(); ++it)
            t->setValue(it.key(), it.value());
        QVERIFY(f->grabar());
        f->abrirEmpresa();
        QCOMPARE(principal->windowTitle(), QStringLiteral("Empresa: 12 - HISTÓRICO"));
        // One haul fewer than in the file, and the same trips and invoices as the source.
        QCOMPARE(datos->TPortes->recordCount(), int(portes.size()) - 1);
        QCOMPARE(datos->TViajes->recordCount(), viajes);
        QCOMPARE(datos->TFacturas->recordCount(), facturas);
        for (const auto &[accion, ventanaHija] :
             {std::pair{"ActMostrarPortes", "FormPortes"},
              {"ActMostrarReportes", "FormReportes"},
              {"ActViajes", "FormViajes"},
              {"ActFacturas", "FormFacturacion"},
              {"ActClientes", "FormClientes"},
              {"ActLugares", "FormLugares"},
              {"ActMostrarCamiones", "FormCamiones"},
              {"ActMostrarCamioneros", "FormCamioneros"},
              {"ActGastosCamiones", "FormGastos"},
              {"ActMostrarGastosMensuales", "FormGastosMensuales"},
              {"ActGastosAnuales", "FormGastosAnuales"},
              {"actCamionGastos", "FormGastosCamion"},
              {"actViajesCamion", "FormKmCamion"},
              {"ActKmCamionero", "FormKmCamionero"},
              {"actSegurosVencimiento", "FormVencimientosSeguros"},
              {"ActTotalClientes", "FormLIPRC"}}) {
            // Each action must open its window over the imported company.
            principal->accion(accion)->trigger();
            QVERIFY2(principal->ventanaHija(ventanaHija), accion);
        }
        // Only the error for code 8 and the notice on saving the report were shown in the whole
        // case.
        QCOMPARE(mensajes.vistos().size(), 2);
    }
};

// QTEST_MAIN supplies main and the application object, and the moc include is needed because the
// Q_OBJECT class lives in this .cpp.
QTEST_MAIN(TstFormEmpresas)
#include "tst_formempresas.moc"
