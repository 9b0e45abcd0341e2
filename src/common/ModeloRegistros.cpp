/*
 * Table model over a Table that keeps every row id in order but reads field values lazily, a page
 * of 128 rows at a time. recargar takes the ids and builds the reverse index from row id to row;
 * valores reads a missing page with readRows and caches it in m_paginas, which is mutable because
 * the const data() fills it. setData writes one numeric field through the table's edit and post
 * and then drops that row's cached page. The constructor loads at once and reloads after the table
 * closes or refreshes.
 */
#include "common/ModeloRegistros.h"

#include "common/TextoCampo.h"
#include "store/Numbers.h"
#include "store/Statement.h"
#include "store/StoreError.h"
#include "store/Table.h"

namespace {
// Row 300, for example, lies in page 2, which covers rows 256 to 383.
constexpr int kPagina = 128;
}

ModeloRegistros::ModeloRegistros(Table *tabla, const QList<ColumnaRejilla> &columnas,
                                 QObject *parent)
    : QAbstractTableModel(parent), m_tabla(tabla), m_columnas(columnas) {
    for (const ColumnaRejilla &c : columnas)
        m_campos << c.campo;
    connect(tabla, &DataSet::afterClose, this, &ModeloRegistros::recargar);
    connect(tabla, &DataSet::afterRefresh, this, &ModeloRegistros::recargar);
    recargar();
}

void ModeloRegistros::recargar() {
    beginResetModel();
    m_paginas.clear();
    // A table that is gone or inactive gives no rows.
    m_ids = m_tabla && m_tabla->isActive() ? m_tabla->rowIds() : QVector<qint64>();
    m_fila.clear();
    m_fila.reserve(m_ids.size());
    for (int i = 0; i < m_ids.size(); ++i)
        m_fila.insert(m_ids[i], i);
    endResetModel();
}

int ModeloRegistros::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_ids.size());
}

int ModeloRegistros::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_columnas.size());
}

const QVector<QVariant> *ModeloRegistros::valores(int fila) const {
    const int pagina = fila / kPagina;
    auto it = m_paginas.find(pagina);
    if (it == m_paginas.end()) {
        // Once more than 64 pages are cached, the whole cache is dropped before the new page is
        // read, which bounds memory during long scrolls.
        if (m_paginas.size() > 64)
            m_paginas.clear();
        // mid stops at the end of the list, so the last page may hold fewer ids.
        const QVector<qint64> ids = m_ids.mid(pagina * kPagina, kPagina);
        it = m_paginas.insert(pagina, m_tabla->readRows(ids, m_campos));
    }
    auto fila_it = it->constFind(m_ids[fila]);
    // An id that readRows did not return yields null, and data then shows an empty cell.
    return fila_it == it->constEnd() ? nullptr : &*fila_it;
}

QVariant ModeloRegistros::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || !m_tabla || !m_tabla->isActive())
        return QVariant();
    const ColumnaRejilla &c = m_columnas[index.column()];
    if (role == Qt::TextAlignmentRole)
        return int(c.alineacion);
    // EditRole returns the same formatted text, so an editor opens on what the cell shows.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::EditRole)
        return QVariant();
    const QVector<QVariant> *v = valores(index.row());
    if (!v)
        return QVariant();
    const FieldDef *f = m_tabla->def().field(c.campo);
    const FieldType tipo = f ? f->type : FieldType::Text;
    // Each cached vector is indexed by column position, the order m_campos gave readRows; stored
    // values are converted back to the field's type before formatting, and a column whose field
    // the table lacks is formatted as Text.
    return textoCampo(Statement::fromStorage(v->value(index.column()), tipo), tipo, c.formato);
}

QVariant ModeloRegistros::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columnas.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return m_columnas[section].titulo;
    if (role == Qt::TextAlignmentRole)
        return int((m_columnas[section].tituloDerecha ? Qt::AlignRight : Qt::AlignLeft) |
                   Qt::AlignVCenter);
    return QVariant();
}

void ModeloRegistros::permitirEdicion(const QStringList &campos,
                                      std::function<void(const QString &)> rechazo) {
    m_editables = campos;
    m_rechazo = std::move(rechazo);
}

Qt::ItemFlags ModeloRegistros::flags(const QModelIndex &index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Only columns whose field was passed to permitirEdicion become editable.
    if (index.isValid() && m_editables.contains(m_columnas[index.column()].campo))
        f |= Qt::ItemIsEditable;
    return f;
}

bool ModeloRegistros::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (role != Qt::EditRole || !index.isValid() || !m_tabla || !m_tabla->isActive() ||
        !m_editables.contains(m_columnas[index.column()].campo))
        return false;
    const QString campo = m_columnas[index.column()].campo;
    const QString texto = value.toString().trimmed();
    // An emptied cell stores zero; text Numbers::read cannot parse, such as "abc", is reported
    // through m_rechazo and nothing is written.
    const std::optional<double> numero = texto.isEmpty() ? 0.0 : Numbers::read(texto);
    if (!numero) {
        if (m_rechazo)
            m_rechazo(QStringLiteral("\"%1\" no es un valor numérico válido.").arg(texto));
        return false;
    }
    try {
        // The table's cursor is moved to this row's record before it is edited.
        m_tabla->gotoRowId(rowIdDe(index.row()));
        m_tabla->edit();
        m_tabla->setValue(campo, *numero);
        m_tabla->post();
    } catch (const StoreError &e) {
        // A failed edit or post is cancelled so the table does not stay in an editing state, and
        // the store's message goes to m_rechazo.
        if (m_tabla->state() != DataSet::Browse)
            m_tabla->cancel();
        if (m_rechazo)
            m_rechazo(e.message());
        return false;
    }
    // Only this row's page is dropped, so the next data call reads the stored value again; every
    // column of the row is reported changed.
    m_paginas.remove(index.row() / kPagina);
    Q_EMIT dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    return true;
}
