/*
 * Lays out a Listado over a data set into pages of elements placed in millimetres, and paints them
 * on screen, to a printer or to PDF. Maquetador walks the records, builds each band with Medidor
 * and places it, handing every finished page to a receiver. Estado carries totals, group keys and
 * position, so a walk can restart from a Marca. preparar walks once to count the pages and note
 * one mark per page; recorrer later restarts from a mark before the wanted page, and completar
 * fills in page numbers once the total is known.
 */
#include "common/MotorListado.h"

#include "common/Configuracion.h"

#include "common/Mensajes.h"
#include "common/VistaPreliminar.h"
#include "store/DataSet.h"
#include "store/Table.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QScopeGuard>
#include <QScreen>
#include <QTextLayout>
#include <algorithm>
#include <map>
#include <utility>

namespace {

using Banda = ElementoPagina::Banda;
using Tipo = ElementoPagina::Tipo;

// Lengths are millimetres on the page; kMargen is left on every side of the sheet, and kAltoPie is
// the height kept for the fixed footer.
constexpr double kMargen = 10;
constexpr double kAltoPie = 6;
constexpr double kHolgura = 0.8; // inside each cell, on both sides
constexpr double kSeparacion = 2;
constexpr double kAnchoDato = 55; // each label of the title box after the first
// Font sizes in points for ordinary text, the title and the fixed footer.
constexpr double kPuntos = 8;
constexpr double kPuntosTitulo = 14;
constexpr double kPuntosPie = 7;
// Line width in millimetres, turned into device units when painting.
constexpr double kGrosorLinea = 0.2;
// Texts are measured at the resolution the PDF files are written with, so that what fits a
// column on the page model fits it on paper.
constexpr int kPuntosPorPulgada = 1200;

// One notice shared by every engine, created on first use; fijarAvisoProgreso replaces its
// callbacks.
MotorListado::AvisoProgreso &avisoProgreso() {
    static MotorListado::AvisoProgreso aviso;
    return aviso;
}

QFont fuente(double puntos, bool negrita) {
    QFont f(QStringLiteral("Arial"));
    // The style hint lets a sans-serif font stand in where Arial is not installed.
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(puntos);
    f.setBold(negrita);
    return f;
}

class Medidor {
public:
    // The small image only serves as a device that carries the resolution: 1200 dots per inch
    // rounds to 47244 dots per metre.
    Medidor() : m_ref(4, 4, QImage::Format_RGB32) {
        const int puntosPorMetro = qRound(kPuntosPorPulgada / 0.0254);
        m_ref.setDotsPerMeterX(puntosPorMetro);
        m_ref.setDotsPerMeterY(puntosPorMetro);
    }

    double interlinea(double puntos, bool negrita) const {
        return mm(metricas(puntos, negrita).lineSpacing());
    }

    double ancho(const QString &texto, double puntos, bool negrita) const {
        return mm(metricas(puntos, negrita).horizontalAdvance(texto));
    }

    // The lines of a text within a width: its own line breaks, then breaks between words, or
    // inside a word longer than the width. An empty text is one empty line.
    QStringList partir(QString texto, double puntos, bool negrita, double anchoMm) const {
        // Both Windows and old Mac line ends become \n before splitting, pairs first, so \r\n
        // gives one break.
        texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace('\r', '\n');
        QStringList lineas;
        // The width in dots at the measuring resolution: 30 mm is 30 / 25.4 * 1200, about 1417
        // dots.
        const double ancho = anchoMm / 25.4 * kPuntosPorPulgada;
        QTextOption opcion;
        opcion.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        for (const QString &parrafo : texto.split('\n')) {
            const QString recortado = parrafo.trimmed();
            // Blank paragraphs still yield one empty line, which counts in the height; with no
            // usable width the paragraph is kept whole.
            if (recortado.isEmpty() || anchoMm <= 0) {
                lineas << recortado;
                continue;
            }
            // Most cells fit their column: measuring them is enough, with no layout.
            if (metricas(puntos, negrita).horizontalAdvance(parrafo) < ancho) {
                lineas << recortado;
                continue;
            }
            // Only paragraphs wider than the box get a layout; lines are created one at a time at
            // the box width, breaking at spaces or, for a word too long, inside it.
            QTextLayout capa(parrafo, fuente(puntos, negrita), &m_ref);
            capa.setTextOption(opcion);
            capa.beginLayout();
            for (QTextLine l = capa.createLine(); l.isValid(); l = capa.createLine()) {
                l.setLineWidth(ancho);
                // Each line is trimmed so the space where it broke does not shift aligned text.
                lineas << parrafo.mid(l.textStart(), l.textLength()).trimmed();
            }
            capa.endLayout();
        }
        return lineas;
    }

private:
    // 1200 dots make one inch, which is 25.4 mm.
    static double mm(double puntos) { return puntos * 25.4 / kPuntosPorPulgada; }

    // A listing uses a few sizes over and over.
    const QFontMetricsF &metricas(double puntos, bool negrita) const {
        // The key for 8 pt regular is 800 * 2 = 1600 and for bold 1601; sizes within 0.005 pt
        // share an entry.
        const int clave = qRound(puntos * 100) * 2 + (negrita ? 1 : 0);
        auto it = m_metricas.find(clave);
        if (it == m_metricas.end())
            it = m_metricas.emplace(clave, QFontMetricsF(fuente(puntos, negrita), &m_ref)).first;
        return it->second;
    }

