/*
 * Checks start-up and the opening of a company through Arranque: window title, status text,
 * configuration values and the messages shown. Helpers fill company tables with numbered records
 * and start this same executable as a second program, run with "--arrancar" and its own runtime
 * folder as a separate login session. That second program holds the folder's lock until it is
 * killed, which lets the tests check refusal and the takeover of a stale lock. The slots also
 * cover a missing table, a missing key and a missing folder, which report an error and continue.
 */
#include "MensajesGuionizados.h"
#include "ProgramaTemporal.h"
#include "app/Arranque.h"
#include "app/TFormMenuPrincipal.h"
#include "common/Configuracion.h"
#include "common/Programa.h"
#include "store/Connection.h"
#include "store/IniFile.h"
#include "store/TDatos.h"

#include <QApplication>
#include <QDate>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

// Another program: this test program started again with "--arrancar <carpeta del programa>",
// in a login session of its own. It prints "iniciado" once started and waits.
int arrancarYEsperar(const char *carpeta) {
    // The child takes its program folder from the argument and a fixed executable name, then
    // starts as the program would. If start-up is refused it exits with 1 and never prints the
    // line the parent waits for.
    Programa::fijarCarpeta(QString::fromLocal8Bit(carpeta));
    Programa::fijarNombreEjecutable(QStringLiteral("Velmora"));
    Arranque arranque;
    if (!arranque.iniciar())
        return 1;
    // The flush lets the parent's waitForReadyRead see the line at once. The pause loop keeps the
    // child, and its lock, alive until it is killed.
    std::puts("iniciado");
    std::fflush(stdout);
    for (;;)
        pause();
}

std::unique_ptr<QProcess> otroPrograma(const QString &carpeta, const QString &sesion) {
    // A separate XDG_RUNTIME_DIR makes the child look like another login session to anything kept
    // per session.
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), sesion);
    p->setProcessEnvironment(env);
    p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--arrancar"), carpeta});
    // Gives null when nothing arrives within 30 seconds or the first output lacks the start line,
    // so the caller's QVERIFY fails instead of hanging.
    if (!p->waitForReadyRead(30000) || !p->readAll().contains("iniciado"))
        return nullptr;
    return p;
}

void matar(QProcess &p) {
    ::kill(pid_t(p.processId()), SIGKILL);
    p.waitForFinished(20000);
}

} // namespace

// Start-up and the opening of a company, as the user sees them: caption, status text and the
// messages shown.
class TstArranque : public QObject {
    Q_OBJECT

    static void llenar(const QString &carpeta, int portes, int reportes, int viajes) {
        // Record i gets number i padded to six digits plus "/05", e.g. i = 2 gives "000002/05".
        // Portes take day i of one month as their date, so more than 31 would give an invalid
        // date.
        Connection db(QStringLiteral("fixture"));
        db.setPath(carpeta);
        db.open();
        for (int i = 1; i <= portes; ++i)
            ProgramaTemporal::insertar(
                db, QStringLiteral("portes.DB"),
                {{"Numero", QStringLiteral("%1/05").arg(i, 6, 10, QChar('0'))},
                 {"Fecha", QDate(2005, 1, i)},
                 {"Matricula", "A"},
                 {"Facturado", "No"},
                 {"Pagado", "No"},
                 {"Reportado", "No"}});
        for (int i = 1; i <= reportes; ++i)
            ProgramaTemporal::insertar(
                db, QStringLiteral("reportes.DB"),
                {{"Numero", QStringLiteral("%1/05").arg(i, 6, 10, QChar('0'))}});
        for (int i = 1; i <= viajes; ++i)
            ProgramaTemporal::insertar(
                db, QStringLiteral("viaje.DB"),
                {{"NumViaje", QStringLiteral("%1/05").arg(i, 6, 10, QChar('0'))}});
    }

private Q_SLOTS:
    void withoutConfigurationNoCompanyAndNoFile() {
        ProgramaTemporal programa;
        MensajesGuionizados mensajes;
        Arranque arranque;
        // Without an ini file no company opens. Start-up neither creates the file nor opens the
        // shared cursors.
        QVERIFY(arranque.iniciar());
        QCOMPARE(arranque.ventana()->windowTitle(),
                 QStringLiteral("No hay ninguna empresa abierta..."));
        QVERIFY(arranque.ventana()->textoEstado().isEmpty());
        QVERIFY(!QFileInfo::exists(programa.ini()));
        QVERIFY(!arranque.datos()->TPortes->isActive());
        QCOMPARE(arranque.ventana()->ajustes.progreso, 0);
        QCOMPARE(arranque.ventana()->tituloAplicacion, QStringLiteral("Dudovuv oz aruduradore"));
        QCOMPARE(arranque.ventana()->version, QStringLiteral("3.5.3.1553 (02-12-2002)"));
    }

