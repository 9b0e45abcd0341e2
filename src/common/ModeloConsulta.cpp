/*
 * Table model that copies a data set's rows into memory and formats each cell with textoCampo only
 * when a view asks for it. The constructor connects recargar to the data set's open, close and
 * refresh signals but does not load, so the model stays empty until one of them fires or recargar
 * is called. m_tipos keeps each column's field type for formatting, Text where the data set has no
 * such field.
 */
#include "common/ModeloConsulta.h"

#include "common/TextoCampo.h"
#include "store/DataSet.h"

ModeloConsulta::ModeloConsulta(DataSet *datos, const QList<ColumnaRejilla> &columnas,
                               QObject *parent)
    : QAbstractTableModel(parent), m_datos(datos), m_columnas(columnas),
      m_tipos(columnas.size(), FieldType::Text) {
    connect(datos, &DataSet::afterOpen, this, &ModeloConsulta::recargar);
    connect(datos, &DataSet::afterClose, this, &ModeloConsulta::recargar);
    connect(datos, &DataSet::afterRefresh, this, &ModeloConsulta::recargar);
}

void ModeloConsulta::recargar() {
    QList<QVector<QVariant>> filas;
    QVector<FieldType> tipos(m_columnas.size(), FieldType::Text);
    if (m_datos && m_datos->isActive()) {
        // Pausa re-enables the data set's controls when the block ends, even if a read throws, so
        // the disable below is always matched.
        struct Pausa {
            DataSet *d;
            ~Pausa() { d->enableControls(); }
        } pausa{m_datos};
        m_datos->disableControls();
        // The values as read; their text is made when a row is shown.
        QVector<int> presentes;
        // Columns naming a field the data set lacks are skipped: their cells stay null and their
        // type Text.
        for (int i = 0; i < m_columnas.size(); ++i)
            if (m_datos->hasField(m_columnas[i].campo)) {
                tipos[i] = m_datos->fieldInfo(m_columnas[i].campo).type;
                presentes << i;
            }
        for (m_datos->first(); !m_datos->eof(); m_datos->next()) {
            QVector<QVariant> fila(m_columnas.size());
            for (int i : std::as_const(presentes))
                fila[i] = m_datos->value(m_columnas[i].campo);
            filas << std::move(fila);
        }
        // The walk leaves the cursor at eof; it is put back on the first record.
        m_datos->first();
    }
    // The reset happens only after reading, so views keep the old rows until the new ones are
    // swapped in.
    beginResetModel();
    m_filas = std::move(filas);
    m_tipos = std::move(tipos);
    endResetModel();
}

int ModeloConsulta::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_filas.size());
}

int ModeloConsulta::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_columnas.size());
}

QVariant ModeloConsulta::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_filas.size() || index.column() >= m_columnas.size())
        return QVariant();
    const int c = index.column();
    if (role == Qt::TextAlignmentRole)
        return int(m_columnas[c].alineacion);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return QVariant();
    // Tooltips repeat the display text, so a clipped cell can be read in full.
    return textoCampo(m_filas[index.row()][c], m_tipos[c], m_columnas[c].formato);
}

QVariant ModeloConsulta::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columnas.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return m_columnas[section].titulo;
    if (role == Qt::TextAlignmentRole)
        return int((m_columnas[section].tituloDerecha ? Qt::AlignRight : Qt::AlignLeft) |
                   Qt::AlignVCenter);
    return QVariant();
}