    QImage m_ref;
    // A std::map keeps its entries in place as it grows, so the references metricas hands out stay
    // valid.
    mutable std::map<int, QFontMetricsF> m_metricas;
};

// A band built before it is placed: its elements from the band's top, and its height.
struct BandaHecha {
    // Element rectangles are relative to the band's top; placing the band shifts them by its y.
    QList<ElementoPagina> elementos;
    double alto = 0;
};

struct Acumulado {
    // suma adds the value read from each record and cuenta counts the records; both are given to
    // the total's texto.
    double suma = 0;
    int cuenta = 0;
};

// What the layout carries from one record to the next: enough to start laying out again from
// any record, as the walk left it there.
struct Estado {
    // Indexed by summary line, then by value; pies adds the group index in front.
    QList<QList<Acumulado>> resumen;
    QList<QList<QList<Acumulado>>> pies;
    // Each group's key on the previous record, outermost first.
    QStringList claves;
    // Built from the record that opened the page, and repeated as it is when a page opens after
    // the walk.
    BandaHecha cabecera;
    // Group headers waiting for their first detail line.
    QList<BandaHecha> cabecerasPendientes;
    // Next free y on the current page, in millimetres.
    double y = 0;
    // True until a band other than the page's headers is placed; while it holds, a band that does
    // not fit still goes on this page.
    bool paginaVacia = true;
    int pagina = -1; // the page being laid out, from 0
};

// A record where the layout can start again: its position in the walk, its row in a table, and
// the state the walk had reached before it.
struct Marca {
    int registro = 0;
    // The row id when the data set is a Table, 0 otherwise.
    qint64 fila = 0;
    Estado estado;
};

class Maquetador {
public:
    using Receptor = std::function<bool(int, PaginaListado &)>;

    // The page footer blocks are built once, with no record, since completar copies them onto
    // every page.
    Maquetador(const Listado &l, QSizeF papel) : m_l(l), m_papel(papel) {
        repartirColumnas();
        m_e.resumen = acumuladores(l.resumen);
        for (const Listado::Grupo &g : l.grupos)
            m_e.pies << acumuladores(g.pie);
        m_pieBloques = bloques(Banda::PiePagina, m_l.piePagina, nullptr);
    }

    // Walks the records from the first, or from a mark, handing each finished page to
    // `recibir` (which may stop the walk by answering false); with `marcas` it notes a mark on
    // each page the walk reaches.
    void maquetar(DataSet *datos, const Marca *desde, const Receptor &recibir,
                  QList<Marca> *marcas) {
        m_recibir = recibir;
        int n = 0;
        if (datos) {
            if (desde) {
                // When resuming, the walk's counter and state come from the mark, and the data set
                // is put on its record.
                m_e = desde->estado;
                n = desde->registro;
                situar(datos, *desde);
            } else {
                datos->first();
            }
            for (; !datos->eof() && !m_parado; datos->next(), ++n) {
                // The first page opens with the first record, so its header blocks can read that
                // record.
                if (m_e.pagina < 0)
                    nuevaPagina(datos);
                // A mark is noted for the first record seen while each page is current, with the
                // state from before that record is laid out.
                if (marcas && (marcas->isEmpty() || marcas->last().estado.pagina < m_e.pagina))
                    marcas->append(Marca{n, filaDe(datos), m_e});
                detalle(*datos, n);
            }
        }
        // A walk stopped by the receiver places no closing bands and delivers nothing more.
        if (m_parado)
            return;
        // With no records at all there is still one page, carrying the headers, the summary and
        // the footer.
        if (m_e.pagina < 0)
            nuevaPagina(nullptr);
        // Group footers close only if at least one record was walked.
        if (n > 0)
            cerrarGrupos(0, nullptr);
        if (!m_l.resumen.isEmpty())
            colocar(resumen(), nullptr);
        // The page in progress is delivered last.
        entregar();
    }

    // The page footer and the page numbers, once the page count is known.
    void completar(PaginaListado &pagina, int indice, int total) const {
        QList<ElementoPagina> &es = pagina.elementos;
        // %1 is the page number counted from 1 and %2 the page count: index 2 of 5 turns "Página
        // %1 de %2" into "Página 3 de 5".
        const auto numerar = [&](QString t) {
            return t.replace(QStringLiteral("%1"), QString::number(indice + 1))
                .replace(QStringLiteral("%2"), QString::number(total));
        };
        for (ElementoPagina &e : es)
            if (e.numerado)
                e.texto = numerar(e.texto);
        // A copy of the footer blocks, numbered and moved to sit just above the fixed footer.
        BandaHecha pie = m_pieBloques;
        for (ElementoPagina &e : pie.elementos)
            if (e.numerado)
                e.texto = numerar(e.texto);
        desplazar(pie, pieDesde());
        es << pie.elementos;
        const Listado::Pie &p = m_l.pie;
        if (p.vacio())
            return;
        // On A4 portrait the footer rule is at 297 - 10 - 6 = 281 mm, with its texts 1 mm below;
        // date, company and page share one box, aligned left, centre and right.
        const double y = m_papel.height() - kMargen - kAltoPie;
        const double lh = m_medidor.interlinea(kPuntosPie, false);
        const QRectF caja(izquierda(), y + 1, anchoUtil(), lh);
        es << linea(Banda::PiePagina, y, izquierda(), izquierda() + anchoUtil());
        if (p.fechaHora)
            es << elemento(Tipo::Texto, Banda::PiePagina, caja, m_momento, Qt::AlignLeft,
                           kPuntosPie);
        if (!p.empresa.isEmpty())
            es << elemento(Tipo::Texto, Banda::PiePagina, caja, p.empresa, Qt::AlignHCenter,
                           kPuntosPie);
        if (!p.pagina.isEmpty())
            es << elemento(Tipo::Texto, Banda::PiePagina, caja, numerar(p.pagina), Qt::AlignRight,
                           kPuntosPie);
    }

private:
    double izquierda() const { return kMargen; }
    double anchoUtil() const { return m_papel.width() - 2 * kMargen; }
    double pieDesde() const {
        // Example: A4 portrait with a fixed footer and 12 mm of footer blocks starts them at 297 -
        // 10 - 7 - 12 = 268 mm.
        const double pie = m_l.pie.vacio() ? 0 : kAltoPie + 1;
        return m_papel.height() - kMargen - pie - m_pieBloques.alto;
    }
    double fondo() const {
        // The lowest y a band may reach: 2 mm above the footer blocks, which is 266 mm in that
        // example, or 280 mm on A4 portrait with no blocks.
        return m_pieBloques.alto > 0 ? pieDesde() - kSeparacion
                                     : m_papel.height() - kMargen - kAltoPie - 1;
    }