    // An empty program folder gets what creating a company needs: the template with every
    // company table, the registry and "TEMP"; a template already there is left as it is.
    void firstStartPreparesTheProgramFolder() {
        ProgramaTemporal programa;
        MensajesGuionizados mensajes;
        {
            Arranque arranque;
            QVERIFY(arranque.iniciar());
        }
        QVERIFY(QFileInfo(programa.ruta("TEMP")).isDir());
        QVERIFY(QFileInfo(programa.ruta("empresas.db")).isFile());
        const QString plantilla = programa.ruta("Tablas/datos.db");
        {
            Connection db(QStringLiteral("plantilla"));
            db.setDatabaseFile(plantilla);
            db.open();
            for (const TableDef &t : Schema::companyTables())
                QVERIFY2(db.tableExists(t.sqlName), qPrintable(t.sqlName));
            // Adds a table that a rebuilt template would not have. Finding it after the second
            // start shows that the existing template was kept.
            db.exec("CREATE TABLE propia (x)");
        }
        Arranque otra;
        QVERIFY(otra.iniciar());
        Connection db(QStringLiteral("plantilla"));
        db.setDatabaseFile(plantilla);
        db.open();
        QVERIFY(db.tableExists("propia"));
    }

    void opensTheConfiguredCompany() {
        ProgramaTemporal programa;
        // Company 3 gets 2 portes, 1 reporte and 3 viajes, the counts the status text must show.
        llenar(programa.crearEmpresa(3, QStringLiteral("TRANSPORTES ABC")), 2, 1, 3);
        MensajesGuionizados mensajes;
        Arranque arranque;
        QVERIFY(arranque.iniciar());
        TFormMenuPrincipal *v = arranque.ventana();
        QCOMPARE(v->windowTitle(), QStringLiteral("Empresa: 3 - TRANSPORTES ABC"));
        QCOMPARE(v->textoEstado(),
                 QStringLiteral("Inicio: 01/01/2005**2 Portes**1 Reportes**3 Viajes"));
        QCOMPARE(v->ajustes.cambio, 166.386);
        QCOMPARE(v->ajustes.moneda, QStringLiteral("Euros"));
        QCOMPARE(v->ajustes.mostrarTotal, 1);
        TDatos *d = arranque.datos();
        // Every shared cursor is open after start-up, while TGastosViaje and TNeumaticos stay
        // closed.
        for (Table *t : d->tablasCompartidas())
            QVERIFY2(t->isActive(), qPrintable(t->objectName()));
        QVERIFY(!d->TGastosViaje->isActive());
        QVERIFY(!d->TNeumaticos->isActive());

        // The counts are of whole tables, whatever filter a window left on a shared cursor.
        d->TPortes->setFilter(QStringLiteral("[Matricula] = 'NINGUNA'"));
        d->TPortes->setFiltered(true);
        // A comma-decimal rate written to the ini is read back as 2.5 on reopening, so
        // AbrirEmpresa reads the configuration again.
        IniFile(programa.ini()).writeString(Clave::Empresa, Clave::Cambio, QStringLiteral("2,5"));
        QVERIFY(v->AbrirEmpresa());
        QCOMPARE(v->textoEstado(),
                 QStringLiteral("Inicio: 01/01/2005**2 Portes**1 Reportes**3 Viajes"));
        QCOMPARE(v->ajustes.cambio, 2.5);
    }

