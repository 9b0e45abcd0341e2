#pragma once

#include <QString>
#include <optional>

class Query;

// The pending invoices the invoice listing shows for each listing mode of the main window
// (10 to 13), their captions, and the query its printed layouts walk.
namespace ListadoFacturas {

struct Modo {
    bool porCliente = false;
    QString titulo;        // the window's caption
    QString tituloListado; // the printed title
    QString campo;         // the pending flag: "Pagado" or "Facturado"
    QString filtro;        // the invoices' filter of the all-clients modes; empty otherwise
};

std::optional<Modo> modo(int numero);

// One client's pending invoices: "CIF = '<cif>' AND [<flag>] = 'False'".
QString filtroCliente(const Modo &modo, const QString &cif);

// Every line of the invoices within `filtro` (the invoices window's filter grammar), in
// invoice number order, each with its invoice and its client; an invoice without lines gives
// one row whose `Linea` is empty.
void consulta(Query &consulta, const QString &filtro);

} // namespace ListadoFacturas
