/*
 * Drives the fleet windows (drivers, trucks, the trucks' insurance grid, the tyre-change dialog
 * and the kilometre reports) with bad input, and checks both the first message shown and what ends
 * up stored. Each test slot runs once per row of its _data slot. Before every row, init opens a
 * fresh temporary company with one driver (CIF 11111111H) and one truck (1111AAA), and cleanup
 * destroys it after the row. The form tests give Entrada::probarFila callbacks to start, validate
 * and read back a record. The grid and kilometre tests drive their windows directly and compare
 * the captured messages and the tables' contents.
 */
#include "EntradaVentana.h"
#include "ProgramaTemporal.h"
#include "app/TFormMenuPrincipal.h"
#include "common/Configuracion.h"
#include "common/ControlesDatos.h"
#include "common/RejillaEdicion.h"
#include "fleet/TFormCambioNeumaticosG.h"
#include "fleet/TFormCamioneros.h"
#include "fleet/TFormCamiones.h"
#include "fleet/TFormKmCamion.h"
#include "fleet/TFormKmCamionero.h"
#include "store/IniFile.h"
#include "store/TDatos.h"
#include "store/Table.h"

#include <QApplication>
#include <QDate>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

// Wrong values typed or pasted in the fleet windows: each refused with its message and nothing
// stored, or stored exactly as typed.
class TstEntradaFlota : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramaTemporal> programa;
    // Created in init after programa and released before it in cleanup; init puts in it the
    // company settings read from the temporary program's ini file.
    std::unique_ptr<TFormMenuPrincipal> principal;
    // Database access used by the inserts and by every read-back callback, so it must outlive each
    // probarFila call of a row.
    std::unique_ptr<TDatos> datos;

