/*
 * Data-aware controls. Each widget keeps one EnlaceCampo that ties it to a field of the dataset
 * behind a DataSource through two callbacks: one shows a value, the other reads the widget's
 * value. A user edit calls modificado, which puts the record in edit state and marks the value
 * pending. escribir, called on focus loss or right after a choice, copies it into the record, as
 * does the dataset's beforePost. Dataset events redraw the widget through mostrar. ListaBusqueda
 * picks a lookup-table record by key, and Navegador drives a dataset with buttons enabled by its
 * state.
 */
#include "common/ControlesDatos.h"

#include "common/Configuracion.h"
#include "common/Formato.h"
#include "common/Mascaras.h"
#include "common/Mensajes.h"
#include "common/ModeloRegistros.h"
#include "common/TFormCalendario.h"
#include "common/TextoCampo.h"
#include "common/Utilidades.h"
#include "store/Connection.h"
#include "store/DataSet.h"
#include "store/DataSource.h"
#include "store/Dates.h"
#include "store/IdentityNumber.h"
#include "store/Statement.h"
#include "store/StoreError.h"
#include "store/Table.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QStyle>
#include <QTableView>
#include <QToolButton>

// ---------------------------------------------------------------------------------------------
EnlaceCampo::EnlaceCampo(QWidget *control, std::function<void(const QVariant &)> mostrar,
                         std::function<QVariant()> leer)
    : QObject(control), m_control(control), m_mostrar(std::move(mostrar)), m_leer(std::move(leer)) {
}

DataSet *EnlaceCampo::datos() const {
    return m_datos;
}

// Rebinding drops every connection to the previous source. The new source's dataSetChanged keeps
// the link on any dataset swapped in later, and conectar shows the value at once.
void EnlaceCampo::enlazar(DataSource *fuente, const QString &campo) {
    if (m_fuente)
        disconnect(m_fuente, nullptr, this, nullptr);
    m_fuente = fuente;
    m_campo = campo;
    if (fuente)
        connect(fuente, &DataSource::dataSetChanged, this, &EnlaceCampo::conectar);
    conectar();
}

// Connections to the previous dataset are removed first, and a value typed for it but not yet
// written is discarded.
void EnlaceCampo::conectar() {
    if (m_datos)
        disconnect(m_datos, nullptr, this, nullptr);
    m_datos = m_fuente ? m_fuente->dataSet() : nullptr;
    m_pendiente = false;
    if (m_datos) {
        connect(m_datos, &DataSet::afterScroll, this, &EnlaceCampo::mostrar);
        connect(m_datos, &DataSet::afterOpen, this, &EnlaceCampo::mostrar);
        connect(m_datos, &DataSet::afterClose, this, &EnlaceCampo::mostrar);
        connect(m_datos, &DataSet::afterInsert, this, &EnlaceCampo::mostrar);
        connect(m_datos, &DataSet::afterCancel, this, &EnlaceCampo::mostrar);
        connect(m_datos, &DataSet::afterPost, this, &EnlaceCampo::mostrar);
        // A field change made by code is shown only while nothing is pending, so it does not
        // overwrite what the user has typed into this control.
        connect(m_datos, &DataSet::fieldChanged, this, [this](const QString &f) {
            if (f.compare(m_campo, Qt::CaseInsensitive) == 0 && !m_pendiente)
                mostrar();
        });
        // The typed value goes into the record before it is stored.
        connect(m_datos, &DataSet::beforePost, this, [this] {
            if (m_pendiente) {
                const QVariant v = m_leer();
                m_pendiente = false;
                m_datos->setValue(m_campo, v);
            }
        });
    }
    mostrar();
}

// Shows null when there is no dataset, when it is closed or lacks the field, or when it is empty
// and not being edited; an empty dataset in insert state still shows the new record's value.
// m_mostrando marks the callback's own change signals, such as MemoDatos's textChanged from
// setPlainText, so that modificado ignores them.
void EnlaceCampo::mostrar() {
    m_pendiente = false;
    m_mostrando = true;
    QVariant v;
    if (m_datos && m_datos->isActive() && m_datos->hasField(m_campo) &&
        (!m_datos->isEmpty() || m_datos->isEditing()))
        v = m_datos->value(m_campo);
    m_mostrar(v);
    m_mostrando = false;
}