    static void situar(DataSet *datos, const Marca &m) {
        // A Table goes straight to the mark's row; when that fails, or for other data sets, the
        // cursor counts forward from the first record.
        if (auto *tabla = qobject_cast<Table *>(datos); tabla && m.fila != 0) {
            if (tabla->gotoRowId(m.fila))
                return;
        }
        datos->first();
        datos->moveBy(m.registro);
    }

    static qint64 filaDe(DataSet *datos) {
        auto *tabla = qobject_cast<Table *>(datos);
        return tabla ? tabla->rowId() : 0;
    }

    void entregar() {
        // Nothing is delivered before the first page opens; a receiver answering false stops the
        // walk, and the page is cleared either way.
        if (m_e.pagina >= 0 && !m_parado && !m_recibir(m_e.pagina, m_actual))
            m_parado = true;
        m_actual = PaginaListado();
    }

    static QList<QList<Acumulado>> acumuladores(const QList<Listado::LineaResumen> &lineas) {
        // One zeroed accumulator per value of each line.
        QList<QList<Acumulado>> a;
        for (const Listado::LineaResumen &l : lineas)
            a << QList<Acumulado>(l.valores.size());
        return a;
    }

    static void acumular(const QList<Listado::LineaResumen> &lineas, QList<QList<Acumulado>> &a,
                         const DataSet &registro) {
        for (int i = 0; i < lineas.size(); ++i)
            for (int j = 0; j < lineas[i].valores.size(); ++j)
                if (const auto &t = lineas[i].valores[j].total) {
                    // A Cuenta total only counts; every other total also adds the value read from
                    // the record.
                    if (t->operacion != Listado::Total::Operacion::Cuenta)
                        a[i][j].suma += t->leer(registro);
                    ++a[i][j].cuenta;
                }
    }

    void repartirColumnas() {
        // Millimetre widths are taken first and the rest is shared in proportion: on 190 mm,
        // columns of 40 mm, 1 part and 3 parts get 40, 37.5 and 112.5 mm.
        double fijo = 0, partes = 0;
        for (const Listado::Columna &c : m_l.columnas)
            (c.medida == Listado::Columna::Medida::Milimetros ? fijo : partes) += c.ancho;
        // Fixed widths wider than the page leave proportional columns zero wide.
        const double resto = std::max(0.0, anchoUtil() - fijo);
        double x = izquierda();
        for (const Listado::Columna &c : m_l.columnas) {
            const double w = c.medida == Listado::Columna::Medida::Milimetros
                                 ? c.ancho
                                 : (partes > 0 ? resto * c.ancho / partes : 0);
            m_x << x;
            m_ancho << w;
            x += w;
        }
    }

    static ElementoPagina elemento(Tipo tipo, Banda banda, const QRectF &rect,
                                   const QString &texto = QString(),
                                   Qt::Alignment alineacion = Qt::AlignLeft,
                                   double puntos = kPuntos, bool negrita = false) {
        ElementoPagina e;
        e.tipo = tipo;
        e.banda = banda;
        e.rect = rect;
        e.texto = texto;
        e.alineacion = alineacion;
        e.puntos = puntos;
        e.negrita = negrita;
        return e;
    }

    static ElementoPagina linea(Banda banda, double y, double x0, double x1) {
        // A line is a rectangle of zero height, drawn along its top edge.
        return elemento(Tipo::Linea, banda, QRectF(x0, y, x1 - x0, 0));
    }

    // The lines of a text in a box, from `y`; returns their height.
    double lineas(BandaHecha &b, Banda banda, const QString &texto, const QRectF &caja,
                  Qt::Alignment alineacion, double puntos, bool negrita) const {
        const double lh = m_medidor.interlinea(puntos, negrita);
        const QStringList ls = m_medidor.partir(texto, puntos, negrita, caja.width());
        // Empty lines leave their gap but add no element; the height counts every line.
        for (int i = 0; i < ls.size(); ++i)
            if (!ls[i].isEmpty())
                b.elementos << elemento(Tipo::Texto, banda,
                                        QRectF(caja.x(), caja.y() + i * lh, caja.width(), lh),
                                        ls[i], alineacion, puntos, negrita);
        return ls.size() * lh;
    }

