/*
 * An editable grid of a table's lines. ModeloEdicion keeps the row ids and the declared fields of
 * every record in memory, reading them again on open, close and refresh and whenever the table
 * starts or stops inserting, and shows one extra row for a record being appended. Delegado gives
 * that model its editors: drop-downs for columns with options, and decimal handling for amounts.
 * RejillaEdicion joins the model, a table view and a navigator whose insert, delete and post
 * buttons run anadir, eliminar and grabar. The table follows the view's current line, and column
 * widths can be read from and written to the program's INI file under a section.
 */
#include "common/RejillaEdicion.h"

#include "common/Programa.h"
#include "store/IniFile.h"

#include "common/ControlesDatos.h"
#include "common/Mensajes.h"
#include "common/RejillaAgrupada.h"
#include "common/TextoCampo.h"
#include "common/Utilidades.h"
#include "store/DataSource.h"
#include "store/Statement.h"
#include "store/StoreError.h"
#include "store/Table.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Editors of the lines grid: drop-downs for columns that offer values, and amounts where "."
// becomes the decimal comma.
class Delegado : public QStyledItemDelegate {
    // Property set on the default editor of each column; eventFilter converts keys only in line
    // edits where it is true.
    static constexpr const char *kDecimal = "columnaDecimal";

public:
    Delegado(const QList<ColumnaEdicion> &columnas, QObject *parent)
        : QStyledItemDelegate(parent), m_columnas(columnas) {}