    void companyWithoutName() {
        ProgramaTemporal programa;
        // With an empty name the title ends after the dash, and the status asks for a company
        // instead of showing counts.
        programa.crearEmpresa(1, QString());
        MensajesGuionizados mensajes;
        Arranque arranque;
        QVERIFY(arranque.iniciar());
        QCOMPARE(arranque.ventana()->windowTitle(), QStringLiteral("Empresa: 1 - "));
        QCOMPARE(arranque.ventana()->textoEstado(),
                 QStringLiteral("Abra una empresa antes de continuar."));
    }

    void failureMessageNamesCompanyErrorAndClass() {
        ProgramaTemporal programa;
        const QString carpeta = programa.crearEmpresa(7, QStringLiteral("TRANSPORTES ABC"));
        {
            Connection db(QStringLiteral("fixture"));
            db.setPath(carpeta);
            db.open();
            // Dropping one table makes opening the company fail with a StoreError naming it.
            db.exec(QStringLiteral("DROP TABLE viaje"));
        }
        MensajesGuionizados mensajes;
        mensajes.esperar(TipoMensaje::Error);
        Arranque arranque;
        QVERIFY(arranque.iniciar());
        QCOMPARE(mensajes.vistos().size(), 1);
        QCOMPARE(
            mensajes.ultimoTexto(),
            QStringLiteral("Se ha producido el siguiente error al intentar abrir la empresa\r\r"
                           "7 - TRANSPORTES ABC\r\rNo se encuentra la tabla viaje.DB.\r De la "
                           "clase: StoreError"));
        TDatos *d = arranque.datos();
        // After the failure TDetalles is open while TViajes and TGastos are not, and the title
        // still names the company.
        QVERIFY(d->TDetalles->isActive());
        QVERIFY(!d->TViajes->isActive());
        QVERIFY(!d->TGastos->isActive());
        QCOMPARE(arranque.ventana()->windowTitle(), QStringLiteral("Empresa: 7 - TRANSPORTES ABC"));
    }

    void periodStartMissing() {
        ProgramaTemporal programa;
        programa.crearEmpresa(2, QStringLiteral("ABC"));
        // Without the period start key opening fails. Only the start and end of the message are
        // checked, not the error text between them.
        IniFile(programa.ini()).deleteKey(Clave::Empresa, Clave::Inicio);
        MensajesGuionizados mensajes;
        mensajes.esperar(TipoMensaje::Error);
        Arranque arranque;
        QVERIFY(arranque.iniciar());
        QVERIFY(mensajes.ultimoTexto().startsWith(QStringLiteral(
            "Se ha producido el siguiente error al intentar abrir la empresa\r\r2 - ABC\r\r")));
        QVERIFY(mensajes.ultimoTexto().endsWith(QStringLiteral("\r De la clase: StoreError")));
    }

    void missingCompanyFolderStartsWithoutCompany() {
        ProgramaTemporal programa;
        // The ini names a folder that does not exist. Start-up reports it by name, opens no
        // company and does not create the folder.
        IniFile(programa.ini())
            .writeString(Clave::Empresa, Clave::Ruta, programa.ruta(QStringLiteral("Emp9")));
        MensajesGuionizados mensajes;
        mensajes.esperar(TipoMensaje::Error);
        Arranque arranque;
        QVERIFY(arranque.iniciar());
        QVERIFY(mensajes.ultimoTexto().contains(QStringLiteral("Emp9")));
        QCOMPARE(arranque.ventana()->windowTitle(),
                 QStringLiteral("No hay ninguna empresa abierta..."));
        QVERIFY(!QFileInfo::exists(programa.ruta(QStringLiteral("Emp9"))));
    }

