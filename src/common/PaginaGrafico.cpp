/*
 * Draws a chart of a data set's records on a widget page and prints it. The window first names the
 * data set, the date or category field and the series. Then actualizar runs the optional
 * preparation and builds the title. leer walks every record into one point list per series,
 * putting the cursor back afterwards. dibujar then replaces the series, swaps the bottom axis
 * between the date and category kinds, and refits the value axis, the look and the percent marks.
 * Both bottom axes and the value axis are made once and reused; whichever bottom axis is detached
 * belongs to the page.
 */
#include "common/PaginaGrafico.h"

#include "common/Configuracion.h"
#include "common/Formato.h"
#include "common/Mensajes.h"
#include "store/DataSet.h"
#include "store/Dates.h"
#include "store/StoreError.h"
#include "store/Table.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QDateTimeAxis>
#include <QGraphicsLayout>
#include <QGraphicsSimpleTextItem>
#include <QHBoxLayout>
#include <QLineSeries>
#include <QLinearGradient>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>

// Holds one point list per entry of m_series, in the same order. categorias is filled only for bar
// charts, one label per record, and its index matches each point's x.
struct PaginaGrafico::Lectura {
    QList<QList<QPointF>> puntos; // one list per series
    QStringList categorias;
};

namespace {

// Gives an invalid date for null or invalid values, which makes leer skip the record. A date-time
// keeps only its date.
QDate aFecha(const QVariant &v) {
    if (v.isNull() || !v.isValid())
        return {};
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate();
    case QMetaType::QDateTime:
        return v.toDateTime().date();
    default: {
        // Query columns of unknown origin come as stored (ISO) or as typed.
        const QString texto = v.toString();
        const QDate iso = Dates::fromIso(texto);
        return iso.isValid() ? iso : Dates::parse(texto);
    }
    }
}

// Gives 0 for null values and for text that Formato::parseNumber cannot read, so a bad cell draws
// as zero rather than failing the update.
double aNumero(const QVariant &v) {
    if (v.isNull() || !v.isValid())
        return 0;
    // QVariant would read a text the C way: "1.234" as a fraction, not as 1234.
    if (v.typeId() == QMetaType::QString)
        return Formato::parseNumber(v.toString()).value_or(0);
    return v.toDouble();
}

// Each line is escaped so that '<' or '&' in a filter text shows as written, and the lines are
// joined with HTML breaks to stack in the chart title.
QString html(const QStringList &lineas) {
    QStringList escapadas;
    for (const QString &l : lineas)
        escapadas << l.toHtmlEscaped();
    return escapadas.join(QStringLiteral("<br>"));
}

} // namespace

// Every child object exists once this returns, so the setters (setTituloEjeX touches both bottom
// axes) can be called straight away.
PaginaGrafico::PaginaGrafico(QWidget *parent) : QWidget(parent) {
    construir();
}

PaginaGrafico::~PaginaGrafico() {
    // The chart goes after this object's members: it must not place marks any more.
    disconnect(m_chart, nullptr, this, nullptr);
    // The chart owns only the axes attached to it; the other one is ours.
    const QList<QAbstractAxis *> enUso = m_chart->axes();
    if (!enUso.contains(m_ejeFechas))
        delete m_ejeFechas;
    if (!enUso.contains(m_ejeCategorias))
        delete m_ejeCategorias;
}

