/*
 * Sets up a temporary program with one open company and one stored place, then passes each data
 * row to Entrada::probarFila for the place editor. init and cleanup run around every row, so each
 * row starts from the same single ZARAGOZA place. The test fills an Entrada::VentanaProbada with
 * callbacks that open a fresh editor, accept it, say whether it is still open and read back the
 * newest stored place.
 */
#include "EntradaVentana.h"
#include "ProgramaTemporal.h"
#include "app/TFormMenuPrincipal.h"
#include "common/Configuracion.h"
#include "common/TFormLugarG.h"
#include "store/IniFile.h"
#include "store/TDatos.h"

#include <QPointer>
#include <QTest>

// Wrong values typed or pasted in the place editor every window opens: each refused with its
// message and nothing stored, or stored as the editor writes it (in capitals).
class TstEntradaComun : public QObject {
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
        // The one stored place. The "nombre repetido" row types it in small letters and still
        // expects the duplicate message, so the check must see past case.
        ProgramaTemporal::insertar(*datos->db, "Lugar.db",
                                   {{"Lugar", "ZARAGOZA"}, {"Pais", "ESPAÑA"}});
    }
    // Releases in reverse order of creation: the data module, opened as a company of the temporary
    // program, goes before that program.
    void cleanup() {
        datos.reset();
        principal.reset();
        programa.reset();
    }

    void lugar_data() {
        Entrada::columnas();
        QTest::newRow("nombre vacío") << "TxtLugar"
                                      << "" << false << "El nombre debe tener un valor."
                                      << "HUESCA";
        QTest::newRow("nombre en blanco") << "TxtLugar"
                                          << "   " << false << "El nombre debe tener un valor."
                                          << "HUESCA";
        QTest::newRow("nombre repetido")
            << "TxtLugar"
            << "zaragoza" << false
            << "El lugar introudcido ya existe. Elimínelo antes de continuar."
            << "HUESCA";
        // The same 60 letters appear in the next row. Pasted, they are refused whole; typed, they
        // are cut to the field's 50, so that row expects 50 L's and no message.
        QTest::newRow("nombre largo pegado")
            << "TxtLugar" << QString(60, QLatin1Char('L')) << true
            << "El texto pegado no cabe: el campo Lugar admite como máximo 50 caracteres."
            << "HUESCA";
        QTest::newRow("nombre largo tecleado") << "TxtLugar" << QString(60, QLatin1Char('L'))
                                               << false << "" << QString(50, QLatin1Char('L'));
        QTest::newRow("nombre con comilla") << "TxtLugar"
                                            << "l'hospitalet" << false << ""
                                            << "L'HOSPITALET";
        // The SQL text is stored as plain text, only turned to capitals like every other place
        // name.
        QTest::newRow("nombre sql") << "TxtLugar"
                                    << "\"; DROP TABLE portes.DB; --" << false << ""
                                    << "\"; DROP TABLE PORTES.DB; --";
        QTest::newRow("país comodines") << "TxtPais"
                                        << "%_\\" << false << ""
                                        << "%_\\";
    }
    void lugar() {
        ValoresPrincipales::instancia()->modoEdicion = QStringLiteral("nuevo");
        // A QPointer turns null when the dialog is deleted, which enEdicion checks before asking
        // for visibility.
        QPointer<TFormLugarG> d;
        Entrada::VentanaProbada p;
        p.db = datos->db;
        p.tabla = QStringLiteral("Lugar");
        p.base = {{"TxtLugar", "HUESCA"}, {"TxtPais", "ESPAÑA"}};
        // Each call builds a new dialog and points p.ventana at it, so the window given to Entrada
        // is always the one just opened.
        p.nuevo = [&] {
            d = new TFormLugarG;
            d->show();
            p.ventana = d;
        };
        p.validar = [&d] { d->accept(); };
        p.enEdicion = [&d] { return d && d->isVisible(); };
        // The column name is the box name without its three-letter "Txt" prefix, so "TxtPais"
        // gives "Pais". The highest Id picks the place added last.
        p.leido = [this](const QString &caja) {
            return Entrada::valor(*datos->db, "Lugar", caja.mid(3),
                                  "Id = (select max(Id) from Lugar)");
        };
        Entrada::probarFila(p);
        // Deletes the last dialog if it still exists. If it was already destroyed, the QPointer is
        // null and deleting null does nothing.
        delete d;
    }
};

QTEST_MAIN(TstEntradaComun)
#include "tst_entradacomun.moc"