    BandaHecha bloques(Banda banda, const QList<Listado::Bloque> &bs,
                       const DataSet *registro) const {
        BandaHecha b;
        for (const Listado::Bloque &bl : bs) {
            const double x = izquierda() + bl.rect.x();
            // A width of zero stretches the block to the right margin.
            const double w = bl.rect.width() > 0 ? bl.rect.width() : anchoUtil() - bl.rect.x();
            // Framed text is inset by kHolgura on every side, and the frame grows by twice that.
            const double dentro = bl.recuadro ? kHolgura : 0;
            const QString texto = bl.texto.leer(registro);
            double alto = 0;
            const int desde = int(b.elementos.size());
            if (!texto.isEmpty())
                alto = lineas(b, banda, texto,
                              QRectF(x + dentro, bl.rect.y() + dentro, w - 2 * dentro, 0),
                              bl.alineacion & Qt::AlignHorizontal_Mask, bl.puntos, bl.negrita) +
                       2 * dentro;
            // Only this block's text elements take its numerado flag, so completar numbers just
            // those.
            for (int k = desde; k < b.elementos.size(); ++k)
                b.elementos[k].numerado = bl.numerado;
            // A block is at least as tall as declared; its image and frame use the grown height.
            alto = std::max(alto, bl.rect.height());
            if (!bl.imagen.isEmpty())
                b.elementos << elemento(Tipo::Imagen, banda, QRectF(x, bl.rect.y(), w, alto),
                                        bl.imagen, bl.alineacion);
            if (bl.recuadro)
                b.elementos << elemento(Tipo::Recuadro, banda, QRectF(x, bl.rect.y(), w, alto));
            // The band ends at the bottom of its lowest block.
            b.alto = std::max(b.alto, bl.rect.y() + alto);
        }
        return b;
    }

    BandaHecha titulo(const DataSet *registro) const {
        BandaHecha b;
        // The printed title is centred at 14 pt bold and followed by a gap.
        double y = m_l.tituloImpreso ? lineas(b, Banda::Titulo, m_l.titulo,
                                              QRectF(izquierda(), 0, anchoUtil(), 0),
                                              Qt::AlignHCenter, kPuntosTitulo, true) +
                                           kSeparacion
                                     : 0;
        if (!m_l.datosTitulo.isEmpty()) {
            const int n = int(m_l.datosTitulo.size());
            // The first label takes what the others leave: on 190 mm with three labels it gets 190
            // - 2 * 55 = 80 mm.
            const double primero = anchoUtil() - kAnchoDato * (n - 1);
            double x = izquierda(), alto = 0;
            for (int i = 0; i < n; ++i) {
                const Listado::Dato &d = m_l.datosTitulo[i];
                const double w = i == 0 ? primero : kAnchoDato;
                // Each label sits in its measured width plus 1.5 mm, and the value wraps in the
                // rest of the cell.
                const double we = m_medidor.ancho(d.etiqueta, kPuntos, true) + 1.5;
                lineas(b, Banda::Titulo, d.etiqueta, QRectF(x + kHolgura, y + kHolgura, we, 0),
                       Qt::AlignLeft, kPuntos, true);
                // Only the values' heights decide the box's height; the labels' heights are not
                // counted.
                alto = std::max(
                    alto, lineas(b, Banda::Titulo, d.texto,
                                 QRectF(x + kHolgura + we, y + kHolgura, w - we - 2 * kHolgura, 0),
                                 Qt::AlignLeft, kPuntos, false));
                x += w;
            }
            alto += 2 * kHolgura;
            b.elementos << elemento(Tipo::Recuadro, Banda::Titulo,
                                    QRectF(izquierda(), y, anchoUtil(), alto));
            y += alto + kSeparacion;
        }
        // Extra title blocks go below the box, moved down by the height used so far.
        BandaHecha extra = bloques(Banda::Titulo, m_l.bloquesTitulo, registro);
        if (!extra.elementos.isEmpty()) {
            desplazar(extra, y);
            b.elementos << extra.elementos;
            y += extra.alto + kSeparacion;
        }
        b.alto = y;
        return b;
    }

    BandaHecha cabecerasColumnas() const {
        BandaHecha b;
        double alto = 0;
        for (int i = 0; i < m_l.columnas.size(); ++i) {
            const Listado::Columna &c = m_l.columnas[i];
            alto =
                std::max(alto, lineas(b, Banda::Columnas, c.titulo,
                                      QRectF(m_x[i] + kHolgura, 0.6, m_ancho[i] - 2 * kHolgura, 0),
                                      c.alineacion & Qt::AlignHorizontal_Mask, kPuntos, true));
        }
        // The titles get 0.6 mm above them and 0.6 mm below before the lower rule, and 0.6 mm more
        // follows the rule.
        b.alto = alto + 1.2;
        b.elementos << linea(Banda::Columnas, 0, izquierda(), izquierda() + anchoUtil())
                    << linea(Banda::Columnas, b.alto, izquierda(), izquierda() + anchoUtil());
        b.alto += 0.6;
        return b;
    }