// The date axis starts attached and the category axis detached, so until dibujar swaps them the
// page draws as a date chart.
void PaginaGrafico::construir() {
    setObjectName(QStringLiteral("PaginaGrafico"));

    m_chart = new QChart;
    m_chart->setAnimationOptions(QChart::NoAnimation);
    // The plot area moves on every resize or relayout, and this keeps the percent marks over their
    // bars.
    connect(m_chart, &QChart::plotAreaChanged, this, &PaginaGrafico::colocarMarcas);
    QFont fuenteTitulo = m_chart->titleFont();
    fuenteTitulo.setBold(true);
    fuenteTitulo.setPointSizeF(fuenteTitulo.pointSizeF() * 1.2);
    m_chart->setTitleFont(fuenteTitulo);

    m_ejeFechas = new QDateTimeAxis;
    m_ejeFechas->setFormat(QStringLiteral("dd/MM/yyyy"));
    m_ejeFechas->setTickCount(6);
    m_ejeCategorias = new QBarCategoryAxis;
    m_ejeValores = new QValueAxis;
    m_ejeValores->setLabelFormat(QStringLiteral("%.1f"));
    m_chart->addAxis(m_ejeFechas, Qt::AlignBottom);
    m_chart->addAxis(m_ejeValores, Qt::AlignLeft);
    // Before the first update the value axis shows 0 to 1 instead of an empty range.
    m_ejeValores->setRange(0, 1);

    m_vista = new QChartView(m_chart, this);
    m_vista->setObjectName(QStringLiteral("Grafico"));
    m_vista->setRenderHint(QPainter::Antialiasing);

    m_actualizar = new QPushButton(QStringLiteral("&Actualizar gráfico"), this);
    m_actualizar->setObjectName(QStringLiteral("BActualizar"));
    m_vertical = new QPushButton(QStringLiteral("Imprimir &vertical"), this);
    m_vertical->setObjectName(QStringLiteral("BImprimirVertical"));
    m_horizontal = new QPushButton(QStringLiteral("Imprimir &horizontal"), this);
    m_horizontal->setObjectName(QStringLiteral("BImprimirHorizontal"));
    m_proporcionales = new QCheckBox(QStringLiteral("Valores pr&oporcionales"), this);
    m_proporcionales->setObjectName(QStringLiteral("CBProporcionales"));
    m_3d = new QCheckBox(QStringLiteral("&3D"), this);
    m_3d->setObjectName(QStringLiteral("CB3D"));
    // Checked by default. The aplicarAspecto call at the end of construir already shades the empty
    // plot area.
    m_3d->setChecked(true);

    // Kept as a member so that agregarControl can insert before the proportional box later.
    m_controles = new QHBoxLayout;
    m_controles->addWidget(m_proporcionales);
    m_controles->addWidget(m_3d);
    m_controles->addStretch(1);
    m_controles->addWidget(m_actualizar);
    m_controles->addWidget(m_vertical);
    m_controles->addWidget(m_horizontal);

    auto *capa = new QVBoxLayout(this);
    capa->addLayout(m_controles);
    capa->addWidget(m_vista, 1);

    connect(m_actualizar, &QPushButton::clicked, this, &PaginaGrafico::actualizar);
    // clicked fires only on user clicks, so setProporcional from code does not redraw. The 3D box
    // uses toggled, so set3D restyles at once.
    connect(m_proporcionales, &QCheckBox::clicked, this, &PaginaGrafico::actualizar);
    connect(m_3d, &QCheckBox::toggled, this, &PaginaGrafico::aplicarAspecto);
    // The button only sets the starting orientation; the print dialog may change it.
    connect(m_vertical, &QPushButton::clicked, this, [this] { imprimir(QPageLayout::Portrait); });
    connect(m_horizontal, &QPushButton::clicked, this,
            [this] { imprimir(QPageLayout::Landscape); });
    aplicarAspecto();
}

// ------------------------------------------------------------------ declaration
void PaginaGrafico::setDatos(DataSet *datos) {
    // Only the pointer is kept. leer checks it for null and for isActive on every update.
    m_datos = datos;
}

// The chart kind depends only on whether m_campoCategoria is empty, so clearing the other field
// makes the last of the two setters win.
void PaginaGrafico::setCampoFecha(const QString &campo) {
    m_campoFecha = campo;
    m_campoCategoria.clear();
}

void PaginaGrafico::setCampoCategoria(const QString &campo) {
    m_campoCategoria = campo;
    m_campoFecha.clear();
}

void PaginaGrafico::setSeries(const QList<SerieGrafico> &series) {
    m_series = series;
}

void PaginaGrafico::agregarSerie(const QString &titulo, const QString &campo) {
    // A field series: valor stays empty, so leer reads campo from each record.
    m_series << SerieGrafico{titulo, campo, {}};
}

