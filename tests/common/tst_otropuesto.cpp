/*
 * Tests how a record window over the hauls table behaves while a second connection to the same
 * server changes that table. Before each test, `init` opens a temporary program, a main menu form
 * and a data module on company 1. It also opens a second connection, `OTRO`, that stands for the
 * other computer. One test saves an edit of a row the other connection has already updated, and
 * expects an error plus a reload of the other's value. The other test inserts a row from the other
 * connection and expects the grid to grow while keeping its current record, row and scroll
 * position.
 */
#include "MensajesGuionizados.h"
#include "ProgramaTemporal.h"
#include "app/TFormMenuPrincipal.h"
#include "common/ControlesDatos.h"
#include "common/VentanaRegistro.h"
#include "store/IniFile.h"
#include "store/Statement.h"
#include "store/TDatos.h"
#include "store/Table.h"
#include "store/Transaction.h"

#include <QFormLayout>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

namespace {

// A record window over the hauls, as the real ones are declared.
class VentanaPortes : public VentanaRegistro {
public:
    // The declaration binds the window to `portes.DB` with list and edit pages, two grid columns
    // and one search order on `Numero`, so the grid sorts by haul number.
    static DeclaracionVentana declaracion() {
        DeclaracionVentana d;
        d.nombre = QStringLiteral("FormOtroPuesto");
        d.titulo = QStringLiteral("Portes");
        d.tabla = QStringLiteral("portes.DB");
        d.paginas = {{Pagina::Lista, "Lista"}, {Pagina::Edicion, "Edición"}};
        d.comandos = {{Comando::Lista, "ActLista", "Lista", ""},
                      {Comando::Edicion, "ActEdicion", "Edición", ""}};
        d.columnas = {{"Numero", "Número", 80},
                      {"Precio", "Precio", 90, Qt::AlignRight | Qt::AlignVCenter}};
        d.ordenes = {{"Número de porte", "Numero", "Nº a buscar:"}};
        d.textoClaveDuplicada =
            QStringLiteral("El número de porte ya existe, cámbielo y vuelva a intentarlo.");
        return d;
    }
    VentanaPortes() : VentanaRegistro(declaracion()) {}

    CajaDatos *precio = nullptr;

protected:
    // The form holds a single box bound to `Precio` through `fuente()`, kept in `precio` so tests
    // can type into it; `precio` stays null until this runs.
    QWidget *crearEdicion() override {
        auto *w = new QWidget;
        auto *f = new QFormLayout(w);
        precio = new CajaDatos(w);
        precio->enlazar(fuente(), QStringLiteral("Precio"));
        f->addRow(QStringLiteral("&Precio"), precio);
        return w;
    }
};

} // namespace

// A record window of one computer while another computer of the office works on the same
// company on the server.
class TstOtroPuesto : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramaTemporal> programa;
    std::unique_ptr<TFormMenuPrincipal> principal;
    std::unique_ptr<TDatos> datos;
    std::unique_ptr<Connection> otro;

    // The haul number is `n` zero-padded to six digits plus `/05`, so 1 gives `000001/05` and 200
    // gives `000200/05`; the other fields are fixed, and the price is the one given.
    static void porte(Connection &c, int n, double precio) {
        ProgramaTemporal::insertar(c, QStringLiteral("portes.DB"),
                                   {{"Numero", QStringLiteral("%1/05").arg(n, 6, 10, QChar('0'))},
                                    {"Fecha", QDate(2005, 1, 3)},
                                    {"Matricula", "M1"},
                                    {"Precio", precio},
                                    {"Facturado", "No"},
                                    {"Pagado", "No"},
                                    {"Reportado", "No"}});
    }

