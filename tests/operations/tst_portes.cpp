/*
 * Qt Test suite that drives the hauls window (TFormPortes) against a temporary company database
 * and checks what it writes to the trip, report and haul tables and what its printed listing
 * shows. Each test gets a fresh program environment, main menu and data module from init, which
 * are dropped again in cleanup. Message boxes are scripted with MensajesGuionizados before the
 * call that raises them, and results are read back with the viaje and cuenta helpers.
 */
#include "MensajesGuionizados.h"
#include "ProgramaTemporal.h"
#include "app/TFormMenuPrincipal.h"
#include "common/ControlesDatos.h"
#include "common/MotorListado.h"
#include "operations/PorteViaje.h"
#include "operations/TFormPortes.h"
#include "store/IniFile.h"
#include "store/Query.h"
#include "store/TDatos.h"
#include "store/Table.h"

#include <QAction>
#include <QDate>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// The hauls window and what it does to trips and reports.
class TstPortes : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramaTemporal> programa;
    // Created in init and released in cleanup; TFormPortes is built inside each test after these
    // exist.
    std::unique_ptr<TFormMenuPrincipal> principal;
    std::unique_ptr<TDatos> datos;

    // Inserts one haul dated 1 February 2005, priced 100, with Facturado, Pagado and Reportado all
    // "No". The three seeded hauls therefore add up to 300 in the listing test.
    void porte(const char *num, const char *mat, const char *carga, const char *descarga) {
        ProgramaTemporal::insertar(*datos->db, "portes.DB",
                                   {{"Numero", num},
                                    {"Fecha", QDate(2005, 2, 1)},
                                    {"Matricula", mat},
                                    {"Carga", carga},
                                    {"Descarga", descarga},
                                    {"Precio", 100.0},
                                    {"Facturado", "No"},
                                    {"Pagado", "No"},
                                    {"Reportado", "No"}});
    }
    // Returns the trip row with that NumViaje. The tests treat an empty map as "no trip with this
    // number".
    QVariantMap viaje(const QString &num) {
        return ProgramaTemporal::fila(
            *datos->db, QStringLiteral("select * from viaje where NumViaje = '%1'").arg(num));
    }
    // Opens the query and returns the first column of the current row as an int. It is meant for
    // single-value queries such as count(*).
    int cuenta(const QString &sql) {
        Query q(datos->db);
        q.setSql(sql);
        q.open();
        return q.value(q.fieldNames().first()).toInt();
    }

