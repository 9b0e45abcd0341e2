#pragma once

#include <QDate>
#include <QString>
#include <optional>

class Query;

// What the listings of hauls, reports and trips select for each listing mode of the main
// window, their captions, and the place, period and country selections they run as queries.
namespace ListadosOperaciones {

enum class Documento { Portes, Reportes };

// The outcome of a mode inside the listing.
enum class Estado { Directo, Origen, Destino, Cliente, Camionero, NoCobrados, Pais };

struct Modo {
    Estado estado = Estado::Directo;
    QString titulo; // the window's caption
    QString filtro; // the records' filter of the direct selections; empty otherwise
    QString rotulo; // the printed filter caption of the direct selections
};

// The hauls or reports listing in mode `modo` (20, 21, 22, 23, 24 and, hauls only, 40); none for
// a mode the listing lacks.
std::optional<Modo> modoDocumentos(Documento documento, int modo);
// The trips listing in mode `modo` (30 to 33, 40).
std::optional<Modo> modoViajes(int modo);

// "[Facturado] = 'No' AND [Transportista] = '<cliente>'".
QString filtroCliente(const QString &cliente);
QString rotuloCliente(Documento documento, const QString &cliente);

// The hauls or reports whose loading (Origen) or unloading (Destino) place contains `lugar` in
// any letter case, dated from `desde` to `hasta`, both included: the query's lines and
// parameters, the place bound as a value.
void consultaLugar(Query &consulta, Documento documento, Estado estado, const QString &lugar,
                   QDate desde, QDate hasta);
QString rotuloLugar(Documento documento, Estado estado, const QString &lugar, QDate desde,
                    QDate hasta);

// Trips of one place or one driver.
QString filtroViajes(Estado estado, const QString &valor);
QString rotuloViajes(Estado estado, const QString &valor);

// Trips whose origin (`carga`), destination (`descarga`) or both contain `pais` in any letter
// case, leaving from `desde` to `hasta`, by departure date.
void consultaPais(Query &consulta, bool carga, bool descarga, const QString &pais, QDate desde,
                  QDate hasta);
QString rotuloPais(bool carga, bool descarga, const QString &pais, QDate desde, QDate hasta);

// The LIKE pattern that finds `texto` anywhere, its own '%', '_' and '!' taken literally (the
// query escapes with '!').
QString patronContiene(const QString &texto);

} // namespace ListadosOperaciones