void PaginaGrafico::agregarSerie(const QString &titulo,
                                 std::function<QVariant(const DataSet &)> valor) {
    // A function series: valor is called once per record with the data set on that record, and
    // takes precedence over campo.
    m_series << SerieGrafico{titulo, QString(), std::move(valor)};
}

void PaginaGrafico::setLineasTitulo(const QStringList &lineas) {
    m_lineas = lineas;
}

void PaginaGrafico::setFuenteFiltro(std::function<QString()> filtro) {
    m_filtro = std::move(filtro);
}

void PaginaGrafico::setConstructorTitulo(std::function<QString()> titulo) {
    m_constructorTitulo = std::move(titulo);
}

void PaginaGrafico::setMoneda(const QString &moneda) {
    m_moneda = moneda;
    // The flag lets an explicitly set empty currency win over the configured one.
    m_monedaFijada = true;
}

void PaginaGrafico::setTituloEjeValores(const QString &titulo) {
    m_tituloEje = titulo;
}

void PaginaGrafico::setTituloEjeX(const QString &titulo) {
    m_tituloEjeX = titulo;
    // Both bottom axes get the caption because either one may be shown after the next drawing.
    m_ejeFechas->setTitleText(titulo);
    m_ejeCategorias->setTitleText(titulo);
}

void PaginaGrafico::setLeyendaVisible(bool visible) {
    m_chart->legend()->setVisible(visible);
}

void PaginaGrafico::setPreparacion(std::function<bool()> preparacion) {
    m_preparacion = std::move(preparacion);
}

void PaginaGrafico::agregarControl(QWidget *control) {
    // Each new control goes just before the proportional box. The first lands at index 0; the
    // second goes at index 1, after it, so controls keep the order added.
    m_controles->insertWidget(m_controles->indexOf(m_proporcionales), control);
}

// ------------------------------------------------------------------ state
bool PaginaGrafico::proporcional() const {
    return m_proporcionales->isChecked();
}
void PaginaGrafico::setProporcional(bool on) {
    m_proporcionales->setChecked(on);
}
bool PaginaGrafico::es3D() const {
    return m_3d->isChecked();
}
void PaginaGrafico::set3D(bool on) {
    // Goes through the box's toggled signal, so the look changes immediately when the state
    // changes.
    m_3d->setChecked(on);
}

// An explicit currency wins even when empty. Otherwise the configured one is used, or empty text
// when no configuration instance exists.
QString PaginaGrafico::monedaActual() const {
    if (m_monedaFijada)
        return m_moneda;
    const ValoresPrincipales *v = ValoresPrincipales::instancia();
    return v ? v->ajustes.moneda : QString();
}

QString PaginaGrafico::tituloEjeValores() const {
    // The axis title is only set in actualizar, so it reads empty before the first update.
    return m_ejeValores->titleText();
}

// ------------------------------------------------------------------ update
void PaginaGrafico::actualizar() {
    // A false answer returns before the title, axes or series change, so the previous drawing
    // stays as it was.
    if (m_preparacion && !m_preparacion())
        return;
    // The titles are set before reading, so a StoreError during the read leaves the new titles
    // over the old series.
    calcularTitulo();
    m_ejeValores->setTitleText(m_tituloEje.isEmpty()
                                   ? QStringLiteral("Importe (") + monedaActual() + QLatin1Char(')')
                                   : m_tituloEje);
    // Only StoreError is caught and shown as a message; any other exception leaves actualizar.
    try {
        dibujar(leer());
    } catch (const StoreError &e) {
        msError(e.message());
    }
}

// m_titulo keeps the plain lines for lineasTitulo. A title function replaces both the declared
// lines and the filter line.
void PaginaGrafico::calcularTitulo() {
    if (m_constructorTitulo) {
        m_titulo = m_constructorTitulo().split(QLatin1Char('\n'));
    } else {
        m_titulo = m_lineas;
        // The filter function is asked on every update; empty text adds no line.
        const QString filtro = m_filtro ? m_filtro() : QString();
        if (!filtro.isEmpty())
            m_titulo << QStringLiteral("Filtro aplicado: ") + filtro;
    }
    m_chart->setTitle(html(m_titulo));
}

