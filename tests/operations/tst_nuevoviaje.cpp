/*
 * Drives the new-trip wizard step by step against a temporary company that holds two trucks, a
 * trailer, one driver, one client and two places. Helpers type into the wizard's named controls:
 * the haul and report boxes are data-bound and are followed by their link's modificado call, while
 * the trip boxes are plain line edits whose derived values appear on focus events. A cycle stores
 * the haul with BSiguientePorte, the report with BSiguienteReporte and the trip on leaving the
 * trailer box, then adds fuel lines; BValidar or reject ends it. The tests then read the tables
 * through fila and cuenta and compare the messages MensajesGuionizados recorded.
 */
#include "MensajesGuionizados.h"
#include "ProgramaTemporal.h"
#include "app/TFormMenuPrincipal.h"
#include "common/ControlesDatos.h"
#include "common/RejillaEdicion.h"
#include "operations/ResultadoViaje.h"
#include "operations/TFormNuevoViaje.h"
#include "store/IniFile.h"
#include "store/Query.h"
#include "store/TDatos.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QGroupBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <cmath>

// The new-trip wizard: the haul, report and trip of each cycle, the values it fills in, the
// checks of each step and the undo of a cancelled cycle.
class TstNuevoViaje : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramaTemporal> programa;
    std::unique_ptr<TFormMenuPrincipal> principal;
    std::unique_ptr<TDatos> datos;

    // Returns one row of the query as a map from column name to value.
    QVariantMap fila(const QString &sql) { return ProgramaTemporal::fila(*datos->db, sql); }
    // The argument is a table with an optional where clause. For example, cuenta("viaje where
    // NumDias = 2") runs select count(*) as N from viaje where NumDias = 2 and reads N.
    int cuenta(const QString &sql) {
        return fila(QStringLiteral("select count(*) as N from ") + sql).value("N").toInt();
    }

    // A haul as typed in step one. The defaults name the client, truck and places inserted in
    // init, the date is in dd/MM/yy form, and the price is 2000.
    struct Porte {
        QString numero, fecha = QStringLiteral("01/03/05"),
                        cliente = QStringLiteral("TRANSPORTES ANA"),
                        matricula = QStringLiteral("1111AAA"), carga = QStringLiteral("ZARAGOZA"),
                        descarga = QStringLiteral("MADRID"), precio = QStringLiteral("2000");
    };
    static Porte porte(const char *numero) {
        Porte p;
        p.numero = QString::fromLatin1(numero);
        return p;
    }
    // The trip step's values: arrival two days after the haul's 01/03/05, and readings 1000 and
    // 2250. These give the 2 days and 1250 km that cicloCompletoYResultado expects. R1111 is the
    // trailer from init.
    struct Llegada {
        QString fecha = QStringLiteral("03/03/05"), kmSalida = QStringLiteral("1000"),
                kmLlegada = QStringLiteral("2250"), remolque = QStringLiteral("R1111");
    };

    // A missing child stops the whole run through qFatal rather than returning a null pointer to
    // the caller.
    template <typename T> static T *hijo(QWidget *w, const QString &nombre) {
        T *c = w->findChild<T *>(nombre);
        if (!c)
            qFatal("no existe %s", qPrintable(nombre));
        return c;
    }
    // An empty value clears the key with an invalid QVariant instead of looking up an empty
    // string. The link is then told the control changed.
    static void lista(QWidget *w, const QString &nombre, const QString &valor) {
        auto *l = hijo<ListaBusquedaDatos>(w, nombre);
        l->setValorClave(valor.isEmpty() ? QVariant() : QVariant(valor));
        l->enlace()->modificado();
    }
    // Sets a data-bound text box and calls its link's modificado, the same pairing lista and fecha
    // use.
    static void caja(QWidget *w, const QString &nombre, const QString &texto) {
        auto *c = hijo<CajaDatos>(w, nombre);
        c->setText(texto);
        c->enlace()->modificado();
    }
    static void fecha(QWidget *w, const QString &nombre, const QString &texto) {
        auto *c = hijo<CajaFechaDatos>(w, nombre);
        c->setText(texto);
        c->enlace()->modificado();
    }
    // Sends the focus event straight to the child with a Tab reason, without moving the
    // application focus. It then runs pending events so any queued reaction completes before the
    // next call.
    static void foco(QWidget *w, const QString &nombre, QEvent::Type tipo) {
        QFocusEvent e(tipo, Qt::TabFocusReason);
        QApplication::sendEvent(hijo<QWidget>(w, nombre), &e);
        QCoreApplication::processEvents();
    }
    static void pulsar(QWidget *w, const QString &nombre) { hijo<QPushButton>(w, nombre)->click(); }

    // The wizard is a child of the main form but is shown on its own; cleanup deletes any still
    // open. Tests keep it in a QPointer and accept its being gone once closed.
    TFormNuevoViaje *abrir() {
        auto *w = new TFormNuevoViaje(principal.get());
        w->show();
        return w;
    }
    static void teclearPorte(QWidget *w, const Porte &p) {
        caja(w, QStringLiteral("TxtNumero"), p.numero);
        fecha(w, QStringLiteral("TxtFecha"), p.fecha);
        lista(w, QStringLiteral("TxtTransportista"), p.cliente);
        lista(w, QStringLiteral("TxtMatricula"), p.matricula);
        lista(w, QStringLiteral("TxtCarga"), p.carga);
        lista(w, QStringLiteral("TxtDescarga"), p.descarga);
        caja(w, QStringLiteral("TxtPrecio"), p.precio);
        pulsar(w, QStringLiteral("BSiguientePorte"));
    }
    // Step two holds only the report price. Pressing BSiguienteReporte stores the report, and
    // lugaresDelPorte shows the haul's places are checked at this point.
    static void teclearReporte(QWidget *w, const QString &precio) {
        caja(w, QStringLiteral("TxtPrecioReporte"), precio);
        pulsar(w, QStringLiteral("BSiguienteReporte"));
    }
    // The trip step as typed: entering the days and the total fills them in, leaving the
    // trailer stores the trip.
    static void teclearViaje(QWidget *w, const Llegada &l) {
        hijo<QLineEdit>(w, QStringLiteral("TxtFechaLlegada"))->setText(l.fecha);
        // Entering the days box fills in the days from the haul date and the arrival, so the
        // arrival is set first. The readings likewise come before the kilometres box is entered.
        foco(w, QStringLiteral("TxtNumDias"), QEvent::FocusIn);
        hijo<QLineEdit>(w, QStringLiteral("TxtKmSalida"))->setText(l.kmSalida);
        hijo<QLineEdit>(w, QStringLiteral("TxtKmLlegada"))->setText(l.kmLlegada);
        foco(w, QStringLiteral("TxtKmTotales"), QEvent::FocusIn);
        hijo<ListaBusqueda>(w, QStringLiteral("TxtMatricRemolque"))
            ->setValorClave(l.remolque.isEmpty() ? QVariant() : QVariant(l.remolque));
        // Leaving the trailer box is what stores the trip. The key is set on the ListaBusqueda
        // first; an empty remolque clears it.
        foco(w, QStringLiteral("TxtMatricRemolque"), QEvent::FocusOut);
    }
    // Adds a fuel row to the grid, fills place, litres and price in columns 0 to 2, and saves it.
    // The test fails if grabar returns false.
    static void lineaCombustible(QWidget *w, const QString &litros, const QString &precio) {
        auto *r = hijo<RejillaEdicion>(w, QStringLiteral("RejillaCombustible"));
        r->anadir();
        // The row just added is the last one, at rowCount - 1.
        const int f = r->modelo()->rowCount() - 1;
        r->modelo()->setData(r->modelo()->index(f, 0), QStringLiteral("LA JUNQUERA"), Qt::EditRole);
        r->modelo()->setData(r->modelo()->index(f, 1), litros, Qt::EditRole);
        r->modelo()->setData(r->modelo()->index(f, 2), precio, Qt::EditRole);
        QVERIFY(r->grabar());
    }
    // A whole cycle up to the stored trip with two fuel lines.
    void cicloHastaElViaje(QWidget *w, const char *numero) {
        // The two fuel lines come to 300 × 0,8 = 240 plus 200 × 0,75 = 150: 500 litres and 390 in
        // all.
        teclearPorte(w, porte(numero));
        teclearReporte(w, QStringLiteral("500"));
        teclearViaje(w, Llegada());
        lineaCombustible(w, QStringLiteral("300"), QStringLiteral("0,8"));
        lineaCombustible(w, QStringLiteral("200"), QStringLiteral("0,75"));
    }