private Q_SLOTS:
    // The data module must exist before ABRIR_EMPRESA opens company 1 on its database, and the
    // company settings are then read from the program's ini file. The seed data covers each driver
    // case: 1111AAA has driver 11111111H, 2222BBB has no CIF, and haul 000003/05 uses 3333CCC,
    // which has no truck row. Haul 000002/05 has an empty unloading place.
    void init() {
        programa = std::make_unique<ProgramaTemporal>();
        principal = std::make_unique<TFormMenuPrincipal>();
        datos = std::make_unique<TDatos>();
        ABRIR_EMPRESA(*programa, *datos->db, 1, QStringLiteral("TRANSPORTES PRUEBA"));
        principal->ajustes = AjustesEmpresa::leer(IniFile(programa->ini()));
        ProgramaTemporal::insertar(*datos->db, "Camioner.DB",
                                   {{"CIF", "11111111H"}, {"Apellidos", "PÉREZ"}});
        ProgramaTemporal::insertar(*datos->db, "camiones.DB",
                                   {{"Matricula", "1111AAA"}, {"CIF", "11111111H"}});
        ProgramaTemporal::insertar(*datos->db, "camiones.DB", {{"Matricula", "2222BBB"}});
        porte("000001/05", "1111AAA", "ZARAGOZA", "MADRID");
        porte("000002/05", "2222BBB", "LEÓN", "");
        porte("000003/05", "3333CCC", "HUESCA", "TERUEL");
    }
    // Releases the objects in the reverse order of their creation.
    void cleanup() {
        datos.reset();
        principal.reset();
        programa.reset();
    }

    // preparar opens the window on the first haul, 000001/05. The trip copies number, places,
    // plate and date from the haul, takes the driver's CIF from the truck, and stores the haul's
    // ID in NumeroPorte.
    void passToTripCreatesItWithTheDriver() {
        MensajesGuionizados mensajes;
        TFormPortes v;
        v.preparar();
        mensajes.esperar(TipoMensaje::Informacion);
        v.pasarAViaje();
        QCOMPARE(mensajes.ultimoTexto(),
                 QStringLiteral("El porte ha sido pasado a viaje correctamente."));
        const QVariantMap t = viaje("000001/05");
        QCOMPARE(t.value("NumeroPorte").toInt(), v.tabla()->value("ID").toInt());
        QCOMPARE(t.value("NumPorte").toString(), QStringLiteral("000001/05"));
        QCOMPARE(t.value("Origen").toString(), QStringLiteral("ZARAGOZA"));
        QCOMPARE(t.value("Destino").toString(), QStringLiteral("MADRID"));
        QCOMPARE(t.value("MatricTractor").toString(), QStringLiteral("1111AAA"));
        QCOMPARE(t.value("FechaSalida").toDate(), QDate(2005, 2, 1));
        QCOMPARE(t.value("CondCIF").toString(), QStringLiteral("11111111H"));
        // Trucks without driver, or missing from the trucks table, leave the driver empty.
        for (const char *num : {"000002/05", "000003/05"}) {
            // Moves to 000002/05 (truck without CIF) and then to 000003/05 (truck not in the
            // table). Each pass still reports success.
            v.tabla()->next();
            mensajes.esperar(TipoMensaje::Informacion);
            v.pasarAViaje();
            QVERIFY(viaje(num).value("CondCIF").isNull());
        }
    }

    // The existing trip is only given the haul's ID. Its own Origen and CondCIF stay, Destino
    // stays null because it was never set, and the count of 1 shows that no second trip was made.
    void passToAnExistingTripOnlyLinksIt() {
        ProgramaTemporal::insertar(
            *datos->db, "viaje.DB",
            {{"NumViaje", "000001/05"}, {"Origen", "OTRO"}, {"CondCIF", "X"}});
        MensajesGuionizados mensajes;
        TFormPortes v;
        v.preparar();
        mensajes.esperar(TipoMensaje::Informacion);
        v.pasarAViaje();
        QCOMPARE(
            mensajes.ultimoTexto(),
            QStringLiteral("Ya existe un viaje con este número. Se ha añadido el ID del porte."));
        const QVariantMap t = viaje("000001/05");
        QCOMPARE(t.value("NumeroPorte").toInt(), v.tabla()->value("ID").toInt());
        QCOMPARE(t.value("Origen").toString(), QStringLiteral("OTRO"));
        QCOMPARE(t.value("CondCIF").toString(), QStringLiteral("X"));
        QVERIFY(t.value("Destino").isNull());
        QCOMPARE(cuenta("select count(*) from viaje"), 1);
    }

    void passToTripWithoutNumberOrWhileTyping() {
        MensajesGuionizados mensajes;
        TFormPortes v;
        v.show();
        // A haul still being typed is stored before its trip is made.
        v.accion("ActNuevoPorte")->trigger();
        Table *t = v.tabla();
        t->setValue("Numero", "000009/05");
        t->setValue("Matricula", "1111AAA");
        t->setValue("Descarga", "SORIA");
        for (const char *f : {"Facturado", "Pagado", "Reportado"})
            t->setValue(QString::fromLatin1(f), "No");
        mensajes.esperar(TipoMensaje::Informacion);
        v.accion("ActPasarViaje")->trigger();
        // Browse state shows the insert was posted before the trip was created. The trip's
        // NumeroPorte then matches the ID the haul got on posting.
        QCOMPARE(t->state(), DataSet::Browse);
        QCOMPARE(viaje("000009/05").value("NumeroPorte").toInt(), t->value("ID").toInt());
        QVERIFY(t->value("ID").toInt() > 0);
        // A haul that cannot be stored makes no trip.
        v.accion("ActNuevoPorte")->trigger();
        t->setValue("Numero", "000010/05");
        mensajes.esperar(TipoMensaje::Error);
        v.accion("ActPasarViaje")->trigger();
        QVERIFY(viaje("000010/05").isEmpty());
        // Discards the failed insert so that the filter below can be applied.
        t->cancel();
        // An empty table has no haul to pass.
        t->setFilter("[Numero] = '999999/99'");
        t->setFiltered(true);
        // Same plain message as for a haul without a number.
        mensajes.esperar(TipoMensaje::Plano);
        v.pasarAViaje();
        QCOMPARE(mensajes.ultimoTexto(),
                 QStringLiteral("Actualice los valores antes de continuar."));
    }

    // The number is checked before the haul is stored: without one the window asks for it and
    // the haul stays as typed; one typed in the box and not yet left counts.
    void passToTripAsksForTheNumberBeforeStoring() {
        MensajesGuionizados mensajes;
        TFormPortes v;
        v.show();
        v.accion("ActNuevoPorte")->trigger();
        Table *t = v.tabla();
        t->setValue("Matricula", "1111AAA");
        for (const char *f : {"Facturado", "Pagado", "Reportado"})
            t->setValue(QString::fromLatin1(f), "No");
        mensajes.esperar(TipoMensaje::Plano);
        v.accion("ActPasarViaje")->trigger();
        QCOMPARE(mensajes.ultimoTexto(),
                 QStringLiteral("Actualice los valores antes de continuar."));
        // The haul is still in Insert state, so nothing was stored and the typed plate is kept.
        QCOMPARE(t->state(), DataSet::Insert);
        QCOMPARE(t->value("Matricula").toString(), QStringLiteral("1111AAA"));
        QCOMPARE(cuenta("select count(*) from viaje"), 0);

        auto *numero = v.findChild<CajaDatos *>("TxtNumero");
        QVERIFY(numero);
        numero->setFocus();
        numero->setCursorPosition(0);
        // Typing starts at the first position of the box, and the focus is not moved away before
        // the action fires. The number is read from the box as 000011/05, which is the trip number
        // checked below.
        QTest::keyClicks(numero, "00001105");
        mensajes.esperar(TipoMensaje::Informacion);
        v.accion("ActPasarViaje")->trigger();
        QCOMPARE(mensajes.ultimoTexto(),
                 QStringLiteral("El porte ha sido pasado a viaje correctamente."));
        QCOMPARE(t->state(), DataSet::Browse);
        QCOMPARE(viaje("000011/05").value("NumeroPorte").toInt(), t->value("ID").toInt());
    }

    // The report row copies the haul's number, plate and the Facturado and Pagado flags, and the
    // haul is marked "Sí". A second call on the same haul must fail with an error, add no row, and
    // leave the haul marked and in Browse state.
    void addReportTwice() {
        MensajesGuionizados mensajes;
        TFormPortes v;
        v.preparar();
        mensajes.esperar(TipoMensaje::Informacion);
        v.anadirReporte();
        QCOMPARE(mensajes.ultimoTexto(), QStringLiteral("El reporte se ha añadido correctamente."));
        QCOMPARE(v.tabla()->value("Reportado").toString(), QStringLiteral("Sí"));
        QCOMPARE(cuenta("select count(*) from reportes where Numero = '000001/05' and Matricula = "
                        "'1111AAA' "
                        "and Facturado = 'No' and Pagado = 'No'"),
                 1);
        mensajes.esperar(TipoMensaje::Error);
        v.anadirReporte();
        QCOMPARE(mensajes.ultimoTexto(), QStringLiteral("El reporte NO se ha añadido."));
        QCOMPARE(cuenta("select count(*) from reportes"), 1);
        QCOMPARE(v.tabla()->value("Reportado").toString(), QStringLiteral("Sí"));
        QCOMPARE(v.tabla()->state(), DataSet::Browse);
    }

    void reportAndHaulChangeTogether() {
        // When the haul cannot be marked as reported (the database refuses the change), no
        // report is left behind.
        datos->db->exec("CREATE TRIGGER rechazo BEFORE UPDATE ON portes BEGIN SELECT RAISE(ABORT, "
                        "'disco lleno'); END");
        MensajesGuionizados mensajes;
        TFormPortes v;
        v.preparar();
        mensajes.esperar(TipoMensaje::Error);
        v.anadirReporte();
        QCOMPARE(mensajes.ultimoTexto(), QStringLiteral("El reporte NO se ha añadido."));
        QCOMPARE(cuenta("select count(*) from reportes"), 0);
        // The haul keeps "No" and no report row remains, so the report insert is undone together
        // with the failed haul change.
        QCOMPARE(v.tabla()->value("Reportado").toString(), QStringLiteral("No"));
        QCOMPARE(v.tabla()->state(), DataSet::Browse);
    }

    void synchronisationQuestions() {
        ProgramaTemporal::insertar(*datos->db, "viaje.DB",
                                   {{"NumViaje", "000001/05"},
                                    {"Origen", "ZARAGOZA"},
                                    {"Destino", "MADRID"},
                                    {"MatricTractor", "1111AAA"}});
        MensajesGuionizados mensajes;
        TFormPortes v;
        v.preparar();
        // Only the destination differs: one question, answered No.
        v.tabla()->edit();
        v.tabla()->setValue("Descarga", "VALENCIA");
        // Answers No to one confirmation.
        mensajes.esperar(TipoMensaje::Confirmacion, false);
        QVERIFY(v.grabar());
        // Only one message appears because origin and plate already match the trip. Inside the
        // text, \r separates the lines.
        QCOMPARE(mensajes.vistos().size(), 1);
        QCOMPARE(mensajes.ultimoTexto(),
                 QStringLiteral(
                     "Existe un viaje con: \r\r    ·  Número: 000001/05\r    ·  Origen: ZARAGOZA\r"
                     "    · Destino: MADRID\r\r ¿Desea cambiar el destino por VALENCIA?"));
        // The No answer leaves the trip's destination as MADRID.
        QCOMPARE(viaje("000001/05").value("Destino").toString(), QStringLiteral("MADRID"));
        // All three differ: the later questions show the trip as it was read.
        mensajes.limpiar();
        v.tabla()->edit();
        v.tabla()->setValue("Carga", "TERUEL");
        v.tabla()->setValue("Matricula", "2222BBB");
        // Scripted order: Yes to destination, its information message, Yes to origin, its
        // information message, then No to plate. Indices 0 to 4 of vistos() follow this order.
        mensajes.esperar(TipoMensaje::Confirmacion, true)
            .esperar(TipoMensaje::Informacion)
            .esperar(TipoMensaje::Confirmacion, true)
            .esperar(TipoMensaje::Informacion)
            .esperar(TipoMensaje::Confirmacion, false);
        QVERIFY(v.grabar());
        // The origin question, at index 2, still lists MADRID as the destination, although the
        // first answer has just changed it to VALENCIA.
        QVERIFY(mensajes.vistos()[2].texto.contains(QStringLiteral("    · Destino: MADRID\r")));
        QVERIFY(mensajes.vistos()[2].texto.endsWith(
            QStringLiteral(" ¿Desea cambiar el origen por TERUEL?")));
        QCOMPARE(mensajes.vistos()[4].texto,
                 QStringLiteral(
                     "Existe un viaje con: \r\r    ·  Número: 000001/05\r    ·  Matrícula cabeza: "
                     "1111AAA\r\r ¿Desea cambiar la matrícula del viaje por 2222BBB?"));
        // Destination and origin follow the two Yes answers. The plate stays 1111AAA after the No
        // answer.
        const QVariantMap t = viaje("000001/05");
        QCOMPARE(t.value("Destino").toString(), QStringLiteral("VALENCIA"));
        QCOMPARE(t.value("Origen").toString(), QStringLiteral("TERUEL"));
        QCOMPARE(t.value("MatricTractor").toString(), QStringLiteral("1111AAA"));
    }

    void noQuestionsWithoutUnloadingPlaceAndAfterDelete() {
        ProgramaTemporal::insertar(*datos->db, "viaje.DB",
                                   {{"NumViaje", "000002/05"}, {"Origen", "OTRO"}});
        ProgramaTemporal::insertar(*datos->db, "viaje.DB",
                                   {{"NumViaje", "000003/05"},
                                    {"Destino", "TERUEL"},
                                    {"Origen", "HUESCA"},
                                    {"MatricTractor", "X"}});
        MensajesGuionizados mensajes;
        TFormPortes v;
        v.preparar();
        QVERIFY(v.tabla()->locate("Numero", "000002/05"));
        v.tabla()->edit();
        v.tabla()->setValue("Precio", 5.0);
        // No messages are scripted here, so the save must not ask anything.
        QVERIFY(v.grabar()); // no unloading place: nothing asked
        // Deleting asks about the haul that becomes current (000003/05, plate differs).
        mensajes.esperar(TipoMensaje::Confirmacion, true).esperar(TipoMensaje::Confirmacion, false);
        v.eliminar();
        // After deleting 000002/05, the next haul, 000003/05, becomes current.
        QCOMPARE(v.tabla()->value("Numero").toString(), QStringLiteral("000003/05"));
        QVERIFY(
            mensajes.ultimoTexto().endsWith(QStringLiteral("matrícula del viaje por 3333CCC?")));
    }

    void listingPdf() {
        TFormPortes v;
        v.preparar();
        // With the total shown and Pagado = 'No', all three seeded hauls are listed. The expected
        // total is 3 × 100, printed with a decimal comma as 300,00.
        v.setMostrarTotal(true);
        v.filtrarPorValor("Pagado", "No");
        QTemporaryDir dir;
        const QString pdf = dir.filePath("portes.pdf");
        MotorListado motor(v.listado(), v.tabla());
        QVERIFY(motor.guardarPdf(pdf));
        QProcess p;
        // Needs the pdftotext tool on the PATH; -layout keeps each label and its value on one line
        // so the regular expressions can match them.
        p.start("pdftotext", {"-layout", pdf, "-"});
        QVERIFY(p.waitForFinished());
        const QString texto = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(texto.contains("LISTADO DE PORTES"), qPrintable(texto));
        QVERIFY(texto.contains("[Pagado] = 'No'"));
        QVERIFY2(texto.contains(QRegularExpression(QStringLiteral("Nº: +3"))), qPrintable(texto));
        QVERIFY(texto.contains("Total:"));
        QVERIFY(texto.contains("300,00"));
        // The header is expected to show the company code 1 and the company name opened in init.
        // "1/1" is the page counter.
        QVERIFY2(texto.contains(QRegularExpression("1 - +TRANSPORTES PRUEBA")), qPrintable(texto));
        QVERIFY(texto.contains("1/1"));
        // No haul matches: the listing still prints, with a zero total.
        v.filtrarPorValor("Pagado", "Sí");
        MotorListado vacio(v.listado(), v.tabla());
        QCOMPARE(vacio.numeroPaginas(), 1);
        QVERIFY(vacio.paginas().first().textos().contains("Total:"));
    }

    void newHaulGetsTodayAndKeepsFlagsEmpty() {
        TFormPortes v;
        v.show();
        v.accion("ActNuevoPorte")->trigger();
        // A new haul gets today's date, while Facturado is left null rather than "No".
        QCOMPARE(v.tabla()->value("Fecha").toDate(), QDate::currentDate());
        QVERIFY(v.tabla()->value("Facturado").isNull());
        QVERIFY(v.focusWidget());
        QCOMPARE(v.focusWidget()->objectName(), QStringLiteral("TxtNumero"));
        // While inserting, the button for passing to a trip is disabled, but its action stays
        // enabled, so triggering the action (as the tests above do) still works. Cancelling the
        // insert enables the button again.
        QVERIFY(!v.findChild<QWidget *>("BActPasarViaje")->isEnabled());
        QVERIFY(v.accion("ActPasarViaje")->isEnabled());
        v.tabla()->cancel();
        QVERIFY(v.findChild<QWidget *>("BActPasarViaje")->isEnabled());
    }
};

QTEST_MAIN(TstPortes)
#include "tst_portes.moc"
