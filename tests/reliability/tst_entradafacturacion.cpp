/*
 * Opens a temporary company with three clients whose names hold a quote and wildcards, then checks
 * four parts of invoicing. Clients and invoice headers go through Entrada::probarFila, each with a
 * valid base record and per-row callbacks. Invoice lines are typed straight into the editing grid
 * of a seeded invoice and saved. The client-totals window is filtered over a period, with the haul
 * tables and an earlier work table snapshotted before and compared after. Each test seeds its own
 * invoice or hauls, since init and cleanup rebuild everything for every row.
 */
#include "EntradaVentana.h"
#include "ProgramaTemporal.h"
#include "app/TFormMenuPrincipal.h"
#include "common/Programa.h"
#include "common/RejillaEdicion.h"
#include "invoicing/TFormClientes.h"
#include "invoicing/TFormFacturacion.h"
#include "invoicing/TFormLIPRC.h"
#include "invoicing/TotalesCliente.h"
#include "store/Connection.h"
#include "store/IniFile.h"
#include "store/Schema.h"
#include "store/StoreFiles.h"
#include "store/TDatos.h"
#include "store/Table.h"

#include <QApplication>
#include <QDate>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

// Wrong values typed, pasted or searched in the clients and invoices windows: each refused with
// its message and nothing stored, or stored exactly as typed.
class TstEntradaFacturacion : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramaTemporal> programa;
    std::unique_ptr<TFormMenuPrincipal> principal;
    std::unique_ptr<TDatos> datos;

