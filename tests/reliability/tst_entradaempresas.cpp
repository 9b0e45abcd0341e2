/*
 * Seeds the company registry of a temporary program with company 1, then gives each data row to
 * Entrada::probarFila for the companies window. Each row sets one box of an otherwise valid new
 * company (Id 2, "TRANSPORTES DOS") and gives the expected message and stored value. The window
 * works on a registry connection that empresas opens itself. The read-back query skips company 1,
 * so only the added company is compared.
 */
#include "EntradaVentana.h"
#include "ProgramaTemporal.h"
#include "app/TFormMenuPrincipal.h"
#include "companies/Carpetas.h"
#include "companies/TFormEmpresas.h"
#include "store/Connection.h"
#include "store/Table.h"

#include <QDate>
#include <QTest>

// Wrong values typed or pasted in the companies window when adding a company: each refused with
// its message and nothing stored in the registry, or stored exactly as typed.
class TstEntradaEmpresas : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramaTemporal> programa;
    std::unique_ptr<TFormMenuPrincipal> principal;

private Q_SLOTS:
    void init() {
        programa = std::make_unique<ProgramaTemporal>();
        principal = std::make_unique<TFormMenuPrincipal>();
        // The one existing company. The "código repetido" row reuses its Id 1.
        auto reg = Carpetas::registro(programa->carpeta());
        ProgramaTemporal::insertar(*reg, "empresas.db",
                                   {{"Id", 1},
                                    {"NombreEmpresa", "TRANSPORTES PRUEBA"},
                                    {"Ruta", programa->ruta("Emp1")},
                                    {"Ficheros", 0},
                                    {"FechaAlta", QDate(2006, 1, 1)},
                                    {"FechaBaja", QDate(2006, 12, 31)},
                                    {"Moneda", "Euros"},
                                    {"Cambio", 166.386},
                                    {"Usuario", "ANA"}});
    }
    void cleanup() {
        principal.reset();
        programa.reset();
    }

    void empresas_data() {
        Entrada::columnas();
        // Shared by every row that leaves a required box empty, including a date box left as its
        // blank mask.
        const QString faltan = QStringLiteral(
            "Faltan datos por introducir en la empresa actual (Código, nombre, fecha inicio, "
            "fecha fin, usuario, moneda ó cambio).");
        QTest::newRow("código vacío") << "TxtId"
                                      << "" << false << faltan << "2";
        QTest::newRow("código repetido") << "TxtId"
                                         << "1" << false << "El código de la empresa ya existe."
                                         << "2";
        QTest::newRow("código con letras")
            << "TxtId"
            << "abc" << false << "'abc' no es un valor válido para el campo Id."
            << "2";
        QTest::newRow("código 1,5")
            << "TxtId"
            << "1,5" << false << "'1,5' no es un número entero válido para el campo Id."
            << "2";
        // Every digit is valid, yet the row expects the same message as "1,5". Only its size
        // differs: it is larger than 2147483647, the largest 32-bit signed integer.
        QTest::newRow("código enorme")
            << "TxtId"
            << "99999999999" << false
            << "'99999999999' no es un número entero válido para el campo Id."
            << "2";
        QTest::newRow("nombre vacío") << "TxtNombreEmpresa"
                                      << "" << false << faltan << "TRANSPORTES DOS";
        QTest::newRow("nombre con comilla") << "TxtNombreEmpresa"
                                            << "O'Brien S.L." << false << ""
                                            << "O'Brien S.L.";
        QTest::newRow("nombre sql") << "TxtNombreEmpresa"
                                    << "\"; DROP TABLE portes.DB; --" << false << ""
                                    << "\"; DROP TABLE portes.DB; --";
        QTest::newRow("nombre largo pegado")
            << "TxtNombreEmpresa" << QString(60, QLatin1Char('N')) << true
            << "El texto pegado no cabe: el campo NombreEmpresa admite como máximo 50 caracteres."
            << "TRANSPORTES DOS";
        QTest::newRow("inicio 31/02/05")
            << "TxtFechaAlta"
            << "31/02/05" << false << "'31/02/05' no es una fecha válida para el campo FechaAlta."
            << "01/01/07";
        // The blank mask counts as a missing date, so it gets the missing-data message rather than
        // the invalid-date one.
        QTest::newRow("fin en blanco") << "TxtFechaBaja"
                                       << "  /  /  " << false << faltan << "31/12/07";
        QTest::newRow("fin 99/99/99")
            << "TxtFechaBaja"
            << "99/99/99" << false << "'99/99/99' no es una fecha válida para el campo FechaBaja."
            << "31/12/07";
        QTest::newRow("cambio 12,3,4")
            << "TxtCambio"
            << "12,3,4" << false << "'12,3,4' no es un valor válido para el campo Cambio."
            << "1";
        QTest::newRow("cambio abc")
            << "TxtCambio"
            << "abc" << false << "'abc' no es un valor válido para el campo Cambio."
            << "1";
        // For search rows the last value is a company Id, the form posicion reports. Here it is
        // the seeded company 1.
        QTest::newRow("buscar comilla") << "TxtBuscar"
                                        << "'" << false << ""
                                        << "1";
        QTest::newRow("buscar %") << "TxtBuscar"
                                  << "%" << false << ""
                                  << "1";
    }
    void empresas() {
        auto reg = Carpetas::registro(programa->carpeta());
        // The window gets a callback into the main window's AbrirEmpresa; principal lives until
        // cleanup, so the callback outlives the window.
        TFormEmpresas v([this] { return principal->AbrirEmpresa(); });
        v.show();
        Entrada::VentanaProbada p;
        p.ventana = &v;
        p.db = reg.get();
        p.tabla = QStringLiteral("empresas");
        // A complete valid company: every box in the missing-data message has a value here.
        p.base = {{"TxtId", "2"},
                  {"TxtNombreEmpresa", "TRANSPORTES DOS"},
                  {"TxtFechaAlta", "01/01/07"},
                  {"TxtFechaBaja", "31/12/07"},
                  {"TxtMoneda", "Euros"},
                  {"TxtCambio", "1"},
                  {"TxtUsuario", "ANA"}};
        p.nuevo = [&v] { v.nuevaEmpresa(); };
        p.validar = [&v] { v.grabar(); };
        // The registry table's edit state tells whether the new company is still pending, that is,
        // not stored.
        p.enEdicion = [&v] { return v.empresas()->isEditing(); };
        // The current record's Id as text, the value the search rows expect.
        p.posicion = [&v] { return v.empresas()->value("Id").toString(); };
        p.leido = [&reg](const QString &caja) {
            // Strips "Txt" to get the column, so "TxtCambio" gives "Cambio". The condition Id <> 1
            // leaves only the added company.
            return Entrada::valor(*reg, "empresas", caja.mid(3), "Id <> 1");
        };
        // The notice expected when a new company is saved, given to Entrada so it can be told
        // apart from the refusal messages the rows expect.
        p.avisoAlGrabar = QStringLiteral("Debe crear los ficheros de la empresa, para ello elija "
                                         "la empresa de la que se importarán los datos.");
        Entrada::probarFila(p);
    }
};

QTEST_MAIN(TstEntradaEmpresas)
#include "tst_entradaempresas.moc"