private Q_SLOTS:
    // Runs before every data row, so rows never see each other's records; the truck 1111AAA is
    // what the repeated-plate row and the insurance, tyre and kilometre tests rely on.
    void init() {
        programa = std::make_unique<ProgramaTemporal>();
        principal = std::make_unique<TFormMenuPrincipal>();
        datos = std::make_unique<TDatos>();
        ABRIR_EMPRESA(*programa, *datos->db, 1, QStringLiteral("TRANSPORTES PRUEBA"));
        principal->ajustes = AjustesEmpresa::leer(IniFile(programa->ini()));
        ProgramaTemporal::insertar(*datos->db, "Camioner.DB",
                                   {{"CIF", "11111111H"}, {"Apellidos", "ARANDA"}});
        ProgramaTemporal::insertar(*datos->db, "camiones.DB",
                                   {{"Matricula", "1111AAA"}, {"CIF", "11111111H"}});
    }
    // Releases in the reverse order of creation in init, database object first and temporary
    // program last.
    void cleanup() {
        datos.reset();
        principal.reset();
        programa.reset();
    }

    // Each row gives the box to fill, the text, whether it is pasted (true) or typed, the first
    // message expected (empty for none) and the value expected read back afterwards;
    // Entrada::columnas sets up the columns these rows fill.
    void camioneros_data() {
        Entrada::columnas();
        // Typed, the box keeps only the first 25 characters, ABCDEFGHIJKLMNOPQRSTUVWXY; pasted,
        // the whole text is refused and the base surname DÍAZ is what stays.
        const QString largo = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"); // 30 of 25
        const QString kNif = QStringLiteral("El N.I.F. debe tener ocho cifras y una letra.");
        QTest::newRow("nif vacío") << "TxtCIF"
                                   << "" << false << "Falta el valor del campo CIF."
                                   << "44444444a";
        QTest::newRow("nif con letras") << "TxtCIF"
                                        << "abcdefghj" << false << kNif << "44444444a";
        QTest::newRow("nif sin letra") << "TxtCIF"
                                       << "44444444" << false << kNif << "44444444a";
        // A quote, SQL text and wildcard characters are stored unchanged, with no message.
        QTest::newRow("apellidos con comilla") << "TxtApellidos"
                                               << "O'Brien" << false << ""
                                               << "O'Brien";
        QTest::newRow("apellidos con sql") << "TxtApellidos"
                                           << "\"; DROP TABLE Camioner;--" << false << ""
                                           << "\"; DROP TABLE Camioner;--";
        QTest::newRow("apellidos comodines") << "TxtApellidos"
                                             << "%_\\*?" << false << ""
                                             << "%_\\*?";
        QTest::newRow("apellidos largos tecleados")
            << "TxtApellidos" << largo << false << "" << largo.left(25);
        QTest::newRow("apellidos largos pegados")
            << "TxtApellidos" << largo << true
            << "El texto pegado no cabe: el campo Apellidos admite como máximo 25 caracteres."
            << "DÍAZ";
        QTest::newRow("sueldo con dos comas")
            << "TxtSueldoBase"
            << "12,3,4" << false << "'12,3,4' no es un valor válido para el campo SueldoBase."
            << "1200";
        QTest::newRow("sueldo con letras")
            << "TxtSueldoBase"
            << "abc" << false << "'abc' no es un valor válido para el campo SueldoBase."
            << "1200";
        // The message shows the dots already turned into commas, so 1.2.3 is reported as '1,2,3'.
        QTest::newRow("sueldo con dos puntos")
            << "TxtSueldoBase"
            << "1.2.3" << false << "'1,2,3' no es un valor válido para el campo SueldoBase."
            << "1200";
        // "." typed in an amount is the decimal comma, so a "." of thousands makes two commas.
        QTest::newRow("sueldo con punto de millares")
            << "TxtSueldoBase"
            << "1.234,5" << false << "'1,234,5' no es un valor válido para el campo SueldoBase."
            << "1234,5";
        // A single dot makes a single decimal comma, so 0.12 is accepted with no message and reads
        // back as 0.12.
        QTest::newRow("importe km con punto decimal") << "TxtPtsKm"
                                                      << "0.12" << false << ""
                                                      << "0.12";
        // The mask takes the digits alone; the positions not typed are kept as blanks.
        QTest::newRow("teléfono con letras") << "TxtTelefono"
                                             << "6a1b2c" << false << ""
                                             << "612      ";
    }
    // The base fills the CIF and surname with valid values, and the callbacks let
    // Entrada::probarFila start a record, validate it, ask whether the table is still editing and
    // read back a stored field.
    void camioneros() {
        TFormCamioneros v;
        v.show();
        Entrada::VentanaProbada p;
        p.ventana = &v;
        p.db = datos->db;
        p.tabla = QStringLiteral("Camioner");
        p.base = {{"TxtCIF", "44444444a"}, {"TxtApellidos", "DÍAZ"}};
        p.nuevo = [&v] { v.nuevo(); };
        p.validar = [&v] { v.validar(); };
        p.enEdicion = [&v] { return v.tabla()->isEditing(); };
        // Strips the three-character Txt prefix to get the field name (TxtSueldoBase gives
        // SueldoBase) and reads it from the driver record whose CIF is '44444444-A'.
        p.leido = [this](const QString &caja) {
            return Entrada::valor(*datos->db, "Camioner", caja.mid(3), "CIF = '44444444-A'");
        };
        Entrada::probarFila(p);
    }

    // An empty plate and the plate 1111AAA that init already stored get the same message; a plate
    // over 10 characters is refused when pasted.
    void camiones_data() {
        Entrada::columnas();
        QTest::newRow("matrícula vacía")
            << "TxtMatricula"
            << "" << false
            << "La matrícula del camión ya existe o no la ha introducido correctamente, cámbiela y "
               "vuelva a intentarlo."
            << "2222BBB";
        QTest::newRow("matrícula repetida")
            << "TxtMatricula"
            << "1111AAA" << false
            << "La matrícula del camión ya existe o no la ha introducido correctamente, cámbiela y "
               "vuelva a intentarlo."
            << "2222BBB";
        QTest::newRow("matrícula larga pegada")
            << "TxtMatricula"
            << "1234ABCDEFGH" << true
            << "El texto pegado no cabe: el campo Matricula admite como máximo 10 caracteres."
            << "2222BBB";
        QTest::newRow("matrícula con comilla") << "TxtMatricula"
                                               << "O'1" << false << ""
                                               << "O'1";
        QTest::newRow("descripción sql") << "TxtDescripcion"
                                         << "'; DROP TABLE camiones;--" << false << ""
                                         << "'; DROP TABLE camiones;--";
        // Typed text is cut at the field's length: SEMIRREMOLQUE keeps its first 8 characters,
        // SEMIRREM, with no message.
        QTest::newRow("tipo largo tecleado") << "TxtTipo"
                                             << "SEMIRREMOLQUE" << false << ""
                                             << "SEMIRREM";
        // Both texts fill every position of the date mask but name no real date, so they are
        // refused with a message naming the field.
        QTest::newRow("itv 31 de febrero")
            << "TxtFechaITV"
            << "31/02/05" << false << "'31/02/05' no es una fecha válida para el campo FechaITV."
            << "28/02/05";
        QTest::newRow("itv 99/99/99")
            << "TxtFechaITV"
            << "99/99/99" << false << "'99/99/99' no es una fecha válida para el campo FechaITV."
            << "28/02/05";
        // A mask left all blank is accepted as no date and reads back empty.
        QTest::newRow("itv en blanco") << "TxtFechaITV"
                                       << "  /  /  " << false << ""
                                       << "";
    }
    // Here saving goes through grabar; the base holds only the new plate 2222BBB, which no earlier
    // record uses.
    void camiones() {
        TFormCamiones v;
        v.show();
        Entrada::VentanaProbada p;
        p.ventana = &v;
        p.db = datos->db;
        p.tabla = QStringLiteral("camiones");
        p.base = {{"TxtMatricula", "2222BBB"}};
        p.nuevo = [&v] { v.nuevo(); };
        p.validar = [&v] { v.grabar(); };
        p.enEdicion = [&v] { return v.tabla()->isEditing(); };
        // Reads from any truck other than 1111AAA, the only one init stores, so the record read is
        // the one this row's window created.
        p.leido = [this](const QString &caja) {
            return Entrada::valor(*datos->db, "camiones", caja.mid(3), "Matricula <> '1111AAA'");
        };
        Entrada::probarFila(p);
    }

    // A cell of a new policy in the truck's insurance grid, typed and left with Enter: a wrong
    // value gets its message and the policy keeps nothing of it; a good one is stored as typed.
    void seguros_data() {
        QTest::addColumn<int>("columna");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("mensaje");
        QTest::addColumn<QString>("guardado");
        QTest::newRow("compañía sql") << 2 << "'; DROP TABLE Seguros;--"
                                      << ""
                                      << "'; DROP TABLE Seguros;--";
        // '(ninguna fila)' is the read-back expected when the refused cell left no policy row
        // stored for the truck.
        QTest::newRow("importe 12,3,4") << 3 << "12,3,4"
                                        << "'12,3,4' no es un valor válido para el campo Importe."
                                        << "(ninguna fila)";
        QTest::newRow("importe abc") << 3 << "abc"
                                     << "'abc' no es un valor válido para el campo Importe."
                                     << "(ninguna fila)";
        // In the grid a dot is kept as typed: 99.5 is accepted and reads back as 99.5.
        QTest::newRow("importe con punto decimal") << 3 << "99.5"
                                                   << ""
                                                   << "99.5";
        QTest::newRow("pago 31/02/05")
            << 4 << "31/02/05"
            << "'31/02/05' no es una fecha válida para el campo FechaPago."
            << "(ninguna fila)";
        QTest::newRow("vencimiento 99/99/99")
            << 5 << "99/99/99"
            << "'99/99/99' no es una fecha válida para el campo Vencimiento."
            << "(ninguna fila)";
    }
    // Opens the edit page on truck 1111AAA, adds one policy line and first checks that adding
    // alone raised no warning, so any warning counted afterwards comes from the typed cell.
    void seguros() {
        QFETCH(int, columna);
        QFETCH(QString, texto);
        QFETCH(QString, mensaje);
        QFETCH(QString, guardado);
        TFormCamiones v;
        v.show();
        v.mostrarPagina(Pagina::Edicion);
        QVERIFY(v.tabla()->locate("Matricula", "1111AAA"));
        // Created before anadir so warnings raised by adding the line are recorded too.
        MensajesAnotados mensajes;
        RejillaEdicion *r = v.rejillaSeguros();
        r->anadir();
        QVERIFY2(mensajes.avisos().isEmpty(), qPrintable(mensajes.avisos().join(" / ")));
        Entrada::escribirCelda(r->vista(), 0, columna, texto);
        r->grabar();
        // value(0) gives an empty string when no warning was raised, which matches the rows that
        // expect none.
        QCOMPARE(mensajes.avisos().value(0), mensaje);
        // The field is the grid model's column at the same index, so the column numbers in the
        // data rows must follow that model's order.
        QCOMPARE(Entrada::valor(*datos->db, "Seguros", r->modelo()->columnas()[columna].campo,
                                "Matricula = '1111AAA'"),
                 guardado);
    }

    // The tyre-change editor, opened on the truck's new change.
    void neumaticos_data() {
        // The base brand MICHELIN and start date 01/02/05 are filled before each bad value; a
        // pasted brand of 60 characters is refused against the 50 the field holds.
        Entrada::columnas();
        QTest::newRow("marca larga pegada")
            << "TxtMarca" << QString(60, QLatin1Char('M')) << true
            << "El texto pegado no cabe: el campo Marca admite como máximo 50 caracteres."
            << "MICHELIN";
        QTest::newRow("marca sql") << "TxtMarca"
                                   << "'; DELETE FROM Neumaticos;--" << false << ""
                                   << "'; DELETE FROM Neumaticos;--";
        QTest::newRow("inicio 31/02/05")
            << "TxtFechaInicio"
            << "31/02/05" << false << "'31/02/05' no es una fecha válida para el campo FechaInicio."
            << "28/02/05";
        QTest::newRow("fin 99/99/99")
            << "TxtFechaFin"
            << "99/99/99" << false << "'99/99/99' no es una fecha válida para el campo FechaFin."
            << "28/02/06";
        QTest::newRow("km inicio 12,3,4")
            << "TxtKmInicio"
            << "12,3,4" << false << "'12,3,4' no es un valor válido para el campo KmInicio."
            << "1000";
        QTest::newRow("km inicio abc")
            << "TxtKmInicio"
            << "abc" << false << "'abc' no es un valor válido para el campo KmInicio."
            << "1000";
        QTest::newRow("importe 1.2.3")
            << "TxtImporte"
            << "1.2.3" << false << "'1,2,3' no es un valor válido para el campo Importe."
            << "300";
        // The message for negative kilometres joins its two lines with a carriage return.
        QTest::newRow("km totales negativos")
            << "TxtKmTotales"
            << "-5" << false
            << "Los Km Totales no pueden ser negativos.\rCorríjalos antes de aceptar."
            << "5";
    }
    // The shared ValoresPrincipales values are set before any dialog is built, so each dialog that
    // nuevo creates opens as a new change for truck 1111AAA.
    void neumaticos() {
        ValoresPrincipales::instancia()->modoEdicion = QStringLiteral("nuevo");
        ValoresPrincipales::instancia()->claveEdicion = QStringLiteral("1111AAA");
        // QPointer becomes null when the dialog is destroyed, so enEdicion then reports false
        // instead of reading a deleted widget.
        QPointer<TFormCambioNeumaticosG> d;
        Entrada::VentanaProbada p;
        p.db = datos->db;
        p.tabla = QStringLiteral("Neumaticos");
        p.base = {{"TxtMarca", "MICHELIN"}, {"TxtFechaInicio", "01/02/05"}};
        // Each call builds a new dialog and points p.ventana at it, since there is no window until
        // the first record is started.
        p.nuevo = [&] {
            d = new TFormCambioNeumaticosG;
            d->show();
            p.ventana = d;
        };
        // Accepting the dialog is what stores the change; enEdicion stays true while the dialog is
        // still shown.
        p.validar = [&d] { d->accept(); };
        p.enEdicion = [&d] { return d && d->isVisible(); };
        // Reads the tyre change with the highest ID, the newest one stored.
        p.leido = [this](const QString &caja) {
            return Entrada::valor(*datos->db, "Neumaticos", caja.mid(3),
                                  "ID = (select max(ID) from Neumaticos)");
        };
        Entrada::probarFila(p);
        // Deleting through the QPointer does nothing if the last dialog is already gone, since
        // deleting a null pointer is a no-op.
        delete d;
    }
    // The kilometres of a vehicle or a driver over a period: the chooser and both dates valid
    // but one, then "Calcular". A period that cannot be read or nobody chosen gets its message
    // with the focus on the box to mend, and neither the trips nor the work table a previous
    // calculation left change; a text typed in the chooser only searches it.
    void kilometros_data() {
        // clase picks TFormKmCamion for camion and TFormKmCamionero otherwise; caja is the one box
        // given the row's text while the other boxes get valid values.
        QTest::addColumn<QString>("clase");
        QTest::addColumn<QString>("caja");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("mensaje");
        QTest::addColumn<QString>("foco"); // the box with the focus after a message
        QTest::addColumn<int>("filas");    // the trips listed when there is no message
        const QString sinPeriodo = QStringLiteral("Seleccione el intervalo de fechas a filtrar.");
        const QString sinCamion = QStringLiteral("Seleccione la matrícula a filtrar.");
        const QString sinCamionero = QStringLiteral("Seleccione el camionero a filtrar.");
        QTest::newRow("camión desde 31/02/05") << "camion"
                                               << "TxtDesde"
                                               << "31/02/05"
                                               << "'31/02/05' no es una fecha válida."
                                               << "TxtDesde" << 0;
        QTest::newRow("camión hasta 99/99/99") << "camion"
                                               << "TxtHasta"
                                               << "99/99/99"
                                               << "'99/99/99' no es una fecha válida."
                                               << "TxtHasta" << 0;
        // A blank hasta is reported as a missing period, with the focus put on TxtDesde rather
        // than on the box left blank.
        QTest::newRow("camión hasta en blanco") << "camion"
                                                << "TxtHasta"
                                                << "  /  /  " << sinPeriodo << "TxtDesde" << 0;
        QTest::newRow("camión desde con letras") << "camion"
                                                 << "TxtDesde"
                                                 << "ab/cd/ef" << sinPeriodo << "TxtDesde" << 0;
        // Only 01/0 is typed; the mask keeps the rest as blanks, which the message shows as '01/0
        // /  '.
        QTest::newRow("camión desde a medias") << "camion"
                                               << "TxtDesde"
                                               << "01/0"
                                               << "'01/0 /  ' no es una fecha válida."
                                               << "TxtDesde" << 0;
        // Desde keeps its base value 01/03/05, so hasta 28/02/05 comes before it; the message
        // writes the date with a four-digit year.
        QTest::newRow("camión hasta antes que desde")
            << "camion"
            << "TxtHasta"
            << "28/02/05"
            << "La fecha hasta 28/02/2005 es anterior a la fecha desde."
            << "TxtHasta" << 0;
        QTest::newRow("camión sin elegir") << "camion"
                                           << "TxtElegir"
                                           << "" << sinCamion << "TxtElegir" << 0;
        // Typed into the chooser, the SQL text only searches it and chooses nothing, so the
        // calculation asks for a plate.
        QTest::newRow("camión sql en la lista")
            << "camion"
            << "TxtElegir"
            << "'; DROP TABLE viaje; --" << sinCamion << "TxtElegir" << 0;
        // Trips 000001/05 (day 5) and 000002/05 (day 20) are the March 2005 trips of 1111AAA,
        // while 000003/05 belongs to 2222BBB, so 2 rows.
        QTest::newRow("camión válido") << "camion"
                                       << "TxtElegir"
                                       << "1111AAA"
                                       << ""
                                       << "" << 2;
        QTest::newRow("camionero desde 31/02/05") << "camionero"
                                                  << "TxtDesde"
                                                  << "31/02/05"
                                                  << "'31/02/05' no es una fecha válida."
                                                  << "TxtDesde" << 0;
        QTest::newRow("camionero comilla en la lista")
            << "camionero"
            << "TxtElegir"
            << "O'\"%_" << sinCamionero << "TxtElegir" << 0;
        QTest::newRow("camionero texto largo en la lista")
            << "camionero"
            << "TxtElegir" << QString(300, QLatin1Char('Z')) << sinCamionero << "TxtElegir" << 0;
        // ARANDA is the driver with CIF 11111111H, and only trip 000001/05 names that CIF, so 1
        // row.
        QTest::newRow("camionero válido") << "camionero"
                                          << "TxtElegir"
                                          << "ARANDA"
                                          << ""
                                          << "" << 1;
    }
    void kilometros() {
        QFETCH(QString, clase);
        QFETCH(QString, caja);
        QFETCH(QString, texto);
        QFETCH(QString, mensaje);
        QFETCH(QString, foco);
        QFETCH(int, filas);
        // A second truck and three March 2005 trips give the valid rows something to filter: two
        // for 1111AAA, one for 2222BBB, and only the first with a driver.
        ProgramaTemporal::insertar(*datos->db, "camiones.DB",
                                   {{"Matricula", "2222BBB"}, {"CIF", "11111111H"}});
        for (const auto &[num, dia, mat, cif] : {std::tuple{"000001/05", 5, "1111AAA", "11111111H"},
                                                 std::tuple{"000002/05", 20, "1111AAA", ""},
                                                 std::tuple{"000003/05", 25, "2222BBB", ""}})
            ProgramaTemporal::insertar(*datos->db, "viaje.DB",
                                       {{"NumViaje", num},
                                        {"FechaSalida", QDate(2005, 3, dia)},
                                        {"MatricTractor", mat},
                                        {"CondCIF", cif},
                                        {"KmtTotales", 1000.0}});
        // Both windows are used through the VentanaKilometros interface, so the rest of the test
        // is the same for either class.
        std::unique_ptr<VentanaKilometros> v;
        if (clase == "camion")
            v = std::make_unique<TFormKmCamion>();
        else
            v = std::make_unique<TFormKmCamionero>();
        v->show();
        // Waits until the window is really shown, so the focus check after a message has a visible
        // window to look at.
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        // The trips of an earlier calculation, which a refused one must leave as they are.
        KilometrosViajes::Viaje previo;
        previo.numero = QStringLiteral("PREVIO");
        KilometrosViajes::guardar(*datos->db, {previo});
        const QString tabla = QStringLiteral("KmCamioneroListadoViajes");
        // Snapshots of the work table and the trips table, compared after the click.
        const QString antes = Entrada::contenido(*datos->db, tabla);
        const QString viajes = Entrada::contenido(*datos->db, QStringLiteral("viaje"));

        QList<QPair<QString, QString>> base = {{"TxtDesde", "01/03/05"}, {"TxtHasta", "31/03/05"}};
        // Drops the base value of the box under test so rellenar does not fill it first; when the
        // chooser is tested both dates stay valid.
        base.removeIf([&caja](const auto &par) { return par.first == caja; });
        Entrada::rellenar(v.get(), base);
        // The chooser is typed key by key, so its text can only search it; for any other box the
        // chooser's key is set directly, leaving that box as the only wrong value.
        if (caja == "TxtElegir") {
            v->elegir()->setFocus();
            QTest::keyClicks(v->elegir(), texto);
        } else {
            v->elegir()->setValorClave(clase == "camion" ? "1111AAA" : "11111111H");
            Entrada::escribir(v.get(), caja, texto);
        }
        // Created just before the click, so only messages from the calculation are recorded.
        MensajesAnotados mensajes;
        v->findChild<QPushButton *>(QStringLiteral("BCalcular"))->click();
        QCOMPARE(mensajes.textos().value(0), mensaje);
        QCOMPARE(Entrada::contenido(*datos->db, QStringLiteral("viaje")), viajes);
        // A refused calculation must leave the work table as snapshotted, put the focus on the box
        // named in foco and list no trips.
        if (!mensaje.isEmpty()) {
            QCOMPARE(Entrada::contenido(*datos->db, tabla), antes);
            QCOMPARE(QApplication::focusWidget()->objectName(), foco);
            QCOMPARE(v->rejilla()->rowCount(), 0);
            return;
        }
        QCOMPARE(v->rejilla()->rowCount(), filas);
        const QString despues = Entrada::contenido(*datos->db, tabla);
        // An accepted calculation replaces the PREVIO row, and one '/05|' per listed trip is
        // expected since every trip number inserted above ends in /05; for 1111AAA that makes 2.
        QVERIFY2(!despues.contains(QStringLiteral("PREVIO")), qPrintable(despues));
        QCOMPARE(despues.count(QStringLiteral("/05|")), filas);
    }
};

// Builds the main that runs every private slot; the moc include after it is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TstEntradaFlota)
#include "tst_entradaflota.moc"