private Q_SLOTS:
    void init() {
        programa = std::make_unique<ProgramaTemporal>();
        principal = std::make_unique<TFormMenuPrincipal>();
        datos = std::make_unique<TDatos>();
        ABRIR_EMPRESA(*programa, *datos->db, 1, QStringLiteral("TRANSPORTES PRUEBA"));
        principal->ajustes = AjustesEmpresa::leer(IniFile(programa->ini()));
        // Three clients: a plain one, one with a quote, and one with the % and _ wildcards. The
        // search and totals rows look these up as plain text.
        for (const auto &[cif, nombre] :
             {std::pair{"A11111111", "ALFA"}, std::pair{"B22222222", "O'BRIEN"},
              std::pair{"C33333333", "100% ZETA_S"}})
            ProgramaTemporal::insertar(*datos->db, "cliente.DB",
                                       {{"CIF", cif}, {"Apellidos", nombre}});
    }
    // Released in reverse order of creation, the data module before the program it opened a
    // company in.
    void cleanup() {
        datos.reset();
        principal.reset();
        programa.reset();
    }

    void clientes_data() {
        Entrada::columnas();
        const QString sql = QStringLiteral("\"; DROP TABLE portes.DB; --");
        // Ten characters over the 150 of Apellidos. Typed, it is cut to 150; pasted, it is refused
        // with the field's limit in the message.
        const QString largo = QString(160, QLatin1Char('X')); // of 150
        QTest::newRow("cif vacío") << "TxtCIF"
                                   << "" << false
                                   << "El CIF del cliente ya existe o no lo ha introducido "
                                      "correctamente, cámbielo y vuelva a intentarlo."
                                   << "D44444444";
        QTest::newRow("cif de guiones") << "TxtCIF"
                                        << "--" << false
                                        << "El CIF del cliente ya existe o no lo ha introducido "
                                           "correctamente, cámbielo y vuelva a intentarlo."
                                        << "D44444444";
        // The CIF of ALFA in small letters still collides, so the duplicate check ignores case.
        QTest::newRow("cif repetido") << "TxtCIF"
                                      << "a11111111" << false
                                      << "El CIF del cliente ya existe o no lo ha introducido "
                                         "correctamente, cámbielo y vuelva a intentarlo."
                                      << "D44444444";
        QTest::newRow("nombre con comilla") << "TxtApellidos"
                                            << "O'Brien" << false << ""
                                            << "O'Brien";
        QTest::newRow("nombre sql") << "TxtApellidos" << sql << false << "" << sql;
        QTest::newRow("nombre comodines") << "TxtApellidos"
                                          << "%_\\" << false << ""
                                          << "%_\\";
        QTest::newRow("nombre largo tecleado")
            << "TxtApellidos" << largo << false << "" << largo.left(150);
        QTest::newRow("nombre largo pegado")
            << "TxtApellidos" << largo << true
            << "El texto pegado no cabe: el campo Apellidos admite como máximo 150 caracteres."
            << "DELTA";
        // Only digits are kept: from "5a0b0c1d2" the letters drop out and 5, 0, 0, 1, 2 remain,
        // stored as "50012".
        QTest::newRow("cp con letras") << "TxtCP"
                                       << "5a0b0c1d2" << false << ""
                                       << "50012";
        // 25 characters against a limit of 15, pasted, so the whole text is refused.
        QTest::newRow("teléfono largo pegado")
            << "TxtTelefono1"
            << "976 123 456 / 976 654 321" << true
            << "El texto pegado no cabe: el campo Telefono1 admite como máximo 15 caracteres."
            << "976123456";
        QTest::newRow("observación sql") << "TxtObservacion" << sql << false << "" << sql;
        // For search rows the last value is what posicion returns, the current row over the three
        // seeded clients.
        QTest::newRow("buscar comilla") << "TxtBuscar"
                                        << "O'B" << false << ""
                                        << "3/3";
        QTest::newRow("buscar %") << "TxtBuscar"
                                  << "100%" << false << ""
                                  << "1/3";
        QTest::newRow("buscar _") << "TxtBuscar"
                                  << "_" << false << ""
                                  << "3/3";
        QTest::newRow("buscar sql") << "TxtBuscar" << sql << false << ""
                                    << "1/3";
    }
    void clientes() {
        TFormClientes v;
        v.show();
        Entrada::VentanaProbada p;
        p.ventana = &v;
        p.db = datos->db;
        p.tabla = QStringLiteral("cliente");
        // Only CIF and name are filled for the new client.
        p.base = {{"TxtCIF", "D44444444"}, {"TxtApellidos", "DELTA"}};
        p.nuevo = [&v] { v.nuevo(); };
        p.validar = [&v] { v.validar(); };
        p.enEdicion = [&v] { return v.tabla()->isEditing(); };
        p.posicion = [&v] { return v.posicion(); };
        p.leido = [this](const QString &caja) {
            // Reads the field from the client with the base CIF, so "TxtObservacion" becomes
            // column "Observacion".
            return Entrada::valor(*datos->db, "cliente", caja.mid(3), "CIF = 'D44444444'");
        };
        Entrada::probarFila(p);
    }

    void facturas_data() {
        Entrada::columnas();
        const QString sql = QStringLiteral("\"; DROP TABLE portes.DB; --");
        QTest::newRow("número vacío") << "TxtNumFactura"
                                      << "" << false << "Falta el valor del campo NumFactura."
                                      << "000100/05";
        // The number of the invoice that facturas seeds before opening the window.
        QTest::newRow("número repetido")
            << "TxtNumFactura"
            << "000001/05" << false
            << "El número de factura ya existe, cámbielo y vuelva a intentarlo."
            << "000100/05";
        // The mask takes letters and digits alone: the quote is not typed and its place stays
        // blank.
        QTest::newRow("número con comilla") << "TxtNumFactura"
                                            << "A'0001/05" << false << ""
                                            << "A0001 /05";
        QTest::newRow("fecha 31/02/05")
            << "TxtFecha"
            << "31/02/05" << false << "'31/02/05' no es una fecha válida para el campo Fecha."
            << "28/02/05";
        QTest::newRow("fecha 99/99/99")
            << "TxtFecha"
            << "99/99/99" << false << "'99/99/99' no es una fecha válida para el campo Fecha."
            << "28/02/05";
        QTest::newRow("fecha en blanco") << "TxtFecha"
                                         << "  /  /  " << false << "Falta el valor del campo Fecha."
                                         << "28/02/05";
        QTest::newRow("tipo sql") << "TxtC"
                                  << "'; DROP TABLE x;--" << false << ""
                                  << "'; DROP TABLE x;--";
        QTest::newRow("tipo largo pegado")
            << "TxtC" << QString(30, QLatin1Char('T')) << true
            << "El texto pegado no cabe: el campo C admite como máximo 20 caracteres."
            << "FACTURA";
        QTest::newRow("iva 16,,5")
            << "TxtIva"
            << "16,,5" << false << "'16,,5' no es un valor válido para el campo Iva."
            << "16";
        QTest::newRow("iva abc") << "TxtIva"
                                 << "abc" << false
                                 << "'abc' no es un valor válido para el campo Iva."
                                 << "16";
        // The expected message quotes "1,2,3" with commas in place of the typed dots.
        QTest::newRow("cambio 1.2.3")
            << "TxtCambio"
            << "1.2.3" << false << "'1,2,3' no es un valor válido para el campo Cambio."
            << "166,386";
        // Entered with the decimal comma, it is stored as the number 166.386 and read back with a
        // dot.
        QTest::newRow("cambio con decimales") << "TxtCambio"
                                              << "166,386" << false << ""
                                              << "166.386";
        // Only the first ten characters of the SQL text, expected back unchanged.
        QTest::newRow("moneda sql") << "TxtMoneda" << sql.left(10) << false << "" << sql.left(10);
        QTest::newRow("buscar comilla") << "TxtBuscar"
                                        << "'" << false << ""
                                        << "1/1";
        QTest::newRow("buscar %") << "TxtBuscar"
                                  << "%" << false << ""
                                  << "1/1";
    }
    void facturas() {
        // The invoice that "número repetido" collides with, for client A11111111. It is seeded per
        // row, since init adds no invoices.
        ProgramaTemporal::insertar(
            *datos->db, "facturas.DB",
            {{"NumFactura", "000001/05"}, {"Fecha", QDate(2005, 2, 1)}, {"CIF", "A11111111"}});
        TFormFacturacion v;
        v.show();
        Entrada::VentanaProbada p;
        p.ventana = &v;
        p.db = datos->db;
        p.tabla = QStringLiteral("facturas");
        p.base = {{"TxtNumFactura", "000100/05"}, {"TxtFecha", "01/03/05"}};
        // The base sets only number and date, so the client is set to the seeded CIF A11111111
        // right after a new invoice is begun.
        p.nuevo = [&v] {
            v.nuevo();
            v.tabla()->setValue("CIF", "A11111111");
        };
        p.validar = [&v] { v.grabar(); };
        p.enEdicion = [&v] { return v.tabla()->isEditing(); };
        p.posicion = [&v] { return v.posicion(); };
        p.leido = [this](const QString &caja) {
            // Either condition finds the new invoice. A row that changes the number keeps the base
            // date 01/03/05, stored as 2005-03-01, and a row that changes the date keeps number
            // 000100/05.
            return Entrada::valor(*datos->db, "facturas", caja.mid(3),
                                  "Fecha = '2005-03-01' or NumFactura = '000100/05'");
        };
        Entrada::probarFila(p);
    }

    // A cell of a new line of the invoice's grid, typed and left with Enter: a wrong value gets
    // its message and the line keeps nothing of it; a good one is stored as typed.
    void lineas_data() {
        // Declared here instead of through Entrada::columnas, because these rows name a grid
        // column by index, not a box by name.
        QTest::addColumn<int>("columna");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("mensaje");
        QTest::addColumn<QString>("guardado");
        QTest::newRow("porte con letras") << 0 << "abc"
                                          << "'abc' no es un valor válido para el campo IDPorte."
                                          << "(ninguna fila)";
        // The haul's identifier is a real number in the lines table: "Calcular factura" finds no
        // haul with it.
        QTest::newRow("porte 2,5") << 0 << "2,5"
                                   << ""
                                   << "2.5";
        QTest::newRow("fecha 31/02/05") << 3 << "31/02/05"
                                        << "'31/02/05' no es una fecha válida para el campo Fecha."
                                        << "(ninguna fila)";
        QTest::newRow("concepto sql") << 4 << "\"; DROP TABLE portes.DB; --"
                                      << ""
                                      << "\"; DROP TABLE portes.DB; --";
        QTest::newRow("concepto comilla y comodines") << 4 << "O'Brien % _ \\"
                                                      << ""
                                                      << "O'Brien % _ \\";
        QTest::newRow("importe 12,3,4") << 5 << "12,3,4"
                                        << "'12,3,4' no es un valor válido para el campo Importe."
                                        << "(ninguna fila)";
        QTest::newRow("importe abc") << 5 << "abc"
                                     << "'abc' no es un valor válido para el campo Importe."
                                     << "(ninguna fila)";
        QTest::newRow("importe con decimales") << 5 << "12.5"
                                               << ""
                                               << "12.5";
    }
    void lineas() {
        QFETCH(int, columna);
        QFETCH(QString, texto);
        QFETCH(QString, mensaje);
        QFETCH(QString, guardado);
        // The invoice whose lines are edited; the detalle read below filters on its number.
        ProgramaTemporal::insertar(
            *datos->db, "facturas.DB",
            {{"NumFactura", "000001/05"}, {"Fecha", QDate(2005, 2, 1)}, {"CIF", "A11111111"}});
        TFormFacturacion v;
        v.show();
        // The seeded invoice must be found and current before the edit page and its lines grid are
        // shown.
        QVERIFY(v.tabla()->locate("NumFactura", "000001/05"));
        v.mostrarPagina(Pagina::Edicion);
        // Collects notices from here on, so adding the new line is itself checked to raise none
        // before anything is typed.
        MensajesAnotados mensajes;
        RejillaEdicion *r = v.rejillaLineas();
        r->anadir();
        QVERIFY2(mensajes.avisos().isEmpty(), qPrintable(mensajes.avisos().join(" / ")));
        // Row 0 is the line just added, and columna picks the cell: 3 is Fecha and 5 is Importe,
        // as the rows' messages show.
        Entrada::escribirCelda(r->vista(), 0, columna, texto);
        r->grabar();
        // value(0) gives an empty string when no notice was raised, which matches rows that expect
        // none.
        QCOMPARE(mensajes.avisos().value(0), mensaje);
        // The field read is the grid model's own field for that column, so index and field stay in
        // step. Refused rows expect "(ninguna fila)" in place of a stored value.
        QCOMPARE(Entrada::valor(*datos->db, "detalle", r->modelo()->columnas()[columna].campo,
                                "NumFactura = '000001/05'"),
                 guardado);
    }
    // The totals by client over a period: two valid dates but one box, then "&Filtrar". A
    // period that cannot be read is refused with its message, the focus on "&Desde:", the grid
    // still hidden and the work table untouched; clients whose names hold quotes or wildcards
    // are matched as plain names.
    void totalesCliente_data() {
        QTest::addColumn<QString>("caja");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("mensaje");
        QTest::addColumn<QStringList>("clientes"); // the rows listed when there is no message
        const QString sinPeriodo = QStringLiteral("Debe introducir el intervalo de fechas.");
        // Every unreadable date gets the same period message: an impossible day, a blank mask,
        // letters or a half-typed date.
        QTest::newRow("desde 31/02/05") << "TxtDesde"
                                        << "31/02/05" << sinPeriodo << QStringList();
        QTest::newRow("hasta 99/99/99") << "TxtHasta"
                                        << "99/99/99" << sinPeriodo << QStringList();
        QTest::newRow("hasta en blanco") << "TxtHasta"
                                         << "  /  /  " << sinPeriodo << QStringList();
        QTest::newRow("desde con letras") << "TxtDesde"
                                          << "ab/cd/ef" << sinPeriodo << QStringList();
        QTest::newRow("desde a medias") << "TxtDesde"
                                        << "01/0" << sinPeriodo << QStringList();
        // A period that ends before it starts holds no day: nothing to total.
        QTest::newRow("hasta antes que desde") << "TxtHasta"
                                               << "28/02/05"
                                               << "" << QStringList();
        // With the base Desde of 01/03/05, hauls on 10/03/05 and 31/03/05, the last day, both fall
        // inside the period, so both clients are listed.
        QTest::newRow("periodo válido")
            << "TxtHasta"
            << "31/03/05"
            << "" << QStringList{QStringLiteral("100% ZETA_S"), QStringLiteral("O'BRIEN")};
    }
    void totalesCliente() {
        QFETCH(QString, caja);
        QFETCH(QString, texto);
        QFETCH(QString, mensaje);
        QFETCH(QStringList, clientes);
        // A haul for o'brien in small letters. The expected list shows O'BRIEN, so clients are
        // matched regardless of case.
        ProgramaTemporal::insertar(*datos->db, "portes.DB",
                                   {{"Numero", "000001/05"},
                                    {"Fecha", QDate(2005, 3, 10)},
                                    {"Matricula", "1111AAA"},
                                    {"Transportista", "o'brien"},
                                    {"Precio", 100.0},
                                    {"Facturado", "No"},
                                    {"Pagado", "No"},
                                    {"Reportado", "No"}});
        // The other haul is in reportes, on the period's last day, for the client whose name holds
        // % and _.
        ProgramaTemporal::insertar(*datos->db, "reportes.DB",
                                   {{"Numero", "000001/05"},
                                    {"Fecha", QDate(2005, 3, 31)},
                                    {"Matricula", "1111AAA"},
                                    {"Transportista", "100% zeta_s"},
                                    {"Precio", 50.0},
                                    {"Facturado", "No"},
                                    {"Pagado", "No"}});
        // A work table left by an earlier calculation, which a refused period must keep.
        const QString fichero = StoreFiles::workTableFile(Programa::carpeta());
        TotalesCliente::guardar(fichero, {{QStringLiteral("PREVIO"), 1, 0, true, false}});
        // A separate connection to the work-table file, used only to read TT before and after
        // filtering.
        Connection tt(QStringLiteral("TT_PRUEBA"));
        tt.setDatabaseFile(fichero);
        tt.setTables({&Schema::workTableTT()});
        tt.open();
        // Snapshots taken before the window opens. The haul tables must match them whatever the
        // row.
        const QString ttAntes = Entrada::contenido(tt, QStringLiteral("TT"));
        const QString portesAntes = Entrada::contenido(*datos->db, QStringLiteral("portes")) +
                                    Entrada::contenido(*datos->db, QStringLiteral("reportes"));

        TFormLIPRC v;
        v.show();
        // Waits until the window is shown, so the focus check below can hold.
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        QList<QPair<QString, QString>> base = {{"TxtDesde", "01/03/05"}, {"TxtHasta", "31/03/05"}};
        // Drops the base entry for the box under test, so that box is written once with the row's
        // text. For example, caja TxtHasta leaves only TxtDesde 01/03/05.
        base.removeIf([&caja](const auto &par) { return par.first == caja; });
        Entrada::rellenar(&v, base);
        Entrada::escribir(&v, caja, texto);
        // Started after the boxes are filled, so only messages from the filter click are compared.
        MensajesAnotados mensajes;
        v.findChild<QPushButton *>(QStringLiteral("BFiltrar"))->click();
        QCOMPARE(mensajes.textos().value(0), mensaje);
        QCOMPARE(Entrada::contenido(*datos->db, QStringLiteral("portes")) +
                     Entrada::contenido(*datos->db, QStringLiteral("reportes")),
                 portesAntes);
        // For a refused period, the work table keeps PREVIO, the grid stays hidden and focus
        // returns to the Desde box.
        if (!mensaje.isEmpty()) {
            QCOMPARE(Entrada::contenido(tt, QStringLiteral("TT")), ttAntes);
            QVERIFY(!v.rejilla()->isVisible());
            QCOMPARE(QApplication::focusWidget(), v.desde());
            return;
        }
        QVERIFY(v.rejilla()->isVisible());
        // Collects the names in column 0 in the grid's order and compares them with the expected
        // list.
        QStringList listados;
        for (int f = 0; f < v.rejilla()->rowCount(); ++f)
            listados << v.rejilla()->item(f, 0)->text();
        QCOMPARE(listados, clientes);
        // PREVIO is gone even for the period that lists nothing, so an accepted filter replaces
        // the whole work table.
        QCOMPARE(Entrada::contenido(tt, QStringLiteral("TT")).count(QStringLiteral("PREVIO")), 0);
    }
};

QTEST_MAIN(TstEntradaFacturacion)
#include "tst_entradafacturacion.moc"
