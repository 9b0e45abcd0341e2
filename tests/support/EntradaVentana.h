#pragma once

#include "common/Mensajes.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

class Connection;
class QLineEdit;
class QTableView;
class QWidget;

// The message service of the bad-input tables: it records every box and answers each as the
// user who closes it does ("Aceptar"; "No" to a question), so that one table row can say which
// message a wrong value gets without scripting every box in advance.
class MensajesAnotados : public ServicioMensajes {
public:
    MensajesAnotados();
    ~MensajesAnotados() override;

    bool mostrar(TipoMensaje tipo, const QString &titulo, const QString &texto,
                 Botones botones) override;
    std::optional<QString> pedirTexto(const QString &titulo, const QString &pregunta,
                                      const QString &propuesto) override;

    const QStringList &textos() const { return m_textos; }
    // The boxes that tell something, without the questions asked.
    const QStringList &avisos() const { return m_avisos; }
    void limpiar() {
        m_textos.clear();
        m_avisos.clear();
    }

private:
    QStringList m_textos;
    QStringList m_avisos;
    ServicioMensajes *m_anterior;
};

namespace Entrada {

// The box named `nombre` under `raiz`: a line edit, or the line of an editable list.
QLineEdit *caja(QWidget *raiz, const QString &nombre);

// Puts `texto` in the box as a user does: the focus on it, everything in it selected, then the
// keys one by one, or, with `pegar`, the text through the clipboard and the paste keys. The
// box keeps the focus.
void escribir(QWidget *raiz, const QString &nombre, const QString &texto, bool pegar = false);

// Types `texto` in a cell of a lines grid as a user does: the cell made current, its editor
// opened, the keys one by one, then Enter.
void escribirCelda(QTableView *vista, int fila, int columna, const QString &texto);

// Several boxes in turn, each left for the next (the focus moves on as with the tab key).
void rellenar(QWidget *raiz, const QList<QPair<QString, QString>> &valores);

// A window as its bad-input table drives it: a new record with valid values in `base`, then one
// box given the row's text, then the window's own store command.
struct VentanaProbada {
    QWidget *ventana = nullptr;
    Connection *db = nullptr;
    QString tabla;                       // the table the window stores into
    QList<QPair<QString, QString>> base; // box name, valid text
    std::function<void()> nuevo;
    std::function<void()> validar;
    std::function<bool()> enEdicion;
    // The stored text of the field behind a box, in the record just stored.
    std::function<QString(const QString &caja)> leido;
    // The window's "n/m" (rows on the search box "TxtBuscar" check where the search went).
    std::function<QString()> posicion;
    // What the window says after storing a good record, when it says something.
    QString avisoAlGrabar;
};

// The columns of a bad-input table: the box, what is typed (or pasted), the message a refused
// value gets (empty: accepted) and, for an accepted value, what the record keeps; for a refused
// one, the valid text that corrects it.
void columnas();

// Runs the current row on the window. A refused value shows its message first, leaves the table
// exactly as it was and the record still being typed; the box then corrected stores it with no
// message. An accepted value stores the record with no message and the field reads as expected.
// A row on the list's search box "TxtBuscar" types its text there with no record being added:
// no message, nothing stored, and the window on the record "n/m" the row expects. A row on a
// filter's box types it and presses its "Filtrar": the message expected (none when empty),
// nothing stored, and the window's "n/m" then.
void probarFila(const VentanaProbada &v);

// Every row of a table as text, sorted: two calls give the same text exactly when nothing was
// stored, changed or deleted in between.
QString contenido(Connection &db, const QString &tabla);

// The value of one field of the rows `donde` selects, as text; "(ninguna fila)" when none.
QString valor(Connection &db, const QString &tabla, const QString &campo, const QString &donde);

} // namespace Entrada
