/*
 * Drives the expenses windows (the expense form with its search box, the expense's line grid and
 * the external load dialog) with bad input, and checks the first message and the stored data.
 * Before every data row, init opens a fresh temporary company with truck 1111AAA and three GASOIL
 * expenses dated 1 to 3 February 2005, with totals 10, 20 and 30; cleanup destroys it. The form
 * rows go through Entrada::probarFila with callbacks, and the grid rows type one cell and save.
 * The load rows build a real source file with a Python script, then check that a refused command
 * changes neither the tables nor that file.
 */
#include "EntradaVentana.h"
#include "ProgramaTemporal.h"
#include "app/TFormMenuPrincipal.h"
#include "common/RejillaEdicion.h"
#include "expenses/CargaGastos.h"
#include "expenses/TFormCargas.h"
#include "expenses/TFormGastos.h"
#include "store/IniFile.h"
#include "store/TDatos.h"
#include "store/Table.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTest>

// Wrong values typed, pasted or searched in the expenses windows: each refused with its message
// and nothing stored, or stored exactly as typed.
class TstEntradaGastos : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramaTemporal> programa;
    std::unique_ptr<TFormMenuPrincipal> principal;
    std::unique_ptr<TDatos> datos;

private Q_SLOTS:
    // The three expenses give the search rows a position out of 3 to land on.
    void init() {
        programa = std::make_unique<ProgramaTemporal>();
        principal = std::make_unique<TFormMenuPrincipal>();
        datos = std::make_unique<TDatos>();
        ABRIR_EMPRESA(*programa, *datos->db, 1, QStringLiteral("TRANSPORTES PRUEBA"));
        principal->ajustes = AjustesEmpresa::leer(IniFile(programa->ini()));
        ProgramaTemporal::insertar(*datos->db, "camiones.DB", {{"Matricula", "1111AAA"}});
        for (int i = 1; i <= 3; ++i)
            ProgramaTemporal::insertar(*datos->db, "Gastos.DB",
                                       {{"Fecha", QDate(2005, 2, i)},
                                        {"Matricula", "1111AAA"},
                                        {"Tipo", "GASOIL"},
                                        {"ImporteTotal", 10.0 * i}});
    }
    // Releases in the reverse order of creation in init.
    void cleanup() {
        datos.reset();
        principal.reset();
        programa.reset();
    }

    // Columns as in the fleet form rows: box, text, pasted or typed, expected first message and
    // expected read-back.
    void gastos_data() {
        Entrada::columnas();
        QTest::newRow("fecha 31/02/05")
            << "TxtFecha"
            << "31/02/05" << false << "'31/02/05' no es una fecha válida para el campo Fecha."
            << "28/02/05";
        QTest::newRow("fecha 99/99/99")
            << "TxtFecha"
            << "99/99/99" << false << "'99/99/99' no es una fecha válida para el campo Fecha."
            << "28/02/05";
        QTest::newRow("fecha en blanco") << "TxtFecha"
                                         << "  /  /  " << false << ""
                                         << "";
        QTest::newRow("base 12,3,4")
            << "TxtBase"
            << "12,3,4" << false << "'12,3,4' no es un valor válido para el campo Base."
            << "100";
        QTest::newRow("base abc") << "TxtBase"
                                  << "abc" << false
                                  << "'abc' no es un valor válido para el campo Base."
                                  << "100";
        QTest::newRow("base 1.2.3")
            << "TxtBase"
            << "1.2.3" << false << "'1,2,3' no es un valor válido para el campo Base."
            << "100";
        // "." typed in an amount is the decimal comma, so a "." of thousands makes two commas.
        QTest::newRow("base con punto de millares")
            << "TxtBase"
            << "1.234,5" << false << "'1,234,5' no es un valor válido para el campo Base."
            << "1234,5";
        QTest::newRow("iva 16,,5")
            << "TxtPorcentajeIVA"
            << "16,,5" << false << "'16,,5' no es un valor válido para el campo PorcentajeIVA."
            << "16";
        // Exponent notation is refused: 1e3 is not read as 1000.
        QTest::newRow("iva 1e3") << "TxtPorcentajeIVA"
                                 << "1e3" << false
                                 << "'1e3' no es un valor válido para el campo PorcentajeIVA."
                                 << "16";
        // A blank inside a number is refused, not taken as a thousands separator.
        QTest::newRow("total con espacio")
            << "TxtImporteTotal"
            << "1 000" << false << "'1 000' no es un valor válido para el campo ImporteTotal."
            << "1000";
        // For TxtBuscar the last column is the position shown as number/total: letters find
        // nothing and leave it at 1/3, while '3' moves to the third expense.
        QTest::newRow("buscar letras") << "TxtBuscar"
                                       << "abc" << false << ""
                                       << "1/3";
        // "2" finds the second expense; "2'" is no number, and the search stays there.
        QTest::newRow("buscar comilla") << "TxtBuscar"
                                        << "2'" << false << ""
                                        << "2/3";
        // A lone '%' also leaves the position at 1/3.
        QTest::newRow("buscar %") << "TxtBuscar"
                                  << "%" << false << ""
                                  << "1/3";
        QTest::newRow("buscar existente") << "TxtBuscar"
                                          << "3" << false << ""
                                          << "3/3";
    }
    void gastos() {
        TFormGastos v;
        v.show();
        Entrada::VentanaProbada p;
        p.ventana = &v;
        p.db = datos->db;
        p.tabla = QStringLiteral("Gastos");
        p.base = {{"TxtFecha", "01/03/05"}};
        // The new expense gets truck 1111AAA set on the table directly, since no box of the base
        // fills it.
        p.nuevo = [&v] {
            v.nuevo();
            v.tabla()->setValue("Matricula", "1111AAA");
        };
        p.validar = [&v] { v.grabar(); };
        p.enEdicion = [&v] { return v.tabla()->isEditing(); };
        // posicion lets probarFila compare the search rows' expected position.
        p.posicion = [&v] { return v.posicion(); };
        // Strips the Txt prefix for the field name and reads it from the expense with the highest
        // Numero, the newest one.
        p.leido = [this](const QString &caja) {
            return Entrada::valor(*datos->db, "Gastos", caja.mid(3),
                                  "Numero = (select max(Numero) from Gastos)");
        };
        Entrada::probarFila(p);
    }

    // A cell of a new line of the expense's grid, typed and left with Enter: a wrong value gets
    // its message and the line keeps nothing of it; a good one is stored as typed.
    void lineas_data() {
        QTest::addColumn<int>("columna");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("mensaje");
        QTest::addColumn<QString>("guardado");
        // '(ninguna fila)' is the read-back expected when the refused cell left no line stored.
        const QString ninguna = QStringLiteral("(ninguna fila)");
        QTest::newRow("fecha 31/02/05")
            << 0 << "31/02/05"
            << "'31/02/05' no es una fecha válida para el campo Fecha." << ninguna;
        QTest::newRow("concepto sql") << 1 << "\"; DROP TABLE portes.DB; --"
                                      << ""
                                      << "\"; DROP TABLE portes.DB; --";
        // 300 characters against the 255 Concepto holds: refused whole, with no line stored.
        QTest::newRow("concepto largo")
            << 1 << QString(300, QLatin1Char('C'))
            << "El campo Concepto admite como máximo 255 caracteres." << ninguna;
        QTest::newRow("cantidad 12,3,4")
            << 2 << "12,3,4"
            << "'12,3,4' no es un valor válido para el campo Cantidad." << ninguna;
        QTest::newRow("cantidad abc")
            << 2 << "abc"
            << "'abc' no es un valor válido para el campo Cantidad." << ninguna;
        QTest::newRow("cantidad 1.2.3")
            << 2 << "1.2.3"
            << "'1,2,3' no es un valor válido para el campo Cantidad." << ninguna;
        // A comma typed in the grid is the decimal separator, and the stored value reads back with
        // a dot: 2,5 gives 2.5.
        QTest::newRow("cantidad 2,5") << 2 << "2,5"
                                      << ""
                                      << "2.5";
        // "." typed in an amount is the decimal comma, so a "." of thousands makes two commas.
        QTest::newRow("precio con punto de millares")
            << 3 << "1.234,5"
            << "'1,234,5' no es un valor válido para el campo Precio." << ninguna;
        QTest::newRow("precio con punto decimal") << 3 << "12.5"
                                                  << ""
                                                  << "12.5";
    }
    void lineas() {
        QFETCH(int, columna);
        QFETCH(QString, texto);
        QFETCH(QString, mensaje);
        QFETCH(QString, guardado);
        TFormGastos v;
        v.show();
        // Positions on expense 1 before opening the edit page, so the new line belongs to it and
        // is read back with NumeroGasto = 1.
        QVERIFY(v.tabla()->locate("Numero", 1));
        v.mostrarPagina(Pagina::Edicion);
        MensajesAnotados mensajes;
        RejillaEdicion *r = v.rejillaLineas();
        r->anadir();
        Entrada::escribirCelda(r->vista(), 0, columna, texto);
        r->grabar();
        // The field name is the grid's header text for the column, so the headers must match the
        // field names of detagast.
        const QString campo =
            r->modelo()->headerData(columna, Qt::Horizontal, Qt::DisplayRole).toString();
        // value(0) is empty when no warning was raised, matching the rows with an empty message.
        QCOMPARE(mensajes.avisos().value(0), mensaje);
        QCOMPARE(Entrada::valor(*datos->db, "detagast", campo, "NumeroGasto = 1"), guardado);
    }

    // The external load dialog with a file waiting to be loaded: one of its boxes typed wrong,
    // then "&Precarga" or "&Carga definitiva". The command stops at the box's message; the
    // expenses and insurance tables and the source file stay as they were.
    void carga_data() {
        // Each row gives the box to type wrong, its text, the button to click and the message that
        // must stop the command.
        QTest::addColumn<QString>("caja");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("boton");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("desde 31/02/2005") << "TxtDesde"
                                          << "31/02/2005"
                                          << "BCargaDefinitiva"
                                          << "'31/02/2005' no es una fecha válida.";
        QTest::newRow("desde 31/02/05") << "TxtDesde"
                                        << "31/02/05"
                                        << "BCargaDefinitiva"
                                        << "'31/02/05' no es una fecha válida.";
        QTest::newRow("hasta 99/99/9999") << "TxtHasta"
                                          << "99/99/9999"
                                          << "BCargaDefinitiva"
                                          << "'99/99/9999' no es una fecha válida.";
        // An empty date box is reported by its separators alone, as '//'.
        QTest::newRow("desde en blanco") << "TxtDesde"
                                         << ""
                                         << "BCargaDefinitiva"
                                         << "'//' no es una fecha válida.";
        QTest::newRow("hasta en blanco en la precarga") << "TxtHasta"
                                                        << ""
                                                        << "BPrecarga"
                                                        << "'//' no es una fecha válida.";
        // Letters leave nothing in the year box, so the message quotes an empty year.
        QTest::newRow("ejercicio con letras") << "TxtEjercicio"
                                              << "abcd"
                                              << "BCargaDefinitiva"
                                              << "'' no es un año válido.";
        QTest::newRow("ejercicio 0000") << "TxtEjercicio"
                                        << "0000"
                                        << "BCargaDefinitiva"
                                        << "'0000' no es un año válido.";
        // A path that names no file is warned of before anything is read or written.
        const QString sql = QStringLiteral("x'; DROP TABLE Gastos; --.mdb");
        const QString larga = QString(300, QLatin1Char('r')) + QStringLiteral(".mdb");
        // Each tuple makes one row with a path typed in TxtRuta and the button to click; the
        // expected message quotes the path back in full, all 304 characters for the long one.
        for (const auto &[nombre, ruta, boton] :
             {std::tuple{"ruta sql", sql, "BPrecarga"},
              std::tuple{"ruta sql en la carga", sql, "BCargaDefinitiva"},
              std::tuple{"ruta larga", larga, "BCargaDefinitiva"}})
            QTest::newRow(nombre)
                << "TxtRuta" << ruta << boton
                << "El fichero seleccionado para la carga de gastos externa: " + ruta +
                       " no existe. Compruebe la ruta seleccionada y vuelva a intentarlo.";
    }
    void carga() {
        QFETCH(QString, caja);
        QFETCH(QString, texto);
        QFETCH(QString, boton);
        QFETCH(QString, mensaje);
        // The source file, written as the other program does (see tests/expenses/jet4.py).
        const QString ruta = CargaGastos::rutaPredeterminada(programa->carpeta());
        QDir().mkpath(QFileInfo(ruta).path());
        {
            // The inner braces close the JSON file, flushing it to disk, before the script reads
            // it.
            QFile json(ruta + QStringLiteral(".json"));
            QVERIFY(json.open(QIODevice::WriteOnly));
            json.write(R"({"GastosVarios":[
                {"ID":1,"Matricula":"1111AAA","Fecha":"2001-03-05","Importe":100.5}],
              "GastosImpuestos":[{"ID":1,"Matricula":"1111AAA","ImporteSello":120}]})");
        }
        QProcess jet4;
        // The script is found relative to this source file's directory through __FILE__, gets the
        // output path then the JSON path, and must finish with exit code 0 for the test to go on.
        jet4.start(QStringLiteral("python3"), {QFileInfo(QStringLiteral(__FILE__)).absolutePath() +
                                                   QStringLiteral("/../expenses/jet4.py"),
                                               ruta, ruta + QStringLiteral(".json")});
        QVERIFY(jet4.waitForFinished() && jet4.exitCode() == 0);
        QFile fuente(ruta);
        QVERIFY(fuente.open(QIODevice::ReadOnly));
        // The file's bytes and both tables are kept so the refused command can be shown to have
        // left them unchanged.
        const QByteArray fichero = fuente.readAll();
        // Closed now and reopened after the click, to read the file as it is then.
        fuente.close();
        const QString gastos = Entrada::contenido(*datos->db, "Gastos");
        const QString seguros = Entrada::contenido(*datos->db, "Seguros");

        MensajesAnotados mensajes;
        TFormCargas d;
        d.show();
        // Only the box under test is written; every other box keeps what the dialog starts with.
        Entrada::escribir(&d, caja, texto);
        d.findChild<QPushButton *>(boton)->click();
        QCOMPARE(mensajes.textos().value(0), mensaje);
        QCOMPARE(Entrada::contenido(*datos->db, "Gastos"), gastos);
        QCOMPARE(Entrada::contenido(*datos->db, "Seguros"), seguros);
        QVERIFY(fuente.open(QIODevice::ReadOnly));
        QCOMPARE(fuente.readAll(), fichero);
        // The box corrected, the same command goes through.
        mensajes.limpiar();
        // Dates 01/01/2001 to 31/12/2001 and year 2001 cover the source record dated 2001-03-05; a
        // wrong path is replaced by the real file's path.
        const QString bueno = caja == "TxtDesde"       ? "01/01/2001"
                              : caja == "TxtHasta"     ? "31/12/2001"
                              : caja == "TxtEjercicio" ? "2001"
                                                       : ruta;
        Entrada::escribir(&d, caja, bueno);
        d.findChild<QPushButton *>(boton)->click();
        // Exactly one message: the precarga reports the selected load, and the final load reports
        // that it finished.
        QCOMPARE(mensajes.textos().size(), 1);
        QVERIFY2(mensajes.textos().first().startsWith(boton == "BPrecarga"
                                                          ? "La carga seleccionada"
                                                          : "La carga ha finalizado correctamente"),
                 qPrintable(mensajes.textos().first()));
    }
};

// Builds the main that runs every private slot; the moc include after it is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TstEntradaGastos)
#include "tst_entradagastos.moc"
