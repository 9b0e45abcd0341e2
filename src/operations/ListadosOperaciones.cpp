/*
 * Maps the main window's numeric listing modes to a Modo holding its outcome, window caption,
 * filter and printed caption, and builds the filters, SQL and captions for the modes that need a
 * chosen value first. Direct modes carry a ready filter of the form [Campo] = quoted value. The
 * others leave it empty and are completed by filtroCliente, consultaLugar, filtroViajes or
 * consultaPais, each with its matching rotulo function. Searches by place or country bind a LIKE
 * pattern from patronContiene, so typed wildcards match literally.
 */
#include "operations/ListadosOperaciones.h"

#include "store/Dates.h"
#include "store/FilterParser.h"
#include "store/Query.h"

namespace ListadosOperaciones {

namespace {

QString plural(Documento d) {
    return d == Documento::Portes ? QStringLiteral("PORTES") : QStringLiteral("REPORTES");
}

// A filter that keeps the records whose yes/no field holds the word No, the value quoted by
// Filter::quote.
QString filtroSiNo(const char *campo) {
    return QStringLiteral("[%1] = %2")
        .arg(QLatin1String(campo), Filter::quote(QStringLiteral("No")));
}

} // namespace

// The lowercase and capitalised names fill the window captions, and listado starts the printed
// caption: mode 20 on reports prints LISTADO DE REPORTES SIN FACTURAR.
std::optional<Modo> modoDocumentos(Documento d, int modo) {
    const bool portes = d == Documento::Portes;
    const QString nombre = portes ? QStringLiteral("portes") : QStringLiteral("reportes");
    const QString Nombre = portes ? QStringLiteral("Portes") : QStringLiteral("Reportes");
    const QString listado = QStringLiteral("LISTADO DE ") + plural(d);
    switch (modo) {
    case 20:
        return Modo{Estado::Directo, QStringLiteral("Listado de %1 sin facturar...").arg(nombre),
                    filtroSiNo("Facturado"), listado + QStringLiteral(" SIN FACTURAR")};
    // Mode 40 is only in the hauls listing; for reports it returns none, like an unknown mode.
    case 40:
        if (!portes)
            return std::nullopt;
        return Modo{Estado::Directo, QStringLiteral("Listado de portes sin reportar..."),
                    filtroSiNo("Reportado"), QStringLiteral("LISTADO DE PORTES SIN REPORTAR")};
    case 21:
        return Modo{Estado::Directo, QStringLiteral("%1 pendientes de cobrar...").arg(Nombre),
                    filtroSiNo("Pagado"), listado + QStringLiteral(" PENDIENTES DE COBRAR")};
    // Modes 22 to 24 need a place or a client chosen first, so their filter and printed caption
    // stay empty here.
    case 22:
        return Modo{
            Estado::Destino, QStringLiteral("%1 con un mismo destino...").arg(Nombre), {}, {}};
    case 23:
        return Modo{
            Estado::Origen, QStringLiteral("%1 con un mismo origen...").arg(Nombre), {}, {}};
    case 24:
        return Modo{Estado::Cliente,
                    QStringLiteral("%1 pendientes de facturar a un cliente...").arg(Nombre),
                    {},
                    {}};
    default:
        return std::nullopt;
    }
}

std::optional<Modo> modoViajes(int modo) {
    switch (modo) {
    case 30:
        return Modo{
            Estado::Camionero, QStringLiteral("Viajes realizados por un camionero..."), {}, {}};
    case 31:
        // Mode 31 is the only trips mode with a ready filter, on the Pagado field's quoted False.
        return Modo{Estado::NoCobrados, QStringLiteral("Listado de viajes sin cobrar..."),
                    QStringLiteral("[Pagado] = ") + Filter::quote(QStringLiteral("False")),
                    QStringLiteral("VIAJES CON PENDIENTES DE COBRO")};
    case 32:
        return Modo{Estado::Origen, QStringLiteral("Viajes con un mismo origen..."), {}, {}};
    case 33:
        return Modo{Estado::Destino, QStringLiteral("Viajes con un mismo destino..."), {}, {}};
    case 40:
        return Modo{
            Estado::Pais, QStringLiteral("Viajes con carga/descarga un Lugar/País..."), {}, {}};
    default:
        return std::nullopt;
    }
}

QString filtroCliente(const QString &cliente) {
    return QStringLiteral("%1 AND [%2] %3 %4")
        .arg(filtroSiNo("Facturado"), QStringLiteral("Transportista"), QStringLiteral("="),
             Filter::quote(cliente));
}

QString rotuloCliente(Documento d, const QString &cliente) {
    return QStringLiteral("LISTADO DE %1 PENDIENTES DE FACTURAR A UN CLIENTE: ").arg(plural(d)) +
           cliente;
}

// Doubles '!' before escaping '%' and '_', so the escape marks added later are not doubled again:
// 50%_a! becomes %50!%!_a!!%.
QString patronContiene(const QString &texto) {
    QString t = texto;
    t.replace(QLatin1Char('!'), QStringLiteral("!!"));
    t.replace(QLatin1Char('%'), QStringLiteral("!%"));
    t.replace(QLatin1Char('_'), QStringLiteral("!_"));
    return QLatin1Char('%') + t + QLatin1Char('%');
}

void consultaLugar(Query &q, Documento d, Estado estado, const QString &lugar, QDate desde,
                   QDate hasta) {
    q.close();
    // Origen searches the loading place; Destino, and any other state, the unloading place.
    const QString campo =
        estado == Estado::Origen ? QStringLiteral("Carga") : QStringLiteral("Descarga");
    // The place goes in as a bound parameter rather than into the text, and both sides are
    // uppercased so the match ignores letter case.
    q.setSqlLines({d == Documento::Portes ? QStringLiteral("SELECT * FROM portes")
                                          : QStringLiteral("SELECT * FROM Reportes"),
                   QStringLiteral("WHERE UPPER(%1) LIKE UPPER(:Lugar) ESCAPE '!'").arg(campo),
                   QStringLiteral("AND Fecha BETWEEN :FDesde AND :FHasta"),
                   QStringLiteral("ORDER BY Fecha, Numero")});
    q.setParam(QStringLiteral("Lugar"), patronContiene(lugar));
    q.setParam(QStringLiteral("FDesde"), desde);
    q.setParam(QStringLiteral("FHasta"), hasta);
}

// For hauls, Origen and the place BILBAO, the caption starts LISTADO DE PORTES CON UN MISMO
// ORIGEN: BILBAO, followed by both dates as Dates::boxText writes them.
QString rotuloLugar(Documento d, Estado estado, const QString &lugar, QDate desde, QDate hasta) {
    return QStringLiteral("LISTADO DE %1 CON UN MISMO %2: ")
               .arg(plural(d), estado == Estado::Origen ? QStringLiteral("ORIGEN")
                                                        : QStringLiteral("DESTINO")) +
           lugar + QStringLiteral("   Desde fecha: ") + Dates::boxText(desde) +
           QStringLiteral("  Hasta fecha: ") + Dates::boxText(hasta);
}

// A trips filter on Origen or Destino, and on the driver's CondCIF for Camionero or any other
// state; the value is quoted.
QString filtroViajes(Estado estado, const QString &valor) {
    const QString campo = estado == Estado::Origen    ? QStringLiteral("Origen")
                          : estado == Estado::Destino ? QStringLiteral("Destino")
                                                      : QStringLiteral("CondCIF");
    return QStringLiteral("[%1] = %2").arg(campo, Filter::quote(valor));
}

QString rotuloViajes(Estado estado, const QString &valor) {
    switch (estado) {
    case Estado::Origen:
        return QStringLiteral("VIAJES CON UN MISMO ORIGEN: ") + valor;
    case Estado::Destino:
        return QStringLiteral("VIAJES CON UN MISMO DESTINO: ") + valor;
    case Estado::Camionero:
        return QStringLiteral("VIAJES REALIZADOS POR UN CAMIONERO: ") + valor;
    default:
        return QString();
    }
}

void consultaPais(Query &q, bool carga, bool descarga, const QString &pais, QDate desde,
                  QDate hasta) {
    q.close();
    // The first lines end in AND so that the place conditions added next complete the WHERE
    // clause.
    QStringList lineas{QStringLiteral("SELECT *"), QStringLiteral("FROM Viaje"),
                       QStringLiteral("WHERE FechaSalida BETWEEN  :FDesde AND :FHasta AND ")};
    const QString origen = QStringLiteral("UPPER(Origen) LIKE UPPER(:Pais) ESCAPE '!'");
    const QString destino = QStringLiteral("UPPER(Destino) LIKE UPPER(:Pais) ESCAPE '!'");
    // With both ticked a trip must match in origin and in destination, each against the same :Pais
    // pattern; with one ticked, only that side is tested.
    if (carga)
        lineas << origen;
    if (carga && descarga)
        lineas << QStringLiteral("AND ") + destino;
    else if (descarga)
        lineas << destino;
    lineas << QStringLiteral("Order by FechaSalida, NumViaje");
    q.setSqlLines(lineas);
    q.setParam(QStringLiteral("Pais"), patronContiene(pais));
    q.setParam(QStringLiteral("FDesde"), desde);
    q.setParam(QStringLiteral("FHasta"), hasta);
}

QString rotuloPais(bool carga, bool descarga, const QString &pais, QDate desde, QDate hasta) {
    // Both ticked gives the loading-and-unloading wording, carga alone the loading one, and
    // anything else the unloading one.
    const QString inicio = carga && descarga
                               ? QStringLiteral("VIAJES CON LUGAR DE CARGA Y DESCARGA: ")
                           : carga ? QStringLiteral("VIAJES CON LUGAR DE CARGA: ")
                                   : QStringLiteral("VIAJES CON LUGAR DE DESCARGA: ");
    return inicio + pais + QStringLiteral("  Desde Fecha: ") + Dates::boxText(desde) +
           QStringLiteral("  Hasta fecha: ") + Dates::boxText(hasta);
}

} // namespace ListadosOperaciones
