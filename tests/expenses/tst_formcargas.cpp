/*
 * Drives the load dialog TFormCargas as a user would. Widgets are found by object name with hijo
 * and clicked with pulsar, and each expected message box is scripted in order with
 * MensajesGuionizados. init opens company 1 with truck 1111AAA, reads the main menu's settings
 * from the program's ini and creates the folder of the default Access path. The tests then check
 * the dialog's text against the company through valor and against the file through FicheroAccess.
 */
#include "FicheroJet4.h"
#include "MensajesGuionizados.h"
#include "ProgramaTemporal.h"
#include "app/TFormMenuPrincipal.h"
#include "expenses/CargaGastos.h"
#include "expenses/FicheroAccess.h"
#include "expenses/TFormCargas.h"
#include "store/Connection.h"
#include "store/IniFile.h"
#include "store/Statement.h"
#include "store/TDatos.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

// The load dialog as a user drives it: its start values, the file it proposes or is given, the
// pre-load and two definitive loads.
class TstFormCargas : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramaTemporal> programa;
    // Holds the main menu whose load action must be enabled; its settings are read from the
    // program's ini in init.
    std::unique_ptr<TFormMenuPrincipal> principal;
    std::unique_ptr<TDatos> datos;

    // The file the dialog proposes, derived from the temporary program's folder.
    QString predeterminado() const { return CargaGastos::rutaPredeterminada(programa->carpeta()); }
    template <typename T> static T *hijo(QWidget *w, const char *nombre) {
        T *h = w->findChild<T *>(QString::fromLatin1(nombre));
        // qFatal ends the whole run, so a renamed widget stops every test instead of failing one.
        if (!h)
            qFatal("no %s", nombre);
        return h;
    }
    static void pulsar(QWidget *w, const char *boton) { hijo<QPushButton>(w, boton)->click(); }
    QVariant valor(const QString &sql) {
        Statement st(*datos->db, sql);
        return st.step() ? st.column(0) : QVariant();
    }

    // Two 2001 rows, one with the unknown plate 9999ZZZ, and one tax row with only a Sello amount
    // of 120.
    const QByteArray kDatos = R"({"GastosVarios":[
        {"ID":1,"Matricula":"1111AAA","Fecha":"2001-03-05","Importe":100.5},
        {"ID":2,"Matricula":"9999ZZZ","Fecha":"2001-04-01","Importe":30}],
      "GastosImpuestos":[{"ID":1,"Matricula":"1111AAA","ImporteSello":120}]})";

