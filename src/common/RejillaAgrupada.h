#pragma once

#include "common/ColumnaRejilla.h"
#include "store/Schema.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

class QToolBar;
#include <QVector>
#include <QWidget>
#include <functional>

class DataSet;
class QAbstractItemView;
class QHeaderView;
class QLabel;
class QLineEdit;
class QModelIndex;
class QTreeView;
class QVBoxLayout;
class StoreError;

// One key of the grid's sort: a column and its direction.
struct ClaveOrden {
    QString campo;
    Qt::SortOrder orden = Qt::AscendingOrder;
    bool operator==(const ClaveOrden &o) const {
        return campo.compare(o.campo, Qt::CaseInsensitive) == 0 && orden == o.orden;
    }
};

// What a footer cell or a group shows of a column.
enum class ResumenColumna { Ninguno, Cuenta, Suma };

// One step of a walk over the grid as shown, every group open: a group heading or a row.
struct ElementoRejilla {
    bool grupo = false;
    int nivel = 0;  // 0 for the outer groups; rows are one level below their group
    int indice = 0; // a group's number (see tituloGrupo) or a shown row
};

// A read-only grid over every record of a data set, loaded at once. Only the declared columns
// are read, each into a compact column (texts shared, numbers and dates as plain values), and
// the filter, sort and groups are row numbers over them: a table of a hundred thousand records
// stays small. It sorts by one or several columns, searches as the user types, filters its rows
// through a row of boxes above the data, groups them by the columns dragged to its grouping
// panel (groups nest, each with the sums of the summed columns), shows a footer with the count
// or sum of the shown rows and keeps its layout in an INI file. Its current row and the data
// set's current record follow each other.
class RejillaAgrupada : public QWidget {
    Q_OBJECT
public:
    explicit RejillaAgrupada(QWidget *parent = nullptr);
    ~RejillaAgrupada() override;

    // The columns, in their designed order; they reset the layout to the design.
    void setColumnas(const QList<ColumnaRejilla> &columnas);
    const QList<ColumnaRejilla> &columnas() const;

    // The data set is reloaded when it opens, stores or deletes a record, and emptied on close.
    void setDataSet(DataSet *dataSet);
    DataSet *dataSet() const;
    // Reads every record again and keeps the data set on the record it was on. While the data
    // set is being edited, reading waits until the edit ends.
    void recargar();

    // Rows as shown: filtered and sorted.
    int filas() const;
    int filasCargadas() const;
    QVariant valor(int fila, const QString &campo) const;
    QString texto(int fila, const QString &campo) const;
    int filaActual() const; // -1 when there is none
    // Makes a shown row current; the data set moves to its record.
    void setFilaActual(int fila);
    // The navigator of the list as it is shown (sorted, filtered, grouped): "NavPrimero",
    // "NavAnterior", "NavSiguiente" and "NavUltimo", commands of `ventana` with the hints
    // `ayudas`, as icon-only buttons of `barra`.
    void anadirNavegador(QWidget *ventana, QToolBar *barra, const QStringList &ayudas);
    QString columnaActual() const;
    void setColumnaActual(const QString &campo);

    // Sorting. A click on a column title sorts by that column alone (a second click reverses
    // it); with Ctrl or Shift it adds the column to the sort, or reverses it when already there.
    QList<ClaveOrden> ordenacion() const;
    void setOrdenacion(const QList<ClaveOrden> &claves);
    void pulsarTitulo(const QString &campo, Qt::KeyboardModifiers modificadores);

    // The filter row: a row is shown when every non-empty box matches its column. A text column
    // matches when it contains the box's text, ignoring case; a number or date column when it
    // equals the box read as a number or date (a text that reads as neither is sought in the
    // column's shown text).
    void setFilaFiltroVisible(bool visible);
    bool filaFiltroVisible() const;
    void setFiltro(const QString &campo, const QString &texto);
    QString filtro(const QString &campo) const;
    void quitarFiltros();
    QLineEdit *cajaFiltro(const QString &campo) const;

    // The filter row as a record filter of the data set's table ("[Transportista] LIKE '%ana%'
    // AND [Precio] = '100'"), empty without a filter; and as the user reads it.
    QString expresionFiltro() const;
    QString textoFiltro() const;

    // Grouping by columns, outermost first. Groups start closed.
    void setAgrupacion(const QStringList &campos);
    QStringList agrupacion() const;
    void agrupar(const QString &campo); // adds it as the innermost level
    void desagrupar(const QString &campo);
    void setPanelAgrupacionVisible(bool visible);
    bool panelAgrupacionVisible() const;
    void expandirTodo();
    void contraerTodo();

