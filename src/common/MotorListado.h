#pragma once

#include "common/Listado.h"

#include <QDateTime>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QStringList>
#include <functional>
#include <memory>

class DataSet;
class QPaintDevice;
class QPainter;
class QPrinter;
class QWidget;

// One thing printed on a page: a text line, a frame, a horizontal line (along the top edge
// of its rectangle) or a picture (`texto` names its file). Rectangles are millimetres from the
// paper's top-left corner.
struct ElementoPagina {
    enum class Tipo { Texto, Recuadro, Linea, Imagen };
    enum class Banda {
        CabeceraPagina,
        Titulo,
        Columnas,
        CabeceraGrupo,
        Detalle,
        PieGrupo,
        Resumen,
        PiePagina
    };
    Tipo tipo = Tipo::Texto;
    Banda banda = Banda::Detalle;
    QRectF rect;
    QString texto;
    Qt::Alignment alineacion = Qt::AlignLeft;
    double puntos = 8;
    bool negrita = false;
    int registro = -1;     // detail lines: the record's position in the walk, from 0
    int columna = -1;      // detail lines: the column
    bool numerado = false; // its "%1" and "%2" are the page number and count
};

struct PaginaListado {
    QList<ElementoPagina> elementos;

    QStringList textos() const;
    QStringList textos(ElementoPagina::Banda banda) const;
};

// Lays a listing out into pages over the records of a data set, and paints those pages on the
// preview, a printer or a PDF file. Pages are laid out in walks over the records (first to
// eof, in the data set's order and filter) and never all kept: preparing walks once to count
// the pages, so the footers can tell the page count, and marks where each page starts; a page
// asked for is laid out again from the mark before it, and printing lays out and paints one
// page at a time. The data set keeps its current record and windows do not follow the walks.
class MotorListado {
public:
    // `datos` may be null for documents without records.
    MotorListado(Listado listado, DataSet *datos);
    ~MotorListado();

    // With `progreso` the progress window shows kTextoProgreso while the pages are counted.
    void preparar(bool progreso = false);
    int numeroPaginas(); // prepares them the first time
    // One page, from 0; an empty page past the last.
    PaginaListado pagina(int indice);
    // Every page at once, for short documents (and tests); long ones go page by page.
    const QList<PaginaListado> &paginas();
    QSizeF tamanoPapel() const; // A4 in the listing's orientation, millimetres
    const Listado &listado() const { return m_listado; }

    // Paints a page on a painter whose origin is the paper's top-left corner.
    void pintarPagina(QPainter &painter, int pagina);
    // False when the file cannot be written.
    bool guardarPdf(const QString &ruta);
    // False when the printer cannot be painted on. Pages `desde` to `hasta`, from 0; all of
    // them when `hasta` is negative.
    bool imprimir(QPrinter *printer, int desde = 0, int hasta = -1);
    // The modal print preview, from which the user prints or saves a PDF file; it opens
    // maximised over the parent's window at page width. The progress window, when asked for,
    // is closed before it opens.
    void previsualizar(QWidget *parent = nullptr, bool progreso = false);
    // The same, with the progress window when the company settings ask for it ("Progreso").
    void previsualizarSegunAjustes(QWidget *parent);

    // The progress window lives in the application library, which installs how to show and
    // close it; until then listings show none.
    struct AvisoProgreso {
        std::function<void(const QString &)> mostrar;
        std::function<void()> cerrar;
    };
    static void fijarAvisoProgreso(AvisoProgreso aviso);
    static inline const QString kTextoProgreso =
        QStringLiteral("Preparando listado, espere por favor...");

    // Where the layout of each page can start again; private to the engine.
    struct Marcas;

private:
    // Lays out from page `desde` on, handing each finished page to `recibir` until it answers
    // false.
    void recorrer(int desde, const std::function<bool(int, PaginaListado &)> &recibir);
    bool pintarEn(QPaintDevice &dispositivo, const std::function<void()> &nuevaHoja, int desde = 0,
                  int hasta = -1);

    Listado m_listado;
    DataSet *m_datos;
    std::unique_ptr<Marcas> m_marcas;
    int m_numeroPaginas = -1;
    QList<QPair<int, PaginaListado>> m_recientes; // the last pages asked for
    QList<PaginaListado> m_todas;
    bool m_todasHechas = false;
};