PaginaGrafico::Lectura PaginaGrafico::leer() {
    Lectura l;
    // One list per series is made before the early return, so dibujar can index puntos[i] even
    // when nothing was read.
    l.puntos.resize(m_series.size());
    const bool porFecha = m_campoCategoria.isEmpty();
    if (!m_datos || !m_datos->isActive() || m_series.isEmpty() ||
        (porFecha && m_campoFecha.isEmpty()))
        return l;

    // A Table puts the cursor back by row id, any other data set by record number. Each of fila
    // and registro is zero for the other kind, so only one restore branch can run.
    Table *tabla = qobject_cast<Table *>(m_datos);
    const qint64 fila = tabla ? tabla->rowId() : 0;
    const int registro = tabla ? 0 : m_datos->recNo();
    // The guard re-enables controls and restores the cursor even when a field read or a series
    // function throws mid-walk.
    m_datos->disableControls();
    auto restaurar = qScopeGuard([&] {
        // Best effort: a record deleted meanwhile leaves the cursor where the walk ended.
        try {
            if (fila > 0) {
                tabla->gotoRowId(fila);
            } else if (registro > 0) {
                m_datos->first();
                m_datos->moveBy(registro - 1);
            }
        } catch (const StoreError &) {
        }
        m_datos->enableControls();
    });

    // Counts category records, so x equals the label's index in categorias.
    int n = 0;
    for (m_datos->first(); !m_datos->eof(); m_datos->next()) {
        qreal x;
        if (porFecha) {
            const QDate fecha = aFecha(m_datos->value(m_campoFecha));
            // An undated record adds no point to any series, so all series share the same x
            // values.
            if (!fecha.isValid())
                continue;
            // startOfDay is local midnight, which fechaDePunto turns back into the same date.
            x = qreal(fecha.startOfDay().toMSecsSinceEpoch());
        } else {
            // In bar mode every record counts, including those with an empty label.
            l.categorias << m_datos->value(m_campoCategoria).toString();
            x = n++;
        }
        for (int i = 0; i < m_series.size(); ++i) {
            const SerieGrafico &s = m_series[i];
            const QVariant v = s.valor ? s.valor(*m_datos) : m_datos->value(s.campo);
            l.puntos[i] << QPointF(x, aNumero(v));
        }
    }
    // The sort is stable, so records sharing a date keep their walk order. Bars keep the data
    // set's order.
    if (porFecha)
        for (QList<QPointF> &p : l.puntos)
            std::stable_sort(p.begin(), p.end(),
                             [](const QPointF &a, const QPointF &b) { return a.x() < b.x(); });
    return l;
}