private Q_SLOTS:
    void init() {
        programa = std::make_unique<ProgramaTemporal>();
        principal = std::make_unique<TFormMenuPrincipal>();
        datos = std::make_unique<TDatos>();
        ABRIR_EMPRESA(*programa, *datos->db, 1, QStringLiteral("TRANSPORTES PRUEBA"));
        principal->ajustes = AjustesEmpresa::leer(IniFile(programa->ini()));
        ProgramaTemporal::insertar(*datos->db, "camiones.DB", {{"Matricula", "1111AAA"}});
        // The folder must exist for escribirJet4 to write the default file, and startValues needs
        // it empty at first.
        QDir().mkpath(QFileInfo(predeterminado()).path());
    }
    void cleanup() {
        datos.reset();
        principal.reset();
        programa.reset();
    }

    // Every time it opens: all kinds ticked, Access the only file type, the year 2001, no
    // reloading, warnings on; the path of the program's own file only when it is there.
    void startValues() {
        QVERIFY(principal->findChild<QAction *>("actCargaGastos")->isEnabled());
        // Once without the default file and once with it. A new dialog each round shows the values
        // are set on every opening.
        for (bool existe : {false, true}) {
            if (existe)
                QVERIFY(escribirJet4(predeterminado(), "{}"));
            TFormCargas d;
            d.show();
            QCOMPARE(d.windowTitle(), QStringLiteral("Cargas de datos externas..."));
            QCOMPARE(hijo<QLineEdit>(&d, "TxtRuta")->text(),
                     existe ? QDir::toNativeSeparators(predeterminado()) : QString());
            for (const char *cb : {"CBGastosVarios", "CBTelefono", "CBTaller", "CBSeguridadSocial",
                                   "CBITV", "CBSello", "CBSeguros", "CBAvisar"})
                QVERIFY2(hijo<QCheckBox>(&d, cb)->isChecked(), cb);
            QVERIFY(!hijo<QCheckBox>(&d, "CBRecargar")->isChecked());
            QVERIFY(!hijo<QCheckBox>(&d, "CBOtros")->isEnabled());
            QVERIFY(hijo<QRadioButton>(&d, "RBAccess")->isChecked());
            for (const char *rb : {"RBParadox", "RBDBase", "RBFicherodetexto"})
                QVERIFY(!hijo<QRadioButton>(&d, rb)->isEnabled());
            QCOMPARE(hijo<QLineEdit>(&d, "TxtDesde")->text(), QStringLiteral("01/01/2001"));
            QCOMPARE(hijo<QLineEdit>(&d, "TxtHasta")->text(), QStringLiteral("31/12/2001"));
            QCOMPARE(hijo<QLineEdit>(&d, "TxtEjercicio")->text(), QStringLiteral("2001"));
        }
    }

    // The proposed file loaded twice, as a new user would: pre-load, load, load again.
    void loadTwice() {
        QVERIFY(escribirJet4(predeterminado(), kDatos));
        MensajesGuionizados m;
        TFormCargas d;
        d.show();
        // Leaves only Varios and Sello ticked, with the year 2005 to spread the tax over.
        for (const char *cb : {"CBTelefono", "CBTaller", "CBSeguridadSocial", "CBITV", "CBSeguros"})
            hijo<QCheckBox>(&d, cb)->setChecked(false);
        hijo<QLineEdit>(&d, "TxtEjercicio")->setText(QStringLiteral("2005"));

        m.esperar(TipoMensaje::Informacion);
        pulsar(&d, "BPrecarga");
        // The pre-load counts the unknown plate too: 100.5 + 30 = 130,50.
        QCOMPARE(m.ultimoTexto(),
                 QStringLiteral("La carga seleccionada tiene los siguientes datos:\r\r **GASTOS "
                                "VARIOS:\r   · Número gastos: 2 de 2\r   · Importe total: "
                                "130,50\r\r **GASTOS SELLO:\r   · Número gastos: 1 de 1\r   · "
                                "Importe total: 120,00"));

        // The warning for 9999ZZZ comes first, then the report.
        m.esperar(TipoMensaje::Atencion).esperar(TipoMensaje::Informacion);
        pulsar(&d, "BCargaDefinitiva");
        QCOMPARE(m.pendientes(), 0);
        // Index 1, because the pre-load's message seen earlier stays at 0.
        QVERIFY(m.vistos()[1].texto.contains("9999ZZZ"));
        QVERIFY(m.ultimoTexto().contains(" ** GASTOS SELLO: \r   · Total registros de la carga "
                                         "externa: 12\r   · Total nuevos cargados: 12"));
        // Sello 120 over the year 2005 gives twelve copies of 10.
        QCOMPARE(valor("SELECT COUNT(*) FROM Gastos WHERE Tipo = 'Impuestos' AND ImporteTotal = 10 "
                       "AND Fecha LIKE '2005-%'")
                     .toInt(),
                 12);

        // Again, without warnings: only the unknown plate is selected, and left.
        hijo<QCheckBox>(&d, "CBAvisar")->setChecked(false);
        m.esperar(TipoMensaje::Informacion);
        pulsar(&d, "BCargaDefinitiva");
        QVERIFY(m.ultimoTexto().contains(" ** GASTOS VARIOS: \r   · Total registros de la carga "
                                         "externa: 1\r   · Total nuevos cargados: 0"));
        // 1 Varios copy + 12 Sello copies. The unknown plate added nothing.
        QCOMPARE(valor("SELECT COUNT(*) FROM Gastos").toInt(), 13);
        const auto filas = FicheroAccess::leerTabla(predeterminado(), "GastosVarios");
        QVERIFY(filas[0].marcado("Cargado"));
        QVERIFY(!filas[1].marcado("Cargado"));
        // The dialog marks with the real current date, unlike the fixed hoy in the load tests.
        QCOMPARE(FicheroAccess::leerTabla(predeterminado(), "GastosImpuestos")[0].fecha(
                     "FechaCargaSELLO"),
                 QDate::currentDate());
    }

    // Each command reads the file the box names at that moment, chosen or typed; a missing one
    // is reported once per ticked kind and nothing is loaded.
    void fileOfTheBox() {
        QVERIFY(escribirJet4(predeterminado(), kDatos));
        const QString otro = programa->ruta("otro.mdb");
        // A second file, whose single row of 1 tells its pre-load apart from the default file's.
        QVERIFY(escribirJet4(otro, R"({"GastosVarios":[{"ID":1,"Matricula":"1111AAA",
            "Fecha":"2001-03-05","Importe":1}]})"));
        MensajesGuionizados m;
        TFormCargas d;
        d.show();
        for (const char *cb :
             {"CBTelefono", "CBTaller", "CBSeguridadSocial", "CBITV", "CBSello", "CBSeguros"})
            hijo<QCheckBox>(&d, cb)->setChecked(false);
        auto *ruta = hijo<QLineEdit>(&d, "TxtRuta");

        ruta->setText(otro);
        m.esperar(TipoMensaje::Informacion);
        pulsar(&d, "BPrecarga");
        QVERIFY(m.ultimoTexto().contains("Número gastos: 1 de 1\r   · Importe total: 1,00"));

        // Replaces the file chooser so the test can choose a file without a native dialog.
        d.elegirFichero = [&](QWidget *, const QString &) { return predeterminado(); };
        pulsar(&d, "BBuscar");
        QCOMPARE(ruta->text(), QDir::toNativeSeparators(predeterminado()));
        // A chooser that returns empty, as on cancel, leaves the box as it was.
        d.elegirFichero = [](QWidget *, const QString &) { return QString(); };
        pulsar(&d, "BBuscar");
        QCOMPARE(ruta->text(), QDir::toNativeSeparators(predeterminado()));
        m.esperar(TipoMensaje::Informacion);
        pulsar(&d, "BPrecarga");
        QVERIFY(m.ultimoTexto().contains("Número gastos: 2 de 2"));

        ruta->setText(programa->ruta("no-existe.mdb"));
        hijo<QCheckBox>(&d, "CBSello")->setChecked(true);
        // Clears what was seen so far, so vistos()[0] is the first message of this command.
        m.limpiar();
        // One Atención for each ticked kind, Varios and Sello, then an Error.
        m.esperar(TipoMensaje::Atencion).esperar(TipoMensaje::Atencion).esperar(TipoMensaje::Error);
        pulsar(&d, "BCargaDefinitiva");
        QCOMPARE(m.pendientes(), 0);
        QCOMPARE(m.vistos()[0].texto,
                 QStringLiteral("El fichero seleccionado para la carga de gastos externa: ") +
                     programa->ruta("no-existe.mdb") +
                     QStringLiteral(" no existe. Compruebe la ruta seleccionada y vuelva a "
                                    "intentarlo."));
        QCOMPARE(valor("SELECT COUNT(*) FROM Gastos").toInt(), 0);
    }

    // Without an open company nothing is loaded nor marked.
    void noOpenCompany() {
        QVERIFY(escribirJet4(predeterminado(), kDatos));
        // Closing the database leaves the dialog with no open company.
        datos->db->close();
        MensajesGuionizados m;
        TFormCargas d;
        d.show();
        m.esperar(TipoMensaje::Error);
        pulsar(&d, "BCargaDefinitiva");
        QCOMPARE(m.ultimoTexto(),
                 QStringLiteral("No hay ninguna empresa abierta en la que cargar los gastos."));
        // The refusal comes before any mark is written to the file.
        QVERIFY(!FicheroAccess::leerTabla(predeterminado(), "GastosVarios")[0].marcado("Cargado"));
    }

    // A date or year that cannot be read stops the command with its conversion error.
    void badDates_data() {
        QTest::addColumn<QString>("caja");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("mensaje");
        // 31 February does not exist, so the day fails even though its format is valid.
        QTest::newRow("no such day") << "TxtHasta"
                                     << "31/02/2001"
                                     << "'31/02/2001' no es una fecha válida.";
        QTest::newRow("empty year") << "TxtEjercicio"
                                    << ""
                                    << "'' no es un año válido.";
    }
    void badDates() {
        QFETCH(QString, caja);
        QFETCH(QString, texto);
        QFETCH(QString, mensaje);
        QVERIFY(escribirJet4(predeterminado(), kDatos));
        // The full bytes are kept to show the refused command wrote nothing to the file.
        const QByteArray antes = [&] {
            QFile f(predeterminado());
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        MensajesGuionizados m;
        TFormCargas d;
        d.show();
        // The box name comes from the data row, so findChild is called directly instead of through
        // hijo.
        d.findChild<QLineEdit *>(caja)->setText(texto);
        m.esperar(TipoMensaje::Error);
        pulsar(&d, "BCargaDefinitiva");
        QCOMPARE(m.ultimoTexto(), mensaje);
        QCOMPARE(valor("SELECT COUNT(*) FROM Gastos").toInt(), 0);
        QFile f(predeterminado());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), antes);
    }
};

// Dialogs are shown, so a full application object is needed.
QTEST_MAIN(TstFormCargas)
#include "tst_formcargas.moc"
