/*
 * Drives the hauls, trips and reports windows, the new-trip wizard and the hauls, reports and
 * trips listings against a temporary company database, with one box typed wrong per data row and
 * every other box valid. The three record windows are handed to Entrada::probarFila through a
 * VentanaProbada, a set of callbacks to start a record, validate it, ask whether editing goes on,
 * report the position and read a stored column back. The wizard and the listings are driven step
 * by step here instead. Messages are caught by a MensajesAnotados, and each table's content is
 * taken with Entrada::contenido before the action and compared after it, so a refused entry must
 * leave its table exactly as it was.
 */
#include "EntradaVentana.h"
#include "ProgramaTemporal.h"
#include "app/TFormMenuPrincipal.h"
#include "common/ControlesDatos.h"
#include "operations/TFormLPortes.h"
#include "operations/TFormLViajes.h"
#include "operations/TFormNuevoViaje.h"
#include "operations/TFormPortes.h"
#include "operations/TFormReportesG.h"
#include "operations/TFormViajes.h"
#include "store/IniFile.h"
#include "store/TDatos.h"
#include "store/Table.h"

#include <QApplication>
#include <QDate>
#include <QGroupBox>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>

// Wrong values typed, pasted or searched in the hauls, reports and trips windows: each refused
// with its message and nothing stored, or stored exactly as typed.
class TstEntradaOperaciones : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramaTemporal> programa;
    // Main menu form whose ajustes, modoEdicion and modoListado are read by the windows under
    // test; it is also the parent of the report editor and the wizard.
    std::unique_ptr<TFormMenuPrincipal> principal;
    // Data module holding the open database connection (db) that every insert and read in the
    // tests goes through.
    std::unique_ptr<TDatos> datos;

    // Stores a haul on 1 Feb 2005 priced at 100, with all three flag columns set to "No". Only the
    // number and the truck change between calls.
    void porte(const char *num, const char *mat) {
        ProgramaTemporal::insertar(*datos->db, "portes.DB",
                                   {{"Numero", num},
                                    {"Fecha", QDate(2005, 2, 1)},
                                    {"Matricula", mat},
                                    {"Precio", 100.0},
                                    {"Facturado", "No"},
                                    {"Pagado", "No"},
                                    {"Reportado", "No"}});
    }

