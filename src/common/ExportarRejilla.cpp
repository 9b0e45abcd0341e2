/*
 * Exports a grouped grid to Excel, HTML, XML, text or the clipboard, taking its visible columns
 * and the steps of its walk (group headings and records) in order. exportar creates the Exportados
 * folder, proposes a name there, asks for a file through the replaceable elegirFichero and runs
 * the writer for the chosen format. The HTML, XML and text writers build the whole content in
 * memory and pass it to escribir. Excel goes through LibroExcel. A writer reports failure by
 * throwing StoreError, which exportar catches and shows with msError. Group headings put their
 * title in the first column and their sums in the others.
 */
#include "common/ExportarRejilla.h"

#include "common/LibroExcel.h"
#include "common/Mensajes.h"
#include "common/Programa.h"
#include "common/RejillaAgrupada.h"
#include "store/StoreError.h"

#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMimeData>
#include <QSaveFile>
#include <QTextStream>
#include <QXmlStreamWriter>

namespace ExportarRejilla {

namespace {

// The error that escribir throws; exportar shows its message.
StoreError noSeEscribe(const QString &fichero) {
    return StoreError(StoreError::Database, QStringLiteral("No se puede escribir el fichero %1.")
                                                .arg(QDir::toNativeSeparators(fichero)));
}

// Written whole or not at all: an earlier file of that name stays until the new one is done.
void escribir(const QString &fichero, const QByteArray &contenido) {
    QSaveFile f(fichero);
    // QSaveFile only replaces the target on commit. A failed open, a short write or a failed
    // commit throws, and without a commit the file of that name is left as it was.
    if (!f.open(QIODevice::WriteOnly) || f.write(contenido) != contenido.size() || !f.commit())
        throw noSeEscribe(fichero);
}

// These types are written as numbers in Excel and XML. Date is handled apart, and every other type
// is written as the grid's text.
bool esNumero(FieldType t) {
    switch (t) {
    case FieldType::Number:
    case FieldType::Money:
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc:
        return true;
    default:
        return false;
    }
}

// The cells of one step of the walk, as shown: a group heading has its title in the first
// column and its sums in theirs.
QStringList celdas(const RejillaAgrupada &r, const QList<ColumnaRejilla> &columnas,
                   const ElementoRejilla &e) {
    // Gives one cell per column, in column order. html relies on this to index columnas by the
    // cell's position.
    QStringList out;
    for (int c = 0; c < columnas.size(); ++c) {
        if (e.grupo)
            out << (c == 0 ? r.tituloGrupo(e.indice) : r.textoGrupo(e.indice, columnas[c].campo));
        else
            out << r.texto(e.indice, columnas[c].campo);
    }
    return out;
}

// Turns a field name into an XML name. Each character that is not a letter, digit or underscore
// becomes '_', and a name not starting with a letter gets a leading 'C'. For example, "2 Importe"
// becomes "C2_Importe", and an empty name becomes "C".
QString etiquetaXml(const QString &campo) {
    QString t;
    for (const QChar ch : campo)
        t += ch.isLetterOrNumber() || ch == QLatin1Char('_') ? ch : QLatin1Char('_');
    if (t.isEmpty() || !t[0].isLetter())
        t.prepend(QLatin1Char('C'));
    return t;
}

} // namespace

// Row 0 holds the column titles, and each step of the walk takes one row from row 1 on.
void excel(const RejillaAgrupada &r, const QString &fichero) {
    const QList<ColumnaRejilla> columnas = r.columnasVisibles();
    LibroExcel libro(fichero);
    for (int c = 0; c < columnas.size(); ++c) {
        libro.texto(0, c, columnas[c].titulo);
        // The column's ancho divided by 7, never below 8. For example, 100 gives about 14.3 and 35
        // gives 8.
        libro.anchoColumna(c, qMax(8.0, columnas[c].ancho / 7.0));
    }
    int fila = 1;
    for (const ElementoRejilla &e : r.recorrido()) {
        for (int c = 0; c < columnas.size(); ++c) {
            const QString &campo = columnas[c].campo;
            if (e.grupo) {
                if (c == 0)
                    libro.texto(fila, c, r.tituloGrupo(e.indice));
                else if (!r.textoGrupo(e.indice, campo).isEmpty())
                    libro.numero(fila, c, r.sumaGrupo(e.indice, campo));
                continue;
            }
            const QVariant v = r.valor(e.indice, campo);
            // A null value leaves the cell empty instead of writing 0 or an empty text.
            if (v.isNull())
                continue;
            const FieldType tipo = r.tipoColumna(campo);
            if (tipo == FieldType::Date)
                libro.fecha(fila, c, v.toDate());
            else if (esNumero(tipo))
                libro.numero(fila, c, v.toDouble());
            else
                libro.texto(fila, c, r.texto(e.indice, campo));
        }
        ++fila;
    }
    libro.cerrar();
}

// Builds a complete page with the escaped title, a header row and one table row per step; group
// rows are bold.
void html(const RejillaAgrupada &r, const QString &fichero, const QString &titulo) {
    const QList<ColumnaRejilla> columnas = r.columnasVisibles();
    QString h;
    h += QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title>"
                        "</head>\n<body>\n<table border=\"1\" cellspacing=\"0\" "
                        "cellpadding=\"3\">\n<tr>")
             .arg(titulo.toHtmlEscaped());
    for (const ColumnaRejilla &c : columnas)
        h += QStringLiteral("<th>%1</th>").arg(c.titulo.toHtmlEscaped());
    h += QStringLiteral("</tr>\n");
    for (const ElementoRejilla &e : r.recorrido()) {
        const QStringList t = celdas(r, columnas, e);
        h += e.grupo ? QStringLiteral("<tr style=\"font-weight:bold\">") : QStringLiteral("<tr>");
        for (int c = 0; c < t.size(); ++c) {
            // Right alignment follows the column's own alineacion flag.
            const bool derecha = (columnas[c].alineacion & Qt::AlignRight) != 0;
            // A group title is prefixed by four spaces per level. For example, nivel 2 gives 8
            // spaces.
            const QString celda =
                (e.grupo && c == 0 ? QString(e.nivel * 4, QLatin1Char(' ')) : QString()) + t[c];
            h += (derecha ? QStringLiteral("<td align=\"right\">") : QStringLiteral("<td>")) +
                 celda.toHtmlEscaped() + QStringLiteral("</td>");
        }
        h += QStringLiteral("</tr>\n");
    }
    h += QStringLiteral("</table>\n</body></html>\n");
    escribir(fichero, h.toUtf8());
}

