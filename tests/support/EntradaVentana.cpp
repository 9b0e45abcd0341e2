/*
 * Drives the windows under test as a user would and checks what they store. MensajesAnotados takes
 * over the message service for its own lifetime, records every text it is shown and answers
 * without a person. The Entrada functions find boxes by object name and then type or paste into
 * them through focus, selection and simulated keys. probarFila reads one row of the columns that
 * columnas declares and drives a VentanaProbada through its callbacks. It compares contenido
 * snapshots taken before and after to prove whether anything was stored.
 */
#include "EntradaVentana.h"

#include "store/Connection.h"
#include "store/Query.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

// The service that was installed before is kept here, and the destructor puts it back.
MensajesAnotados::MensajesAnotados() : m_anterior(ServicioMensajes::instalar(this)) {}

MensajesAnotados::~MensajesAnotados() {
    ServicioMensajes::instalar(m_anterior);
}

// Every text goes to textos, but confirmations are left out of avisos. The answer is true only
// when the buttons are exactly Aceptar, so any box that offers a choice is declined.
bool MensajesAnotados::mostrar(TipoMensaje tipo, const QString &, const QString &texto,
                               Botones botones) {
    m_textos << texto;
    if (tipo != TipoMensaje::Confirmacion)
        m_avisos << texto;
    return botones == Botones::Aceptar;
}

// The question is recorded in textos but not in avisos, and it is answered as cancelled.
std::optional<QString> MensajesAnotados::pedirTexto(const QString &, const QString &pregunta,
                                                    const QString &) {
    m_textos << pregunta;
    return std::nullopt;
}