void PaginaGrafico::dibujar(const Lectura &l) {
    // removeAllSeries deletes the old series, so no pointer to them may be kept across drawings.
    m_chart->removeAllSeries();
    const bool porFecha = m_campoCategoria.isEmpty();
    QAbstractAxis *ejeX = porFecha ? static_cast<QAbstractAxis *>(m_ejeFechas) : m_ejeCategorias;
    QAbstractAxis *otro = porFecha ? static_cast<QAbstractAxis *>(m_ejeCategorias) : m_ejeFechas;
    // removeAxis hands the axis back to the page, which deletes it in the destructor if it is
    // still detached then.
    if (m_chart->axes().contains(otro))
        m_chart->removeAxis(otro);
    // The axis is added again with every drawing: a date axis kept from a chart without series
    // stops drawing its labels.
    if (m_chart->axes().contains(ejeX))
        m_chart->removeAxis(ejeX);
    m_chart->addAxis(ejeX, Qt::AlignBottom);

    if (porFecha) {
        for (int i = 0; i < m_series.size(); ++i) {
            auto *serie = new QLineSeries;
            serie->setName(m_series[i].titulo);
            // replace loads the whole sorted list at once.
            serie->replace(l.puntos[i]);
            m_chart->addSeries(serie);
            serie->attachAxis(m_ejeFechas);
            serie->attachAxis(m_ejeValores);
        }
        // Each list is already sorted, so its first and last x are its extremes. The range covers
        // the earliest and latest point of all series.
        qreal desde = 0, hasta = 0;
        bool hay = false;
        for (const QList<QPointF> &p : l.puntos)
            if (!p.isEmpty()) {
                desde = hay ? std::min(desde, p.first().x()) : p.first().x();
                hasta = hay ? std::max(hasta, p.last().x()) : p.last().x();
                hay = true;
            }
        // With no points at all, the date axis keeps its previous range.
        if (hay) {
            QDateTime d = QDateTime::fromMSecsSinceEpoch(qint64(desde));
            QDateTime h = QDateTime::fromMSecsSinceEpoch(qint64(hasta));
            // A single date would give an empty range. A point on day D spans from D−1 to D+1
            // instead.
            if (d == h) {
                d = d.addDays(-1);
                h = h.addDays(1);
            }
            m_ejeFechas->setRange(d, h);
        }
    } else {
        // The category axis refuses repeated labels; an invisible mark keeps each one apart.
        QStringList etiquetas;
        // c is a copy. Labels "A", "A", "A" become "A", "A" plus one mark, and "A" plus two marks.
        for (QString c : l.categorias) {
            while (etiquetas.contains(c))
                c += QChar(0x200B);
            etiquetas << c;
        }
        m_ejeCategorias->clear();
        m_ejeCategorias->append(etiquetas);
        auto *barras = new QBarSeries;
        for (int i = 0; i < m_series.size(); ++i) {
            // One set per series; bar i gets the y of the record at position i.
            auto *set = new QBarSet(m_series[i].titulo);
            for (const QPointF &p : l.puntos[i])
                set->append(p.y());
            barras->append(set);
        }
        m_chart->addSeries(barras);
        barras->attachAxis(m_ejeCategorias);
        barras->attachAxis(m_ejeValores);
    }
    // Stores the labels as read, without the invisible marks, for categorias().
    m_categorias = l.categorias;
    ajustarEjeValores(l);
    // Runs after the new series exist, since they come unstyled.
    aplicarAspecto();

    // Marks are rebuilt on every drawing. After a line drawing the list stays empty, which
    // colocarMarcas relies on.
    qDeleteAll(m_marcas);
    m_marcas.clear();
    // Only the first series is used. Values 1 and 3 give marks reading 25,0 % and 75,0 %; a zero
    // total marks every bar 0.
    if (m_marcasPorcentaje && !porFecha && !l.puntos.isEmpty()) {
        double total = 0;
        for (const QPointF &p : l.puntos.first())
            total += p.y();
        for (const QPointF &p : l.puntos.first()) {
            const double parte = total != 0 ? p.y() * 100 / total : 0;
            auto *marca = new QGraphicsSimpleTextItem(
                Formato::formatFloat(QStringLiteral("##0.0;-##0.0"), parte) + QStringLiteral(" %"),
                m_chart);
            // Keeps the text above the bars.
            marca->setZValue(10);
            m_marcas << marca;
        }
        // Placed now because plotAreaChanged does not fire when the plot area keeps its size.
        colocarMarcas();
    }
}

// Each mark centred above its bar (below it when the bar goes down).
void PaginaGrafico::colocarMarcas() {
    const QList<QAbstractSeries *> series = m_chart->series();
    if (m_marcas.isEmpty() || series.isEmpty())
        return;
    // Marks exist only after a bar drawing, so the chart's single series is the bar series, and
    // the marks follow its first set.
    auto *barras = qobject_cast<QBarSeries *>(series.first());
    if (!barras || barras->count() == 0)
        return;
    const QBarSet *set = barras->barSets().first();
    for (int i = 0; i < m_marcas.size() && i < set->count(); ++i) {
        // Maps the bar's index and height to the scene position of its tip.
        const QPointF punta = m_chart->mapToPosition(QPointF(i, set->at(i)), barras);
        const QRectF caja = m_marcas[i]->boundingRect();
        // A negative bar gets its mark 2 units below the tip. A positive one gets it the text
        // height plus 2 units above.
        const qreal y = set->at(i) < 0 ? punta.y() + 2 : punta.y() - caja.height() - 2;
        m_marcas[i]->setPos(punta.x() - caja.width() / 2, y);
    }
}