    void secondInstanceRefused() {
        ProgramaTemporal programa;
        MensajesGuionizados mensajes;
        Arranque primera;
        QVERIFY(primera.iniciar());
        // The first Arranque is still alive, so the second one in the same process is refused with
        // a warning and gets no window.
        mensajes.esperar(TipoMensaje::Atencion);
        Arranque segunda;
        QVERIFY(!segunda.iniciar());
        QCOMPARE(mensajes.ultimoTexto(), QStringLiteral("Dudovuv oz aruduradore ya está abierto."));
        QVERIFY(primera.ventana() != nullptr);
        QVERIFY(segunda.ventana() == nullptr);
    }

    // The lock lives in the program folder: a program started from another login session on
    // the same folder is refused, and the lock of a killed program is taken over.
    void anotherSessionOnTheSameFolderRefused() {
        ProgramaTemporal programa;
        programa.crearEmpresa(1, QStringLiteral("ABC"));
        QTemporaryDir sesion;
        // The first program runs as a child in a session folder of its own, so this refusal comes
        // from the lock in the program folder.
        const std::unique_ptr<QProcess> primera = otroPrograma(programa.carpeta(), sesion.path());
        QVERIFY(primera);

        MensajesGuionizados mensajes;
        mensajes.esperar(TipoMensaje::Atencion);
        {
            // Scoped so the refused instance is gone before the child is killed and a third start
            // is tried.
            Arranque segunda;
            QVERIFY(!segunda.iniciar());
            QCOMPARE(mensajes.ultimoTexto(),
                     QStringLiteral("Dudovuv oz aruduradore ya está abierto."));
        }

        matar(*primera);
        // The killed child's lock file is still there, and the third start must take it over and
        // open company 1.
        QVERIFY(QFileInfo::exists(Programa::ficheroBloqueo()));
        Arranque tercera;
        QVERIFY(tercera.iniciar());
        QCOMPARE(tercera.ventana()->windowTitle(), QStringLiteral("Empresa: 1 - ABC"));
    }

    // Two program folders naming one company folder: the second does not open it.
    void companyOpenFromAnotherProgramFolder() {
        ProgramaTemporal programa;
        const QString empresa = programa.crearEmpresa(1, QStringLiteral("ABC"));
        QTemporaryDir otraCarpeta, sesion;
        // A second program folder whose ini names the same company folder. The child started on it
        // holds the company open.
        IniFile(QDir(otraCarpeta.path()).filePath(QStringLiteral("Velmora.INI")))
            .writeString(Clave::Empresa, Clave::Ruta, empresa);
        const std::unique_ptr<QProcess> otro = otroPrograma(otraCarpeta.path(), sesion.path());
        QVERIFY(otro);

        MensajesGuionizados mensajes;
        mensajes.esperar(TipoMensaje::Error);
        Arranque arranque;
        // Start-up still succeeds, but it reports that the company is open in another program and
        // leaves no company open.
        QVERIFY(arranque.iniciar());
        QVERIFY2(mensajes.ultimoTexto().contains(QStringLiteral("está abierta en otro programa")),
                 qPrintable(mensajes.ultimoTexto()));
        QCOMPARE(arranque.ventana()->windowTitle(),
                 QStringLiteral("No hay ninguna empresa abierta..."));
        // Killed at the end so that the child does not outlive the test.
        matar(*otro);
    }

    void aliasLeftAsFound() {
        ProgramaTemporal programa;
        // An alias is registered before start-up. It must keep its path afterwards, so start-up
        // does not overwrite an alias that is already set.
        Connection::addAlias(QStringLiteral("VIvozed"), QStringLiteral("/otra/carpeta"));
        MensajesGuionizados mensajes;
        Arranque arranque;
        QVERIFY(arranque.iniciar());
        QCOMPARE(Connection::aliasPath(QStringLiteral("VIvozed")), QStringLiteral("/otra/carpeta"));
    }
};

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    // Exactly "--arrancar <folder>" makes this executable act as the second program instead of
    // running the tests.
    if (argc == 3 && std::strcmp(argv[1], "--arrancar") == 0)
        return arrancarYEsperar(argv[2]);
    TstArranque prueba;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&prueba, argc, argv);
}
#include "tst_arranque.moc"
