#include "MensajesGuionizados.h"
#include "app/Aplicacion.h"
#include "store/StoreError.h"

#include <QAbstractTableModel>
#include <QTableView>
#include <QTest>
#include <stdexcept>

namespace {

// A grid's data that fails as a damaged database does, while it is asked to.
class ModeloQueFalla : public QAbstractTableModel {
public:
    bool fallar = false;
    int rowCount(const QModelIndex & = {}) const override { return 5; }
    int columnCount(const QModelIndex & = {}) const override { return 2; }
    QVariant data(const QModelIndex &i, int role) const override {
        if (role != Qt::DisplayRole)
            return QVariant();
        if (fallar)
            throw StoreError::engine(QStringLiteral("La base de datos está dañada: restaure la "
                                                    "última copia de seguridad."),
                                     QStringLiteral("database disk image is malformed"));
        return i.row() * 10 + i.column();
    }
};

class ObjetoQueFalla : public QObject {
public:
    bool event(QEvent *e) override {
        if (e->type() == QEvent::User)
            throw std::runtime_error("No se pudo leer el fichero de gastos.");
        return QObject::event(e);
    }
};

} // namespace

// An error that escapes an event handler is shown once, with its own text, and the program
// goes on.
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

        mensajes.esperar(TipoMensaje::Error);
        modelo.fallar = true;
        rejilla.viewport()->repaint();
        rejilla.viewport()->repaint(); // the same failure again, before its box is shown
        QTRY_COMPARE(mensajes.vistos().size(), 1);
        QCOMPARE(mensajes.vistos().first().texto,
                 QStringLiteral("La base de datos está dañada: restaure la última copia de "
                                "seguridad.\rDetalle: database disk image is malformed"));
        rejilla.viewport()->repaint(); // and just after it was closed
        QTest::qWait(50);
        QCOMPARE(mensajes.vistos().size(), 1);

        // The program still answers.
        modelo.fallar = false;
        rejilla.setCurrentIndex(modelo.index(0, 0));
        QTest::keyClick(&rejilla, Qt::Key_Down);
        QCOMPARE(rejilla.currentIndex().row(), 1);
        QCOMPARE(rejilla.grab().isNull(), false);
    }

    void anyExceptionFromAHandlerIsShownWithItsText() {
        MensajesGuionizados mensajes;
        mensajes.esperar(TipoMensaje::Error);
        ObjetoQueFalla objeto;
        QEvent evento(QEvent::User);
        QCOMPARE(QCoreApplication::sendEvent(&objeto, &evento), false);
        QTRY_COMPARE(mensajes.vistos().size(), 1);
        QCOMPARE(mensajes.ultimoTexto(), QStringLiteral("No se pudo leer el fichero de gastos."));
    }
};

int main(int argc, char **argv) {
    Aplicacion app(argc, argv);
    TstAplicacion prueba;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&prueba, argc, argv);
}

#include "tst_aplicacion.moc"
