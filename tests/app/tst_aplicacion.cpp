/*
 * Checks how the application object copes with exceptions that escape event handling, and checks
 * its drop-down sizing and Qt translations. One helper model throws a StoreError from data() while
 * its flag is set, so a grid fails during painting. Another helper object throws a standard
 * exception on a user event. main() builds an Aplicacion before running the slots, so every check
 * runs under that application object.
 */
#include "MensajesGuionizados.h"
#include "ProgramaTemporal.h"
#include "app/Aplicacion.h"
#include "common/ControlesDatos.h"
#include "store/Connection.h"
#include "store/StoreError.h"
#include "store/Table.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QTableView>
#include <QTest>
#include <stdexcept>

namespace {

// A grid's data that fails as a damaged database does, while it is asked to.
class ModeloQueFalla : public QAbstractTableModel {
public:
    // Set from the test to switch the failure on and off between repaints.
    bool fallar = false;
    int rowCount(const QModelIndex & = {}) const override { return 5; }
    int columnCount(const QModelIndex & = {}) const override { return 2; }
    QVariant data(const QModelIndex &i, int role) const override {
        if (role != Qt::DisplayRole)
            return QVariant();
        // Thrown from inside painting, with a message for the user and a detail. The test expects
        // the two to be shown joined by "\rDetalle: ".
        if (fallar)
            throw StoreError::engine(QStringLiteral("La base de datos está dañada: restaure la "
                                                    "última copia de seguridad."),
                                     QStringLiteral("database disk image is malformed"));
        // A cell's value is row * 10 + column, e.g. row 1, column 0 gives 10.
        return i.row() * 10 + i.column();
    }
};

class ObjetoQueFalla : public QObject {
public:
    // Only QEvent::User throws, so the object's other events go through normally.
    bool event(QEvent *e) override {
        if (e->type() == QEvent::User)
            throw std::runtime_error("No se pudo leer el fichero de gastos.");
        return QObject::event(e);
    }
};

} // namespace

// An error that escapes an event handler is shown once, with its own text, and the program
// goes on; drop-down lists keep to their rows.
class TstAplicacion : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void anErrorWhileAGridPaintsIsShownOnceAndTheProgramGoesOn() {
        MensajesGuionizados mensajes;
        ModeloQueFalla modelo;
        QTableView rejilla;
        rejilla.setModel(&modelo);
        rejilla.resize(300, 200);
        rejilla.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rejilla));

        // Declares that an error message is expected before the failure is switched on.
        mensajes.esperar(TipoMensaje::Error);
        modelo.fallar = true;
        rejilla.viewport()->repaint();
        // Two failing repaints before any box appears must still give only one message.
        rejilla.viewport()->repaint(); // the same failure again, before its box is shown
        QTRY_COMPARE(mensajes.vistos().size(), 1);
        QCOMPARE(mensajes.vistos().first().texto,
                 QStringLiteral("La base de datos está dañada: restaure la última copia de "
                                "seguridad.\rDetalle: database disk image is malformed"));
        rejilla.viewport()->repaint(); // and just after it was closed
        // Waits so that a message the third repaint might raise late would be counted. The count
        // must stay at 1.
        QTest::qWait(50);
        QCOMPARE(mensajes.vistos().size(), 1);

        // The program still answers.
        modelo.fallar = false;
        // With the failure off, a key press moves from row 0 to row 1 and grab() yields an image,
        // so events and painting still work.
        rejilla.setCurrentIndex(modelo.index(0, 0));
        QTest::keyClick(&rejilla, Qt::Key_Down);
        QCOMPARE(rejilla.currentIndex().row(), 1);
        QCOMPARE(rejilla.grab().isNull(), false);
    }

    // A long drop-down list opens with as many rows as its box allows, not over the whole
    // screen: a lookup list 20, a plain one its own 10.
    void dropDownListsKeepToTheirRows() {
        ProgramaTemporal programa;
        Connection db(QStringLiteral("VIVOZED"));
        db.setPath(programa.crearEmpresa(1, QStringLiteral("PRUEBAS")));
        db.open();
        QWidget ventana;
        auto *simple = new QComboBox(&ventana);
        // Sixty entries make each list longer than its visible rows. arg(i, 2) pads the number to
        // width 2 with spaces, e.g. i = 5 gives "LUGAR  5".
        for (int i = 0; i < 60; ++i) {
            ProgramaTemporal::insertar(db, QStringLiteral("Lugar.db"),
                                       {{"Lugar", QStringLiteral("LUGAR %1").arg(i, 2)}});
            simple->addItem(QString::number(i));
        }
        Table lugares(&db, QStringLiteral("Lugar.db"));
        lugares.open();
        auto *busqueda = new ListaBusqueda(&ventana);
        busqueda->setLista(&lugares, {{"Lugar", "Lugar", 200}}, QStringLiteral("Lugar"));
        busqueda->move(0, 40);
        ventana.resize(400, 300);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        // Each list is paired with the rows it must show: 20 for the lookup list, 10 for the plain
        // one.
        for (const auto &[lista, filas] :
             {std::pair<QComboBox *, int>{busqueda, 20}, {simple, 10}}) {
            lista->showPopup();
            QAbstractItemView *vista = lista->view();
            QTRY_VERIFY(vista->isVisible());
            // The item under a point 2 pixels above the viewport's bottom is the last visible row,
            // e.g. row 19 for the lookup list.
            const QModelIndex ultima = vista->indexAt(QPoint(5, vista->viewport()->height() - 2));
            QCOMPARE(ultima.row(), filas - 1);
            lista->hidePopup();
        }
    }

    // Qt's own dialogs speak Spanish: the program loads Qt's translations.
    void qtDialogsInSpanish_data() {
        QTest::addColumn<QString>("contexto");
        QTest::addColumn<QString>("ingles");
        QTest::addColumn<QString>("espanol");
        QTest::newRow("print preview") << "QPrintPreviewDialog"
                                       << "First page"
                                       << "Primera página";
        QTest::newRow("file dialog") << "QFileDialog"
                                     << "Look in:"
                                     << "Ver en:";
        QTest::newRow("colour dialog") << "QColorDialog"
                                       << "&Red:"
                                       << "&Rojo:";
    }

    void qtDialogsInSpanish() {
        QFETCH(QString, contexto);
        QFETCH(QString, ingles);
        QFETCH(QString, espanol);
        // The context is passed as Latin-1 and the source text as UTF-8. The result equals the
        // Spanish text only when Qt's translations are loaded.
        QCOMPARE(QCoreApplication::translate(contexto.toLatin1().constData(),
                                             ingles.toUtf8().constData()),
                 espanol);
    }

    void anyExceptionFromAHandlerIsShownWithItsText() {
        MensajesGuionizados mensajes;
        mensajes.esperar(TipoMensaje::Error);
        ObjetoQueFalla objeto;
        QEvent evento(QEvent::User);
        // The send returns false instead of letting the exception out of the call. The message
        // shown carries the exception's own text.
        QCOMPARE(QCoreApplication::sendEvent(&objeto, &evento), false);
        QTRY_COMPARE(mensajes.vistos().size(), 1);
        QCOMPARE(mensajes.ultimoTexto(), QStringLiteral("No se pudo leer el fichero de gastos."));
    }
};

int main(int argc, char **argv) {
    // Built before the test object so that every slot runs under the application's event handling
    // and translations.
    Aplicacion app(argc, argv);
    TstAplicacion prueba;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&prueba, argc, argv);
}

#include "tst_aplicacion.moc"