QStringList PaginaGrafico::marcas() const {
    QStringList t;
    for (const QGraphicsSimpleTextItem *m : m_marcas)
        t << m->text();
    return t;
}

// Takes the lowest and highest y over every point of every series.
void PaginaGrafico::ajustarEjeValores(const Lectura &l) {
    bool hay = false;
    qreal menor = 0, mayor = 0;
    for (const QList<QPointF> &p : l.puntos)
        for (const QPointF &q : p) {
            menor = hay ? std::min(menor, q.y()) : q.y();
            mayor = hay ? std::max(mayor, q.y()) : q.y();
            hay = true;
        }
    // Without proportional values the axis takes in zero; losses still show below it.
    if (!proporcional()) {
        // For example, values from 50 to 80 give an axis from 0 to 80, while proportional values
        // give 50 to 80.
        menor = std::min<qreal>(menor, 0);
        mayor = std::max<qreal>(mayor, 0);
    }
    // All proportional values at 50 give a margin of 5 and a range of 45 to 55; all at 0.3 give a
    // margin of 1 and a range of −0.7 to 1.3. With no data, or all zeros without proportional
    // values, the range is 0 to 1.
    if (mayor <= menor) {
        if (proporcional() && hay) {
            const qreal margen = std::max<qreal>(std::abs(menor) / 10, 1);
            menor -= margen;
            mayor += margen;
        } else {
            mayor = menor + 1;
        }
    }
    m_ejeValores->setRange(menor, mayor);
    // The nice numbers may widen the range, so the label format is chosen from the final span: one
    // decimal under 10, none from 10 up.
    m_ejeValores->applyNiceNumbers();
    m_ejeValores->setLabelFormat(m_ejeValores->max() - m_ejeValores->min() < 10
                                     ? QStringLiteral("%.1f")
                                     : QStringLiteral("%.0f"));
}

// "3D" is a look only: shaded plot area, thick lines and rounded bars. No drop shadow: it
// rasterises the whole chart, which takes seconds at a printer's resolution.
void PaginaGrafico::aplicarAspecto() {
    // Runs on each toggle of the 3D box and after each drawing.
    const bool relieve = es3D();
    m_chart->setPlotAreaBackgroundVisible(relieve);
    if (relieve) {
        QLinearGradient fondo(0, 0, 0, 1);
        fondo.setCoordinateMode(QGradient::ObjectBoundingMode);
        fondo.setColorAt(0, QColor(0xe8, 0xec, 0xf2));
        fondo.setColorAt(1, Qt::white);
        m_chart->setPlotAreaBackgroundBrush(fondo);
    }
    for (QAbstractSeries *s : m_chart->series()) {
        if (auto *linea = qobject_cast<QLineSeries *>(s)) {
            QPen pluma = linea->pen();
            pluma.setWidthF(relieve ? 3.0 : 1.5);
            linea->setPen(pluma);
        } else if (auto *barras = qobject_cast<QBarSeries *>(s)) {
            for (QBarSet *set : barras->barSets()) {
                // The set's own colour is saved before any gradient replaces it, so unchecking 3D
                // restores the plain colour. Sets are new on each drawing, so the property starts
                // absent.
                if (!set->property("colorBase").isValid())
                    set->setProperty("colorBase", set->color());
                const QColor base = set->property("colorBase").value<QColor>();
                if (relieve) {
                    // A horizontal gradient across each bar, light on the left and dark on the
                    // right.
                    QLinearGradient volumen(0, 0, 1, 0);
                    volumen.setCoordinateMode(QGradient::ObjectBoundingMode);
                    volumen.setColorAt(0, base.lighter(140));
                    volumen.setColorAt(0.4, base);
                    volumen.setColorAt(1, base.darker(160));
                    set->setBrush(volumen);
                } else {
                    set->setBrush(base);
                }
            }
        }
    }
}