private Q_SLOTS:
    // Test mode makes QStandardPaths return test-only locations, so the run stays away from the
    // user's real settings and data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() {
        programa = std::make_unique<ProgramaTemporal>();
        principal = std::make_unique<TFormMenuPrincipal>();
        datos = std::make_unique<TDatos>();
        ABRIR_EMPRESA(*programa, *datos->db, 1, QStringLiteral("TRANSPORTES PRUEBA"));
        datos->abrirTablasCompartidas();
        principal->ajustes = AjustesEmpresa::leer(IniFile(programa->ini()));
        auto insertar = [this](const char *tabla, const QVariantMap &v) {
            ProgramaTemporal::insertar(*datos->db, QString::fromLatin1(tabla), v);
        };
        // 1111AAA has driver 11111111H. 2222BBB has none and is used by camionSinConductor. R1111
        // has Tipo Remolque and serves as the trailer.
        insertar("camiones.DB", {{"Matricula", "1111AAA"}, {"CIF", "11111111H"}});
        insertar("camiones.DB", {{"Matricula", "2222BBB"}});
        insertar("camiones.DB", {{"Matricula", "R1111"}, {"Tipo", "Remolque"}});
        // The driver's PtsKm and SueldoBase feed the driver cost that cicloCompletoYResultado
        // checks.
        insertar("Camioner.DB", {{"CIF", "11111111H"},
                                 {"Apellidos", "GARCIA"},
                                 {"PtsKm", 0.05},
                                 {"SueldoBase", 1200.0}});
        insertar("cliente.DB", {{"Apellidos", "TRANSPORTES ANA"}, {"CIF", "B1"}});
        insertar("Lugar.db", {{"Lugar", "ZARAGOZA"}});
        insertar("Lugar.db", {{"Lugar", "MADRID"}});
    }
    // Open wizards are gathered into QPointers first, so if deleting one removes another, the list
    // holds null rather than a dangling pointer. They go before the database and the main form
    // they were built on.
    void cleanup() {
        QList<QPointer<TFormNuevoViaje>> abiertos;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *asistente = qobject_cast<TFormNuevoViaje *>(w))
                abiertos << asistente;
        qDeleteAll(abiertos);
        datos.reset();
        principal.reset();
        programa.reset();
    }

    // The whole cycle as the user types it, then the trip's result as the trips window
    // calculates it once the toll and the other cost are added there.
    void cicloCompletoYResultado() {
        MensajesGuionizados mensajes;
        QPointer<TFormNuevoViaje> w = abrir();
        cicloHastaElViaje(w, "000001/05");
        QCOMPARE(hijo<QLineEdit>(w, QStringLiteral("TxtNumDias"))->text(), QStringLiteral("2"));
        QCOMPARE(hijo<QLineEdit>(w, QStringLiteral("TxtKmTotales"))->text(),
                 QStringLiteral("1250"));
        // Validating asks whether to add another trip; answering No closes the wizard.
        mensajes.esperar(TipoMensaje::Confirmacion, false);
        pulsar(w, QStringLiteral("BValidar"));
        QCOMPARE(mensajes.ultimoTexto(),
                 QStringLiteral("El porte, reporte y viaje se ha añadido correctamente.\r\r"
                                "¿Desea añadir otro viaje?"));
        QVERIFY(!w || !w->isVisible());

        // The haul is marked Reportado Sí once its report exists, while invoicing and collection
        // start at No.
        const QVariantMap p = fila("select * from portes");
        QCOMPARE(p.value("Numero").toString(), QStringLiteral("000001/05"));
        QCOMPARE(p.value("Reportado").toString(), QStringLiteral("Sí"));
        QCOMPARE(p.value("Facturado").toString(), QStringLiteral("No"));
        QCOMPARE(p.value("Pagado").toString(), QStringLiteral("No"));
        QCOMPARE(p.value("Precio").toDouble(), 2000.0);
        const QVariantMap r = fila("select * from reportes");
        QCOMPARE(r.value("Numero").toString(), QStringLiteral("000001/05"));
        QCOMPARE(r.value("Matricula").toString(), QStringLiteral("1111AAA"));
        QCOMPARE(r.value("Facturado").toString(), QStringLiteral("No"));
        QCOMPARE(r.value("Pagado").toString(), QStringLiteral("No"));
        QCOMPARE(r.value("Precio").toDouble(), 500.0);
        const QVariantMap v = fila("select * from viaje");
        QCOMPARE(v.value("NumViaje").toString(), QStringLiteral("000001/05"));
        QCOMPARE(v.value("NumPorte").toString(), QStringLiteral("000001/05"));
        // Besides copying the haul number, the trip links to the haul by portes.ID and to the
        // report by reportes.NumREgistro.
        QCOMPARE(v.value("NumeroPorte").toInt(), p.value("ID").toInt());
        QCOMPARE(v.value("NumeroReporte").toInt(), r.value("NumREgistro").toInt());
        QCOMPARE(v.value("Origen").toString(), QStringLiteral("ZARAGOZA"));
        QCOMPARE(v.value("Destino").toString(), QStringLiteral("MADRID"));
        QCOMPARE(v.value("MatricTractor").toString(), QStringLiteral("1111AAA"));
        QCOMPARE(v.value("MatricRemolque").toString(), QStringLiteral("R1111"));
        QCOMPARE(v.value("CondCIF").toString(), QStringLiteral("11111111H"));
        QCOMPARE(v.value("FechaSalida").toDate(), QDate(2005, 3, 1));
        QCOMPARE(v.value("FechaLlegada").toDate(), QDate(2005, 3, 3));
        QCOMPARE(v.value("NumDias").toInt(), 2);
        QCOMPARE(v.value("KmtTotales").toDouble(), 1250.0);
        QCOMPARE(cuenta("gascombu where NumViaje = '000001/05' and Lugar = 'LA JUNQUERA'"), 2);
        // Every expected message was shown.
        QCOMPARE(mensajes.pendientes(), 0);

        // A toll of 60 and another cost of 40 are added before ResultadoViaje recalculates the
        // trip.
        ProgramaTemporal::insertar(*datos->db, "gasautop.DB",
                                   {{"NumViaje", "000001/05"}, {"Importe", 60.0}});
        ProgramaTemporal::insertar(*datos->db, "gasviaje.DB",
                                   {{"NumViaje", "000001/05"}, {"Importe", 40.0}});
        QVERIFY(ResultadoViaje(*datos).calcular(QStringLiteral("000001/05")).correcto());
        const QVariantMap res = fila("select * from viaje");
        // Worked values. Expenses: 390 fuel + 142.5 driver + 60 + 40 = 632.5. Income: 2000 + 500 =
        // 2500. Profit: 2500 - 632.5 = 1867.5, which is 74.7 % of income. Consumption: 500 / 1250
        // × 100 = 40. Price per litre: 390 / 500 = 0.78. Price per km: 2500 / 1250 = 2. The driver
        // cost of 142.5 comes from ResultadoViaje, using the PtsKm and SueldoBase set in init.
        const QList<QPair<const char *, double>> esperado = {{"TotalCombustible", 390},
                                                             {"TotalLitros", 500},
                                                             {"TotalCosteCamionero", 142.5},
                                                             {"TotalGastos", 632.5},
                                                             {"TotalIngresos", 2500},
                                                             {"Beneficios", 1867.5},
                                                             {"PorcentajeBeneficio", 74.7},
                                                             {"Consumo", 40},
                                                             {"PtaLitro", 0.78},
                                                             {"PrecioKm", 2}};
        // Each field is compared within 1e-9 so floating-point results such as 0.78 still match.
        // The field name is printed on failure.
        for (const auto &[campo, valor] : esperado)
            QVERIFY2(std::abs(res.value(campo).toDouble() - valor) < 1e-9, campo);
    }

    // Departure is the haul's 01/03/05 in every row. Days are arrival minus departure, and
    // kilometres are the distance between the two readings.
    void valoresAutomaticos_data() {
        QTest::addColumn<QString>("llegada");
        QTest::addColumn<QString>("kmSalida");
        QTest::addColumn<QString>("kmLlegada");
        QTest::addColumn<int>("dias");
        QTest::addColumn<double>("km");
        QTest::newRow("dos días") << "03/03/05"
                                  << "1000"
                                  << "2250" << 2 << 1250.0;
        // Arrival on the departure day gives 0 days, which is still stored as a value rather than
        // null.
        QTest::newRow("el mismo día") << "01/03/05"
                                      << "1000"
                                      << "1300" << 0 << 300.0;
        // Readings entered in reverse still give 1250 rather than a negative total.
        QTest::newRow("lecturas al revés") << "03/03/05"
                                           << "2250"
                                           << "1000" << 2 << 1250.0;
        // An empty start reading counts as 0, giving 800 km over the 3 days to 04/03/05.
        QTest::newRow("sin lectura de salida") << "04/03/05"
                                               << ""
                                               << "800" << 3 << 800.0;
    }
    void valoresAutomaticos() {
        QFETCH(QString, llegada);
        QFETCH(QString, kmSalida);
        QFETCH(QString, kmLlegada);
        QFETCH(int, dias);
        QFETCH(double, km);
        MensajesGuionizados mensajes;
        QPointer<TFormNuevoViaje> w = abrir();
        teclearPorte(w, porte("000002/05"));
        teclearReporte(w, QStringLiteral("10"));
        Llegada l;
        l.fecha = llegada;
        l.kmSalida = kmSalida;
        l.kmLlegada = kmLlegada;
        if (kmSalida.isEmpty()) {
            // An empty reading counts as 0 for the total, but the trip still needs it.
            mensajes.esperar(TipoMensaje::Error);
            // The error comes on leaving the trailer box, and by then the kilometres box already
            // reads 800.
            teclearViaje(w, l);
            QCOMPARE(mensajes.ultimoTexto(), QStringLiteral("Falta el valor del campo Kmsalida."));
            QCOMPARE(hijo<QLineEdit>(w, QStringLiteral("TxtKmTotales"))->text(),
                     QString::number(km));
            QCOMPARE(cuenta("viaje"), 0);
            // With the reading now 0, the trailer box is left again, and this time the trip is
            // stored.
            hijo<QLineEdit>(w, QStringLiteral("TxtKmSalida"))->setText(QStringLiteral("0"));
            foco(w, QStringLiteral("TxtMatricRemolque"), QEvent::FocusOut);
        } else {
            teclearViaje(w, l);
        }
        const QVariantMap v = fila("select * from viaje");
        QCOMPARE(v.value("NumDias").toInt(), dias);
        QVERIFY(!v.value("NumDias").isNull());
        QCOMPARE(v.value("KmtTotales").toDouble(), km);
        QCOMPARE(mensajes.pendientes(), 0);
    }

    void lugaresDelPorte_data() {
        QTest::addColumn<QString>("carga");
        QTest::addColumn<QString>("descarga");
        QTest::addColumn<QStringList>("errores");
        // When both places are missing, the destination message comes before the loading one.
        const QString sinDescarga =
            QStringLiteral("Debe introducir el lugar de Descarga del PORTE en el paso 1º.");
        const QString sinCarga =
            QStringLiteral("Debe introducir el lugar de carga del PORTE en el paso 1º.");
        QTest::newRow("sin carga") << ""
                                   << "MADRID" << QStringList{sinCarga};
        QTest::newRow("sin descarga") << "ZARAGOZA"
                                      << "" << QStringList{sinDescarga};
        QTest::newRow("sin ninguno") << ""
                                     << "" << QStringList{sinDescarga, sinCarga};
    }
    // A haul without a place is found out once its report is stored: the wizard can then only
    // be cancelled, and cancelling takes both back.
    void lugaresDelPorte() {
        QFETCH(QString, carga);
        QFETCH(QString, descarga);
        QFETCH(QStringList, errores);
        MensajesGuionizados mensajes;
        QPointer<TFormNuevoViaje> w = abrir();
        Porte p = porte("000003/05");
        p.carga = carga;
        p.descarga = descarga;
        teclearPorte(w, p);
        // One error is expected for each missing place; all are shown while the report is being
        // stored.
        for (int i = 0; i < errores.size(); ++i)
            mensajes.esperar(TipoMensaje::Error);
        teclearReporte(w, QStringLiteral("10"));
        QStringList vistos;
        for (const auto &m : mensajes.vistos())
            vistos << m.texto;
        QCOMPARE(vistos, errores);
        // The haul and the report are both stored before the check, so cancelling has something to
        // undo.
        QCOMPARE(cuenta("portes"), 1);
        QCOMPARE(cuenta("reportes"), 1);
        QCOMPARE(cuenta("viaje"), 0);
        // Both steps are locked and the trip step and validate button are hidden, leaving only
        // cancel.
        QVERIFY(!hijo<QGroupBox>(w, QStringLiteral("PanelPorte"))->isEnabled());
        QVERIFY(!hijo<QGroupBox>(w, QStringLiteral("PanelReporte"))->isEnabled());
        QVERIFY(!hijo<QGroupBox>(w, QStringLiteral("PanelViaje"))->isVisible());
        QVERIFY(!hijo<QPushButton>(w, QStringLiteral("BValidar"))->isVisible());

        // The cancel confirmation is answered Yes, which deletes the haul and the report.
        mensajes.esperar(TipoMensaje::Confirmacion, true);
        w->reject();
        QVERIFY(!w || !w->isVisible());
        QCOMPARE(cuenta("portes"), 0);
        QCOMPARE(cuenta("reportes"), 0);
    }

    void viajeExistente_data() {
        QTest::addColumn<bool>("validar");
        QTest::newRow("validado") << true;
        QTest::newRow("cancelado") << false;
    }
    // A trip already numbered like the haul is linked to it and nothing else is asked; a
    // cancelled cycle gives the trip back the links it had.
    void viajeExistente() {
        QFETCH(bool, validar);
        // A trip numbered 000004/05 already exists, linked to 77 and 88, with origin OTRO.
        ProgramaTemporal::insertar(*datos->db, "viaje.DB",
                                   {{"NumViaje", "000004/05"},
                                    {"NumeroPorte", 77},
                                    {"NumeroReporte", 88},
                                    {"Origen", "OTRO"}});
        MensajesGuionizados mensajes;
        QPointer<TFormNuevoViaje> w = abrir();
        teclearPorte(w, porte("000004/05"));
        // After the report, the wizard only adds the new haul ID to that trip. It skips its own
        // trip step and offers validate at once.
        mensajes.esperar(TipoMensaje::Informacion);
        teclearReporte(w, QStringLiteral("10"));
        QCOMPARE(mensajes.ultimoTexto(),
                 QStringLiteral("Ya existe un viaje con el número de porte [000004/05]. Se ha "
                                "añadido el ID del porte."));
        QVERIFY(!hijo<QGroupBox>(w, QStringLiteral("PanelViaje"))->isVisible());
        QVERIFY(hijo<QPushButton>(w, QStringLiteral("BValidar"))->isVisible());
        const int idPorte = fila("select ID from portes").value("ID").toInt();
        QCOMPARE(fila("select NumeroPorte from viaje").value("NumeroPorte").toInt(), idPorte);

        // Validating asks about another trip, answered No. Cancelling asks for confirmation,
        // answered Yes. So the answer is always the opposite of validar.
        mensajes.esperar(TipoMensaje::Confirmacion, !validar);
        if (validar)
            pulsar(w, QStringLiteral("BValidar"));
        else
            w->reject();
        QVERIFY(!w || !w->isVisible());
        QCOMPARE(cuenta("viaje"), 1);
        const QVariantMap v = fila("select * from viaje");
        // The existing trip keeps its own origin in both cases.
        QCOMPARE(v.value("Origen").toString(), QStringLiteral("OTRO"));
        if (validar) {
            QCOMPARE(v.value("NumeroPorte").toInt(), idPorte);
            QCOMPARE(cuenta("portes"), 1);
            QCOMPARE(cuenta("reportes"), 1);
        } else {
            // Cancelling restores both of the trip's earlier links and removes the new haul and
            // report.
            QCOMPARE(v.value("NumeroPorte").toInt(), 77);
            QCOMPARE(v.value("NumeroReporte").toInt(), 88);
            QCOMPARE(cuenta("portes"), 0);
            QCOMPARE(cuenta("reportes"), 0);
        }
    }

    void camionSinConductor() {
        MensajesGuionizados mensajes;
        QPointer<TFormNuevoViaje> w = abrir();
        Porte p = porte("000005/05");
        p.matricula = QStringLiteral("2222BBB");
        teclearPorte(w, p);
        // A truck with no CIF brings an informational message when the report is stored. The trip
        // is then stored without a driver.
        mensajes.esperar(TipoMensaje::Informacion);
        teclearReporte(w, QStringLiteral("10"));
        QCOMPARE(mensajes.ultimoTexto(),
                 QStringLiteral("El camión [2222BBB]. no tiene ningún camionero asociado."));
        teclearViaje(w, Llegada());
        const QVariantMap v = fila("select * from viaje");
        QCOMPARE(v.value("MatricTractor").toString(), QStringLiteral("2222BBB"));
        QVERIFY(v.value("CondCIF").isNull());
        QCOMPARE(mensajes.pendientes(), 0);
    }

    // "Sí" to another trip starts a clean cycle; cancelling that one after its trip and fuel
    // lines were stored removes all of it and nothing of the first.
    void cancelarConservaElCicloAnterior() {
        MensajesGuionizados mensajes;
        QPointer<TFormNuevoViaje> w = abrir();
        cicloHastaElViaje(w, "000006/05");
        // Answering Yes to another trip keeps the wizard open with an empty first step.
        mensajes.esperar(TipoMensaje::Confirmacion, true);
        pulsar(w, QStringLiteral("BValidar"));
        QVERIFY(w->isVisible());
        QVERIFY(hijo<QGroupBox>(w, QStringLiteral("PanelPorte"))->isEnabled());
        QVERIFY(!hijo<QGroupBox>(w, QStringLiteral("PanelReporte"))->isVisible());
        QVERIFY(!hijo<QGroupBox>(w, QStringLiteral("PanelViaje"))->isVisible());
        QVERIFY(!hijo<QPushButton>(w, QStringLiteral("BValidar"))->isVisible());
        QVERIFY(hijo<CajaDatos>(w, QStringLiteral("TxtNumero"))->texto().isEmpty());
        QVERIFY(hijo<QLineEdit>(w, QStringLiteral("TxtNumDias"))->text().isEmpty());

        // The second cycle's fuel lines join the first's in gascombu, 2 + 2 = 4, but the grid
        // shows only the 2 of the current trip.
        cicloHastaElViaje(w, "000007/05");
        QCOMPARE(cuenta("gascombu"), 4);
        QCOMPARE(
            hijo<RejillaEdicion>(w, QStringLiteral("RejillaCombustible"))->modelo()->rowCount(), 2);
        // Answering No to the cancel confirmation leaves the wizard and both trips as they are.
        mensajes.esperar(TipoMensaje::Confirmacion, false);
        w->reject();
        QVERIFY(w->isVisible());
        QCOMPARE(cuenta("viaje"), 2);
        mensajes.esperar(TipoMensaje::Confirmacion, true);
        w->reject();
        QVERIFY(!w || !w->isVisible());
        QCOMPARE(mensajes.vistos().last().texto,
                 QStringLiteral("¿Está seguro que desea cancelar las modificaciones?"));
        // Each table is checked by number. The first cycle keeps 1 haul, 1 report, 1 trip and its
        // 2 fuel lines; nothing is left of the second.
        for (const char *t : {"portes where Numero", "reportes where Numero",
                              "viaje where NumViaje", "gascombu where NumViaje"}) {
            QCOMPARE(cuenta(QStringLiteral("%1 = '000006/05'").arg(QLatin1String(t))),
                     QString::fromLatin1(t).startsWith("gascombu") ? 2 : 1);
            QCOMPARE(cuenta(QStringLiteral("%1 = '000007/05'").arg(QLatin1String(t))), 0);
        }
    }

    void pasoIncompleto_data() {
        QTest::addColumn<QString>("numero");
        QTest::addColumn<QString>("cliente");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("sin cliente") << "000008/05"
                                     << ""
                                     << "Falta el valor del campo Transportista.";
        // An empty number box holds "      /  " under its mask, and this is read as a missing
        // Numero.
        QTest::newRow("sin número") << "      /  "
                                    << "TRANSPORTES ANA"
                                    << "Falta el valor del campo Numero.";
        // 000009/05 is inserted before the wizard opens, so storing it again raises an error whose
        // text is not compared.
        QTest::newRow("número repetido") << "000009/05"
                                         << "TRANSPORTES ANA"
                                         << "";
    }
    // A haul that cannot be stored keeps the wizard on its step with what was typed.
    void pasoIncompleto() {
        QFETCH(QString, numero);
        QFETCH(QString, cliente);
        QFETCH(QString, mensaje);
        // This haul makes the repeated-number row fail, and it is the one row cuenta("portes")
        // finds in every case.
        ProgramaTemporal::insertar(*datos->db, "portes.DB",
                                   {{"Numero", "000009/05"},
                                    {"Fecha", QDate(2005, 1, 1)},
                                    {"Matricula", "1111AAA"},
                                    {"Facturado", "No"},
                                    {"Pagado", "No"},
                                    {"Reportado", "No"}});
        MensajesGuionizados mensajes;
        QPointer<TFormNuevoViaje> w = abrir();
        Porte p = porte("");
        p.numero = numero;
        p.cliente = cliente;
        mensajes.esperar(TipoMensaje::Error);
        teclearPorte(w, p);
        if (!mensaje.isEmpty())
            QCOMPARE(mensajes.ultimoTexto(), mensaje);
        QVERIFY(hijo<QGroupBox>(w, QStringLiteral("PanelPorte"))->isEnabled());
        QVERIFY(!hijo<QGroupBox>(w, QStringLiteral("PanelReporte"))->isVisible());
        QCOMPARE(cuenta("portes"), 1);
        // The typed price stays in its box after the failure.
        QCOMPARE(hijo<CajaDatos>(w, QStringLiteral("TxtPrecio"))->text(), QStringLiteral("2000"));
        // Cancelling then deletes nothing: the haul already there is not the wizard's.
        mensajes.esperar(TipoMensaje::Confirmacion, true);
        w->reject();
        QCOMPARE(cuenta("portes"), 1);
    }

    // A report that cannot be stored undoes the link the same step gave the trip.
    void reporteFallidoNoEnlazaElViaje() {
        // A trip 000010/05 linked to 77 and a report already numbered 000010/05 are set up, so
        // storing the wizard's report fails.
        ProgramaTemporal::insertar(*datos->db, "viaje.DB",
                                   {{"NumViaje", "000010/05"}, {"NumeroPorte", 77}});
        ProgramaTemporal::insertar(*datos->db, "reportes.DB",
                                   {{"Numero", "000010/05"}, {"Matricula", "1111AAA"}});
        MensajesGuionizados mensajes;
        QPointer<TFormNuevoViaje> w = abrir();
        teclearPorte(w, porte("000010/05"));
        mensajes.esperar(TipoMensaje::Error);
        teclearReporte(w, QStringLiteral("10"));
        // The haul ID this step gave the trip is withdrawn again, leaving 77.
        QCOMPARE(fila("select NumeroPorte from viaje").value("NumeroPorte").toInt(), 77);
        QCOMPARE(cuenta("reportes"), 1);
        QVERIFY(hijo<QGroupBox>(w, QStringLiteral("PanelReporte"))->isEnabled());
        QCOMPARE(hijo<CajaDatos>(w, QStringLiteral("TxtPrecioReporte"))->text(),
                 QStringLiteral("10"));
        mensajes.esperar(TipoMensaje::Confirmacion, true);
        w->reject();
        // Cancelling deletes the wizard's haul but leaves the earlier report and the trip's
        // earlier link.
        QCOMPARE(cuenta("portes"), 0);
        QCOMPARE(cuenta("reportes"), 1);
        QCOMPARE(fila("select NumeroPorte from viaje").value("NumeroPorte").toInt(), 77);
    }

    void viajeIncompleto_data() {
        QTest::addColumn<QString>("falta");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("remolque") << "remolque"
                                  << "Falta el valor del campo MatricRemolque.";
        QTest::newRow("llegada") << "llegada"
                                 << "Falta el valor del campo FechaLlegada.";
    }
    // Leaving the trailer box with the trip incomplete stores nothing and keeps the focus.
    void viajeIncompleto() {
        QFETCH(QString, falta);
        QFETCH(QString, mensaje);
        MensajesGuionizados mensajes;
        QPointer<TFormNuevoViaje> w = abrir();
        w->activateWindow();
        teclearPorte(w, porte("000011/05"));
        teclearReporte(w, QStringLiteral("10"));
        Llegada l;
        // Either the trailer is left empty or the arrival is left as the bare mask "  /  /  ".
        if (falta == "remolque")
            l.remolque.clear();
        else
            l.fecha = QStringLiteral("  /  /  ");
        mensajes.esperar(TipoMensaje::Error);
        teclearViaje(w, l);
        QCOMPARE(mensajes.ultimoTexto(), mensaje);
        QCOMPARE(cuenta("viaje"), 0);
        // The cycle records that no trip was stored.
        QVERIFY(!w->ciclo().viajeGrabado());
        // A fuel line cannot come before its trip.
        mensajes.esperar(TipoMensaje::Error);
        // Adding a fuel row before a trip is stored brings an error and writes nothing to
        // gascombu.
        hijo<RejillaEdicion>(w, QStringLiteral("RejillaCombustible"))->anadir();
        QCOMPARE(cuenta("gascombu"), 0);
        QCOMPARE(mensajes.pendientes(), 0);
    }

    // The trip step typed with the keys alone: Enter moves on, the days and the kilometres
    // appear on entering their boxes, and leaving the trailer stores the trip.
    void pasoDelViajeConElTeclado() {
        MensajesGuionizados mensajes;
        QPointer<TFormNuevoViaje> w = abrir();
        // Key clicks go to the focus widget, so the wizard has to be the active window before any
        // typing.
        QApplication::setActiveWindow(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
        teclearPorte(w, porte("000012/05"));
        teclearReporte(w, QStringLiteral("10"));
        auto *llegada = hijo<QLineEdit>(w, QStringLiteral("TxtFechaLlegada"));
        QCOMPARE(QApplication::focusWidget(), llegada);
        // "030305" typed into the arrival mask reads as 03/03/05.
        QTest::keyClicks(llegada, QStringLiteral("030305"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("TxtNumDias"));
        QCOMPARE(hijo<QLineEdit>(w, QStringLiteral("TxtNumDias"))->text(), QStringLiteral("2"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // The readings go in as 2250 and then 1000, the reverse of Llegada's defaults, and the
        // total still comes to 1250.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2250"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1000"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("TxtKmTotales"));
        QCOMPARE(hijo<QLineEdit>(w, QStringLiteral("TxtKmTotales"))->text(),
                 QStringLiteral("1250"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("TxtMatricRemolque"));
        hijo<ListaBusqueda>(w, QStringLiteral("TxtMatricRemolque"))
            ->setValorClave(QStringLiteral("R1111"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Lets pending events run after Return so the stored trip is visible to the query below.
        QTest::qWait(50);
        QCOMPARE(cuenta("viaje where KmtTotales = 1250 and NumDias = 2"), 1);
        // After the trip is stored, the focus lands in a table view.
        QVERIFY(qobject_cast<QTableView *>(QApplication::focusWidget()));
        QCOMPARE(mensajes.pendientes(), 0);
    }

    // The menu action opens the wizard modally, so trigger returns only once the wizard closes.
    void ordenDelMenuPrincipal() {
        QAction *a = principal->findChild<QAction *>(QStringLiteral("ActNuevoViaje"));
        QVERIFY(a && a->isEnabled());
        MensajesGuionizados mensajes;
        bool visto = false;
        // This zero-delay timer runs inside the modal loop. It checks the wizard's title, answers
        // Yes to the cancel confirmation and rejects the wizard. If no modal wizard is found,
        // visto stays false and the test fails.
        QTimer::singleShot(0, this, [&] {
            auto *w = qobject_cast<TFormNuevoViaje *>(QApplication::activeModalWidget());
            if (!w)
                return;
            visto = w->windowTitle() == QStringLiteral("Añadir un nuevo viaje");
            mensajes.esperar(TipoMensaje::Confirmacion, true);
            w->reject();
        });
        a->trigger();
        QVERIFY(visto);
        // Closing from the first step stores no haul.
        QCOMPARE(cuenta("portes"), 0);
    }
};

QTEST_MAIN(TstNuevoViaje)
#include "tst_nuevoviaje.moc"
