#include "common/ModeloConsulta.h"

#include "common/TextoCampo.h"
#include "store/DataSet.h"

ModeloConsulta::ModeloConsulta(DataSet *datos, const QList<ColumnaRejilla> &columnas,
                               QObject *parent)
    : QAbstractTableModel(parent), m_datos(datos), m_columnas(columnas) {
    connect(datos, &DataSet::afterOpen, this, &ModeloConsulta::recargar);
    connect(datos, &DataSet::afterClose, this, &ModeloConsulta::recargar);
    connect(datos, &DataSet::afterRefresh, this, &ModeloConsulta::recargar);
}

void ModeloConsulta::recargar() {
    QList<QVector<QString>> filas;
    if (m_datos && m_datos->isActive()) {
        struct Pausa {
            DataSet *d;
            ~Pausa() { d->enableControls(); }
        } pausa{m_datos};
        m_datos->disableControls();
        QList<FieldType> tipos;
        for (const ColumnaRejilla &c : std::as_const(m_columnas))
            tipos << (m_datos->hasField(c.campo) ? m_datos->fieldInfo(c.campo).type
                                                 : FieldType::Text);
        for (m_datos->first(); !m_datos->eof(); m_datos->next()) {
            QVector<QString> fila;
            fila.reserve(m_columnas.size());
            for (int i = 0; i < m_columnas.size(); ++i)
                fila << (m_datos->hasField(m_columnas[i].campo)
                             ? textoCampo(m_datos->value(m_columnas[i].campo), tipos[i],
                                          m_columnas[i].formato)
                             : QString());
            filas << fila;
        }
        m_datos->first();
    }
    beginResetModel();
    m_filas = std::move(filas);
    endResetModel();
}

int ModeloConsulta::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_filas.size());
}

int ModeloConsulta::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_columnas.size());
}

QVariant ModeloConsulta::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_filas.size())
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return int(m_columnas[index.column()].alineacion);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return QVariant();
    return m_filas[index.row()].value(index.column());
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