    BandaHecha fila(const DataSet &registro, int n) const {
        BandaHecha b;
        double alto = 0;
        for (int i = 0; i < m_l.columnas.size(); ++i) {
            const Listado::Columna &c = m_l.columnas[i];
            const int desde = int(b.elementos.size());
            alto =
                std::max(alto, lineas(b, Banda::Detalle, c.valor.leer(&registro),
                                      QRectF(m_x[i] + kHolgura, 0.3, m_ancho[i] - 2 * kHolgura, 0),
                                      c.alineacion & Qt::AlignHorizontal_Mask, kPuntos, false));
            for (int k = desde; k < b.elementos.size(); ++k) {
                // Each cell's text elements keep the record number and column they came from.
                b.elementos[k].registro = n;
                b.elementos[k].columna = i;
            }
        }
        // Even a row of empty cells is one line tall, plus 0.6 mm of padding.
        b.alto = std::max(alto, m_medidor.interlinea(kPuntos, false)) + 0.6;
        return b;
    }

    BandaHecha lineasResumen(Banda banda, const QList<Listado::LineaResumen> &ls,
                             const QList<QList<Acumulado>> &a) const {
        BandaHecha b;
        const double lh = m_medidor.interlinea(kPuntos, true);
        double y = 0.6;
        for (int i = 0; i < ls.size(); ++i) {
            const Listado::LineaResumen &l = ls[i];
            double x = izquierda(), alto = lh;
            if (!l.etiqueta.isEmpty()) {
                const double we = m_medidor.ancho(l.etiqueta, kPuntos, true);
                // The label is right-aligned up to the column of the line's first value when there
                // is room; otherwise it is placed at the left, with the values tied to no column
                // after it.
                const int c = l.valores.isEmpty() ? -1 : l.valores.first().columna;
                // For example, with the first value in a column at 110 mm and a 30 mm label, 100 >
                // 30.8, so the label fills 10 to 110 mm, aligned right.
                if (c >= 0 && c < m_x.size() && m_x[c] - izquierda() > we + kHolgura) {
                    b.elementos << elemento(Tipo::Texto, banda,
                                            QRectF(izquierda(), y, m_x[c] - izquierda(), lh),
                                            l.etiqueta, Qt::AlignRight, kPuntos, true);
                } else {
                    b.elementos << elemento(Tipo::Texto, banda, QRectF(x, y, we, lh), l.etiqueta,
                                            Qt::AlignLeft, kPuntos, true);
                    x += we + kSeparacion;
                }
            }
            for (int j = 0; j < l.valores.size(); ++j) {
                const Listado::ValorResumen &v = l.valores[j];
                // A total's text comes from its sum and count; otherwise the value's fixed text is
                // shown.
                const QString texto =
                    v.total ? v.total->texto(a[i][j].suma, a[i][j].cuenta) : v.texto;
                QRectF caja;
                Qt::Alignment alineacion = Qt::AlignLeft;
                if (v.columna >= 0 && v.columna < m_x.size()) {
                    caja =
                        QRectF(m_x[v.columna] + kHolgura, y, m_ancho[v.columna] - 2 * kHolgura, 0);
                    alineacion = m_l.columnas[v.columna].alineacion & Qt::AlignHorizontal_Mask;
                } else {
                    // Values tied to no column flow left to right, each as wide as its text but
                    // never past the right margin.
                    const double w = std::min(m_medidor.ancho(texto, kPuntos, true) + 0.1,
                                              izquierda() + anchoUtil() - x);
                    caja = QRectF(x, y, w, 0);
                    x += w + kSeparacion;
                }
                alto = std::max(alto, lineas(b, banda, texto, caja, alineacion, kPuntos, true));
            }
            y += alto;
        }
        b.alto = y + 0.6;
        return b;
    }

    BandaHecha resumen() const {
        BandaHecha b = lineasResumen(Banda::Resumen, m_l.resumen, m_e.resumen);
        // The summary is ruled off above.
        b.elementos.prepend(linea(Banda::Resumen, 0, izquierda(), izquierda() + anchoUtil()));
        return b;
    }

    BandaHecha pieGrupo(int i) const {
        return lineasResumen(Banda::PieGrupo, m_l.grupos[i].pie, m_e.pies[i]);
    }

    static void desplazar(BandaHecha &b, double dy) {
        for (ElementoPagina &e : b.elementos)
            e.rect.translate(0, dy);
    }

    void anadir(BandaHecha b, double y) {
        desplazar(b, y);
        m_actual.elementos << b.elementos;
    }

    void nuevaPagina(const DataSet *registro) {
        // The finished page is delivered before the new one starts.
        entregar();
        ++m_e.pagina;
        m_e.y = kMargen;
        // After the walk there is no record: pages then repeat the last record's header.
        if (registro || m_e.pagina == 0)
            m_e.cabecera = bloques(Banda::CabeceraPagina, m_l.cabeceraPagina, registro);
        const BandaHecha cabecera = m_e.cabecera;
        anadir(cabecera, m_e.y);
        // The gap is added only when there is a header.
        m_e.y += cabecera.alto > 0 ? cabecera.alto + kSeparacion : 0;
        // The title is laid out on the first page only; column headers repeat on every page.
        if (m_e.pagina == 0) {
            const BandaHecha t = titulo(registro);
            anadir(t, m_e.y);
            m_e.y += t.alto;
        }
        if (!m_l.columnas.isEmpty() && m_l.cabecerasColumnas) {
            const BandaHecha c = cabecerasColumnas();
            anadir(c, m_e.y);
            m_e.y += c.alto;
        }
        m_e.paginaVacia = true;
    }