namespace Entrada {

// A line edit with that name is preferred. After that, the inner line of an editable combo is
// used. A combo that cannot be edited gives nullptr.
QLineEdit *caja(QWidget *raiz, const QString &nombre) {
    if (auto *c = raiz->findChild<QLineEdit *>(nombre))
        return c;
    if (auto *lista = raiz->findChild<QComboBox *>(nombre); lista && lista->isEditable())
        return lista->lineEdit();
    return nullptr;
}

// A plain text edit is emptied with Delete before typing, because keyClicks adds to its text.
// Pasting overwrites the application's clipboard.
void escribir(QWidget *raiz, const QString &nombre, const QString &texto, bool pegar) {
    if (auto *memo = raiz->findChild<QPlainTextEdit *>(nombre)) {
        memo->setFocus();
        memo->selectAll();
        if (pegar) {
            QApplication::clipboard()->setText(texto);
            QTest::keySequence(memo, QKeySequence::Paste);
        } else {
            QTest::keyClick(memo, Qt::Key_Delete);
            QTest::keyClicks(memo, texto);
        }
        return;
    }
    QLineEdit *c = caja(raiz, nombre);
    if (!c) {
        // qFail records the failure but does not leave this function, hence the return.
        QTest::qFail(qPrintable(QStringLiteral("No hay caja %1").arg(nombre)), __FILE__, __LINE__);
        return;
    }
    // A box on another page of the window is typed in once its page is shown.
    for (QWidget *w = c; w && w != raiz; w = w->parentWidget())
        if (auto *pila = qobject_cast<QStackedWidget *>(w->parentWidget()))
            pila->setCurrentWidget(w);
    c->setFocus();
    c->selectAll();
    if (pegar) {
        QApplication::clipboard()->setText(texto);
        QTest::keySequence(c, QKeySequence::Paste);
    } else if (texto.isEmpty()) {
        QTest::keyClick(c, Qt::Key_Delete);
    } else {
        QTest::keyClicks(c, texto);
    }
}

void escribirCelda(QTableView *vista, int fila, int columna, const QString &texto) {
    // A cell's editor hands its text to the grid on Enter only in the active window.
    QWidget *ventana = vista->window();
    QApplication::setActiveWindow(ventana);
    if (!QTest::qWaitForWindowActive(ventana)) {
        QTest::qFail("La ventana no se activa", __FILE__, __LINE__);
        return;
    }
    const QModelIndex celda = vista->model()->index(fila, columna);
    vista->setCurrentIndex(celda);
    vista->edit(celda);
    QLineEdit *editor = nullptr;
    // The open editor is a child of the viewport. The first visible line edit, or the line of an
    // editable combo, is taken as the editor.
    for (QWidget *w : vista->viewport()->findChildren<QWidget *>()) {
        if (!w->isVisible())
            continue;
        if (auto *l = qobject_cast<QLineEdit *>(w))
            editor = l;
        else if (auto *lista = qobject_cast<QComboBox *>(w); lista && lista->isEditable())
            editor = lista->lineEdit();
        if (editor)
            break;
    }
    if (!editor) {
        QTest::qFail("La celda no abre su editor", __FILE__, __LINE__);
        return;
    }
    editor->setFocus();
    editor->selectAll();
    QTest::keyClicks(editor, texto);
    // The QPointer turns null if the grid deletes the editor, so the wait below ends on either
    // deletion or hiding.
    QPointer<QLineEdit> abierto(editor);
    QTest::keyClick(editor, Qt::Key_Return);
    // The grid closes the editor and takes its text once the events queued by Enter are run.
    QTest::qWaitFor([&abierto] { return !abierto || !abierto->isVisible(); }, 2000);
    // qWaitFor gives up after 2000 ms without failing. This call then runs whatever Enter queued
    // last.
    QCoreApplication::processEvents();
}

void rellenar(QWidget *raiz, const QList<QPair<QString, QString>> &valores) {
    for (const auto &[nombre, texto] : valores) {
        escribir(raiz, nombre, texto);
        // Clearing the focus lets the window see the box left before the next one is typed.
        if (QWidget *c = raiz->findChild<QWidget *>(nombre))
            c->clearFocus();
    }
}

void columnas() {
    // These names and types must match the QFETCH calls in probarFila.
    QTest::addColumn<QString>("caja");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<bool>("pegar");
    QTest::addColumn<QString>("mensaje");
    QTest::addColumn<QString>("guardado");
}

void probarFila(const VentanaProbada &v) {
    QFETCH(QString, caja);
    QFETCH(QString, texto);
    QFETCH(bool, pegar);
    QFETCH(QString, mensaje);
    QFETCH(QString, guardado);

    MensajesAnotados mensajes;
    const QString antes = contenido(*v.db, v.tabla);
    // A filter's box is beside its "Filtrar" button.
    QToolButton *filtrar = nullptr;
    // Only direct siblings of the box whose names start with "BFiltro" count. value(0) gives
    // nullptr when there is none or when ventana is null.
    if (QWidget *w = v.ventana ? v.ventana->findChild<QWidget *>(caja) : nullptr)
        filtrar = w->parentWidget()
                      ->findChildren<QToolButton *>(QRegularExpression(QStringLiteral("^BFiltro")),
                                                    Qt::FindDirectChildrenOnly)
                      .value(0);
    if (filtrar) {
        escribir(v.ventana, caja, texto, pegar);
        filtrar->click();
        // value(0) gives an empty string when no box was shown, so an empty mensaje means "no
        // message".
        QCOMPARE(mensajes.textos().value(0), mensaje);
        QCOMPARE(contenido(*v.db, v.tabla), antes);
        QVERIFY(!v.enEdicion());
        QCOMPARE(v.posicion(), guardado);
        return;
    }
    if (caja == QLatin1String("TxtBuscar")) {
        escribir(v.ventana, caja, texto, pegar);
        // Only avisos are checked here, so questions the search asks do not fail the row.
        QVERIFY2(mensajes.avisos().isEmpty(), qPrintable(mensajes.avisos().join(" / ")));
        QCOMPARE(contenido(*v.db, v.tabla), antes);
        QVERIFY(!v.enEdicion());
        QCOMPARE(v.posicion(), guardado);
        return;
    }
    v.nuevo();
    QVERIFY2(mensajes.avisos().isEmpty(), qPrintable(mensajes.avisos().join(" / ")));
    QVERIFY(v.enEdicion());
    QList<QPair<QString, QString>> base;
    // The box under test is left out of base, so rellenar cannot overwrite the row's text.
    for (const auto &par : v.base)
        if (par.first != caja)
            base << par;
    rellenar(v.ventana, base);
    escribir(v.ventana, caja, texto, pegar);
    // A refused paste is answered at once and leaves the box as it was: the record is checked
    // there, before the user goes on.
    const bool pegadoRechazado = pegar && !mensaje.isEmpty();
    // A refused paste has already shown its message while typing, so storing is not attempted.
    if (!pegadoRechazado)
        v.validar();
    if (!mensaje.isEmpty()) {
        QVERIFY2(!mensajes.textos().isEmpty(), "se grabó sin aviso");
        QCOMPARE(mensajes.textos().first(), mensaje);
        QCOMPARE(contenido(*v.db, v.tabla), antes);
        QVERIFY(v.enEdicion());
        // The refused value must not be in the box, not even truncated. For example, with
        // maxLength 5 and "abcdefgh" pasted, the box must not read "abcde".
        if (QLineEdit *c = Entrada::caja(v.ventana, caja); c && pegadoRechazado) {
            QVERIFY(c->text() != texto);
            QVERIFY(c->text() != texto.left(c->maxLength()));
        }
        // The window goes on: the value corrected, the record is stored.
        mensajes.limpiar();
        // For a refused row, the guardado column holds the text that corrects it.
        escribir(v.ventana, caja, guardado);
        v.validar();
        QCOMPARE(mensajes.avisos().join(" / "), v.avisoAlGrabar);
        QVERIFY(!v.enEdicion());
        QVERIFY(contenido(*v.db, v.tabla) != antes);
        return;
    }
    QCOMPARE(mensajes.avisos().join(" / "), v.avisoAlGrabar);
    QVERIFY(!v.enEdicion());
    // For an accepted row, guardado is what the stored field reads.
    QCOMPARE(v.leido(caja), guardado);
}

// The table name is concatenated into the SQL. Each row's fields are joined with '|' and the rows
// are sorted, so row order does not matter. For example, rows (2,b) and (1,a) give "1|a\n2|b", and
// an empty table gives an empty string.
QString contenido(Connection &db, const QString &tabla) {
    Query q(&db);
    q.setSql(QStringLiteral("select * from ") + tabla);
    q.open();
    QStringList filas;
    const QStringList campos = q.fieldNames();
    for (q.first(); !q.eof(); q.next()) {
        QStringList fila;
        for (const QString &campo : campos)
            fila << q.value(campo).toString();
        filas << fila.join(QLatin1Char('|'));
    }
    filas.sort();
    return filas.join(QLatin1Char('\n'));
}

// Field, table and condition are inserted into the SQL as given. The value is read from the row
// the query stands on after open.
QString valor(Connection &db, const QString &tabla, const QString &campo, const QString &donde) {
    Query q(&db);
    q.setSql(QStringLiteral("select %1 from %2 where %3").arg(campo, tabla, donde));
    q.open();
    if (q.isEmpty())
        return QStringLiteral("(ninguna fila)");
    return q.value(campo).toString();
}

} // namespace Entrada
