#pragma once

#include "common/ColumnaRejilla.h"
#include "store/Schema.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QVector>

class DataSet;

// The rows of a query in a record grid's columns, shown as the record grids show them (dates,
// logical values and number formats). The rows are read into memory when the query is opened
// again, as values: each cell is formatted when the view asks for it, so only the rows shown
// pay for their text. Meant for selections of a listing, not for whole tables.
class ModeloConsulta : public QAbstractTableModel {
    Q_OBJECT
public:
    ModeloConsulta(DataSet *datos, const QList<ColumnaRejilla> &columnas,
                   QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

public Q_SLOTS:
    // Reads every row of the data set again; an inactive one gives none.
    void recargar();

private:
    QPointer<DataSet> m_datos;
    QList<ColumnaRejilla> m_columnas;
    QVector<FieldType> m_tipos;
    QList<QVector<QVariant>> m_filas;
};