    // Bands that go on one page together, unless together they are taller than a page.
    void colocarJuntas(const QList<BandaHecha> &bandas, const DataSet *registro) {
        double alto = 0;
        for (const BandaHecha &b : bandas)
            alto += b.alto;
        // The bands move to a new page together when their total does not fit; each may still
        // split alone if it is taller than a page.
        if (!m_e.paginaVacia && m_e.y + alto > fondo())
            nuevaPagina(registro);
        for (const BandaHecha &b : bandas)
            colocar(b, registro);
    }

    void colocar(BandaHecha b, const DataSet *registro) {
        // On a page with nothing placed yet, the band is placed even if it does not fit, and is
        // then split below.
        if (!m_e.paginaVacia && m_e.y + b.alto > fondo())
            nuevaPagina(registro);
        m_e.paginaVacia = false;
        if (m_e.y + b.alto <= fondo()) {
            anadir(b, m_e.y);
            m_e.y += b.alto;
            return;
        }
        // Taller than a whole page: it goes on line by line over as many pages as it needs.
        std::stable_sort(b.elementos.begin(), b.elementos.end(),
                         [](const auto &a, const auto &c) { return a.rect.top() < c.rect.top(); });
        // Elements go in order of their top, with equal tops keeping their order; base maps band
        // coordinates to the page.
        double base = m_e.y;
        for (ElementoPagina e : b.elementos) {
            // A page breaks when an element would cross the bottom, except for the first element
            // on a page, so an element taller than the page cannot cause endless breaks; base is
            // reset so that element's top lands at the new page's y.
            if (base + e.rect.bottom() > fondo() && base + e.rect.top() > m_e.y) {
                nuevaPagina(registro);
                m_e.paginaVacia = false;
                base = m_e.y - e.rect.top();
            }
            e.rect.translate(0, base);
            m_actual.elementos << e;
        }
        // y moves past the band's full height from its last base.
        m_e.y = base + b.alto;
    }

    void detalle(const DataSet &registro, int n) {
        QStringList &claves = m_e.claves;
        const int grupos = int(m_l.grupos.size());
        QStringList nuevas;
        for (const Listado::Grupo &g : m_l.grupos)
            nuevas << g.clave.leer(&registro);
        int cambio = 0;
        // Keys are compared outermost first: with keys [A, X] and then [A, Y], cambio is 1, so
        // group 1 closes and the groups from 1 inward restart. The first record closes nothing and
        // opens every group.
        if (n > 0) {
            while (cambio < grupos && nuevas[cambio] == claves[cambio])
                ++cambio;
            cerrarGrupos(cambio, &registro);
        }
        for (int i = cambio; i < grupos; ++i) {
            // Reopened groups start their footer totals from zero and queue their headers.
            m_e.pies[i] = acumuladores(m_l.grupos[i].pie);
            m_e.cabecerasPendientes
                << bloques(Banda::CabeceraGrupo, m_l.grupos[i].cabecera, &registro);
        }
        claves = nuevas;
        // A record that esLinea rejects still moves the group keys, but it is neither printed nor
        // totalled; its headers keep waiting.
        if (m_l.esLinea && !m_l.esLinea(registro))
            return;
        // Group headers wait for their first line, so that a header never ends a page alone.
        QList<BandaHecha> bandas = std::exchange(m_e.cabecerasPendientes, {});
        bandas << fila(registro, n);
        colocarJuntas(bandas, &registro);
        // The totals take in the record after it is placed.
        acumular(m_l.resumen, m_e.resumen, registro);
        for (int i = 0; i < grupos; ++i)
            acumular(m_l.grupos[i].pie, m_e.pies[i], registro);
    }

    // The footers of the groups from `desde` inwards, innermost first; a group that listed
    // nothing keeps its header and footer together.
    void cerrarGrupos(int desde, const DataSet *registro) {
        QList<BandaHecha> bandas = std::exchange(m_e.cabecerasPendientes, {});
        // Headers still pending mean a group closed without a line; its footers then join those
        // headers so they go on one page.
        const bool juntas = !bandas.isEmpty();
        for (int i = int(m_l.grupos.size()) - 1; i >= desde; --i) {
            if (juntas)
                bandas << pieGrupo(i);
            else
                colocar(pieGrupo(i), registro);
        }
        if (juntas)
            colocarJuntas(bandas, registro);
    }