private Q_SLOTS:
    // Set once for the whole run, before the first `init`.
    void initTestCase() { qputenv("VELMORA_PRUEBAS_SERVIDOR", "1"); }

    void init() {
        programa = std::make_unique<ProgramaTemporal>();
        principal = std::make_unique<TFormMenuPrincipal>();
        datos = std::make_unique<TDatos>();
        ABRIR_EMPRESA(*programa, *datos->db, 1, QStringLiteral("DOS PUESTOS"));
        principal->ajustes = AjustesEmpresa::leer(IniFile(programa->ini()));
        otro = std::make_unique<Connection>(QStringLiteral("OTRO"));
        // Copying the server parameters of `datos->db` makes both connections reach the same
        // database.
        otro->setServer(datos->db->serverParams());
        otro->open();
    }

    void cleanup() {
        // Objects are released in the reverse order to `init`, so the other connection closes
        // first and the temporary program goes last.
        otro.reset();
        datos.reset();
        principal.reset();
        programa.reset();
    }

    // The clerk changes a price the other computer has just changed: the window tells him,
    // then shows what the other stored; nothing of his overwrote it.
    void editOfARecordChangedElsewhere() {
        // The table holds one haul, priced 100.
        porte(*datos->db, 1, 100);
        VentanaPortes v;
        v.show();
        v.mostrarPagina(Pagina::Edicion);
        v.precio->setFocus();
        v.precio->selectAll();
        QTest::keyClicks(v.precio, QStringLiteral("150"));
        QCOMPARE(v.tabla()->state(), DataSet::Edit);
        // The update has no WHERE clause, so it changes the only row while the window still holds
        // 150 unsaved in Edit state.
        otro->exec(QStringLiteral("UPDATE portes SET Precio = 120"));

        MensajesGuionizados mensajes;
        // One error message is scripted; `pendientes()` reaching 0 shows the save did display it.
        mensajes.esperar(TipoMensaje::Error);
        QVERIFY(!v.grabar());
        QCOMPARE(mensajes.pendientes(), 0);
        QVERIFY2(mensajes.ultimoTexto().startsWith(
                     QStringLiteral("Otro puesto ha modificado este registro")),
                 qPrintable(mensajes.ultimoTexto()));
        // After the refused save the dataset is back in Browse with the other's 120, and the box
        // and the stored row agree on it.
        QCOMPARE(v.tabla()->state(), DataSet::Browse);
        QCOMPARE(v.tabla()->value(QStringLiteral("Precio")).toDouble(), 120.0);
        QCOMPARE(v.precio->text(), QStringLiteral("120"));
        QCOMPARE(ProgramaTemporal::fila(*otro, QStringLiteral("SELECT Precio FROM portes"))
                     .value(QStringLiteral("Precio"))
                     .toDouble(),
                 120.0);
        // The record read again can be changed.
        v.precio->selectAll();
        QTest::keyClicks(v.precio, QStringLiteral("130"));
        // This save succeeds because the record was read again after the conflict.
        QVERIFY(v.grabar());
        QCOMPARE(ProgramaTemporal::fila(*otro, QStringLiteral("SELECT Precio FROM portes"))
                     .value(QStringLiteral("Precio"))
                     .toDouble(),
                 130.0);
    }

    // A haul the other computer adds appears in the list at the window's next idle moment;
    // the current record, its selected row and the scrolled position stay.
    void listShowsOthersHaulsInPlace() {
        Transaction tx(*datos->db);
        // This inserts 200 hauls numbered 2, 4, …, 400, each priced at its number, all committed
        // together.
        for (int n = 2; n <= 400; n += 2)
            porte(*datos->db, n, n);
        tx.commit();
        VentanaPortes v;
        v.resize(500, 400);
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        auto *rejilla = v.findChild<QTableView *>();
        QVERIFY(rejilla);
        QCOMPARE(rejilla->model()->rowCount(), 200);
        // `000200/05` is the hundredth even number, so the current record sits mid-list.
        QVERIFY(v.tabla()->findKey({QStringLiteral("000200/05")}));
        // Scrolling seven steps further gives a position that a reload back to the top would
        // visibly lose.
        rejilla->verticalScrollBar()->setValue(rejilla->verticalScrollBar()->value() + 7);
        const int desplazamiento = rejilla->verticalScrollBar()->value();
        const int filaAntes = rejilla->currentIndex().row();

        QSignalSpy leido(v.tabla(), &DataSet::afterOthersChanges);
        // Haul `000001/05` sorts before every even number.
        porte(*otro, 1, 1);
        // The wait is up to 5000 ms for the dataset to report the other's change.
        QVERIFY(leido.wait(5000));
        QCOMPARE(rejilla->model()->rowCount(), 201);
        QCOMPARE(v.tabla()->value(QStringLiteral("Numero")).toString(),
                 QStringLiteral("000200/05"));
        // The new haul sorts first: the record is one row further down.
        QCOMPARE(rejilla->currentIndex().row(), filaAntes + 1);
        QCOMPARE(rejilla->verticalScrollBar()->value(), desplazamiento);
    }
};

// `QTEST_MAIN` runs every private slot, with `initTestCase` once and `init` and `cleanup` around
// each test.
QTEST_MAIN(TstOtroPuesto)
#include "tst_otropuesto.moc"