// If the record cannot enter edit state, the error is shown and the stored value is painted back
// over what was typed, with nothing left pending.
void EnlaceCampo::modificado() {
    if (m_mostrando || !m_datos || !m_datos->isActive())
        return;
    if (!m_datos->isEditing()) {
        try {
            m_datos->edit();
        } catch (const StoreError &e) {
            msError(e.message());
            mostrar();
            return;
        }
    }
    m_pendiente = true;
}

// Returns true when there is nothing to write. On a StoreError it returns false and leaves the
// value pending, so beforePost tries it again.
bool EnlaceCampo::escribir() {
    if (!m_pendiente || !m_datos || !m_datos->isEditing())
        return true;
    try {
        m_datos->setValue(m_campo, m_leer());
        m_pendiente = false;
        return true;
    } catch (const StoreError &e) {
        msError(e.message());
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
CajaDatos::CajaDatos(QWidget *parent) : QLineEdit(parent) {
    // The value is formatted by the field's type, or as text when the field is not known. The
    // cursor goes back to 0 so the start of a long value stays visible.
    m_enlace = new EnlaceCampo(
        this,
        [this](const QVariant &v) {
            const DataSet *d = m_enlace->datos();
            const FieldType tipo = d && d->hasField(m_enlace->campo())
                                       ? d->fieldInfo(m_enlace->campo()).type
                                       : FieldType::Text;
            setText(textoCampo(v, tipo, m_formato));
            setCursorPosition(0);
        },
        [this]() -> QVariant {
            const QString t = texto();
            // Text made only of spaces is stored as null.
            return t.trimmed().isEmpty() ? QVariant() : QVariant(t);
        });
    connect(this, &QLineEdit::textEdited, m_enlace, &EnlaceCampo::modificado);
}

void CajaDatos::enlazar(DataSource *fuente, const QString &campo, const QString &mascara) {
    m_mascara = mascara;
    // With a mask, the field's length is not applied because the mask already fixes the shape.
    // Without one, a text field of size 40 gets maxLength 40 and the paste guard.
    if (!mascara.isEmpty())
        setInputMask(Mascaras::aQt(mascara));
    m_enlace->enlazar(fuente, campo);
    if (DataSet *d = m_enlace->datos(); d && d->hasField(campo) && mascara.isEmpty()) {
        const FieldInfo &f = d->fieldInfo(campo);
        if (f.type == FieldType::Text && f.size > 0) {
            setMaxLength(f.size);
            limitarPegado(this, campo);
        }
    }
}

QString CajaDatos::texto() const {
    // A masked box returns the value Mascaras::valor extracts from the shown text, not the raw
    // text.
    return m_mascara.isEmpty() ? text() : Mascaras::valor(m_mascara, displayText());
}

void CajaDatos::focusOutEvent(QFocusEvent *e) {
    // Leaving the box writes any pending value into the record.
    m_enlace->escribir();
    QLineEdit::focusOutEvent(e);
}

namespace {

// Refuses text from Ctrl+V, a middle-click, a drop or the context menu's Paste when the result
// would exceed the box's maxLength. The message names the field stored in the box's campoPegado
// property.
class FiltroPegado : public QObject {
public:
    explicit FiltroPegado(QLineEdit *caja) : QObject(caja), m_caja(caja) {
        setObjectName(QStringLiteral("FiltroPegado"));
        caja->installEventFilter(this);
    }

    bool eventFilter(QObject *objeto, QEvent *e) override {
        // Read-only boxes take no pasted text, so they are not checked.
        if (objeto != m_caja || m_caja->isReadOnly())
            return false;
        switch (e->type()) {
        case QEvent::KeyPress:
            // A keyboard paste replaces the selection. Returning true swallows the event, so
            // nothing is inserted.
            if (static_cast<QKeyEvent *>(e)->matches(QKeySequence::Paste))
                return !cabe(QGuiApplication::clipboard()->text(QClipboard::Clipboard), true);
            return false;
        case QEvent::MouseButtonRelease:
            // Middle-click pastes the selection buffer, only on platforms that have one, and is
            // counted without subtracting the selected text.
            if (static_cast<QMouseEvent *>(e)->button() == Qt::MiddleButton &&
                QGuiApplication::clipboard()->supportsSelection())
                return !cabe(QGuiApplication::clipboard()->text(QClipboard::Selection), false);
            return false;
        case QEvent::Drop: {
            auto *d = static_cast<QDropEvent *>(e);
            // Text dragged within the same box is moved, not added, so it is not checked. A
            // refused drop is ignored and swallowed.
            if (d->source() != m_caja && d->mimeData() && d->mimeData()->hasText() &&
                !cabe(d->mimeData()->text(), false)) {
                d->ignore();
                return true;
            }
            return false;
        }
        case QEvent::ContextMenu: {
            // The standard menu is rebuilt so that its Paste action goes through the same check:
            // the action's own connections are cut and replaced by a checked paste(). The menu
            // deletes itself when closed.
            QMenu *menu = m_caja->createStandardContextMenu();
            menu->setAttribute(Qt::WA_DeleteOnClose);
            if (auto *pegar = menu->findChild<QAction *>(QStringLiteral("edit-paste"))) {
                disconnect(pegar, &QAction::triggered, nullptr, nullptr);
                connect(pegar, &QAction::triggered, m_caja, [this] {
                    if (cabe(QGuiApplication::clipboard()->text(QClipboard::Clipboard), true))
                        m_caja->paste();
                });
            }
            menu->popup(static_cast<QContextMenuEvent *>(e)->globalPos());
            return true;
        }
        default:
            return false;
        }
    }

private:
    bool cabe(const QString &pegado, bool sobreSeleccion) const {
        // A maxLength of 32767 is QLineEdit's default, meaning no limit was set. Example: with
        // limit 10 and 8 characters of which 3 are selected, pasting 4 over the selection gives 8
        // - 3 + 4 = 9, which fits; without the selection the total is 12 and the paste is refused.
        const int limite = m_caja->maxLength();
        if (limite >= 32767 || pegado.isEmpty())
            return true;
        const int largo = m_caja->text().size() -
                          (sobreSeleccion ? m_caja->selectedText().size() : 0) + pegado.size();
        if (largo <= limite)
            return true;
        msError(QStringLiteral("El texto pegado no cabe: el campo %1 admite como máximo %2 "
                               "caracteres.")
                    .arg(m_caja->property("campoPegado").toString())
                    .arg(limite));
        return false;
    }

    QLineEdit *m_caja;
};

} // namespace

// The field name is refreshed on each call, but a box gets only one filter, found by its object
// name.
void limitarPegado(QLineEdit *caja, const QString &campo) {
    caja->setProperty("campoPegado", campo);
    if (!caja->findChild<QObject *>(QStringLiteral("FiltroPegado"), Qt::FindDirectChildrenOnly))
        new FiltroPegado(caja);
}

// ---------------------------------------------------------------------------------------------
std::function<std::optional<QDate>(QWidget *, const QDate &)> CajaFecha::calendario;

CajaFecha::CajaFecha(QWidget *parent) : QLineEdit(parent) {
    setInputMask(Mascaras::aQt(Mascaras::Fecha));
    setToolTip(QStringLiteral("Muestra un calendario"));
}

// Every '_' in the shown text becomes a space before the Dates functions read it.
QString CajaFecha::texto() const {
    QString t = displayText();
    return t.replace('_', ' ');
}

// Both boxes must be filled, or the user is told and sent to the first. Then each box is parsed in
// order, and the first invalid one is reported and focused; inicio is already set when fin fails.
bool leerPeriodo(CajaFecha *desde, CajaFecha *hasta, QDate &inicio, QDate &fin) {
    if (Dates::isEmptyBox(desde->texto()) || Dates::isEmptyBox(hasta->texto())) {
        msInfo(QStringLiteral("Seleccione el intervalo de fechas a filtrar."));
        desde->setFocus();
        return false;
    }
    for (CajaFecha *caja : {desde, hasta}) {
        const QDate d = Dates::parse(caja->texto());
        if (!d.isValid()) {
            msError(QStringLiteral("'%1' no es una fecha válida.").arg(caja->texto()));
            caja->setFocus();
            return false;
        }
        (caja == desde ? inicio : fin) = d;
    }
    return true;
}

QDate CajaFecha::fecha() const {
    return Dates::parse(texto());
}

void CajaFecha::setFecha(const QDate &fecha) {
    setText(fecha.isValid() ? Dates::boxText(fecha) : QString());
}

void CajaFecha::abrirCalendario() {
    // The calendar opens on the box's date, or on today when the box holds none.
    const QDate inicial = fecha().isValid() ? fecha() : QDate::currentDate();
    std::optional<QDate> elegida;
    // The calendario hook, when set, replaces the dialog. Otherwise the dialog's choice is read
    // back from the shared valorSeleccionado, and nothing is emitted for an empty or invalid date.
    if (calendario) {
        elegida = calendario(this, inicial);
    } else {
        TFormCalendario dialogo(this);
        dialogo.setSeleccion(inicial);
        dialogo.exec();
        const QString valor = ValoresPrincipales::instancia()
                                  ? ValoresPrincipales::instancia()->valorSeleccionado
                                  : QString();
        if (!valor.isEmpty())
            elegida = Dates::parse(valor);
    }
    if (elegida && elegida->isValid())
        Q_EMIT fechaElegida(*elegida);
}

void CajaFecha::keyPressEvent(QKeyEvent *e) {
    // A '+' opens the calendar instead of being typed.
    if (e->text() == QLatin1String("+")) {
        abrirCalendario();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

CajaFechaDatos::CajaFechaDatos(QWidget *parent) : CajaFecha(parent) {
    m_enlace = new EnlaceCampo(
        this, [this](const QVariant &v) { setFecha(v.toDate()); },
        [this]() -> QVariant {
            const QString t = texto();
            // A box that Dates::isEmptyBox counts as empty is stored as null.
            return Dates::isEmptyBox(t) ? QVariant() : QVariant(t);
        });
    connect(this, &QLineEdit::textEdited, m_enlace, &EnlaceCampo::modificado);
    // A picked date puts the record in edit state and fills the box.
    connect(this, &CajaFecha::fechaElegida, this, [this](const QDate &d) {
        setFecha(d);
        // modificado must come first, because escribir writes nothing unless a value is pending.
        m_enlace->modificado();
        m_enlace->escribir();
    });
}

void CajaFechaDatos::enlazar(DataSource *fuente, const QString &campo) {
    m_enlace->enlazar(fuente, campo);
}

void CajaFechaDatos::focusOutEvent(QFocusEvent *e) {
    m_enlace->escribir();
    CajaFecha::focusOutEvent(e);
}

// ---------------------------------------------------------------------------------------------
CajaImporteDatos::CajaImporteDatos(QWidget *parent) : CajaDatos(parent) {
    setAlignment(Qt::AlignRight);
}

void CajaImporteDatos::enlazar(DataSource *fuente, const QString &campo, const QString &formato) {
    // The format is stored before binding, since binding shows the value and the display callback
    // formats with it. CajaDatos::enlazar is called without a mask, so the field's length still
    // applies.
    m_formato = formato;
    CajaDatos::enlazar(fuente, campo);
}

void CajaImporteDatos::keyPressEvent(QKeyEvent *e) {
    // A box of whole numbers (the kilometres of a trip) has no decimals for a "." to mark: there
    // it groups thousands, and "1.234" km must not be stored as 1,234.
    if (m_formato == Formato::kEntero || !comaPorPunto(this, e))
        CajaDatos::keyPressEvent(e);
}

// ---------------------------------------------------------------------------------------------
ListaSiNoDatos::ListaSiNoDatos(QWidget *parent) : QComboBox(parent) {
    addItems({QStringLiteral("No"), QStringLiteral("Sí")});
    // The list starts with no choice. A bound value is matched by its text, so a field holding
    // anything but "No" or "Sí" shows no choice.
    setCurrentIndex(-1);
    m_enlace = new EnlaceCampo(
        this,
        [this](const QVariant &v) { setCurrentIndex(v.isNull() ? -1 : findText(v.toString())); },
        [this]() -> QVariant { return currentIndex() < 0 ? QVariant() : QVariant(currentText()); });
    // activated fires only for a user's choice, and that choice is written to the record at once
    // rather than on focus loss.
    connect(this, &QComboBox::activated, this, [this] {
        m_enlace->modificado();
        m_enlace->escribir();
    });
}

void ListaSiNoDatos::enlazar(DataSource *fuente, const QString &campo) {
    m_enlace->enlazar(fuente, campo);
}

void ListaSiNoDatos::keyPressEvent(QKeyEvent *e) {
    // A '+' opens the list.
    if (e->text() == QLatin1String("+")) {
        showPopup();
        return;
    }
    QComboBox::keyPressEvent(e);
}

// ---------------------------------------------------------------------------------------------
ListaValoresDatos::ListaValoresDatos(const QStringList &valores, QWidget *parent, bool libre)
    : QComboBox(parent) {
    setEditable(libre);
    // Typed text is never added to the list as a new item.
    setInsertPolicy(QComboBox::NoInsert);
    addItems(valores);
    setCurrentIndex(-1);
    m_enlace = new EnlaceCampo(
        this,
        [this](const QVariant &v) {
            // An editable list shows any stored text; a fixed list shows no choice for a value
            // that is not among its items.
            if (isEditable())
                setEditText(v.toString());
            else
                setCurrentIndex(v.isNull() ? -1 : findText(v.toString()));
        },
        [this]() -> QVariant {
            // A fixed list without a choice reads as null, and so does an empty text.
            const QString t = currentIndex() < 0 && !isEditable() ? QString() : currentText();
            return t.isEmpty() ? QVariant() : QVariant(t);
        });
    connect(this, &QComboBox::activated, this, [this] {
        m_enlace->modificado();
        m_enlace->escribir();
    });
    if (!libre)
        return;
    // An editable list marks the value pending while the user types and writes it when editing
    // finishes, only if something is still pending.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { m_enlace->modificado(); });
    connect(lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (m_enlace->pendiente())
            m_enlace->escribir();
    });
}

void ListaValoresDatos::enlazar(DataSource *fuente, const QString &campo) {
    m_enlace->enlazar(fuente, campo);
    // What the user types is held to the field's length, as in an edit box.
    if (DataSet *d = m_enlace->datos(); isEditable() && d && d->hasField(campo)) {
        const FieldInfo &f = d->fieldInfo(campo);
        if (f.type == FieldType::Text && f.size > 0) {
            lineEdit()->setMaxLength(f.size);
            limitarPegado(lineEdit(), campo);
        }
    }
}

void ListaValoresDatos::keyPressEvent(QKeyEvent *e) {
    if (e->text() == QLatin1String("+")) {
        showPopup();
        return;
    }
    QComboBox::keyPressEvent(e);
}

CasillaDatos::CasillaDatos(const QString &texto, QWidget *parent) : QCheckBox(texto, parent) {
    // A null field shows unchecked. The read callback always returns a bool, so a click writes
    // true or false, never null.
    m_enlace = new EnlaceCampo(
        this, [this](const QVariant &v) { setChecked(!v.isNull() && v.toBool()); },
        [this]() -> QVariant { return isChecked(); });
    connect(this, &QCheckBox::clicked, this, [this] {
        m_enlace->modificado();
        m_enlace->escribir();
    });
}

void CasillaDatos::enlazar(DataSource *fuente, const QString &campo) {
    m_enlace->enlazar(fuente, campo);
}

// ---------------------------------------------------------------------------------------------
ListaBusqueda::ListaBusqueda(QWidget *parent) : QComboBox(parent) {}

void ListaBusqueda::setLista(Table *tabla, const QList<ColumnaRejilla> &columnas,
                             const QString &campoClave, int filas) {
    // Any deferred setup is cancelled, and the old model is deleted and replaced.
    m_pendiente = nullptr;
    m_tabla = tabla;
    m_campoClave = campoClave;
    delete m_modelo;
    m_modelo = new ModeloRegistros(tabla, columnas, this);
    auto *vista = new QTableView(this);
    vista->setSelectionBehavior(QAbstractItemView::SelectRows);
    vista->verticalHeader()->hide();
    vista->horizontalHeader()->hide();
    vista->setShowGrid(false);
    vista->setWordWrap(false);
    setModel(m_modelo);
    setView(vista);
    // After the box's own handling of a reset, which selects the first row: the shown value is
    // found again over it.
    connect(m_modelo, &QAbstractItemModel::modelReset, this, &ListaBusqueda::listaRecargada);
    for (int i = 0; i < columnas.size(); ++i)
        vista->setColumnWidth(i, columnas[i].ancho);
    int ancho = 0;
    for (const ColumnaRejilla &c : columnas)
        ancho += c.ancho;
    // The popup is at least as wide as all its columns plus 24: widths 80 and 200 give 304.
    vista->setMinimumWidth(ancho + 24);
    // The closed box shows column 0 of the chosen row.
    setModelColumn(0);
    setMaxVisibleItems(filas);
    setCurrentIndex(-1);
}

void ListaBusqueda::setListaAlMostrar(Table *tabla, const QList<ColumnaRejilla> &columnas,
                                      const QString &campoClave, int filas) {
    // Building is deferred until the box is shown or a value is asked for; a box already on screen
    // builds now.
    m_pendiente = [this, tabla, columnas, campoClave, filas] {
        setLista(tabla, columnas, campoClave, filas);
    };
    if (isVisible())
        asegurarLista();
}

void ListaBusqueda::asegurarLista() const {
    // m_pendiente is cleared before it runs, so a deferred setup runs only once.
    if (m_pendiente)
        std::exchange(m_pendiente, nullptr)();
}

void ListaBusqueda::showEvent(QShowEvent *e) {
    asegurarLista();
    QComboBox::showEvent(e);
}

// Reads the key column of the chosen row's rowid from the table and converts it from storage by
// the field's type, or as text when the field has no definition. It returns null when there is no
// list, no choice or a closed table.
QVariant ListaBusqueda::valorClave() const {
    asegurarLista();
    if (!m_tabla || currentIndex() < 0 || !m_tabla->isActive())
        return QVariant();
    const qint64 id = m_modelo->rowIdDe(currentIndex());
    const QHash<qint64, QVector<QVariant>> filas = m_tabla->readRows({id}, {m_campoClave});
    const QVector<QVariant> v = filas.value(id);
    const FieldDef *f = m_tabla->def().field(m_campoClave);
    return v.isEmpty() ? QVariant() : Statement::fromStorage(v[0], f ? f->type : FieldType::Text);
}

QString ListaBusqueda::textoMostrado() const {
    asegurarLista();
    return currentIndex() < 0 ? QString() : currentText();
}

void ListaBusqueda::setValorClave(const QVariant &valor) {
    asegurarLista();
    // A null value, no list or a closed table leaves no choice.
    if (!m_tabla || !m_tabla->isActive() || valor.isNull()) {
        setCurrentIndex(-1);
        return;
    }
    const FieldDef *f = m_tabla->def().field(m_campoClave);
    const QString columna = Schema::quoteIdent(f ? f->name : m_campoClave);
    // An identity number written otherwise than the listed record's, when no record has it as
    // written.
    QStringList condiciones{columna + QStringLiteral(" = ?")};
    if (f && f->identity)
        condiciones << IdentityNumber::sqlEquals(columna);
    // Each condition is tried in turn until one finds a row; the lowest rowid wins, and no match
    // leaves no choice. The statement is cached by its SQL text and reset for reuse.
    qint64 id = 0;
    for (const QString &condicion : condiciones) {
        Statement &st = m_tabla->connection()->cached(
            QStringLiteral("SELECT rowid FROM %1 WHERE %2 ORDER BY rowid LIMIT 1")
                .arg(Schema::quoteIdent(m_tabla->def().sqlName), condicion));
        st.bind(1, valor);
        id = st.step() ? st.columnInt64(0) : 0;
        st.reset();
        if (id)
            break;
    }
    setCurrentIndex(id ? m_modelo->filaDe(id) : -1);
}

void ListaBusqueda::keyPressEvent(QKeyEvent *e) {
    if (e->text() == QLatin1String("+")) {
        showPopup();
        return;
    }
    // Delete or Backspace without Ctrl, Alt or Meta clears the choice and emits vaciada, but only
    // if there was a choice; the key is consumed either way.
    if ((e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace) &&
        !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        if (currentIndex() >= 0) {
            setCurrentIndex(-1);
            Q_EMIT vaciada();
        }
        return;
    }
    // Names have spaces: typed within a search, a space goes on searching instead of opening
    // the list (the box's own handling of Space), so "EMBALAJES SANZ" finds that client.
    if (e->key() == Qt::Key_Space && e->modifiers() == Qt::NoModifier) {
        // A Key_unknown event carrying the space's text reaches the box's keyboard search without
        // triggering Space's popup.
        QKeyEvent busqueda(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, e->text());
        QComboBox::keyPressEvent(&busqueda);
        return;
    }
    QComboBox::keyPressEvent(e);
}

ListaBusquedaDatos::ListaBusquedaDatos(QWidget *parent) : ListaBusqueda(parent) {
    m_enlace = new EnlaceCampo(
        this, [this](const QVariant &v) { setValorClave(v); },
        [this]() -> QVariant { return valorClave(); });
    // A choice or a clearing is written at once. After a clearing valorClave is null, so the field
    // becomes null.
    auto elegida = [this] {
        m_enlace->modificado();
        m_enlace->escribir();
    };
    connect(this, &QComboBox::activated, this, elegida);
    connect(this, &ListaBusqueda::vaciada, this, elegida);
    connect(this, &ListaBusqueda::listaRecargada, this, [this] {
        // After the list reloads, the field's value is shown again unless a user's choice is still
        // pending.
        if (!m_enlace->pendiente())
            m_enlace->mostrar();
    });
}

void ListaBusquedaDatos::enlazar(DataSource *fuente, const QString &campo) {
    m_enlace->enlazar(fuente, campo);
}

// ---------------------------------------------------------------------------------------------
MemoDatos::MemoDatos(QWidget *parent) : QPlainTextEdit(parent) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves focus instead of inserting a tab character.
    setTabChangesFocus(true);
    m_enlace = new EnlaceCampo(
        this, [this](const QVariant &v) { setPlainText(v.toString()); },
        [this]() -> QVariant {
            const QString t = toPlainText();
            return t.isEmpty() ? QVariant() : QVariant(t);
        });
    // textChanged also fires when mostrar sets the text; modificado ignores those signals through
    // m_mostrando.
    connect(this, &QPlainTextEdit::textChanged, m_enlace, &EnlaceCampo::modificado);
}

void MemoDatos::enlazar(DataSource *fuente, const QString &campo) {
    m_enlace->enlazar(fuente, campo);
}

void MemoDatos::focusOutEvent(QFocusEvent *e) {
    m_enlace->escribir();
    QPlainTextEdit::focusOutEvent(e);
    // salida is emitted after the pending text has been handed to the record.
    Q_EMIT salida();
}

// ---------------------------------------------------------------------------------------------
Navegador::Navegador(DataSource *fuente, bool conEdicion, const QStringList &ayudas,
                     QWidget *parent)
    : Navegador(fuente,
                conEdicion ? QList<Boton>{Primero, Anterior, Siguiente, Ultimo, Validar, Cancelar}
                           : QList<Boton>{Primero, Anterior, Siguiente, Ultimo},
                ayudas, parent) {}

Navegador::Navegador(DataSource *fuente, const QList<Boton> &botones, const QStringList &ayudas,
                     QWidget *parent)
    : QWidget(parent), m_fuente(fuente), m_tipos(botones) {
    setObjectName(QStringLiteral("Navegador"));
    auto *capa = new QHBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(1);
    // Gives each button kind its icon and object name.
    static const QHash<int, QPair<QStyle::StandardPixmap, const char *>> aspecto = {
        {Primero, {QStyle::SP_MediaSkipBackward, "BPrimero"}},
        {Anterior, {QStyle::SP_MediaSeekBackward, "BAnterior"}},
        {Siguiente, {QStyle::SP_MediaSeekForward, "BSiguiente"}},
        {Ultimo, {QStyle::SP_MediaSkipForward, "BUltimo"}},
        {Insertar, {QStyle::SP_FileDialogNewFolder, "BInsertar"}},
        {Borrar, {QStyle::SP_TrashIcon, "BBorrar"}},
        {Validar, {QStyle::SP_DialogApplyButton, "BValidar"}},
        {Cancelar, {QStyle::SP_DialogCancelButton, "BCancelar"}},
        {Editar, {QStyle::SP_ArrowUp, "BEditar"}},
    };
    for (int i = 0; i < botones.size(); ++i) {
        const Boton tipo = botones[i];
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(aspecto.value(tipo).second));
        b->setIcon(style()->standardIcon(aspecto.value(tipo).first));
        // Tooltips follow the buttons' order, and a missing one is empty.
        b->setToolTip(ayudas.value(i));
        // Buttons never take focus, so a data control keeps it. Its pending value then stays
        // pending until Validar's post writes it through beforePost.
        b->setFocusPolicy(Qt::NoFocus);
        capa->addWidget(b);
        m_botones << b;
        connect(b, &QToolButton::clicked, this, [this, tipo] { pulsar(tipo); });
    }
    capa->addStretch();
    if (fuente) {
        // Each dataset the source switches to is hooked to state and scroll changes, and then the
        // buttons are updated.
        auto conectar = [this] {
            if (DataSet *d = m_fuente->dataSet()) {
                connect(d, &DataSet::stateChanged, this, &Navegador::actualizar);
                connect(d, &DataSet::afterScroll, this, &Navegador::actualizar);
            }
            actualizar();
        };
        connect(fuente, &DataSource::dataSetChanged, this, conectar);
        conectar();
    }
}

QToolButton *Navegador::boton(Boton b) const {
    // Buttons are found by their place in the creation list; a kind that was not created gives
    // nullptr.
    const int i = int(m_tipos.indexOf(b));
    return i < 0 ? nullptr : m_botones.value(i);
}

void Navegador::pulsar(Boton tipo) {
    // An action registered for the kind replaces the default dataset call.
    if (auto it = m_acciones.constFind(tipo); it != m_acciones.constEnd()) {
        (*it)();
        return;
    }
    DataSet *d = m_fuente ? m_fuente->dataSet() : nullptr;
    if (!d || !d->isActive())
        return;
    try {
        switch (tipo) {
        case Primero:
            d->first();
            break;
        case Anterior:
            d->prior();
            break;
        case Siguiente:
            d->next();
            break;
        case Ultimo:
            d->last();
            break;
        case Insertar:
            d->insert();
            break;
        case Borrar:
            d->remove();
            break;
        case Validar:
            d->post();
            break;
        case Cancelar:
            d->cancel();
            break;
        case Editar:
            d->edit();
            break;
        }
    } catch (const StoreError &e) {
        // A StoreError goes to the m_errores handler when one is set, or else to a message.
        if (m_errores)
            m_errores(e);
        else
            msError(e.message());
    }
}

void Navegador::setPlano(bool plano) {
    for (QToolButton *b : m_botones)
        b->setAutoRaise(plano);
}

// Buttons follow the dataset's state, and all are off while it is closed. At the first record
// Primero and Anterior are off. Validar and Cancelar are on only while editing, and Borrar stays
// on while editing an empty dataset. Editar is on only when not editing and not empty.
void Navegador::actualizar() {
    DataSet *d = m_fuente ? m_fuente->dataSet() : nullptr;
    const bool activo = d && d->isActive();
    const bool editando = activo && d->isEditing();
    for (int i = 0; i < m_botones.size(); ++i) {
        const Boton b = m_tipos[i];
        bool on = activo;
        if (b == Primero || b == Anterior)
            on = activo && !d->bof();
        if (b == Siguiente || b == Ultimo)
            on = activo && !d->eof();
        if (b == Validar || b == Cancelar)
            on = editando;
        if (b == Borrar)
            on = activo && (!d->isEmpty() || editando);
        if (b == Editar)
            on = activo && !editando && !d->isEmpty();
        m_botones[i]->setEnabled(on);
    }
}