private Q_SLOTS:
    // Qt runs init before each test function and before each data row, so every row starts from a
    // new temporary program holding one driver, one truck and three hauls.
    void init() {
        programa = std::make_unique<ProgramaTemporal>();
        principal = std::make_unique<TFormMenuPrincipal>();
        datos = std::make_unique<TDatos>();
        // The company is opened before its settings are read, so principal->ajustes is loaded from
        // the temporary program's ini for company 1.
        ABRIR_EMPRESA(*programa, *datos->db, 1, QStringLiteral("TRANSPORTES PRUEBA"));
        principal->ajustes = AjustesEmpresa::leer(IniFile(programa->ini()));
        ProgramaTemporal::insertar(*datos->db, "Camioner.DB",
                                   {{"CIF", "11111111H"}, {"Apellidos", "PÉREZ"}});
        // The truck carries the driver's CIF stored just above, so the seeded haul rows point at
        // an existing truck and driver.
        ProgramaTemporal::insertar(*datos->db, "camiones.DB",
                                   {{"Matricula", "1111AAA"}, {"CIF", "11111111H"}});
        // Hauls 000001/05 to 000003/05 give the "número repetido" rows an existing number
        // (000002/05) and give search and position checks three records, hence positions such as
        // "1/3".
        porte("000001/05", "1111AAA");
        porte("000002/05", "1111AAA");
        porte("000003/05", "1111AAA");
    }
    void cleanup() {
        // The objects are released in the reverse order of creation: the data module and its
        // connection go before the menu, and both go before the temporary program that holds their
        // files.
        datos.reset();
        principal.reset();
        programa.reset();
    }

    // Entrada::columnas declares the columns that these rows fill, five values per row: the box,
    // the text typed, a flag, the expected message (empty when the text is accepted) and a value
    // compared afterwards.
    void portes_data() {
        Entrada::columnas();
        // An SQL-looking text typed as a value; rows using it expect no message and the same text
        // read back, so the table must still exist and hold it verbatim.
        const QString sql = QStringLiteral("\"; DROP TABLE portes.DB; --");
        // A haul number made only of letters gets the same message as an empty one, so letters
        // count as no number at all.
        QTest::newRow("número vacío") << "TxtNumero"
                                      << "" << false << "Falta el valor del campo Numero."
                                      << "000010/05";
        QTest::newRow("número con letras") << "TxtNumero"
                                           << "abc" << false << "Falta el valor del campo Numero."
                                           << "000010/05";
        // 000002/05 was stored by init, so this number is taken and saving is refused with the
        // duplicate message.
        QTest::newRow("número repetido")
            << "TxtNumero"
            << "000002/05" << false
            << "El número de porte ya existe, cámbielo y vuelva a intentarlo."
            << "000010/05";
        // 31/02/05 matches the date mask but is not a calendar day, so it gets the invalid-date
        // message rather than the missing-value one; "  /  /  " is the empty mask and counts as
        // missing.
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
        QTest::newRow("precio 12,3,4")
            << "TxtPrecio"
            << "12,3,4" << false << "'12,3,4' no es un valor válido para el campo Precio."
            << "100";
        QTest::newRow("precio abc")
            << "TxtPrecio"
            << "abc" << false << "'abc' no es un valor válido para el campo Precio."
            << "100";
        QTest::newRow("precio 1.2.3")
            << "TxtPrecio"
            << "1.2.3" << false << "'1,2,3' no es un valor válido para el campo Precio."
            << "100";
        // "." typed in the price is the decimal comma, so a "." of thousands makes two commas.
        QTest::newRow("precio con punto de millares")
            << "TxtPrecio"
            << "1.234,56" << false << "'1,234,56' no es un valor válido para el campo Precio."
            << "1234,56";
        // A negative price is accepted without a message; the comma is read as the decimal point,
        // so the stored value reads back as -12.5.
        QTest::newRow("precio negativo") << "TxtPrecio"
                                         << "-12,5" << false << ""
                                         << "-12.5";
        QTest::newRow("nota sql") << "TxtObservaciones" << sql << false << "" << sql;
        // A quote, the SQL wildcards % and _ and a backslash are stored unchanged, so none of them
        // is escaped or interpreted on the way in.
        QTest::newRow("nota comilla y comodines") << "TxtObservaciones"
                                                  << "O'Brien % _ \\" << false << ""
                                                  << "O'Brien % _ \\";
        // For filter and search boxes the last value is a position in the form shown by posicion,
        // such as "1/3", not a stored column.
        QTest::newRow("filtro fecha 31/02/05")
            << "FechaFecha"
            << "31/02/05" << false << "'31/02/05' no es una fecha válida para el campo Fecha."
            << "1/3";
        // In the filter date box, unlike the record's date box, the empty mask is reported as an
        // invalid date and quoted as typed.
        QTest::newRow("filtro fecha en blanco")
            << "FechaFecha"
            << "  /  /  " << false << "'  /  /  ' no es una fecha válida para el campo Fecha."
            << "1/3";
        QTest::newRow("filtro fecha válida") << "FechaFecha"
                                             << "01/02/05" << false << ""
                                             << "1/3";
        QTest::newRow("filtro desde 99/99/99")
            << "DesdeFecha"
            << "99/99/99" << false << "'99/99/99' no es una fecha válida para el campo Fecha."
            << "1/3";
        QTest::newRow("buscar comilla") << "TxtBuscar"
                                        << "O'Brien" << false << ""
                                        << "3/3";
        QTest::newRow("buscar sql") << "TxtBuscar" << sql << false << ""
                                    << "1/3";
        QTest::newRow("buscar %") << "TxtBuscar"
                                  << "%" << false << ""
                                  << "1/3";
        QTest::newRow("buscar _") << "TxtBuscar"
                                  << "_" << false << ""
                                  << "3/3";
        QTest::newRow("buscar \\") << "TxtBuscar"
                                   << "\\" << false << ""
                                   << "3/3";
    }
    // The hauls window is tested through probarFila with callbacks that act on this one window,
    // which stays open for the whole row.
    void portes() {
        TFormPortes v;
        v.show();
        Entrada::VentanaProbada p;
        p.ventana = &v;
        p.db = datos->db;
        p.tabla = QStringLiteral("portes");
        // Valid texts for the three boxes that saving checks. The row's box gets the row's text
        // instead, and 000010/05 is a number that no seeded haul uses.
        p.base = {{"TxtFecha", "01/02/05"}, {"TxtNumero", "000010/05"}, {"TxtPrecio", "100"}};
        // Starting a record also sets the truck and the three flag columns directly in the table,
        // as they have no box here and the test needs a complete haul.
        p.nuevo = [&v] {
            v.nuevo();
            v.tabla()->setValue("Matricula", "1111AAA");
            for (const char *marca : {"Facturado", "Pagado", "Reportado"})
                v.tabla()->setValue(QString::fromLatin1(marca), "No");
        };
        p.validar = [&v] { v.grabar(); };
        p.enEdicion = [&v] { return v.tabla()->isEditing(); };
        p.posicion = [&v] { return v.posicion(); };
        // The column read back is the box name without its "Txt" prefix, for example "TxtPrecio"
        // gives "Precio", taken from the haul numbered 000010/05 from the base values.
        p.leido = [this](const QString &caja) {
            return Entrada::valor(*datos->db, "portes", caja.mid(3), "Numero = '000010/05'");
        };
        Entrada::probarFila(p);
    }

    // The trip rows use the same five columns as the haul rows.
    void viajes_data() {
        Entrada::columnas();
        // A trip number is not required: like every unique key, one trip may have it empty.
        QTest::newRow("número vacío") << "TxtNumViaje"
                                      << "" << false << ""
                                      << "";
        // Trip 000009/05 is stored by viajes before the window opens, so typing it hits the
        // duplicate check.
        QTest::newRow("número repetido")
            << "TxtNumViaje"
            << "000009/05" << false
            << "El número de viaje ya existe, cámbielo y vuelva a intentarlo."
            << "000001/05";
        QTest::newRow("salida 31/02/05")
            << "TxtFechaSalida"
            << "31/02/05" << false << "'31/02/05' no es una fecha válida para el campo FechaSalida."
            << "28/02/05";
        QTest::newRow("llegada 99/99/99")
            << "TxtFechaLlegada"
            << "99/99/99" << false
            << "'99/99/99' no es una fecha válida para el campo FechaLlegada."
            << "28/02/05";
        // A day count with a decimal part and an oversized one both get the whole-number message,
        // while letters get the general invalid-value message.
        QTest::newRow("días 2,5") << "TxtNumDias"
                                  << "2,5" << false
                                  << "'2,5' no es un número entero válido para el campo NumDias."
                                  << "3";
        QTest::newRow("días 99999")
            << "TxtNumDias"
            << "99999" << false << "'99999' no es un número entero válido para el campo NumDias."
            << "3";
        QTest::newRow("días abc") << "TxtNumDias"
                                  << "abc" << false
                                  << "'abc' no es un valor válido para el campo NumDias."
                                  << "3";
        // Unlike the price boxes, the km box keeps a typed "." as it is: "1.2.3" is quoted
        // unchanged and "1.234" is taken as thousands and stored as 1234.
        QTest::newRow("km 12,3,4")
            << "TxtKmsalida"
            << "12,3,4" << false << "'12,3,4' no es un valor válido para el campo Kmsalida."
            << "1000";
        QTest::newRow("km 1.2.3") << "TxtKmsalida"
                                  << "1.2.3" << false
                                  << "'1.2.3' no es un valor válido para el campo Kmsalida."
                                  << "1000";
        QTest::newRow("km con millares") << "TxtKmsalida"
                                         << "1.234" << false << ""
                                         << "1234";
        QTest::newRow("origen sql") << "TxtOrigen"
                                    << "\"; DROP TABLE portes.DB; --" << false << ""
                                    << "\"; DROP TABLE portes.DB; --";
        QTest::newRow("buscar comilla") << "TxtBuscar"
                                        << "'" << false << ""
                                        << "1/1";
        QTest::newRow("buscar _") << "TxtBuscar"
                                  << "_" << false << ""
                                  << "1/1";
    }
    void viajes() {
        // The trip stored here exists only for this test, where it gives the duplicate-number row
        // a trip to collide with.
        ProgramaTemporal::insertar(*datos->db, "viaje.DB", {{"NumViaje", "000009/05"}});
        TFormViajes v;
        v.show();
        Entrada::VentanaProbada p;
        p.ventana = &v;
        p.db = datos->db;
        p.tabla = QStringLiteral("viaje");
        // Valid trip values: number 000001/05, departure 01/02/05, arrival 03/02/05.
        p.base = {{"TxtNumViaje", "000001/05"},
                  {"TxtFechaSalida", "01/02/05"},
                  {"TxtFechaLlegada", "03/02/05"}};
        p.nuevo = [&v] { static_cast<VentanaRegistro &>(v).nuevo(); };
        p.validar = [&v] { v.grabar(); };
        p.enEdicion = [&v] { return v.tabla()->isEditing(); };
        p.posicion = [&v] { return v.posicion(); };
        // The trip under test is found as the one that is not 000009/05. Including null numbers
        // lets the "número vacío" row, which stores a trip with no number, be read back too.
        p.leido = [this](const QString &caja) {
            return Entrada::valor(*datos->db, "viaje", caja.mid(3),
                                  "NumViaje is null or NumViaje <> '000009/05'");
        };
        Entrada::probarFila(p);
    }

    // The report editor, adding a report; the client and the truck chosen in their lists.
    void reportes_data() {
        Entrada::columnas();
        QTest::newRow("número vacío") << "TxtNumero"
                                      << "" << false << "El número debe tener un valor."
                                      << "000020/05";
        QTest::newRow("número con letras") << "TxtNumero"
                                           << "abcdef" << false << "El número debe tener un valor."
                                           << "000020/05";
        QTest::newRow("fecha 31/02/05")
            << "TxtFecha"
            << "31/02/05" << false << "'31/02/05' no es una fecha válida para el campo Fecha."
            << "28/02/05";
        QTest::newRow("fecha en blanco") << "TxtFecha"
                                         << "  /  /  " << false << "La fecha debe tener un valor."
                                         << "28/02/05";
        QTest::newRow("precio 12,3,4")
            << "TxtPrecio"
            << "12,3,4" << false << "'12,3,4' no es un valor válido para el campo Precio."
            << "250";
        QTest::newRow("precio abc")
            << "TxtPrecio"
            << "abc" << false << "'abc' no es un valor válido para el campo Precio."
            << "250";
        QTest::newRow("notas sql") << "TxtNotas"
                                   << "\"; DROP TABLE portes.DB; --" << false << ""
                                   << "\"; DROP TABLE portes.DB; --";
    }
    void reportes() {
        // A client is stored so that "TRANSPORTES ANA" can be chosen in the editor's client list.
        ProgramaTemporal::insertar(*datos->db, "cliente.DB",
                                   {{"CIF", "A11111111"}, {"Apellidos", "TRANSPORTES ANA"}});
        // A QPointer becomes null when the editor is destroyed, so the checks below and the final
        // delete never act on a freed dialog.
        QPointer<TFormReportesG> e;
        Entrada::VentanaProbada p;
        p.db = datos->db;
        p.tabla = QStringLiteral("reportes");
        p.base = {{"TxtNumero", "000020/05"}, {"TxtFecha", "01/02/05"}, {"TxtPrecio", "250"}};
        // Each new record builds a new editor, with modoEdicion set to "nuevo" before the editor
        // is built. p.ventana is pointed at it each time, because accepting closes the previous
        // one.
        p.nuevo = [&] {
            principal->modoEdicion = QStringLiteral("nuevo");
            e = new TFormReportesG(principal.get());
            e->show();
            p.ventana = e;
            for (const auto &[lista, valor] :
                 {std::pair{"Cliente", "TRANSPORTES ANA"}, std::pair{"Camion", "1111AAA"}}) {
                auto *l = e->findChild<ListaBusquedaDatos *>(QString::fromLatin1(lista));
                // The key is set on the list, then modificado is called on its link so the choice
                // is passed on to the record and not only shown in the list.
                l->setValorClave(QString::fromUtf8(valor));
                l->enlace()->modificado();
            }
        };
        p.validar = [&e] { e->accept(); };
        // The editor counts as still editing only while it exists and is shown. A refused accept
        // leaves it visible, and a saved report closes it.
        p.enEdicion = [&e] { return e && e->isVisible(); };
        p.leido = [this](const QString &caja) {
            return Entrada::valor(*datos->db, "reportes", caja.mid(3), "Numero = '000020/05'");
        };
        Entrada::probarFila(p);
        // Deletes the last editor if it is still alive. When the QPointer is already null, the
        // delete does nothing.
        delete e;
    }

    // The new-trip wizard: one box of a step typed wrong, the rest of the step valid, then the
    // step's ">>" (the trip step: "&Validar"). The step is refused with its message, the wizard
    // stays on it and the table the step writes is left as it was.
    void asistente_data() {
        // The wizard rows declare their own four columns: the step (porte, reporte or viaje), the
        // box, the text and the expected first message, where empty means the text is stored.
        QTest::addColumn<QString>("paso");
        QTest::addColumn<QString>("caja");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("mensaje");
        const QString sql = QStringLiteral("\"; DROP TABLE portes.DB; --");
        QTest::newRow("porte sin número") << "porte"
                                          << "TxtNumero"
                                          << ""
                                          << "Falta el valor del campo Numero.";
        QTest::newRow("porte número con letras") << "porte"
                                                 << "TxtNumero"
                                                 << "abc"
                                                 << "Falta el valor del campo Numero.";
        QTest::newRow("porte fecha 31/02/05")
            << "porte"
            << "TxtFecha"
            << "31/02/05"
            << "'31/02/05' no es una fecha válida para el campo Fecha.";
        QTest::newRow("porte fecha 99/99/99")
            << "porte"
            << "TxtFecha"
            << "99/99/99"
            << "'99/99/99' no es una fecha válida para el campo Fecha.";
        QTest::newRow("porte fecha en blanco") << "porte"
                                               << "TxtFecha"
                                               << "  /  /  "
                                               << "Falta el valor del campo Fecha.";
        QTest::newRow("porte precio 12,3,4")
            << "porte"
            << "TxtPrecio"
            << "12,3,4"
            << "'12,3,4' no es un valor válido para el campo Precio.";
        QTest::newRow("porte precio abc") << "porte"
                                          << "TxtPrecio"
                                          << "abc"
                                          << "'abc' no es un valor válido para el campo Precio.";
        // For this row the client list is left unchosen, not typed into, and the haul step must
        // refuse with the missing-client message.
        QTest::newRow("porte sin cliente") << "porte"
                                           << "TxtTransportista"
                                           << ""
                                           << "Falta el valor del campo Transportista.";
        // Texts are values: stored exactly as typed, with no message.
        QTest::newRow("porte nota sql") << "porte"
                                        << "TxtObservaciones" << sql << "";
        QTest::newRow("porte nota comilla y comodines") << "porte"
                                                        << "TxtObservaciones"
                                                        << "O'Brien % _ \\"
                                                        << "";
        QTest::newRow("reporte notas sql") << "reporte"
                                           << "TxtNotas" << sql << "";
        QTest::newRow("viaje llegada 31/02/05")
            << "viaje"
            << "TxtFechaLlegada"
            << "31/02/05"
            << "'31/02/05' no es una fecha válida para el campo FechaLlegada.";
        // As in the hauls window, "." in the report price becomes a decimal comma, so "1.2.3" is
        // quoted as '1,2,3'.
        QTest::newRow("reporte precio 1.2.3")
            << "reporte"
            << "TxtPrecioReporte"
            << "1.2.3"
            << "'1,2,3' no es un valor válido para el campo Precio.";
        QTest::newRow("reporte precio abc") << "reporte"
                                            << "TxtPrecioReporte"
                                            << "abc"
                                            << "'abc' no es un valor válido para el campo Precio.";
        QTest::newRow("reporte fecha 31/02/05")
            << "reporte"
            << "TxtFechaReporte"
            << "31/02/05"
            << "'31/02/05' no es una fecha válida para el campo Fecha.";
        QTest::newRow("viaje llegada en blanco") << "viaje"
                                                 << "TxtFechaLlegada"
                                                 << "  /  /  "
                                                 << "Falta el valor del campo FechaLlegada.";
        // In the wizard, letters in the departure km box count as no value, so the message is the
        // missing-field one for Kmsalida.
        QTest::newRow("viaje km con letras") << "viaje"
                                             << "TxtKmSalida"
                                             << "abc"
                                             << "Falta el valor del campo Kmsalida.";
    }
    void asistente() {
        QFETCH(QString, paso);
        QFETCH(QString, caja);
        QFETCH(QString, texto);
        QFETCH(QString, mensaje);
        // The wizard's lists need the shared tables open. The client, a trailer (Tipo "Remolque")
        // and the load and unload places are then stored for it to choose from.
        datos->abrirTablasCompartidas();
        ProgramaTemporal::insertar(*datos->db, "cliente.DB",
                                   {{"CIF", "A11111111"}, {"Apellidos", "TRANSPORTES ANA"}});
        ProgramaTemporal::insertar(*datos->db, "camiones.DB",
                                   {{"Matricula", "R1111"}, {"Tipo", "Remolque"}});
        for (const char *l : {"ZARAGOZA", "MADRID"})
            ProgramaTemporal::insertar(*datos->db, "Lugar.db", {{"Lugar", l}});
        // Created before the wizard so that every warning the wizard shows during this row is
        // collected.
        MensajesAnotados mensajes;
        QPointer<TFormNuevoViaje> w = new TFormNuevoViaje(principal.get());
        w->show();
        // Chooses a value in one of the wizard's data lists by key and passes it on through the
        // list's link. QVERIFY makes the row fail if the list is missing.
        auto lista = [&w](const char *nombre, const char *valor) {
            auto *l = w->findChild<ListaBusquedaDatos *>(QString::fromLatin1(nombre));
            QVERIFY(l);
            l->setValorClave(QString::fromUtf8(valor));
            l->enlace()->modificado();
        };
        auto pulsar = [&w](const char *boton) {
            auto *b = w->findChild<QPushButton *>(QString::fromLatin1(boton));
            QVERIFY(b);
            b->click();
        };
        // The haul step, valid but for the client when the row is about the note.
        QList<QPair<QString, QString>> porte = {
            {"TxtNumero", "000030/05"}, {"TxtFecha", "01/03/05"}, {"TxtPrecio", "2000"}};
        // The box under test is removed from the valid values so that rellenar does not fill it.
        // Boxes outside this list, such as the notes, are simply written later.
        if (paso == "porte")
            porte.removeIf([&caja](const auto &par) { return par.first == caja; });
        Entrada::rellenar(w, porte);
        if (caja != "TxtTransportista")
            lista("TxtTransportista", "TRANSPORTES ANA");
        lista("TxtMatricula", "1111AAA");
        lista("TxtCarga", "ZARAGOZA");
        lista("TxtDescarga", "MADRID");
        // Each step writes one table: the haul step writes portes, the report step reportes and
        // the trip step viaje. The snapshot is taken before any step button is pressed.
        const QString tabla = paso == "porte" ? "portes" : paso == "reporte" ? "reportes" : "viaje";
        QString antes = Entrada::contenido(*datos->db, tabla);
        // The row's text goes into the haul step only after the snapshot. The focus is then taken
        // off the box, as moving to the button would, before ">>" is clicked.
        if (paso == "porte" && caja != "TxtTransportista") {
            Entrada::escribir(w, caja, texto);
            w->findChild<QWidget *>(caja)->clearFocus();
        }
        pulsar("BSiguientePorte");
        // Rows about later steps need the haul step to pass: no warning and the haul saved, while
        // the table of the later step is still unchanged.
        if (paso != "porte") {
            QVERIFY2(mensajes.avisos().isEmpty(), qPrintable(mensajes.avisos().join(" / ")));
            QVERIFY(w->ciclo().porteGrabado());
            QCOMPARE(Entrada::contenido(*datos->db, tabla), antes);
            QList<QPair<QString, QString>> reporte = {{"TxtFechaReporte", "01/03/05"},
                                                      {"TxtPrecioReporte", "500"}};
            // The report step gets the same treatment: valid date and price except for the box
            // under test, then the row's text, then its ">>".
            reporte.removeIf([&caja](const auto &par) { return par.first == caja; });
            Entrada::rellenar(w, reporte);
            if (paso == "reporte") {
                Entrada::escribir(w, caja, texto);
                w->findChild<QWidget *>(caja)->clearFocus();
            }
            pulsar("BSiguienteReporte");
        }
        // Rows about the trip step also need the report step to pass and the wizard to reach
        // pasoViaje. The trip values are consistent with each other: 2250 − 1000 = 1250 km.
        if (paso == "viaje") {
            QVERIFY2(mensajes.avisos().isEmpty(), qPrintable(mensajes.avisos().join(" / ")));
            QVERIFY(w->ciclo().pasoViaje());
            QList<QPair<QString, QString>> viaje = {{"TxtFechaLlegada", "03/03/05"},
                                                    {"TxtNumDias", "2"},
                                                    {"TxtKmSalida", "1000"},
                                                    {"TxtKmLlegada", "2250"},
                                                    {"TxtKmTotales", "1250"}};
            viaje.removeIf([&caja](const auto &par) { return par.first == caja; });
            Entrada::rellenar(w, viaje);
            Entrada::escribir(w, caja, texto);
            w->findChild<QWidget *>(caja)->clearFocus();
            // The trailer list is set by key only, with no modificado call, unlike the lists
            // chosen through the lista lambda.
            w->findChild<ListaBusqueda *>(QStringLiteral("TxtMatricRemolque"))
                ->setValorClave(QStringLiteral("R1111"));
            pulsar("BValidar");
        }
        // An accepted text must raise no warning and reach the table unchanged. It is read from
        // the column named by the box without "Txt", in the row carrying haul number 000030/05.
        if (mensaje.isEmpty()) {
            QVERIFY2(mensajes.avisos().isEmpty(), qPrintable(mensajes.avisos().join(" / ")));
            QVERIFY(paso == "porte" ? w->ciclo().porteGrabado() : w->ciclo().reporteGrabado());
            QCOMPARE(Entrada::valor(*datos->db, tabla, caja.mid(3), "Numero = '000030/05'"), texto);
            delete w;
            return;
        }
        // A refused step must show the expected text as its first warning, leave the step's table
        // as it was and keep the wizard open.
        QVERIFY2(!mensajes.avisos().isEmpty(), "se grabó sin aviso");
        QCOMPARE(mensajes.avisos().first(), mensaje);
        QCOMPARE(Entrada::contenido(*datos->db, tabla), antes);
        QVERIFY(w->isVisible());
        // For the haul and report steps, the step's panel must still be enabled and its record
        // unsaved, which shows the wizard stayed on that step. For the trip step, only the unsaved
        // trip is checked.
        if (paso == "porte") {
            QVERIFY(!w->ciclo().porteGrabado());
            QVERIFY(w->findChild<QGroupBox *>(QStringLiteral("PanelPorte"))->isEnabled());
        } else if (paso == "reporte") {
            QVERIFY(!w->ciclo().reporteGrabado());
            QVERIFY(w->findChild<QGroupBox *>(QStringLiteral("PanelReporte"))->isEnabled());
        } else {
            QVERIFY(!w->ciclo().viajeGrabado());
        }
        delete w;
    }

    // The period listings of hauls and reports by place and of trips by country: valid boxes but
    // one, then "&Filtrar". A period that cannot be read gets its message with the focus on the
    // wrong box and lists nothing; a text is only looked for, never run; nothing is written.
    void listados_data() {
        // modo is stored in principal->modoListado before the listing window is built. foco and
        // filas are each checked only on one side of the message test.
        QTest::addColumn<QString>("clase");
        QTest::addColumn<int>("modo");
        QTest::addColumn<QString>("caja");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("mensaje");
        QTest::addColumn<QString>("foco"); // the box with the focus after a message
        QTest::addColumn<int>("filas");    // the rows listed when there is no message
        const QString sinPeriodo = QStringLiteral("Seleccione el intervalo de fechas a filtrar.");
        const QString sql = QStringLiteral("'; DROP TABLE portes; --");
        // Each listing starts from the period 01/03/05 to 31/03/05 and the place MADRID (or
        // country FRANCIA), which matches the one seeded haul, report and trip. The row then
        // replaces one of those three boxes.
        QTest::newRow("portes desde 31/02/05") << "portes" << 23 << "Desde"
                                               << "31/02/05"
                                               << "'31/02/05' no es una fecha válida."
                                               << "Desde" << 0;
        QTest::newRow("portes hasta 99/99/99") << "portes" << 23 << "Hasta"
                                               << "99/99/99"
                                               << "'99/99/99' no es una fecha válida."
                                               << "Hasta" << 0;
        QTest::newRow("portes hasta en blanco") << "portes" << 22 << "Hasta"
                                                << "  /  /  " << sinPeriodo << "Desde" << 0;
        QTest::newRow("portes desde con letras") << "portes" << 23 << "Desde"
                                                 << "ab/cd/ef" << sinPeriodo << "Desde" << 0;
        // "01/0" typed into the date mask is quoted with its unfilled places, as '01/0 /  ', in
        // the invalid-date message.
        QTest::newRow("portes desde a medias") << "portes" << 23 << "Desde"
                                               << "01/0"
                                               << "'01/0 /  ' no es una fecha válida."
                                               << "Desde" << 0;
        // A period that ends before it starts holds no day: the listing is empty.
        QTest::newRow("portes hasta antes que desde") << "portes" << 23 << "Hasta"
                                                      << "28/02/05"
                                                      << ""
                                                      << "" << 0;
        QTest::newRow("portes lugar vacío") << "portes" << 23 << "Lugar"
                                            << ""
                                            << "Seleccione el lugar a filtrar."
                                            << "Lugar" << 0;
        // The seeded haul unloads at LOGROÑO and loads at MADRID, and "madrid" in lower case still
        // lists it, so the place is matched regardless of case.
        QTest::newRow("portes lugar válido") << "portes" << 23 << "Lugar"
                                             << "madrid"
                                             << ""
                                             << "" << 1;
        // SQL, double quotes, a 300-character place and wildcards are each expected to list 0 rows
        // with no message and to leave the table unchanged.
        QTest::newRow("portes lugar sql") << "portes" << 23 << "Lugar" << sql << ""
                                          << "" << 0;
        QTest::newRow("portes lugar con comilla doble") << "portes" << 22 << "Lugar"
                                                        << "LOGROÑO\" OR \"1\"=\"1"
                                                        << ""
                                                        << "" << 0;
        QTest::newRow("portes lugar largo")
            << "portes" << 23 << "Lugar" << QString(300, QLatin1Char('M')) << ""
            << "" << 0;
        QTest::newRow("reportes desde 31/02/05") << "reportes" << 22 << "Desde"
                                                 << "31/02/05"
                                                 << "'31/02/05' no es una fecha válida."
                                                 << "Desde" << 0;
        QTest::newRow("reportes lugar comodines") << "reportes" << 22 << "Lugar"
                                                  << "%_\\"
                                                  << ""
                                                  << "" << 0;
        QTest::newRow("viajes desde 31/02/05") << "viajes" << 40 << "Desde"
                                               << "31/02/05"
                                               << "'31/02/05' no es una fecha válida."
                                               << "Desde" << 0;
        QTest::newRow("viajes desde en blanco") << "viajes" << 40 << "Desde"
                                                << "  /  /  " << sinPeriodo << "Desde" << 0;
        QTest::newRow("viajes país vacío") << "viajes" << 40 << "Pais"
                                           << ""
                                           << "Seleccione el país a filtrar."
                                           << "Pais" << 0;
        // The seeded trip goes to "LYON (FRANCIA)", and "francia" in lower case finds it as 1 row.
        QTest::newRow("viajes país válido") << "viajes" << 40 << "Pais"
                                            << "francia"
                                            << ""
                                            << "" << 1;
        QTest::newRow("viajes país sql") << "viajes" << 40 << "Pais" << sql << ""
                                         << "" << 0;
        QTest::newRow("viajes país comilla") << "viajes" << 40 << "Pais"
                                             << "l'aquila"
                                             << ""
                                             << "" << 0;
    }
    void listados() {
        QFETCH(QString, clase);
        QFETCH(int, modo);
        QFETCH(QString, caja);
        QFETCH(QString, texto);
        QFETCH(QString, mensaje);
        QFETCH(QString, foco);
        QFETCH(int, filas);
        // One haul and one report with the same number, date 10 Mar 2005 and places are stored.
        // Only the haul gets the Reportado column.
        for (const char *tabla : {"portes.DB", "reportes.DB"}) {
            QVariantMap v{{"Numero", "000004/05"},  {"Fecha", QDate(2005, 3, 10)},
                          {"Matricula", "1111AAA"}, {"Carga", "MADRID"},
                          {"Descarga", "LOGROÑO"},  {"Facturado", "No"},
                          {"Pagado", "No"}};
            // Comparing through std::string_view compares the characters, not the pointer held in
            // tabla.
            if (tabla == std::string_view("portes.DB"))
                v.insert("Reportado", "No");
            ProgramaTemporal::insertar(*datos->db, tabla, v);
        }
        ProgramaTemporal::insertar(*datos->db, "viaje.DB",
                                   {{"NumViaje", "000004/05"},
                                    {"Origen", "BURGOS (ESPAÑA)"},
                                    {"Destino", "LYON (FRANCIA)"},
                                    {"FechaSalida", QDate(2005, 3, 5)}});
        // The listing class names the table, except that the trips listing reads the table
        // "viaje".
        const QString tabla = clase == "viajes" ? "viaje" : clase;
        const QString antes = Entrada::contenido(*datos->db, tabla);
        principal->modoListado = modo;
        std::unique_ptr<VentanaListado> v;
        if (clase == "viajes")
            v = std::make_unique<TFormLViajes>();
        else
            v = std::make_unique<TFormLPortes>(clase == "portes"
                                                   ? TFormLPortes::Documento::Portes
                                                   : TFormLPortes::Documento::Reportes);
        v->prepararListado();
        v->show();
        // Waits until the window is on screen, since the check at the end reads the focus through
        // QApplication::focusWidget.
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        QList<QPair<QString, QString>> base = {{"Desde", "01/03/05"}, {"Hasta", "31/03/05"}};
        base << QPair<QString, QString>(clase == "viajes" ? "Pais" : "Lugar",
                                        clase == "viajes" ? "FRANCIA" : "MADRID");
        base.removeIf([&caja](const auto &par) { return par.first == caja; });
        Entrada::rellenar(v.get(), base);
        Entrada::escribir(v.get(), caja, texto);
        // Created after the boxes are filled, so it holds only what "&Filtrar" shows.
        MensajesAnotados mensajes;
        v->botonFiltrar()->click();
        // value(0) gives an empty string when no message was shown, so a row expecting no message
        // compares equal only if none appeared.
        QCOMPARE(mensajes.textos().value(0), mensaje);
        QCOMPARE(Entrada::contenido(*datos->db, tabla), antes);
        // After a message the grid is hidden and the focus sits on the named box. Otherwise the
        // grid is shown with the expected number of rows.
        if (!mensaje.isEmpty()) {
            QVERIFY(!v->datosVisibles());
            QCOMPARE(QApplication::focusWidget()->objectName(), foco);
            return;
        }
        QVERIFY(v->datosVisibles());
        QCOMPARE(v->findChild<QTableView *>(QStringLiteral("Rejilla"))->model()->rowCount(), filas);
    }
};

// QTEST_MAIN creates the QApplication that the widgets need and runs each private slot, with init
// and cleanup around every data row.
QTEST_MAIN(TstEntradaOperaciones)
#include "tst_entradaoperaciones.moc"