    // This is a reference, so the Listado must outlive the Maquetador; the MotorListado member it
    // is built from does.
    const Listado &m_l;
    QSizeF m_papel;
    Medidor m_medidor;
    QList<double> m_x, m_ancho;
    BandaHecha m_pieBloques;
    // Taken when the Maquetador is built, which each walk does anew.
    const QString m_momento =
        QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm"));
    Estado m_e;
    PaginaListado m_actual;
    Receptor m_recibir;
    // Set once the receiver declines; the loop then stops and nothing more is delivered.
    bool m_parado = false;
};

// Windows do not follow the walk, and the data set is back on its record afterwards.
class RecorridoQuieto {
public:
    explicit RecorridoQuieto(DataSet *datos) : m_datos(datos) {
        if (!m_datos)
            return;
        m_datos->disableControls();
        m_tabla = qobject_cast<Table *>(m_datos);
        // Tables are restored by row id, other data sets by record number counted from 1.
        if (m_tabla)
            m_fila = m_tabla->rowId();
        else
            m_numero = m_datos->recNo();
    }
    ~RecorridoQuieto() {
        if (!m_datos)
            return;
        try {
            if (m_tabla && m_fila != 0)
                m_tabla->gotoRowId(m_fila);
            else if (m_numero > 0) {
                m_datos->first();
                // recNo counts from 1, so record 5 is four moves past the first.
                m_datos->moveBy(m_numero - 1);
            }
        } catch (...) {
            // The record may have gone meanwhile; the data set stays where the walk left it.
        }
        m_datos->enableControls();
    }

private:
    DataSet *m_datos;
    Table *m_tabla = nullptr;
    qint64 m_fila = 0;
    int m_numero = 0;
};

class AvisoAbierto {
public:
    // The notice is shown only when asked for and a mostrar callback is set; the wait cursor needs
    // a QApplication.
    explicit AvisoAbierto(bool mostrar)
        : m_mostrado(mostrar && avisoProgreso().mostrar), m_cursor(qApp != nullptr) {
        if (m_mostrado)
            avisoProgreso().mostrar(MotorListado::kTextoProgreso);
        if (m_cursor)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~AvisoAbierto() {
        if (m_cursor)
            QApplication::restoreOverrideCursor();
        if (m_mostrado && avisoProgreso().cerrar)
            avisoProgreso().cerrar();
    }

private:
    bool m_mostrado;
    bool m_cursor;
};

QPageLayout composicion(QPageLayout::Orientation orientacion) {
    // The margins are zero because kMargen already keeps the elements off the edges, so pages are
    // drawn from the sheet's corner.
    return QPageLayout(QPageSize(QPageSize::A4), orientacion, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
}

} // namespace

QStringList PaginaListado::textos() const {
    QStringList ts;
    for (const ElementoPagina &e : elementos)
        if (e.tipo == ElementoPagina::Tipo::Texto)
            ts << e.texto;
    return ts;
}

QStringList PaginaListado::textos(ElementoPagina::Banda banda) const {
    QStringList ts;
    for (const ElementoPagina &e : elementos)
        if (e.tipo == ElementoPagina::Tipo::Texto && e.banda == banda)
            ts << e.texto;
    return ts;
}

struct MotorListado::Marcas {
    // The marks from the last preparar, one per page, in page order.
    QList<Marca> lista;
};

MotorListado::MotorListado(Listado listado, DataSet *datos)
    : m_listado(std::move(listado)), m_datos(datos) {}

MotorListado::~MotorListado() = default;

void MotorListado::fijarAvisoProgreso(AvisoProgreso aviso) {
    avisoProgreso() = std::move(aviso);
}

QSizeF MotorListado::tamanoPapel() const {
    // A4 is 210 by 297 mm; landscape swaps the two.
    const QSizeF a4 = QPageSize(QPageSize::A4).size(QPageSize::Millimeter);
    return m_listado.orientacion == QPageLayout::Landscape ? a4.transposed() : a4;
}

void MotorListado::preparar(bool progreso) {
    AvisoAbierto aviso(progreso);
    RecorridoQuieto recorrido(m_datos);
    auto marcas = std::make_unique<Marcas>();
    int total = 0;
    Maquetador(m_listado, tamanoPapel())
        .maquetar(
            m_datos, nullptr,
            [&total](int indice, PaginaListado &) {
                // Pages are only counted here; each is dropped as soon as it is delivered, and the
                // walk always ends with at least one page.
                total = indice + 1;
                return true;
            },
            &marcas->lista);
    m_marcas = std::move(marcas);
    m_numeroPaginas = total;
    // Cached pages come from the old walk, so they are dropped.
    m_recientes.clear();
    m_todas.clear();
    m_todasHechas = false;
}

int MotorListado::numeroPaginas() {
    // A negative count means no walk has been made yet.
    if (m_numeroPaginas < 0)
        preparar();
    return m_numeroPaginas;
}

void MotorListado::recorrer(int desde, const std::function<bool(int, PaginaListado &)> &recibir) {
    const int total = numeroPaginas();
    // The last mark on a page before the one wanted: the wanted page then starts after it.
    const Marca *marca = nullptr;
    // A page's own mark comes after some of its content was placed, which Estado does not carry,
    // so the walk starts one page earlier: with desde 3 it resumes at page 2's mark and discards
    // page 2.
    for (const Marca &m : m_marcas->lista) {
        if (m.estado.pagina >= desde)
            break;
        marca = &m;
    }
    RecorridoQuieto recorrido(m_datos);
    Maquetador maquetador(m_listado, tamanoPapel());
    maquetador.maquetar(
        m_datos, marca,
        [&](int indice, PaginaListado &pagina) {
            // Pages before the wanted one are laid out only to reach it; they are neither
            // completed nor handed on.
            if (indice < desde)
                return true;
            maquetador.completar(pagina, indice, total);
            return recibir(indice, pagina);
        },
        nullptr);
}

PaginaListado MotorListado::pagina(int indice) {
    if (indice < 0 || indice >= numeroPaginas())
        return PaginaListado();
    if (m_todasHechas)
        return m_todas.value(indice);
    // Up to four recent pages, newest first, are searched before laying out again.
    for (const auto &[i, p] : std::as_const(m_recientes))
        if (i == indice)
            return p;
    PaginaListado hecha;
    recorrer(indice, [&hecha](int, PaginaListado &p) {
        hecha = std::move(p);
        // Stopping after the first delivered page keeps the walk from running to the end.
        return false;
    });
    // A preview shows a few pages at a time and goes back and forth among them.
    constexpr int kRecientes = 4;
    m_recientes.prepend({indice, hecha});
    if (m_recientes.size() > kRecientes)
        m_recientes.removeLast();
    return hecha;
}

const QList<PaginaListado> &MotorListado::paginas() {
    if (!m_todasHechas) {
        m_todas.clear();
        // The whole listing is kept in memory until the next preparar.
        recorrer(0, [this](int, PaginaListado &p) {
            m_todas << std::move(p);
            return true;
        });
        m_todasHechas = true;
    }
    return m_todas;
}

namespace {

void pintar(QPainter &painter, const PaginaListado &pagina) {
    // Millimetres to device units: at 1200 dpi k is about 47.24, so the 0.2 mm pen is about 9.4
    // units wide.
    const double k = painter.device()->logicalDpiX() / 25.4;
    const auto aDispositivo = [k](const QRectF &r) {
        return QRectF(r.x() * k, r.y() * k, r.width() * k, r.height() * k);
    };
    painter.save();
    painter.setPen(QPen(Qt::black, kGrosorLinea * k));
    painter.setBrush(Qt::NoBrush);
    for (const ElementoPagina &e : pagina.elementos) {
        const QRectF r = aDispositivo(e.rect);
        switch (e.tipo) {
        case ElementoPagina::Tipo::Texto:
            painter.setFont(fuente(e.puntos, e.negrita));
            // Texts are vertically centred on a single line and not clipped to their box.
            painter.drawText(
                r, int(e.alineacion | Qt::AlignVCenter) | Qt::TextSingleLine | Qt::TextDontClip,
                e.texto);
            break;
        case ElementoPagina::Tipo::Recuadro:
            painter.drawRect(r);
            break;
        case ElementoPagina::Tipo::Linea:
            painter.drawLine(r.topLeft(), r.topRight());
            break;
        case ElementoPagina::Tipo::Imagen: {
            // An image element holds its file path in texto; an image that cannot be loaded is
            // skipped.
            const QImage imagen(e.texto);
            if (imagen.isNull())
                break;
            QSizeF tam = imagen.size();
            // The image is scaled to fit the box keeping its proportions, then aligned
            // horizontally and kept at the top.
            tam.scale(r.size(), Qt::KeepAspectRatio);
            double x = r.left();
            if (e.alineacion & Qt::AlignRight)
                x = r.right() - tam.width();
            else if (e.alineacion & Qt::AlignHCenter)
                x = r.center().x() - tam.width() / 2;
            painter.drawImage(QRectF(QPointF(x, r.top()), tam), imagen);
            break;
        }
        }
    }
    painter.restore();
}

} // namespace

void MotorListado::pintarPagina(QPainter &painter, int indice) {
    if (indice < 0 || indice >= numeroPaginas())
        return;
    pintar(painter, pagina(indice));
}

bool MotorListado::pintarEn(QPaintDevice &dispositivo, const std::function<void()> &nuevaHoja,
                            int desde, int hasta) {
    const int total = numeroPaginas();
    // desde is clamped into the listing; a negative or too large hasta means the last page.
    desde = std::clamp(desde, 0, std::max(0, total - 1));
    if (hasta < 0 || hasta >= total)
        hasta = total - 1;
    QPainter p;
    if (!p.begin(&dispositivo))
        return false;
    // One page laid out, painted and let go at a time.
    recorrer(desde, [&](int indice, PaginaListado &pagina) {
        if (indice > hasta)
            return false;
        // A new sheet is started before every page after the first.
        if (indice > desde)
            nuevaHoja();
        pintar(p, pagina);
        return true;
    });
    return p.end();
}

bool MotorListado::guardarPdf(const QString &ruta) {
    QPdfWriter pdf(ruta);
    // Painting at the measuring resolution keeps the line breaks as they were laid out.
    pdf.setResolution(kPuntosPorPulgada);
    pdf.setPageLayout(composicion(m_listado.orientacion));
    pdf.setTitle(m_listado.titulo);
    return pintarEn(pdf, [&pdf] { pdf.newPage(); });
}

bool MotorListado::imprimir(QPrinter *printer, int desde, int hasta) {
    // Full-page mode puts the origin at the paper's corner, matching the page model's coordinates.
    printer->setFullPage(true);
    printer->setPageLayout(composicion(m_listado.orientacion));
    printer->setDocName(m_listado.titulo);
    return pintarEn(
        *printer, [printer] { printer->newPage(); }, desde, hasta);
}

void MotorListado::previsualizarSegunAjustes(QWidget *parent) {
    const ValoresPrincipales *v = ValoresPrincipales::instancia();
    // The notice shows only when the settings say 1; with no settings it stays hidden.
    previsualizar(parent, v && v->ajustes.progreso == 1);
}

void MotorListado::previsualizar(QWidget *parent, bool progreso) {
    // The listed table's windows stay still until the preview closes.
    if (m_datos)
        m_datos->disableControls();
    // Controls come back on every way out, including an exception from preparar or the dialog.
    const auto activar = qScopeGuard([this] {
        if (m_datos)
            m_datos->enableControls();
    });
    preparar(progreso);
    VistaPreliminar dialogo(*this, m_listado.titulo, parent);
    // The preview takes the main window's place, its pages as wide as the window: a listing is
    // read there, not glimpsed in a small box.
    if (QWidget *ventana = parent ? parent->window() : QApplication::activeWindow())
        dialogo.setGeometry(ventana->geometry());
    else if (QScreen *pantalla = QApplication::primaryScreen())
        dialogo.setGeometry(pantalla->availableGeometry());
    dialogo.setWindowState(dialogo.windowState() | Qt::WindowMaximized);
    dialogo.exec();
}