    // index.column() must lie within m_columnas. With soloLista the drop-down is not editable, so
    // only the offered values can be chosen.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override {
        const ColumnaEdicion &c = m_columnas[index.column()];
        if (c.opciones) {
            auto *combo = new QComboBox(parent);
            combo->setEditable(!c.soloLista);
            combo->addItems(c.opciones());
            return combo;
        }
        QWidget *w = QStyledItemDelegate::createEditor(parent, option, index);
        w->setProperty(kDecimal, c.decimal);
        return w;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override {
        if (auto *combo = qobject_cast<QComboBox *>(editor)) {
            combo->setCurrentText(index.data(Qt::EditRole).toString());
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override {
        if (auto *combo = qobject_cast<QComboBox *>(editor)) {
            model->setData(index, combo->currentText(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

protected:
    bool eventFilter(QObject *obj, QEvent *e) override {
        // The view gives every editor to this filter: a text column keeps its ".".
        auto *caja = qobject_cast<QLineEdit *>(obj);
        // comaPorPunto returning true consumes the key press; every other event goes to the base
        // filter, which handles Tab, Enter and Escape.
        if (caja && caja->property(kDecimal).toBool() && e->type() == QEvent::KeyPress &&
            comaPorPunto(caja, static_cast<QKeyEvent *>(e)))
            return true;
        return QStyledItemDelegate::eventFilter(obj, e);
    }

private:
    QList<ColumnaEdicion> m_columnas;
};

} // namespace

// ---------------------------------------------------------------------------------------------
ModeloEdicion::ModeloEdicion(Table *tabla, const QList<ColumnaEdicion> &columnas, QObject *parent)
    : QAbstractTableModel(parent), m_tabla(tabla), m_columnas(columnas) {
    connect(tabla, &DataSet::afterOpen, this, &ModeloEdicion::recargar);
    connect(tabla, &DataSet::afterClose, this, &ModeloEdicion::recargar);
    connect(tabla, &DataSet::afterRefresh, this, &ModeloEdicion::recargar);
    connect(tabla, &DataSet::stateChanged, this, [this] {
        // Other state changes keep the cached values. Only entering or leaving Insert reloads, so
        // the extra row appears or disappears.
        if (m_insertando != (m_tabla->state() == DataSet::Insert))
            recargar();
    });
    recargar();
}

void ModeloEdicion::recargar() {
    beginResetModel();
    m_ids.clear();
    m_valores.clear();
    // Captured before reading, so rowCount and esNueva agree with the rows just loaded.
    m_insertando = m_tabla && m_tabla->state() == DataSet::Insert;
    if (m_tabla && m_tabla->isActive()) {
        m_ids = m_tabla->rowIds();
        QStringList campos;
        for (const ColumnaEdicion &c : m_columnas)
            campos << c.campo;
        // Values are keyed by row id, each list in column order, which data() relies on through
        // index.column().
        m_valores = m_tabla->readRows(m_ids, campos);
    }
    endResetModel();
}

bool ModeloEdicion::esNueva(int fila) const {
    // The line being added is the one past the loaded rows: with 5 loaded records, row 5 is new
    // and rowCount is 6.
    return m_insertando && fila == m_ids.size();
}

int ModeloEdicion::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_ids.size()) + (m_insertando ? 1 : 0);
}

int ModeloEdicion::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_columnas.size());
}

QVariant ModeloEdicion::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || !m_tabla || !m_tabla->isActive())
        return QVariant();
    const ColumnaEdicion &c = m_columnas[index.column()];
    const FieldDef *f = m_tabla->def().field(c.campo);
    const FieldType tipo = f ? f->type : FieldType::Text;
    if (role == Qt::TextAlignmentRole)
        return int((f && f->isNumeric() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    QVariant valor;
    // The new line has no stored values yet, so it shows the table's current buffer.
    if (esNueva(index.row()))
        valor = m_tabla->value(c.campo);
    else
        valor =
            Statement::fromStorage(m_valores.value(m_ids[index.row()]).value(index.column()), tipo);
    // Only display uses the column's format; the editor starts from the unformatted text.
    return textoCampo(valor, tipo, role == Qt::DisplayRole ? c.formato : QString());
}

Qt::ItemFlags ModeloEdicion::flags(const QModelIndex &index) const {
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

QVariant ModeloEdicion::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < m_columnas.size())
        return m_columnas[section].titulo;
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool ModeloEdicion::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (role != Qt::EditRole || !m_tabla || !m_tabla->isActive())
        return false;
    const QString campo = m_columnas[index.column()].campo;
    // Blank or whitespace-only text is stored as null.
    const QVariant valor = value.toString().trimmed().isEmpty() ? QVariant() : value;
    try {
        // The line being added only takes the value; it is stored later by grabar.
        if (esNueva(index.row())) {
            m_tabla->setValue(campo, valor);
            Q_EMIT dataChanged(index, index);
            return true;
        }
        // An existing line is stored as soon as one of its cells changes.
        if (m_tabla->state() == DataSet::Insert)
            m_tabla->post();
        m_tabla->gotoRowId(m_ids.value(index.row()));
        m_tabla->edit();
        m_tabla->setValue(campo, valor);
        m_tabla->post();
        return true;
    } catch (const StoreError &e) {
        // Only an edit is cancelled; a line being added whose post failed stays pending with its
        // values.
        if (m_tabla->state() == DataSet::Edit)
            m_tabla->cancel();
        msError(e.message());
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
RejillaEdicion::RejillaEdicion(const QString &titulo, Table *tabla,
                               const QList<ColumnaEdicion> &columnas,
                               const QStringList &ayudasNavegador, QWidget *parent)
    : QWidget(parent), m_tabla(tabla) {
    m_modelo = new ModeloEdicion(tabla, columnas, this);
    // The navigator works through a data source over the same table the model reads.
    auto *fuente = new DataSource(tabla, this);
    m_navegador = new Navegador(fuente,
                                {Navegador::Primero, Navegador::Anterior, Navegador::Siguiente,
                                 Navegador::Ultimo, Navegador::Insertar, Navegador::Borrar,
                                 Navegador::Validar, Navegador::Cancelar},
                                ayudasNavegador, this);
    // The navigator's insert, delete and post buttons run this grid's own steps, which handle the
    // line being added.
    m_navegador->setAccion(Navegador::Insertar, [this] { anadir(); });
    m_navegador->setAccion(Navegador::Borrar, [this] { eliminar(); });
    m_navegador->setAccion(Navegador::Validar, [this] { grabar(); });
    m_vista = new QTableView(this);
    m_vista->setModel(m_modelo);
    m_vista->setItemDelegate(new Delegado(columnas, m_vista));
    m_vista->verticalHeader()->hide();
    m_vista->verticalHeader()->setDefaultSectionSize(m_vista->fontMetrics().height() + 6);
    m_vista->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Typing on a cell starts editing it.
    m_vista->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
    for (int i = 0; i < columnas.size(); ++i)
        m_vista->setColumnWidth(i, columnas[i].ancho);
    // The view's focus and key events reach RejillaEdicion::eventFilter.
    m_vista->installEventFilter(this);
    // Moving to another line stores the one being added; the table follows the selected line.
    connect(m_vista->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &actual, const QModelIndex &previa) {
                // Leaving the new line stores it, or drops it when untouched, through grabar; the
                // table is not moved in that case.
                if (previa.isValid() && m_modelo->esNueva(previa.row()) &&
                    actual.row() != previa.row()) {
                    grabar();
                    return;
                }
                // The table is not moved while a record is being edited or added.
                if (actual.isValid() && !m_modelo->esNueva(actual.row()) && !m_tabla->isEditing())
                    m_tabla->gotoRowId(m_modelo->rowIdDe(actual.row()));
            });
    auto *etiqueta = new QLabel(titulo, this);
    // The label's mnemonic gives the focus to the grid.
    etiqueta->setBuddy(m_vista);
    auto *arriba = new QHBoxLayout;
    arriba->addWidget(etiqueta);
    arriba->addStretch();
    arriba->addWidget(m_navegador);
    auto *capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->addLayout(arriba);
    capa->addWidget(m_vista, 1);
}

// Each width is read under the field's name, with the current width as default; the section is
// kept for guardarAnchos.
void RejillaEdicion::usarAnchosDe(const QString &seccion) {
    m_seccionAnchos = seccion;
    const IniFile ini(Programa::ficheroIni());
    const QList<ColumnaEdicion> &columnas = m_modelo->columnas();
    for (int i = 0; i < columnas.size(); ++i)
        m_vista->setColumnWidth(
            i, ini.readInteger(seccion, columnas[i].campo, m_vista->columnWidth(i)));
}

void RejillaEdicion::guardarAnchos() const {
    // Nothing is saved until usarAnchosDe has named a section.
    if (m_seccionAnchos.isEmpty())
        return;
    IniFile ini(Programa::ficheroIni());
    const QList<ColumnaEdicion> &columnas = m_modelo->columnas();
    for (int i = 0; i < columnas.size(); ++i)
        ini.writeInteger(m_seccionAnchos, columnas[i].campo, m_vista->columnWidth(i));
}

void RejillaEdicion::anadir() {
    // A line still pending must be stored first; antesDeAnadir can refuse the new line.
    if (!grabar())
        return;
    if (antesDeAnadir && !antesDeAnadir())
        return;
    try {
        m_tabla->append();
        if (alAnadir)
            alAnadir();
        // Values filled in by alAnadir do not count as typed, so grabar drops the line if the user
        // enters nothing.
        m_tabla->markUnmodified();
    } catch (const StoreError &e) {
        msError(e.message());
        return;
    }
    // Appending reloads the model through stateChanged, so the new line is now the last row.
    const int fila = m_modelo->rowCount() - 1;
    m_vista->setFocus();
    m_vista->setCurrentIndex(m_modelo->index(fila, 0));
}

bool RejillaEdicion::grabar() {
    if (!m_tabla->isEditing())
        return true;
    // A line added and left untouched is dropped, not stored empty.
    if (m_tabla->state() == DataSet::Insert && !m_tabla->isModified()) {
        m_tabla->cancel();
        return true;
    }
    try {
        m_tabla->post();
        return true;
    } catch (const StoreError &e) {
        msError(e.message());
        // When the record changed elsewhere the edit is given up; otherwise it stays open for the
        // user to correct, and false stops the caller from going on.
        if (m_tabla->changedElsewhere())
            m_tabla->cancel();
        return false;
    }
}

void RejillaEdicion::eliminar() {
    // Deleting the line being added only discards it.
    if (m_tabla->state() == DataSet::Insert) {
        m_tabla->cancel();
        return;
    }
    const QModelIndex actual = m_vista->currentIndex();
    if (!actual.isValid())
        return;
    try {
        // The table may be on another record, so it is moved to the selected line before removing.
        m_tabla->gotoRowId(m_modelo->rowIdDe(actual.row()));
        m_tabla->remove();
    } catch (const StoreError &e) {
        msError(e.message());
    }
}

// The widths are set once the lines of the record shown first are there to be measured.
void RejillaEdicion::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // The widths are widened only the first time the grid is shown.
    if (m_anchosAjustados)
        return;
    m_anchosAjustados = true;
    RejillaAgrupada::ensancharColumnas(m_vista, m_vista->horizontalHeader());
}

bool RejillaEdicion::eventFilter(QObject *obj, QEvent *e) {
    if (obj == m_vista && e->type() == QEvent::FocusIn && alEntrar)
        alEntrar();
    // Moving down past the last line adds one; past a line being added, once something is
    // typed in it, stores that line first.
    if (obj == m_vista && e->type() == QEvent::KeyPress) {
        const auto *k = static_cast<QKeyEvent *>(e);
        // With no current line fila is -1, and with no rows ultima is -1, so Down on an empty grid
        // adds a line. On 3 stored lines with row 2 current, a fourth is added. When row 3 is the
        // untouched new line, the key goes on to the view; once it has been typed in, anadir
        // stores it and adds another.
        const int fila = m_vista->currentIndex().row();
        const int ultima = m_modelo->rowCount() - 1;
        if (k->key() == Qt::Key_Down && k->modifiers() == Qt::NoModifier && fila == ultima &&
            (ultima < 0 || !m_modelo->esNueva(ultima) || m_tabla->isModified())) {
            anadir();
            return true;
        }
    }
    return QWidget::eventFilter(obj, e);
}