// ------------------------------------------------------------------ printing
bool PaginaGrafico::imprimirEn(QPagedPaintDevice &dispositivo,
                               QPageLayout::Orientation orientacion) {
    // The orientation is set first so that pageLayout below reports the matching printable area.
    dispositivo.setPageOrientation(orientacion);
    // Laid out at the page's shape, about screen size, then scaled onto the page, so that
    // fonts keep their proportion to the drawing on any resolution.
    const QSizeF puntos = dispositivo.pageLayout().paintRect(QPageLayout::Point).size();
    // Page points become screen pixels: a 540-point wide area lays the chart out 720 pixels wide.
    const QSizeF tamano = puntos * (96.0 / 72.0);
    const QRectF antes = m_chart->geometry();
    m_chart->setGeometry(QRectF(QPointF(0, 0), tamano));
    // Forces the chart to re-lay out at page size before rendering, which also fires
    // plotAreaChanged for the marks.
    if (m_chart->layout())
        m_chart->layout()->activate();
    // The guard restores the on-screen geometry on every return, including a failed begin.
    auto volver = qScopeGuard([&] { m_chart->setGeometry(antes); });

    QPainter pintor;
    if (!pintor.begin(&dispositivo))
        return false;
    pintor.setRenderHint(QPainter::Antialiasing);
    const QRectF pagina(0, 0, dispositivo.width(), dispositivo.height());
    // The source rectangle has the page's shape, so with KeepAspectRatio it fills the printable
    // area.
    m_vista->scene()->render(&pintor, pagina, QRectF(m_chart->pos(), tamano), Qt::KeepAspectRatio);
    return pintor.end();
}

void PaginaGrafico::imprimir(QPageLayout::Orientation orientacion) {
    // Renders at the printer's full resolution rather than screen resolution.
    QPrinter impresora(QPrinter::HighResolution);
    impresora.setPageOrientation(orientacion);
    QPrintDialog dialogo(&impresora, this);
    // A cancelled dialog prints nothing.
    if (dialogo.exec() != QDialog::Accepted)
        return;
    // The orientation the user left in the dialog wins.
    imprimirEn(impresora, impresora.pageLayout().orientation());
}

// ------------------------------------------------------------------ what the chart shows
int PaginaGrafico::numeroSeries() const {
    // Counts the declared series, whether or not they have been drawn yet.
    return m_series.size();
}

// Reads back from the drawn chart. A bar chart holds one bar series, and serie picks its set, with
// x as the bar index. A line chart has one series per entry. An index past the end gives an empty
// list.
QList<QPointF> PaginaGrafico::puntos(int serie) const {
    const QList<QAbstractSeries *> series = m_chart->series();
    if (series.isEmpty())
        return {};
    if (auto *barras = qobject_cast<QBarSeries *>(series.first())) {
        QList<QPointF> p;
        if (serie < barras->count()) {
            const QBarSet *set = barras->barSets().at(serie);
            for (int i = 0; i < set->count(); ++i)
                p << QPointF(i, set->at(i));
        }
        return p;
    }
    if (serie < series.size())
        if (auto *linea = qobject_cast<QXYSeries *>(series.at(serie)))
            return linea->points();
    return {};
}

QDate PaginaGrafico::fechaDePunto(qreal x) {
    // The inverse of leer's x: the local date of that many milliseconds since the epoch.
    return QDateTime::fromMSecsSinceEpoch(qint64(x)).date();
}

QStringList PaginaGrafico::categorias() const {
    return m_categorias;
}
qreal PaginaGrafico::minimoValores() const {
    // Read after applyNiceNumbers, so these are the widened bounds the axis shows.
    return m_ejeValores->min();
}
qreal PaginaGrafico::maximoValores() const {
    return m_ejeValores->max();
}