// abiertos counts the open Grupo elements. A step at nivel n first closes groups until only n
// remain open, so it nests inside them. For example, a heading at level 0 makes abiertos 1, a
// subheading at level 1 makes it 2, and the next level-0 heading closes both before opening its
// own.
void xml(const RejillaAgrupada &r, const QString &fichero) {
    const QList<ColumnaRejilla> columnas = r.columnasVisibles();
    QByteArray datos;
    QXmlStreamWriter w(&datos);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("Filas"));
    int abiertos = 0; // group elements open, one per level
    for (const ElementoRejilla &e : r.recorrido()) {
        while (abiertos > e.nivel) {
            w.writeEndElement();
            --abiertos;
        }
        if (e.grupo) {
            w.writeStartElement(QStringLiteral("Grupo"));
            w.writeAttribute(QStringLiteral("titulo"), r.tituloGrupo(e.indice));
            for (const ColumnaRejilla &c : columnas) {
                const QString suma = r.textoGrupo(e.indice, c.campo);
                if (!suma.isEmpty())
                    w.writeAttribute(etiquetaXml(c.campo),
                                     QString::number(r.sumaGrupo(e.indice, c.campo), 'f', 2));
            }
            ++abiertos;
            continue;
        }
        w.writeStartElement(QStringLiteral("Fila"));
        for (const ColumnaRejilla &c : columnas) {
            w.writeStartElement(etiquetaXml(c.campo));
            const QVariant v = r.valor(e.indice, c.campo);
            const FieldType tipo = r.tipoColumna(c.campo);
            // Every field element holds the shown text. Non-null dates also carry an ISO
            // "yyyy-MM-dd" valor, and non-null numbers carry the shortest exact form, so 12.5
            // gives "12.5".
            if (!v.isNull() && tipo == FieldType::Date)
                w.writeAttribute(QStringLiteral("valor"), v.toDate().toString(Qt::ISODate));
            else if (!v.isNull() && esNumero(tipo))
                w.writeAttribute(
                    QStringLiteral("valor"),
                    QString::number(v.toDouble(), 'f', QLocale::FloatingPointShortest));
            w.writeCharacters(r.texto(e.indice, c.campo));
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    // Closes the groups still open at the end, then the root Filas element.
    while (abiertos-- > 0)
        w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    escribir(fichero, datos);
}

// Writes a title line and one line per step, each framed by '|' with tab-separated cells. Tabs and
// newlines inside a cell become spaces and carriage returns are dropped, so each step stays on one
// line with the same number of fields. For example, "a\tb" becomes "a b".
QString lineasTexto(const RejillaAgrupada &r) {
    const QList<ColumnaRejilla> columnas = r.columnasVisibles();
    QStringList titulos;
    for (const ColumnaRejilla &c : columnas)
        titulos << c.titulo;
    QString t = QLatin1Char('|') + titulos.join(QLatin1Char('\t')) + QStringLiteral("|\n");
    for (const ElementoRejilla &e : r.recorrido()) {
        QStringList fila = celdas(r, columnas, e);
        for (QString &celda : fila)
            celda.replace(QLatin1Char('\t'), QLatin1Char(' '))
                .replace(QLatin1Char('\n'), QLatin1Char(' '))
                .remove(QLatin1Char('\r'));
        t += QLatin1Char('|') + fila.join(QLatin1Char('\t')) + QStringLiteral("|\n");
    }
    return t;
}

void texto(const RejillaAgrupada &r, const QString &fichero) {
    escribir(fichero, lineasTexto(r).toUtf8());
}

// Places the grid on the clipboard in two forms: plain tab-separated lines (no '|' frame, cells
// not cleaned) and an HTML table, so the receiving program picks the one it reads. The clipboard
// takes ownership of the QMimeData.
void portapapeles(const RejillaAgrupada &r) {
    const QList<ColumnaRejilla> columnas = r.columnasVisibles();
    QStringList lineas;
    QStringList titulos;
    for (const ColumnaRejilla &c : columnas)
        titulos << c.titulo;
    lineas << titulos.join(QLatin1Char('\t'));
    QString h = QStringLiteral("<table><tr>");
    for (const QString &t : std::as_const(titulos))
        h += QStringLiteral("<th>%1</th>").arg(t.toHtmlEscaped());
    h += QStringLiteral("</tr>");
    for (const ElementoRejilla &e : r.recorrido()) {
        const QStringList fila = celdas(r, columnas, e);
        lineas << fila.join(QLatin1Char('\t'));
        h += QStringLiteral("<tr>");
        for (const QString &celda : fila)
            h += QStringLiteral("<td>%1</td>").arg(celda.toHtmlEscaped());
        h += QStringLiteral("</tr>");
    }
    h += QStringLiteral("</table>");
    auto *mime = new QMimeData;
    mime->setText(lineas.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    mime->setHtml(h);
    QApplication::clipboard()->setMimeData(mime);
}

// The default uses a non-native save dialog, and the extension is added when the user types none.
// Cancelling or selecting nothing yields an empty string, which exportar takes as "do nothing". It
// can be reassigned to answer without a dialog.
std::function<QString(QWidget *, const Dialogo &, const QString &)> elegirFichero =
    [](QWidget *padre, const Dialogo &d, const QString &propuesto) {
        QFileDialog dialogo(padre, d.titulo, propuesto, d.tipos);
        dialogo.setAcceptMode(QFileDialog::AcceptSave);
        dialogo.setDefaultSuffix(d.extension);
        dialogo.setOption(QFileDialog::DontUseNativeDialog);
        if (dialogo.exec() != QDialog::Accepted || dialogo.selectedFiles().isEmpty())
            return QString();
        return dialogo.selectedFiles().constFirst();
    };

// Returns true only when the chosen file was written. A cancelled dialog or a reported error gives
// false.
bool exportar(QWidget *padre, const RejillaAgrupada &r, Formato formato, const Dialogo &d) {
    const QDir programa(Programa::carpeta());
    const QString carpeta = programa.filePath(QStringLiteral("Exportados"));
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(carpeta)) {
        msError(QStringLiteral("No se puede crear la carpeta %1.")
                    .arg(QDir::toNativeSeparators(carpeta)));
        return false;
    }
    // For example, nombre "Clientes" with extension "xlsx" proposes Exportados/Clientes.xlsx in
    // the program's folder.
    const QString propuesto = QDir(carpeta).filePath(d.nombre + QLatin1Char('.') + d.extension);
    const QString fichero = elegirFichero(padre, d, propuesto);
    if (fichero.isEmpty())
        return false;
    try {
        switch (formato) {
        case Formato::Excel:
            excel(r, fichero);
            break;
        case Formato::Html:
            // The page title is the dialog's proposed name.
            html(r, fichero, d.nombre);
            break;
        case Formato::Xml:
            xml(r, fichero);
            break;
        case Formato::Texto:
            texto(r, fichero);
            break;
        }
    } catch (const StoreError &e) {
        // The error is shown here, so callers only see false.
        msError(e.message());
        return false;
    }
    return true;
}

} // namespace ExportarRejilla