    // What the footer and each group show of a column; a sum also shows in the group rows.
    void setResumen(const QString &campo, ResumenColumna resumen, const QString &formato);
    void setSumarioVisible(bool visible);
    bool sumarioVisible() const;
    QString textoSumario(const QString &campo) const;
    double suma(const QString &campo) const; // over the shown rows

    // The grid as shown, every group open, in its order.
    QVector<ElementoRejilla> recorrido() const;
    QString tituloGrupo(int grupo) const;                      // "Cliente: TRANSPORTES ANA (12)"
    QString textoGrupo(int grupo, const QString &campo) const; // a group's sum, formatted
    double sumaGrupo(int grupo, const QString &campo) const;
    int filasGrupo(int grupo) const;
    // The shown columns, in their visual order.
    QList<ColumnaRejilla> columnasVisibles() const;
    // A cell's type, for exports: dates and numbers keep their kind.
    FieldType tipoColumna(const QString &campo) const;

    // Incremental search in the current column: the first shown row whose text begins with the
    // typed text, ignoring case. Characters typed within the keyboard interval add to the text;
    // one that leaves no match is dropped.
    bool buscar(const QString &texto);
    QString textoBuscado() const { return m_buscado; }

    // Columns by field name.
    QStringList ordenColumnas() const; // every column, in visual order
    void moverColumna(const QString &campo, int posicion);
    void setColumnaOculta(const QString &campo, bool oculta);
    bool columnaOculta(const QString &campo) const;
    int anchoColumna(const QString &campo) const;
    void setAnchoColumna(const QString &campo, int ancho);

    // The layout (column order, widths, hidden columns, sort, grouping) in the INI file, under a
    // section named after the grid (its objectName). Restoring ignores fields it does not know and
    // leaves columns missing from the file as they are.
    void guardarDiseno(const QString &ficheroIni) const;
    void restaurarDiseno(const QString &ficheroIni);
    QString seccionDiseno() const { return objectName(); }

    void setMenuContextual(QMenu *menu);
    QMenu *menuContextual() const { return m_menu; }
    // What is done with a store error raised while moving the data set (a pending edit that
    // fails to post); by default its message is shown.
    void setManejadorErrores(std::function<void(const StoreError &)> manejador);

    QTreeView *vista() const;

    // Widens each shown column of a grid to what its title and its values need as shown (the
    // rows a view measures, formatted as they are displayed), plus `extraTitulo` beside the
    // title; columns already that wide stay as they are. Every grid of the program follows
    // this rule, so declared and stored widths are minimums.
    static void ensancharColumnas(QAbstractItemView *vista, QHeaderView *cabecera,
                                  int extraTitulo = 0);

Q_SIGNALS:
    // The shown rows changed: filter, grouping or a new reading.
    void filasCambiadas();

private:
    class Modelo;
    class Cabecera;
    class Vista;
    class Panel;
    friend class Cabecera;
    friend class Panel;

    int columna(const QString &campo) const; // -1 when unknown
    int filaDeId(qint64 id) const;           // shown row of a loaded record, or -1
    int primeraVisible() const;              // logical index, or -1
    qint64 idActualDataSet() const;
    void seguirDataSet();
    void alCambiarFila(const QModelIndex &actual);
    void moverDataSet(qint64 id);
    void aplicarOrden();
    void colocarFiltros();
    void teclear(const QString &texto);
    void conectarDataSet();
    void reconstruir(); // filter, sort and groups again, keeping the current record
    void colocarSumario();
    void actualizarPanel();
    QModelIndex indiceDeFila(int fila, int columna) const;
    int filaDeIndice(const QModelIndex &i) const;
    void menuCabecera(const QPoint &p);
    // The first shown column of a grouped grid is wider by the indentation of its rows; that
    // width is the grouping's, not the user's, and is never saved as the column's.
    void quitarSangria();
    void ponerSangria();

    Modelo *m_modelo;
    Vista *m_vista;
    Cabecera *m_cabecera;
    QWidget *m_filaFiltro;
    QList<QLineEdit *> m_cajas;
    QVBoxLayout *m_capa;
    Panel *m_panel;
    QWidget *m_sumario;
    QList<QLabel *> m_celdasSumario;
    QPointer<DataSet> m_dataSet;
    QList<QMetaObject::Connection> m_conexiones;
    QPointer<QMenu> m_menu;
    std::function<void(const StoreError &)> m_errores;
    QHash<int, int> m_anchoOculto;
    int m_columnaSangria = -1; // the column widened for the indentation, or -1
    int m_sangria = 0;
    QString m_buscado;
    QElapsedTimer m_relojBusqueda;
    bool m_cargando = false;
    bool m_anchosAjustados = false; // once per opening of the data set
    bool m_siguiendo = false;
    bool m_pendiente = false;
};
